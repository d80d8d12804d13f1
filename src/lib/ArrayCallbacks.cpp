/*
 * Holds the argument and result slots for script callbacks and runs one call through them, so that
 * a single holder can serve many elements in turn.
 */
#include "lib/ArrayCallbacks.h"

#include "core/RValue.h"
#include "vm/MethodCalls.h"

CallbackRecords::CallbackRecords()
{
    auto* records = reinterpret_cast<RValue*>(m_storage);
    for (int i = 0; i < 4; ++i) SetUndefined(&records[i]);
    args = records;
    result = records + 3;
}

CallbackRecords::~CallbackRecords()
{
    for (int i = 0; i < 4; ++i) RELEASE_RValue(&args[i]);
}

void CallForElement(CInstance* self, CInstance* other, RValue* method, CallbackRecords& records, int argc)
{
    // Drops the previous call's answer first, so a holder used in a loop does not leak it.
    RELEASE_RValue(records.result);
    SetUndefined(records.result);
    CALL_RValue(reinterpret_cast<QXObjectBase*>(self), reinterpret_cast<QXObjectBase*>(other), records.result, method,
                argc, records.args);
    for (int i = 0; i < argc; ++i) {
        RELEASE_RValue(&records.args[i]);
        SetUndefined(&records.args[i]);
    }
}
