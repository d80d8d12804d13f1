// The struct and method runtime as the interpreter calls it: type and
// reference errors, instance lookup by number, and the statics object of a
// code object; member access, calls and conversions come from the headers
// included here.
#pragma once

#include <cstdint>

#include "vm/MethodCalls.h"
#include "vm/ObjectConversions.h"
#include "vm/PropertyModel.h"

struct RValue;
class QXObjectBase;
class CCode;

// A type error is a script error with the message; a reference error throws
// a catchable "ReferenceError" object whose "message" is the text. The
// message is a text, never a format.
void JSThrowTypeError(const char* message);
void JSThrowReferenceError(const char* message);

// The first object the with-iterator yields for a target number, or null.
QXObjectBase* QXQBL_GetObject(QXObjectBase* self, QXObjectBase* other, int target);

// A new static struct (class "[[Method]]", the standard prototype), never
// collected.
QXObjectBase* Code_CreateStatic();
// The code's static struct, made when missing (class the code's name, also
// recorded on the code's script); null without code.
QXObjectBase* Code_GetStatic(CCode* code);
