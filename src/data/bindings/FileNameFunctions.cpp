// Taking file names apart, and the runner's command line and environment.
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/Error.h"
#include "core/FileNames.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "core/RunSwitches.h"
#include "data/bindings/FileHandlers.h"
#include "data/bindings/FileLookup.h"
#include "vm/ArgumentReaders.h"
#include "vm/StringResult.h"

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Hands a memory-manager text from the name helpers to the result.
void SetOwnedText(RValue& result, char* text)
{
    QXCreateString(&result, text ? text : "");
    MEM_FREE(text);
}

// The folder of a name, with its final separator: the name's own path part,
// or for a bare name the folder of the file where the game would read it
// ("" when there is no such file).
std::string FolderOf(const char* name)
{
    if (!*name) return "";
    std::string folder;
    if (strchr(name, '/') || strchr(name, '\\')) {
        char* path = ExtractFilePath(name, true);
        folder = path;
        MEM_FREE(path);
    } else {
        FilePath found;
        const FileWhere where = LocateGameFile(name, &found);
        if (where != FileWhere::SaveArea && where != FileWhere::Bundle) return "";
        char* path = ExtractFilePath(found.text, true);
        folder = path;
        MEM_FREE(path);
    }
    if (!folder.empty() && !IsSeparator(folder.back())) folder += '/';
    return folder;
}

} // namespace

void F_FilenameName(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetOwnedText(result, ExtractFileName(QXGetString(args, 0)));
}

void F_FilenamePath(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const char* name = QXGetString(args, 0);
    if (!name) return QXError("null string passed to filename_path");
    QXCreateString(&result, FolderOf(name).c_str());
}

void F_FilenameDir(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const char* name = QXGetString(args, 0);
    if (!name) return QXError("null string passed to filename_dir");
    std::string folder = FolderOf(name);
    if (!folder.empty()) folder.pop_back();
    QXCreateString(&result, folder.c_str());
}

void F_FilenameDrive(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetOwnedText(result, ExtractFileDrive(QXGetString(args, 0)));
}

void F_FilenameExt(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetOwnedText(result, ExtractFileExt(QXGetString(args, 0)));
}

// The extension is the name part's: a dot in a folder name is not one.
void F_FilenameChangeExt(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const char* given = QXGetString(args, 0);
    const char* ext = QXGetString(args, 1);
    std::string name = given ? given : "";
    const std::string extension = ext ? ext : "";
    size_t start = name.find_last_of("/\\");
    start = start == std::string::npos ? 0 : start + 1;
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot >= start) name.resize(dot);
    else if (!extension.empty() && extension[0] != '.') name += '.';
    QXCreateString(&result, (name + extension).c_str());
}

void F_ParameterCount(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetReal(&result, GameFile_ParamCount());
}

void F_ParameterString(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const char* text = GameFile_ParamStr(QXGetInt32(args, 0));
    QXCreateString(&result, text ? text : "");
}

void F_EnvironmentGetVariable(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const char* value = getenv(QXGetString(args, 0));
    QXCreateString(&result, value ? value : "");
}
