#include "lib/MiscFamilies.h"

#include <cstdint>

#include "core/Error.h"
#include "core/GameFile.h"
#include "core/RValue.h"
#include "data/DsAsyncMapEvents.h"
#include "object/EventDispatch.h"
#include "object/Object.h"
#include "object/ObjectTable.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

// Header window flag: the game may not reach native code at all, so the
// external functions are not even registered.
constexpr uint32_t kWorkshopFlag = 1u << 12;

constexpr int kFixedArguments = 5;
constexpr int kMaxNativeArguments = 16;
// Above this many arguments a native function takes numbers only.
constexpr int kMaxMixedArguments = 4;

// The runtime loads no native library from a name or path a game gives: a
// game must not be able to make it run arbitrary native code. A request
// that passes the argument checks therefore always fails to define.
void F_ExternalDefine(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < kFixedArguments) {
        QXError("Wrong number of arguments to external_define()");
        return;
    }
    QXGetString(args, 0);
    QXGetString(args, 1);
    QXGetInt32(args, 2);
    QXGetInt32(args, 3);
    const int32_t count = QXGetInt32(args, 4);
    if (int64_t(count) + kFixedArguments != argc) {
        QXError("Wrong number of arguments to external_define()");
        return;
    }
    if (count > kMaxNativeArguments) {
        QXError("DLL functions can have at most 16 arguments");
        return;
    }
    bool allNumbers = true;
    for (int i = 0; i < count; ++i) allNumbers = QXGetInt32(args, kFixedArguments + i) == 0 && allNumbers;
    if (count > kMaxMixedArguments && !allNumbers) {
        QXError("DLL functions with more than 4 arguments cannot have string arguments");
        return;
    }
    SetReal(&result, -1.0);
    QXError("Error defining an external function.");
}

// No definition ever exists, so a call through any id that is not negative
// gives what a call through an unknown definition gives: the number 0.
void F_ExternalCall(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t id = argc > 0 ? QXGetInt32(args, 0) : -1;
    SetReal(&result, id < 0 ? -1.0 : 0.0);
}

// Nothing is ever loaded, so there is nothing to unload.
void F_ExternalFree(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc > 0) QXGetString(args, 0);
}

} // namespace

namespace {

constexpr int kOtherEvent = 7;
constexpr int kUserEventBase = 10;

void F_EventInherited(RValue&, CInstance* self, CInstance* other, int, RValue*)
{
    CObjectQB* object = Object_Data(Current_Object);
    if (!object) {
        QXError("Attempt to dispatch event on non-instance object");
        return;
    }
    if (!Object_Exists(object->m_parentIndex)) return;
    Perform_Event_Object(self, other, object->m_parentIndex, Current_Event_Type, Current_Event_Number, false);
}

void F_EventPerform(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    const int type = QXGetInt32(args, 0);
    const int subtype = QXGetInt32(args, 1);
    SetBool(&result, Perform_Event(self, other, type, subtype));
}

void F_EventPerformObject(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    const int object = QXGetInt32(args, 0);
    const int type = QXGetInt32(args, 1);
    const int subtype = QXGetInt32(args, 2);
    SetBool(&result, Perform_Event_Object(self, other, object, type, subtype, false));
}

void F_EventUser(RValue&, CInstance* self, CInstance* other, int, RValue* args)
{
    // Numbered in 64 bits: a user event near the integer limit names no
    // event rather than wrapping round to another one.
    const int64_t subtype = int64_t(kUserEventBase) + QXGetInt32(args, 0);
    if (subtype > INT32_MAX) return;
    Perform_Event(self, other, kOtherEvent, int(subtype));
}

} // namespace

void AddEventFunctions()
{
    Function_Add("event_inherited", F_EventInherited, 0, true);
    Function_Add("event_perform", F_EventPerform, 2, true);
    Function_Add("event_perform_async", F_EventPerformAsync, 2, true);
    Function_Add("event_user", F_EventUser, 1, true);
    Function_Add("event_perform_object", F_EventPerformObject, 3, true);
    if (!(g_Header.windowFlags & kWorkshopFlag)) {
        Function_Add("external_define", F_ExternalDefine, -1, true);
        Function_Add("external_call", F_ExternalCall, -1, true);
        Function_Add("external_free", F_ExternalFree, 1, true);
    }
}
