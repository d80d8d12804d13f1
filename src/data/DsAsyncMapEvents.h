// Asynchronous events that carry a ds_map: producers (any thread) queue the
// map's index with the event subtype; the asynchronous stage of the next
// frame names the map in async_load while the event runs, then destroys it.
#pragma once

// The map index async_load reads: -1 outside an asynchronous map event.
extern int g_AsyncLoadMap;

// Queues an asynchronous event of subtype whose payload is the map.
void CreateAsynEventWithDSMap(int map, int subtype);
// The same with a buffer the event owns: it is destroyed once the event has
// run (or is dropped), so game code keeps its data only by copying it.
void CreateAsynEventWithDSMapAndBuffer(int map, int subtype, int buffer);
// Runs the events queued so far in arrival order (events queued meanwhile
// wait for the next call): for each, async_load names the map while
// runEvent(subtype) runs, then the map is destroyed (with the console line
// when game code already destroyed it) and async_load goes back to -1.
// The caller holds the request lock.
void ProcessAsyncMapEvents(void (*runEvent)(int subtype));
// Runs one such event now: async_load names the map while runEvent runs,
// then the map is destroyed and async_load is -1 again.
void RunAsyncMapEvent(int map, int subtype, void (*runEvent)(int subtype));
// Drops every queued event and destroys its map (game end).
void ClearAsyncMapEvents();

struct RValue;
class CInstance;

// event_perform_async (subtype, map): queues the map as the payload of an
// asynchronous event of that subtype; the map must be live.
void F_EventPerformAsync(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
