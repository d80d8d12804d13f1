// The gesture pass of a step, the hit test that finds the instances under a
// gesture and the running of the events it raised.
#include <algorithm>

#include "core/Timing.h"
#include "data/DsAsyncMap.h"
#include "data/EventDataMap.h"
#include "gfx/Window.h"
#include "object/EventDispatch.h"
#include "object/Instance.h"
#include "object/InstanceCollision.h"
#include "object/InstanceIdTable.h"
#include "object/Object.h"
#include "object/ObjectLists.h"
#include "object/ObjectTable.h"
#include "platform/GestureInternals.h"
#include "platform/InputState.h"
#include "platform/OsInfo.h"

GestureSettings g_GestureSettings;
GestureState g_GestureState;

namespace {

// Adjusts the hit-test point for instances with a UI domain flag; null leaves the point alone.
GesturePointHook s_pointHook = nullptr;
int64_t (*s_clock)() = nullptr;

int64_t Now() { return s_clock ? s_clock() : Timing_Time(); }

// Returns the counter and moves it on. If the stamp is 10 the counter becomes 11, and an instance
// whose m_CreateCounter is 11 fails the test in Selectable.
int64_t TakeStamp() { return CInstance::ms_CurrentCreateCounter++; }

bool Selectable(const CInstance* instance, int64_t stamp)
{
    return !(instance->m_InstanceFlags & INSTANCE_SKIP_MASK) && instance->m_CreateCounter <= stamp;
}

// Goes through the objects listed for the event and then each one's own instance list, so the
// visitor decides which instances to skip.
template <typename Visit>
void ForEachInstanceWithEvent(int type, int subtype, Visit&& visit)
{
    for (int32_t i = 0; i < obj_numb_event[type][subtype]; ++i) {
        CObjectQB* object = Object_Data(obj_has_event[type][subtype][i]);
        if (!object) continue;
        // The successor is read first: an event may destroy its instance.
        for (ObjectInstanceNode* node = object->m_Instances.First(); node;) {
            ObjectInstanceNode* next = node->m_pNext;
            visit(node->m_pInstance);
            node = next;
        }
    }
}

void DestroyEvents()
{
    // A negative map means the event has none. Maps outlive their handlers and are freed here, at
    // the next pass or on cleanup.
    for (GestureEvent& event : g_GestureState.events)
        if (event.map >= 0) DestroyDsMap(event.map, true);
    g_GestureState.events.clear();
}

void ProcessGestureEvents()
{
    // Events may raise more: walk by index.
    for (size_t i = 0; i < g_GestureState.events.size(); ++i) {
        const int subtype = g_GestureState.events[i].subtype;
        // A copy, because a handler may raise another event and the growing vector would move the
        // original.
        const std::vector<int32_t> ids = g_GestureState.events[i].instances;
        g_EventDataMap = g_GestureState.events[i].map;
        // A fresh stamp per event: an instance created by one event's handlers is left out of that
        // event but can receive a later one.
        const int64_t stamp = TakeStamp();
        for (int32_t id : ids) {
            if (id < 0) continue;
            // Looked up by id each time, since an earlier handler may have removed the instance.
            CInstance* instance = CInstance::ms_ID2Instance.Find(id);
            if (!instance || !Selectable(instance, stamp)) continue;
            if (instance->m_pObject && instance->m_pObject->HasEventRecursive(EVENT_GESTURE, subtype))
                Perform_Event(instance, instance, EVENT_GESTURE, subtype);
        }
        // The global form goes to the instances that have it, whether or not they were under the
        // gesture.
        const int global = subtype + GESTURE_GLOBAL_OFFSET;
        ForEachInstanceWithEvent(EVENT_GESTURE, global, [&](CInstance* instance) {
            if (Selectable(instance, stamp)) Perform_Event(instance, instance, EVENT_GESTURE, global);
        });
        // Back to -1 so that code running outside these handlers does not see a stale map.
        g_EventDataMap = -1;
    }
}

} // namespace

void Gesture_SetPointHook(GesturePointHook hook) { s_pointHook = hook; }
void Gesture_SetClock(int64_t (*clock)()) { s_clock = clock; }

double DpiX() { return Platform_DpiX(); }
double DpiY() { return Platform_DpiY(); }

bool GestureButtonDown(int device) { return IO_Button_Down(1, device); }
GesturePoint DevicePosition(int device) { return {MousePosX[device], MousePosY[device]}; }

int ViewUnder(GesturePoint p) { return GR_Window_Views_Get_ID(p.x, p.y); }

void RoomPosition(int view, float x, float y, float& roomX, float& roomY)
{
    // Fractions are cut off, so 10.9 becomes 10, and the results start as the raw point.
    int rx = int(x), ry = int(y);
    if (view >= 0)
        GR_Window_View_Convert(view, int(x), int(y), rx, ry, true);
    else
        GR_Window_Views_Convert(int(x), int(y), rx, ry, true);
    roomX = float(rx);
    roomY = float(ry);
}

void GuiPosition(float x, float y, float& guiX, float& guiY) { ConvertRawToGUI(x, y, guiX, guiY); }

void GetInstanceListWithEventType(int type, int subtype, float x, float y, std::vector<int32_t>& ids, bool append)
{
    if (!append) ids.clear();
    // Kept as a count, not an iterator, because push_back may move the storage. With ids 7 and 9
    // on entry, finding 9 and 12 gives 7, 9, 12.
    const size_t onEntry = ids.size();
    int rx, ry;
    GR_Window_Views_Convert(int(x), int(y), rx, ry, true);
    const int64_t stamp = TakeStamp();
    ForEachInstanceWithEvent(type, subtype, [&](CInstance* instance) {
        if (!Selectable(instance, stamp)) return;
        // Fresh copies for each instance, as the hook changes them in place.
        float px = float(rx), py = float(ry);
        if (s_pointHook && (instance->m_InstanceFlags & INSTANCE_UI_DOMAINS))
            s_pointHook(instance->m_InstanceFlags, px, py);
        if (!Collision_Point(instance, px, py, true)) return;
        if (append && std::find(ids.begin(), ids.begin() + onEntry, instance->m_ID) != ids.begin() + onEntry) return;
        ids.push_back(instance->m_ID);
    });
}

// The event list takes over the map and DestroyEvents frees it, so the caller must not.
void RaiseGestureEvent(int subtype, int map, const std::vector<int32_t>& instances)
{
    g_GestureState.events.push_back({subtype, map, instances});
}

CGesture* AddGesture(std::unique_ptr<CGesture> gesture, int64_t t)
{
    gesture->id = g_GestureState.nextGestureId++;
    gesture->startTime = t;
    gesture->lastUpdateTime = t;
    gesture->state = 0;
    g_GestureState.gestures.push_back(std::move(gesture));
    // The pointer survives growth of the list, because the list holds owning pointers; it ends
    // when the gesture is erased.
    return g_GestureState.gestures.back().get();
}

CTouchAction* FindTouchAction(int uid)
{
    for (auto& touch : g_GestureState.touches)
        if (touch->uid == uid) return touch.get();
    return nullptr;
}

bool UsesGestures()
{
    // Counted once and kept until CleanGestures sets it back to -1. It counts objects with a
    // gesture event, not live instances.
    if (g_GestureState.countUsesGestures < 0) {
        int32_t count = 0;
        for (int s = 0; s < GESTURE_SUBTYPE_COUNT; ++s)
            count += obj_numb_event[EVENT_GESTURE][s] + obj_numb_event[EVENT_GESTURE][s + GESTURE_GLOBAL_OFFSET];
        g_GestureState.countUsesGestures = count;
    }
    return g_GestureState.countUsesGestures > 0;
}

void HandleGestures()
{
    if (!UsesGestures()) return;
    // Frees the previous pass's maps before new events are filed.
    DestroyEvents();
    const int64_t t = Now();
    // The touch histories are brought up to date before the gestures are updated.
    UpdateTouchActions(t);
    std::vector<CGesture*> finished;
    // Updates may append gestures: those are updated in this loop too.
    for (size_t i = 0; i < g_GestureState.gestures.size(); ++i) {
        // A raw pointer, not a reference into the vector, because Update may append and move the
        // elements.
        CGesture* gesture = g_GestureState.gestures[i].get();
        gesture->Update(t);
        gesture->lastUpdateTime = t;
        if (gesture->state == -1) finished.push_back(gesture);
    }
    // Handlers run before finished gestures are erased.
    ProcessGestureEvents();
    auto& list = g_GestureState.gestures;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const std::unique_ptr<CGesture>& g) {
                                  // Tests against the collected list, not the state, so a gesture
                                  // that reaches -1 after its update stays until the next pass.
                                  return std::find(finished.begin(), finished.end(), g.get()) != finished.end();
                              }),
               list.end());
    // New gestures are looked for last, so the update loop first reaches them on the next pass.
    AddSingleFingerGestures(t);
    TestForNewPinches(t);
    TestForNewRotates(t);
}

// Returns the pass to its starting state: maps are freed before the lists go, ids restart at 0 and
// settings go back to their defaults. The point hook and the clock are kept.
void CleanGestures()
{
    DestroyEvents();
    g_GestureState.gestures.clear();
    g_GestureState.touches.clear();
    g_GestureState.countUsesGestures = -1;
    g_GestureState.nextGestureId = 0;
    g_GestureState.nextTouchUid = 0;
    g_GestureSettings = GestureSettings{};
}
