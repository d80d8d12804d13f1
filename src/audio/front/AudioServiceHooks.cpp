/*
 * Adapts the runtime's memory, files, log, locks and threads to the function tables that the audio
 * library calls. The library takes the tables from the getters at the end and hands back files,
 * locks and threads as void pointers, which the hooks cast to their own types. What a create hook
 * allocates is freed by its destroy or join hook. The tables are constants with static lifetime,
 * so their addresses stay valid.
 */
#include "audio/front/AudioServiceHooks.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>

#include "core/Console.h"
#include "core/Error.h"
#include "core/MainThread.h"
#include "core/MemoryManager.h"
#include "core/Mutex.h"
#include "core/Thread.h"

namespace {

// The file and line recorded are those of this hook, so they do not show which library code asked
// for the block.
void* AudioHookAlloc(size_t size) { return MemoryManager::Alloc(size, __FILE__, __LINE__, true); }
void* AudioHookRealloc(void* existing, size_t size) { return MemoryManager::ReAlloc(existing, size, __FILE__, __LINE__, true); }
void AudioHookFree(void* block) { MemoryManager::Free(block); }

// The open is synchronous: the callback has run when it returns.
int AudioHookOpen(const char* path, void* request, qxal::FileLoadFn onLoad, qxal::FileErrorFn onError)
{
    FILE* file = path ? fopen(path, "rb") : nullptr;
    if (file) {
        // The open FILE passes to the callback and no copy is kept here; it is closed later
        // through AudioHookClose.
        if (onLoad) onLoad(file, request);
        return 0;
    }
    if (onError) onError(request);
    return 1;
}
int AudioHookClose(void* file) { return file ? fclose(static_cast<FILE*>(file)) : -1; }
size_t AudioHookRead(void* destination, size_t size, size_t count, void* file)
{
    // Returns the number of whole items read, as fread does. A null file gives 0, the same as
    // reading at the end.
    return file ? fread(destination, size, count, static_cast<FILE*>(file)) : 0;
}
int AudioHookSeek(void* file, int64_t offset, int origin)
{
    return file ? fseeko(static_cast<FILE*>(file), static_cast<off_t>(offset), origin) : -1;
}
int64_t AudioHookTell(void* file) { return file ? int64_t(ftello(static_cast<FILE*>(file))) : -1; }

// Errors and warnings become warnings, the rest goes to the debug console.
// The text is data, never a format. A warning may raise a script error
// (warnings made errors), which only the game thread can take.
int AudioHookLog(int level, const char* text)
{
    if (!text) return 0;
    // An error logged on one of the library's own threads therefore goes to the console and raises
    // no warning.
    if ((level == 2 || level == 3) && IsMainThread()) QXWarning("%s", text);
    else DebugConsoleOutput("%s", text);
    return 0;
}

// The runtime's recursive mutex with a condition beside it for the library's
// waits, which give up the caller's one hold while they sleep.
struct AudioHookLock {
    Mutex mutex{""};
    // The _any variant accepts a lock type with lock() and unlock(), which is why this struct has
    // those lowercase names and can be passed to the wait itself.
    std::condition_variable_any woken;
    void lock() { mutex.Lock(); }
    void unlock() { mutex.Unlock(); }
};

// Longer waits end after a day, as any wait may end early.
constexpr int64_t kLongestAudioWaitNanoseconds = int64_t(86400) * 1000000000;

void* AudioHookMutexCreate() { return new AudioHookLock(); }
// No thread may still hold the lock or wait on it.
void AudioHookMutexDestroy(void* lock) { delete static_cast<AudioHookLock*>(lock); }
void AudioHookMutexLock(void* lock) { static_cast<AudioHookLock*>(lock)->lock(); }
void AudioHookMutexUnlock(void* lock) { static_cast<AudioHookLock*>(lock)->unlock(); }
void AudioHookMutexWait(void* lock, int64_t nanoseconds)
{
    auto* l = static_cast<AudioHookLock*>(lock);
    // The caller must hold the lock exactly once; a second hold would survive the wait and shut
    // out the thread meant to wake it. A negative time waits without limit. The cap of 86400 x
    // 10^9 ns keeps the deadline from overflowing when the time is added to the clock. The lock is
    // held again on return, and the caller has to test its condition anew.
    if (nanoseconds < 0) l->woken.wait(*l);
    else l->woken.wait_for(*l, std::chrono::nanoseconds(std::min(nanoseconds, kLongestAudioWaitNanoseconds)));
}
void AudioHookMutexWake(void* lock) { static_cast<AudioHookLock*>(lock)->woken.notify_all(); }

// Packs the entry and its argument into the one pointer that a thread start can carry.
struct AudioThreadStart {
    void (*entry)(void*);
    void* argument;
};

void* AudioThreadTrampoline(void* record)
{
    // The new thread owns the record. It copies and frees it before running the entry, which may
    // last as long as the library does.
    const AudioThreadStart start = *static_cast<AudioThreadStart*>(record);
    delete static_cast<AudioThreadStart*>(record);
    start.entry(start.argument);
    return nullptr;
}

void DeleteAudioThread(CThread* thread)
{
    delete thread->m_pTermMutex;
    thread->m_pTermMutex = nullptr;
    delete thread;
}

// Returns 0 for success and 1 for failure. The thread may already be running before the handle is
// stored, so the entry must not rely on reading it from there.
int AudioHookThreadCreate(void** out, void (*entry)(void*), void* argument)
{
    if (!out || !entry) return 1;
    auto* thread = new CThread();
    thread->m_pTermMutex = new Mutex("TermMutex");
    // The trampoline casts its argument to AudioThreadStart, so it has to receive the record and
    // not the thread object.
    thread->m_bPassSelf = 0;
    auto* start = new AudioThreadStart{entry, argument};
    if (!thread->Start(AudioThreadTrampoline, start, "", CThread::ePriority_Normal)) {
        // The trampoline never ran, so the record is still owned here.
        delete start;
        DeleteAudioThread(thread);
        *out = nullptr;
        return 1;
    }
    *out = thread;
    return 0;
}

// Asks the thread to stop, waits for it and frees it, so the handle is dead afterwards. The wait
// must come before the deletion, since the thread may still query its stop flag through this
// object.
int AudioHookThreadJoin(void* handle)
{
    auto* thread = static_cast<CThread*>(handle);
    if (!thread) return 0;
    thread->WakeUp();
    thread->RequestStop();
    thread->WaitForExit();
    thread->CleanPlatformSpecificData();
    DeleteAudioThread(thread);
    return 0;
}

void AudioHookThreadSleep(uint64_t milliseconds) { CThread::Sleep(int(milliseconds)); }

int AudioHookThreadStopRequested(void* handle)
{
    auto* thread = static_cast<CThread*>(handle);
    return thread && thread->IsStopRequested() ? 1 : 0;
}

// These tables are filled by position, so the order must match the members declared in Hooks.h.
constexpr qxal::AllocatorFns kAudioAllocator = {AudioHookAlloc, AudioHookRealloc, AudioHookFree};
constexpr qxal::FsFns kAudioFilesystem = {AudioHookOpen, AudioHookClose, AudioHookRead, AudioHookSeek, AudioHookTell};
constexpr qxal::LogFns kAudioLog = {AudioHookLog};
constexpr qxal::MutexFns kAudioMutex = {AudioHookMutexCreate, AudioHookMutexDestroy, AudioHookMutexLock,
                                        AudioHookMutexUnlock, AudioHookMutexWait,    AudioHookMutexWake};
constexpr qxal::ThreadFns kAudioThreads = {AudioHookThreadCreate, AudioHookThreadJoin, AudioHookThreadSleep,
                                           AudioHookThreadStopRequested};

} // namespace

const qxal::AllocatorFns* Audio_GetAllocatorFunctions() { return &kAudioAllocator; }
const qxal::FsFns* Audio_GetFilesystemFunctions() { return &kAudioFilesystem; }
const qxal::LogFns* Audio_GetLogFunctions() { return &kAudioLog; }
const qxal::MutexFns* Audio_GetMutexFunctions() { return &kAudioMutex; }
const qxal::ThreadFns* Audio_GetThreadFunctions() { return &kAudioThreads; }
