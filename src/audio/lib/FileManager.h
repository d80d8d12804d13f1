// Files as the audio library reads them: the host's asynchronous open turns
// into a completion call carrying a small file record.
#pragma once

#include <cstdint>
#include <string>

#include "audio/lib/Hooks.h"

namespace qxal {

struct File {
    std::string path;
    void* handle;
};

using OnFileLoad = void (*)(File* file, void* context);
using OnFileError = void (*)(void* context);

class FileManager {
public:
    static void SetCallbacks(const FsFns& fns);
    static const FsFns& Callbacks();

    int Open(const char* path, void* context, OnFileLoad onLoad, OnFileError onError);
    int Close(File* file);
    size_t Read(void* buffer, size_t size, size_t count, File* file);
    int Seek(File* file, int64_t offset, int whence);
    int64_t Tell(File* file);

    void Add(const char*, int) {}
    void QueuedAdd(const char*, int) {}
    void Remove(const char*, bool) {}
    int GetFileId(const char*) { return -1; }
};

// The library's file manager, set by the engine while it exists; the stream
// readers' fopen reports an error at once without one.
void SetEngineFileManager(FileManager* manager);
int fopen(const char* path, void* context, OnFileLoad onLoad, OnFileError onError);
int fclose(File* file);
size_t fread(void* buffer, size_t size, size_t count, File* file);
int fseek(File* file, int64_t offset, int whence);
int64_t ftell(File* file);

const FsFns& DefaultFilesystem();

} // namespace qxal
