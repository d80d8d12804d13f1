// What the decoding side of the audio library needs from the rest of it and
// from its host: the library log, sample memory, the asynchronous file
// layer, locks and threads, the AL buffers a buffer queue uploads into, and the source a
// decoding task attaches its queue to. The library core installs its own
// entries at start-up; an entry left null keeps the default below, which
// is enough for the decoders to run on their own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qxal {

class BufferQueue;

// A file opened through the file layer: opaque to the streams.
using StreamFile = void*;
using StreamFileLoaded = void (*)(StreamFile file, void* context);
using StreamFileFailed = void (*)(void* context);

struct StreamHost {
    // Library log: level 1 unsupported-parameter notes, 2 errors, 3
    // warnings, 4 notes. Default: printed to standard output.
    void (*log)(int level, const char* text);
    // Zeroed memory and its release. Default: calloc and free.
    void* (*alloc)(size_t size);
    void (*free)(void* memory);
    // Opens a file and calls exactly one of the two completions, at once or
    // later on any thread. Default: stdio, completed at once.
    void (*open)(const char* path, void* context, StreamFileLoaded onLoad, StreamFileFailed onError);
    int (*close)(StreamFile file);
    // Items read, as fread answers.
    size_t (*read)(void* buffer, size_t size, size_t count, StreamFile file);
    int (*seek)(StreamFile file, int64_t offset, int whence);
    int64_t (*tell)(StreamFile file);
    // AL buffers of a queue: generated at its construction, deleted at its
    // destruction, named after the sound it plays. Default: names from a
    // counter, nothing deleted, names dropped.
    void (*genBuffers)(int count, uint32_t* names);
    void (*deleteBuffers)(int count, const uint32_t* names);
    void (*bufferDebugName)(uint32_t name, const char* text);
    // Hands a decoding task's queue to the voice's source (the source's
    // buffer-queue pointer). Default: nothing.
    void (*attachQueue)(int sourceIndex, BufferQueue* queue);
    // The AL name of the source at a voice's source index; false while the
    // source table does not exist. Default: the index is the name.
    bool (*sourceName)(int sourceIndex, uint32_t* name);
    // Locks, which must let their holder enter again, and waits on them:
    // mutexWait, called holding the lock once, gives it up until
    // mutexWake (called holding it) or until nanoseconds pass (negative: no
    // limit), then takes it again; it may return early. Taken only as all
    // six; default: a heap recursive mutex with a condition.
    void* (*mutexCreate)();
    void (*mutexDestroy)(void* mutex);
    void (*mutexLock)(void* mutex);
    void (*mutexUnlock)(void* mutex);
    void (*mutexWait)(void* mutex, int64_t nanoseconds);
    void (*mutexWake)(void* mutex);
    // Threads: started calling fn(arg), and joined. Default: a system
    // thread.
    int (*threadCreate)(void** outHandle, void (*fn)(void*), void* arg);
    int (*threadJoin)(void* handle);
};

// Copies the table; null, or a null entry, keeps the default (for the lock
// entries: any of the six null keeps all six defaults). Installed
// before any stream or decoder thread exists.
void StreamHost_Install(const StreamHost* host);
const StreamHost& StreamHost_Get();

// Formats into 1024 bytes (longer text is cut) and hands it to the log.
void StreamLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The file layer as the streams call it.
void StreamFileOpen(const char* path, void* context, StreamFileLoaded onLoad, StreamFileFailed onError);
int StreamFileClose(StreamFile file);
size_t StreamFileRead(void* buffer, size_t size, size_t count, StreamFile file);
int StreamFileSeek(StreamFile file, int64_t offset, int whence);
int64_t StreamFileTell(StreamFile file);

}  // namespace qxal
