#include "core/Error.h"
#include "core/RValue.h"
#include "data/DsTable.h"
#include "data/bindings/IniFunctions.h"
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

// Registers this family's script functions; of them the ini functions and
// load_csv are built.
void InitFileFunctions()
{
    IniFunctions_Reset();
    Function_Add("ini_open_from_string", F_IniOpenFromString, 1, true);
    Function_Add("ini_open", F_IniOpen, 1, true);
    Function_Add("ini_close", F_IniClose, 0, true);
    Function_Add("ini_read_string", F_IniReadString, 3, true);
    Function_Add("ini_read_real", F_IniReadReal, 3, true);
    Function_Add("ini_write_string", F_IniWriteString, 3, true);
    Function_Add("ini_write_real", F_IniWriteReal, 3, true);
    Function_Add("ini_key_exists", F_IniKeyExists, 2, true);
    Function_Add("ini_section_exists", F_IniSectionExists, 1, true);
    Function_Add("ini_key_delete", F_IniKeyDelete, 2, true);
    Function_Add("ini_section_delete", F_IniSectionDelete, 1, true);
    Function_Add("load_csv", F_LoadCsv, 1, true);
}
