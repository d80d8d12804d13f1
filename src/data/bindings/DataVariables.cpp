// The built-in variables of the data structures: the map of the asynchronous
// event being run and the map of details that the running event carries.
#include "core/RValue.h"
#include "data/DsAsyncMapEvents.h"
#include "data/DsTable.h"
#include "data/EventDataMap.h"
#include "data/bindings/DataVariables.h"
#include "vm/BuiltinRegistrars.h"

namespace {

// -1 outside an asynchronous event.
bool GV_AsyncLoad(CInstance*, int32_t, RValue* out)
{
    DsMapRefOrNone(out, g_AsyncLoadMap);
    return true;
}

// -1 outside an event that carries details.
bool GV_EventData(CInstance*, int32_t, RValue* out)
{
    DsMapRefOrNone(out, g_EventDataMap);
    return true;
}

const BuiltinFill kDataVariables[] = {
    {"async_load", GV_AsyncLoad, nullptr},
    {"event_data", GV_EventData, nullptr},
};

} // namespace

void InitDataVariables() { Variable_BuiltIn_FillAll(kDataVariables); }
