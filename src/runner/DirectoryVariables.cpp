/*
 * Answers reads of the directory variables by asking the core for each path at the moment of the
 * read, so nothing is cached here. The table at the end ties each name to its getter, and
 * InitDirectoryVariables registers them all. Getters always return true, even when the value they
 * give is undefined.
 */
#include "runner/DirectoryVariables.h"

#include <string>

#include "core/FileNames.h"
#include "core/FilePrePends.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "core/SupportFile.h"
#include "core/WorkingDirectory.h"
#include "vm/BuiltinRegistrars.h"
#include "vm/BuiltinValues.h"

namespace {

using builtin::SetText;

// The directory as game code sees it: ending in "/" unless it already ends
// in "/" or "\"; nothing at all gives "/".
void SetDirectory(RValue* out, const char* directory)
{
    std::string text = directory ? directory : "";
    // "/home/game" becomes "/home/game/", while "C:\game\" stays as it is. The temporary and cache
    // directories do not pass through here and keep the ending they come with.
    if (text.empty() || (text.back() != '/' && text.back() != '\\')) text += '/';
    SetText(out, text.c_str());
}

bool GV_SaveDirectory(CInstance*, int32_t, RValue* out)
{
    SetDirectory(out, GetSavePrePend());
    return true;
}

bool GV_WorkingDirectory(CInstance*, int32_t, RValue* out)
{
    SetDirectory(out, pWorkingDirectory);
    return true;
}

// A directory that may be missing: undefined then.
void SetDirectoryOrUndefined(RValue* out, const char* path)
{
    if (path)
        SetText(out, path);
    else
        SetUndefined(out);
}

bool GV_TempDirectory(CInstance*, int32_t, RValue* out)
{
    SetDirectoryOrUndefined(out, File_TempDir());
    return true;
}

bool GV_CacheDirectory(CInstance*, int32_t, RValue* out)
{
    SetDirectoryOrUndefined(out, File_CacheDir());
    return true;
}

bool GV_ProgramDirectory(CInstance*, int32_t, RValue* out)
{
    char* directory = ExtractFilePath(GetExeName(), true);
    SetDirectory(out, directory);
    // The extracted path belongs to this getter; SetDirectory has built its own string from it by
    // now.
    MEM_FREE(directory);
    return true;
}

const BuiltinFill kDirectoryVariables[] = {
    {"game_save_id", GV_SaveDirectory, nullptr},
    {"working_directory", GV_WorkingDirectory, nullptr},
    {"temp_directory", GV_TempDirectory, nullptr},
    {"cache_directory", GV_CacheDirectory, nullptr},
    {"program_directory", GV_ProgramDirectory, nullptr},
};

} // namespace

void InitDirectoryVariables() { Variable_BuiltIn_FillAll(kDirectoryVariables); }
