#include "lib/FileAreaAccess.h"

#include "platform/SavePaths.h"
#include "runner/LoadSave.h"

FILE* FileArea_OpenSaveFile(const char* name, bool* exists)
{
    char path[SavePaths::kPathCapacity];
    *exists = LoadSave::_GetSaveFileName(path, sizeof path, name) == 0 && LoadSave::SaveFileExists(name);
    return *exists ? fopen(path, "rb") : nullptr;
}

char* FileArea_ReadBundleFile(const char* name, uint32_t* length)
{
    if (!LoadSave::BundleFileExists(name)) return nullptr;
    return LoadSave::ReadBundleFile(name, length);
}
