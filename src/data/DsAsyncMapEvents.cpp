#include "data/DsAsyncMapEvents.h"

#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

#include "core/RValue.h"
#include "data/BufferTable.h"
#include "data/DsAsyncMap.h"
#include "data/DsTable.h"
#include "vm/ArgumentReaders.h"

int g_AsyncLoadMap = -1;

namespace {

struct MapEvent {
    int map;
    int subtype;
    int buffer;  // owned by the event, -1 for none
};

// Producers may be on other threads; the stage takes the batch out under
// this lock and runs it without holding it.
std::mutex& QueueLock()
{
    static std::mutex* lock = new std::mutex;
    return *lock;
}

std::vector<MapEvent>& Queue()
{
    static std::vector<MapEvent>* queue = new std::vector<MapEvent>;
    return *queue;
}

// Puts async_load back and destroys the map (and the event's buffer)
// whatever the event did.
struct EventScope {
    int map;
    int buffer;
    ~EventScope()
    {
        g_AsyncLoadMap = -1;
        DestroyDsMap(map, false);
        if (buffer >= 0) FreeIBuffer(buffer);
    }
};

void RunAsyncMapEventOwning(const MapEvent& event, void (*runEvent)(int subtype))
{
    EventScope scope{event.map, event.buffer};
    g_AsyncLoadMap = event.map;
    runEvent(event.subtype);
}

}  // namespace

void CreateAsynEventWithDSMap(int map, int subtype)
{
    std::lock_guard<std::mutex> hold(QueueLock());
    Queue().push_back({map, subtype, -1});
}

void CreateAsynEventWithDSMapAndBuffer(int map, int subtype, int buffer)
{
    std::lock_guard<std::mutex> hold(QueueLock());
    Queue().push_back({map, subtype, buffer});
}

void RunAsyncMapEvent(int map, int subtype, void (*runEvent)(int subtype))
{
    RunAsyncMapEventOwning({map, subtype, -1}, runEvent);
}

void ProcessAsyncMapEvents(void (*runEvent)(int subtype))
{
    std::vector<MapEvent> batch;
    {
        std::lock_guard<std::mutex> hold(QueueLock());
        if (Queue().empty()) return;
        batch.swap(Queue());
    }
    for (size_t i = 0; i < batch.size(); ++i) {
        try {
            RunAsyncMapEventOwning(batch[i], runEvent);
        } catch (...) {
            // The events not yet run keep their place for the next stage.
            std::lock_guard<std::mutex> hold(QueueLock());
            Queue().insert(Queue().begin(), batch.begin() + std::ptrdiff_t(i) + 1, batch.end());
            throw;
        }
    }
    // The batch's storage takes the next events, so a steady stream of
    // events allocates nothing.
    batch.clear();
    std::lock_guard<std::mutex> hold(QueueLock());
    if (Queue().empty()) Queue().swap(batch);
}

void ClearAsyncMapEvents()
{
    std::vector<MapEvent> batch;
    {
        std::lock_guard<std::mutex> hold(QueueLock());
        batch.swap(Queue());
    }
    for (const MapEvent& event : batch) {
        DestroyDsMap(event.map, true);
        if (event.buffer >= 0) FreeIBuffer(event.buffer);
    }
    g_AsyncLoadMap = -1;
}

void F_EventPerformAsync(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int subtype = QXGetInt32(args, 0);
    int map;
    {
        DS_AutoMutex lock;
        // A dead index would have the stage destroy whatever map takes the slot later.
        if (!DsArgument(args, 1, DS_CLASS_MAP)) return;
        map = DsArgumentIndex(args, 1, DS_CLASS_MAP);
    }
    CreateAsynEventWithDSMap(map, subtype);
}
