/*
 * Routes file access through a replaceable table of filesystem functions, with free functions on
 * top that go through one engine-wide manager. Opening reports by callback: the request travels
 * through the filesystem as an opaque pointer and comes back to one of the two wrappers. The other
 * calls return their result directly.
 */
#include "audio/lib/FileManager.h"

namespace qxal {
namespace {

// Shared by all managers. Handles belong to the functions that opened them, so the table should
// not change while files are open.
FsFns g_fs = DefaultFilesystem();
FileManager* g_engineFiles = nullptr;

struct PendingOpen {
    std::string path;
    void* context;
    OnFileLoad onLoad;
    OnFileError onError;
};

// The new File passes to the load callback, whose side must hand it to Close. The request is
// deleted here, so a filesystem may call only one of the wrappers, and only once.
void OnLoadWrapper(void* handle, void* request)
{
    auto* pending = static_cast<PendingOpen*>(request);
    auto* file = new File{pending->path, handle};
    pending->onLoad(file, pending->context);
    delete pending;
}

void OnErrorWrapper(void* request)
{
    auto* pending = static_cast<PendingOpen*>(request);
    pending->onError(pending->context);
    delete pending;
}

} // namespace

void FileManager::SetCallbacks(const FsFns& fns) { g_fs = fns; }
const FsFns& FileManager::Callbacks() { return g_fs; }

int FileManager::Open(const char* path, void* context, OnFileLoad onLoad, OnFileError onError)
{
    // On the heap with its own copy of the path, so the request outlives this call if the open
    // finishes later.
    auto* pending = new PendingOpen{path, context, onLoad, onError};
    return g_fs.open(path, pending, OnLoadWrapper, OnErrorWrapper);
}

int FileManager::Close(File* file)
{
    int result = g_fs.close(file->handle);
    // The record goes even when closing reports a failure, so the pointer is dead either way.
    delete file;
    return result;
}
size_t FileManager::Read(void* buffer, size_t size, size_t count, File* file)
{
    return g_fs.read(buffer, size, count, file->handle);
}
int FileManager::Seek(File* file, int64_t offset, int whence) { return g_fs.seek(file->handle, offset, whence); }
int64_t FileManager::Tell(File* file) { return g_fs.tell(file->handle); }

void SetEngineFileManager(FileManager* manager) { g_engineFiles = manager; }

int fopen(const char* path, void* context, OnFileLoad onLoad, OnFileError onError)
{
    if (!g_engineFiles) {
        // Without a manager the error callback runs before this function returns.
        onError(context);
        return -1;
    }
    return g_engineFiles->Open(path, context, onLoad, onError);
}
int fclose(File* file) { return g_engineFiles ? g_engineFiles->Close(file) : -1; }
size_t fread(void* buffer, size_t size, size_t count, File* file)
{
    return g_engineFiles ? g_engineFiles->Read(buffer, size, count, file) : 0;
}
int fseek(File* file, int64_t offset, int whence) { return g_engineFiles ? g_engineFiles->Seek(file, offset, whence) : -1; }
int64_t ftell(File* file) { return g_engineFiles ? g_engineFiles->Tell(file) : -1; }

} // namespace qxal
