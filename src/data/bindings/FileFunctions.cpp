#include "core/Error.h"
#include "core/RValue.h"
#include "data/DsTable.h"
#include "data/bindings/JsonFunctions.h"
#include "data/bindings/LoadCsv.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionRegistrars.h"
#include "vm/FunctionTable.h"

namespace {

void F_LoadCsv(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetRef(&result, REF_DS_GRID, -1);
    if (args[0].Kind() != VALUE_STRING) {
        QXError("load_csv - parameter should be a filename");
        return;
    }
    SetRef(&result, REF_DS_GRID, LoadCSV(QXGetString(args, 0)));
}

} // namespace

// Registers this family's script functions, in their order (only the JSON
// ones and load_csv so far).
void InitFileFunctions()
{
    AddJsonFunctions();
    Function_Add("load_csv", F_LoadCsv, 1, true);
}
