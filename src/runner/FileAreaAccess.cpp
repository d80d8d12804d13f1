/*
 * Gives the library and buffer code its file access through LoadSave, reading from the save area
 * or the bundle and writing through LoadSave::WriteFile.
 */
#include "lib/FileAreaAccess.h"
#include "data/BufferFiles.h"

#include "platform/SavePaths.h"
#include "runner/LoadSave.h"

FILE* FileArea_OpenSaveFile(const char* name, bool* exists)
{
    char path[SavePaths::kPathCapacity];
    *exists = LoadSave::_GetSaveFileName(path, sizeof path, name) == 0 && LoadSave::SaveFileExists(name);
    // The caller closes the file. Null with *exists true means the file is there but could not be
    // opened.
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
    // The save area wins, so a saved file hides a bundle file of the same name.
    if (LoadSave::SaveFileExists(name)) return LoadSave::ReadSaveFile(name, length);
    if (LoadSave::BundleFileExists(name)) return LoadSave::ReadBundleFile(name, length);
    return nullptr;
}

bool SaveFile_NameAllowed(const char* name) { return name && LoadSave::CanWriteSaveFile(name); }
