/*
 * Creates lock and thread handles through the host table and copies out the entries that later
 * work on them.
 */
#include "audio/stream/StreamSync.h"

#include "audio/stream/StreamHost.h"

namespace qxal {

StreamMutex::StreamMutex()
{
    const StreamHost& host = StreamHost_Get();
    m_destroy = host.mutexDestroy;
    m_lock = host.mutexLock;
    m_unlock = host.mutexUnlock;
    m_wait = host.mutexWait;
    m_wake = host.mutexWake;
    m_handle = host.mutexCreate();
}

StreamMutex::~StreamMutex() { m_destroy(m_handle); }

bool StreamThread::Start(void (*fn)(void*), void* arg)
{
    // A thread still held is joined first, or its handle would be lost.
    Join();
    const StreamHost& host = StreamHost_Get();
    void* handle = nullptr;
    // On failure the handle stays null, so Started answers false and Join does nothing.
    if (host.threadCreate(&handle, fn, arg) != 0 || !handle) return false;
    m_join = host.threadJoin;
    m_handle = handle;
    return true;
}

void StreamThread::Join()
{
    if (!m_handle) return;
    m_join(m_handle);
    m_handle = nullptr;
}

}  // namespace qxal
