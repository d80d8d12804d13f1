// What the value code asks of subsystems built on top of it. Each hook is
// null until its subsystem sets it; the value code then does without.
#pragma once

#include <cstdint>

struct RValue;
class QXObjectBase;

// Runs a struct's "toString" method into result (left unset when the struct
// has none or it is not callable). Without it structs print nothing.
using StructToStringHook = void (*)(QXObjectBase* object, RValue* result);
extern StructToStringHook g_StructToStringHook;

// The id of an instance object (object kind 1). Without it an instance
// converts like any other struct.
using InstanceIdHook = int32_t (*)(const QXObjectBase* instance);
extern InstanceIdHook g_InstanceIdHook;
