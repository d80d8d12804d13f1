// The alarms of the calling instance: twelve counters, 0 to 11.
#include "lib/MiscFamilies.h"

#include "core/Error.h"
#include "core/RValue.h"
#include "object/Instance.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

// May yield null when self is no instance; both handlers test for that before they touch a timer.
CInstance* Caller(CInstance* self) { return InstanceOf(reinterpret_cast<QXObjectBase*>(self)); }

void F_AlarmSet(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    CInstance* instance = Caller(self);
    if (!instance) {
        QXError("alarm_set() can only be called from an instance\n");
        return;
    }
    const int32_t alarm = QXGetInt32(args, 0);
    const int32_t steps = QXGetInt32(args, 1);
    // Both arguments are converted before this call, so the counter changes only once they have
    // been read.
    instance->SetTimer(alarm, steps);
}

void F_AlarmGet(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    CInstance* instance = Caller(self);
    if (!instance) {
        QXError("alarm_get() can only be called from an instance\n");
        return;
    }
    // The count goes back as a real. After the error above, result is left as it came in.
    SetReal(&result, instance->GetTimer(QXGetInt32(args, 0)));
}

} // namespace

void AddAlarmFunctions()
{
    Function_Add("alarm_set", F_AlarmSet, 2, true);
    Function_Add("alarm_get", F_AlarmGet, 1, true);
}
