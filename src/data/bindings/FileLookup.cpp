#include "data/bindings/FileLookup.h"

#include "core/FileAreaAccess.h"

FileWhere LocateGameFile(const char* name, FilePath* path)
{
    // A name is judged by its save-area mapping first: one that climbs out
    // there would climb out of the bundle too, so it is refused for both.
    if (!name || !GameFile_SavePath(name, path->text, sizeof path->text)) return FileWhere::Refused;
    if (GameFile_IsFile(path->text)) return FileWhere::SaveArea;
    FilePath bundle;
    if (GameFile_BundlePath(name, bundle.text, sizeof bundle.text) && GameFile_IsFile(bundle.text)) {
        *path = bundle;
        return FileWhere::Bundle;
    }
    return FileWhere::Missing;
}
