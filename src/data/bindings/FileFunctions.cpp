#include "core/Error.h"
#include "core/RValue.h"
#include "data/DsTable.h"
#include "data/bindings/LoadCsv.h"
#include "data/bindings/ZipFunctions.h"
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

// Registers this family's script functions; of them only the zip functions
// and load_csv are built.
void InitFileFunctions()
{
    Function_Add("zip_unzip", F_ZipUnzip, 2, true);
    Function_Add("zip_unzip_async", F_ZipUnzipAsync, 2, true);
    Function_Add("zip_create", F_ZipCreate, -1, true);
    Function_Add("zip_add_file", F_ZipAddFile, 3, true);
    Function_Add("zip_save", F_ZipSave, 2, true);
    Function_Add("load_csv", F_LoadCsv, 1, true);
}
