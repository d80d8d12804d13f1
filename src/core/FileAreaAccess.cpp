/*
 * Answers questions about game file names by handing them to LoadSave, and keeps no state of its
 * own. A mapper result of 0 counts as success, and a path buffer is used only after that. Where
 * both areas may serve a read, the save area is asked first, so a saved file hides a bundled one
 * of the same name.
 */
#include "core/FileAreaAccess.h"

#include <cstring>

#include "core/FilePrePends.h"
#include "core/LoadSave.h"
#include "core/SavePaths.h"

FILE* FileArea_OpenSaveFile(const char* name, bool* exists)
{
    char path[SavePaths::kPathCapacity];
    *exists = LoadSave::_GetSaveFileName(path, sizeof path, name) == 0 && LoadSave::SaveFileExists(name);
    // The path buffer starts unfilled, and *exists is true only after the mapping succeeded, so
    // fopen gets a filled path.
    return *exists ? fopen(path, "rb") : nullptr;
}

char* FileArea_ReadBundleFile(const char* name, uint32_t* length)
{
    if (!LoadSave::BundleFileExists(name)) return nullptr;
    return LoadSave::ReadBundleFile(name, length);
}

bool BufferFile_Write(const char* name, const void* data, size_t length)
{
    return LoadSave::WriteFile(name, data, length);
}

char* BufferFile_Read(const char* name, uint32_t* length)
{
    *length = 0;
    // Once the save file exists its read is final: if that read fails, the bundle is not tried.
    if (LoadSave::SaveFileExists(name)) return LoadSave::ReadSaveFile(name, length);
    if (LoadSave::BundleFileExists(name)) return LoadSave::ReadBundleFile(name, length);
    return nullptr;
}

bool GameFile_SavePath(const char* name, char* path, size_t size)
{
    return LoadSave::_GetSaveFileName(path, int(size), name) == 0;
}

bool GameFile_WritablePath(const char* name, char* path, size_t size)
{
    return GameFile_SavePath(name, path, size) && LoadSave::CanWriteSaveFile(name);
}

bool GameFile_BundlePath(const char* name, char* path, size_t size)
{
    // A mapping that succeeds but leaves an empty path also counts as failure.
    return LoadSave::_GetBundleFileName(path, int(size), name) == 0 && path[0];
}

bool GameFile_IsFile(const char* path) { return LoadSave::OpenError(path) == 0; }

bool GameFile_IsSaveRoot(const char* path)
{
    char full[SavePaths::kPathCapacity];
    char root[SavePaths::kPathCapacity];
    // Both folders pass through the same normalisation, so strcmp compares like with like.
    return SavePaths::NormaliseDirectory(nullptr, path, full, sizeof full) &&
           SavePaths::NormaliseDirectory(nullptr, GetSavePrePend(), root, sizeof root) && strcmp(full, root) == 0;
}

bool BufferFile_InBundle(const char* name) { return LoadSave::BundleFileExists(name); }

bool SaveFile_NameAllowed(const char* name) { return name && LoadSave::CanWriteSaveFile(name); }
