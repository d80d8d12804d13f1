/*
 * Registers the script functions for files, directories, file names, ini files, HTTP, JSON and zip
 * archives, and defines the handler for load_csv. The other handlers come from the included
 * headers, so this code mainly sets their names, argument counts and order. State left from an
 * earlier run is cleared before the first name is added.
 */
#include "core/Error.h"
#include "core/RValue.h"
#include "data/DsTable.h"
#include "data/bindings/FileHandlers.h"
#include "data/bindings/FileTables.h"
#include "data/bindings/HttpFunctions.h"
#include "data/bindings/IniFunctions.h"
#include "data/bindings/JsonFunctions.h"
#include "data/bindings/LoadCsv.h"
#include "data/bindings/ZipFunctions.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionRegistrars.h"
#include "vm/FunctionTable.h"

namespace {

// Loads a CSV file into a grid and returns a reference to it. The reference is set to -1 first, so
// the script still gets a grid reference when the argument is refused.
void F_LoadCsv(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetRef(&result, REF_DS_GRID, -1);
    // Only a real string is accepted. A number raises the error here and is not converted to text
    // and tried as a file name.
    if (args[0].Kind() != VALUE_STRING) {
        QXError("load_csv - parameter should be a filename");
        return;
    }
    // The index LoadCSV returns is wrapped as a grid reference without a further check.
    SetRef(&result, REF_DS_GRID, LoadCSV(QXGetString(args, 0)));
}

} // namespace

// Registers this family's script functions in their fixed order (games may
// name a built-in by its index); names of the family not built yet are left
// out. Files left open by a previous run are closed first.
void InitFileFunctions()
{
    // Both resets come before any registration, so a second start does not inherit open files or
    // ini state from the first.
    FINALIZE_Function_File();
    IniFunctions_Reset();
    // The number on each line is how many arguments the script function takes. A handler such as
    // F_LoadCsv reads args[0] without checking the count, so the number here has to cover what the
    // handler reads.
    Function_Add("file_bin_open", F_FileBinOpen, 2, true);
    Function_Add("file_bin_rewrite", F_FileBinRewrite, 1, true);
    Function_Add("file_bin_close", F_FileBinClose, 1, true);
    Function_Add("file_bin_position", F_FileBinPosition, 1, true);
    Function_Add("file_bin_size", F_FileBinSize, 1, true);
    Function_Add("file_bin_seek", F_FileBinSeek, 2, true);
    Function_Add("file_bin_read_byte", F_FileBinReadByte, 1, true);
    Function_Add("file_bin_write_byte", F_FileBinWriteByte, 2, true);
    Function_Add("file_text_open_from_string", F_FileTextOpenFromString, 1, true);
    Function_Add("file_text_open_read", F_FileTextOpenRead, 1, true);
    Function_Add("file_text_open_write", F_FileTextOpenWrite, 1, true);
    Function_Add("file_text_open_append", F_FileTextOpenAppend, 1, true);
    Function_Add("file_text_close", F_FileTextClose, 1, true);
    Function_Add("file_text_read_string", F_FileTextReadString, 1, true);
    Function_Add("file_text_read_real", F_FileTextReadReal, 1, true);
    Function_Add("file_text_readln", F_FileTextReadln, 1, true);
    Function_Add("file_text_eof", F_FileTextEof, 1, true);
    Function_Add("file_text_eoln", F_FileTextEoln, 1, true);
    Function_Add("file_text_write_string", F_FileTextWriteString, 2, true);
    Function_Add("file_text_write_real", F_FileTextWriteReal, 2, true);
    Function_Add("file_text_writeln", F_FileTextWriteln, 1, true);
    Function_Add("file_exists", F_FileExists, 1, true);
    Function_Add("file_delete", F_FileDelete, 1, true);
    Function_Add("file_rename", F_FileRename, 2, true);
    Function_Add("file_copy", F_FileCopy, 2, true);
    Function_Add("directory_exists", F_DirectoryExists, 1, true);
    Function_Add("directory_create", F_DirectoryCreate, 1, true);
    Function_Add("directory_destroy", F_DirectoryDestroy, 1, true);
    Function_Add("file_find_first", F_FileFindFirst, 2, true);
    // Takes no arguments, so the search it continues has to be remembered between calls;
    // file_find_close depends on the same kind of state.
    Function_Add("file_find_next", F_FileFindNext, 0, true);
    Function_Add("file_find_close", F_FileFindClose, 0, true);
    Function_Add("file_attributes", F_FileAttributes, 2, true);
    Function_Add("filename_name", F_FilenameName, 1, true);
    Function_Add("filename_path", F_FilenamePath, 1, true);
    Function_Add("filename_dir", F_FilenameDir, 1, true);
    Function_Add("filename_drive", F_FilenameDrive, 1, true);
    Function_Add("filename_ext", F_FilenameExt, 1, true);
    Function_Add("filename_change_ext", F_FilenameChangeExt, 2, true);
    Function_Add("parameter_count", F_ParameterCount, 0, true);
    Function_Add("parameter_string", F_ParameterString, 1, true);
    Function_Add("environment_get_variable", F_EnvironmentGetVariable, 1, true);
    Function_Add("ini_open_from_string", F_IniOpenFromString, 1, true);
    Function_Add("ini_open", F_IniOpen, 1, true);
    // Also called without arguments: the ini file it closes is known from earlier calls, not from
    // a handle.
    Function_Add("ini_close", F_IniClose, 0, true);
    Function_Add("ini_read_string", F_IniReadString, 3, true);
    Function_Add("ini_read_real", F_IniReadReal, 3, true);
    Function_Add("ini_write_string", F_IniWriteString, 3, true);
    Function_Add("ini_write_real", F_IniWriteReal, 3, true);
    Function_Add("ini_key_exists", F_IniKeyExists, 2, true);
    Function_Add("ini_section_exists", F_IniSectionExists, 1, true);
    Function_Add("ini_key_delete", F_IniKeyDelete, 2, true);
    Function_Add("ini_section_delete", F_IniSectionDelete, 1, true);
    // The HTTP and JSON groups are added at this point to keep their place in the fixed order.
    // Moving either call would shift the index of every function after it.
    AddHttpFunctions();
    AddJsonFunctions();
    Function_Add("zip_unzip", F_ZipUnzip, 2, true);
    Function_Add("zip_unzip_async", F_ZipUnzipAsync, 2, true);
    // The only entry here with -1 in place of a fixed number of arguments.
    Function_Add("zip_create", F_ZipCreate, -1, true);
    Function_Add("zip_add_file", F_ZipAddFile, 3, true);
    Function_Add("zip_save", F_ZipSave, 2, true);
    // Last in the order, and the only entry whose handler is defined above.
    Function_Add("load_csv", F_LoadCsv, 1, true);
}
