// The asynchronous stage: queued methods run with the global object as self,
// and the asynchronous other events raised for finished work.
#include "core/Mutex.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "data/AsyncRequests.h"
#include "data/DsAsyncMapEvents.h"
#include "data/Json.h"
#include "object/EventDispatch.h"
#include "runner/EventPass.h"
#include "runner/EventStages.h"
#include "runner/GameOptions.h"
#include "sequence/SequenceModule.h"
#include "vm/Calls.h"

namespace {

struct AsyncMethod {
    AsyncMethod* next = nullptr;
    RValue method;
    RValue argument;
};

// Arrival order; main thread only (callers and the stage both run there).
AsyncMethod* s_first = nullptr;
AsyncMethod* s_last = nullptr;

// Releases the record's values with the record, however its call ends.
struct AsyncMethodOwner {
    AsyncMethod* record;
    ~AsyncMethodOwner()
    {
        RELEASE_RValue(&record->method);
        RELEASE_RValue(&record->argument);
        delete record;
    }
};

class MutexHold {
public:
    explicit MutexHold(Mutex& mutex) : m_mutex(mutex) { m_mutex.Lock(); }
    ~MutexHold() { m_mutex.Unlock(); }
    MutexHold(const MutexHold&) = delete;
    MutexHold& operator=(const MutexHold&) = delete;

private:
    Mutex& m_mutex;
};

bool IsAsyncSubtype(int subtype)
{
    return (subtype >= 60 && subtype <= 64) || (subtype >= 66 && subtype <= 75) || subtype == 80;
}

} // namespace

void HandleWebEvent(int subtype)
{
    if (!IsAsyncSubtype(subtype)) return;
    g_SequenceManager.PerformInstanceEvents(g_RunningRoom, EVENT_OTHER, subtype);
    ForEachListedInstance(EVENT_OTHER, subtype, TakePassThreshold(), kPassSkipMask, [&](CInstance* instance) {
        Perform_Event_Object_ASync(instance, instance, instance->m_ObjectIndex, EVENT_OTHER, subtype);
    });
}

void AddAsyncMethod(const RValue* method, const char* json)
{
    auto* record = new AsyncMethod();
    SetUndefined(&record->method);
    SetUndefined(&record->argument);
    ASSIGN_RValue(&record->method, method);
    // The JSON text becomes the method's one argument; text that does not
    // parse leaves it undefined, as no text does.
    if (json) {
        RValue parsed;
        SetUndefined(&parsed);
        if (!JsonParse(&parsed, json)) SetUndefined(&parsed);
        ASSIGN_RValue(&record->argument, &parsed);
        RELEASE_RValue(&parsed);
    }
    if (s_last)
        s_last->next = record;
    else
        s_first = record;
    s_last = record;
}

void HandleAsyncEvents()
{
    // Held while the game code runs, so platform threads that finish
    // requests wait for the stage to end. Requests are delivered after the
    // queued methods, then the events that carry a ds_map.
    MutexHold hold(HttpMutex());
    // Each record leaves the queue before its call: a method that queues
    // another has it run in this stage, and one that fails is not run again.
    while (AsyncMethod* record = s_first) {
        s_first = record->next;
        if (!s_first) s_last = nullptr;
        AsyncMethodOwner owner{record};
        RValue result;
        SetUndefined(&result);
        RValue* args[1] = {&record->argument};
        QXQBL_CallMethod(pGlobal, pGlobal, &result, 1, &record->method, args);
        RELEASE_RValue(&result);
    }
    ProcessAsyncRequests(HandleWebEvent);
    ProcessAsyncMapEvents(HandleWebEvent);
}
