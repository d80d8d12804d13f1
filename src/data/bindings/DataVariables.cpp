// The built-in variable of the data structures: the map of the asynchronous
// event being run.
#include "core/RValue.h"
#include "data/DsAsyncMapEvents.h"
#include "data/DsTable.h"
#include "data/bindings/DataVariables.h"
#include "vm/BuiltinRegistrars.h"

namespace {

// -1 outside an asynchronous event.
bool GV_AsyncLoad(CInstance*, int32_t, RValue* out)
{
    if (g_AsyncLoadMap < 0) SetReal(out, -1.0);
    else SetRef(out, REF_DS_MAP, g_AsyncLoadMap);
    return true;
}

const BuiltinFill kDataVariables[] = {
    {"async_load", GV_AsyncLoad, nullptr},
};

} // namespace

void InitDataVariables() { Variable_BuiltIn_FillAll(kDataVariables); }
