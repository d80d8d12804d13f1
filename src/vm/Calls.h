// Calling callable values from native code, and what counts as callable: a
// method object, or a number, integer, bool or script reference naming a
// built-in function, a script or an extension function.
#pragma once

struct RValue;
class QXObjectBase;

// Calls the method value with self and other and the argc values that args
// points at; the result is released first and receives the returned value.
void QXQBL_CallMethod(QXObjectBase* self, QXObjectBase* other, RValue* result, int argc, RValue* method, RValue** args);

bool RValue_IsCallable(const RValue* value);
