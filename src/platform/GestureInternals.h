// What the gesture pass's parts share: the touch histories, the gesture
// objects and the events a step raised.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Gestures.h"

constexpr int GESTURE_HISTORY = 64;

// Where a finger was at one step: window pixels, inches and inches per
// second.
struct TouchHistoryRecord {
    int64_t time = 0;
    int32_t x = 0, y = 0;
    float inchX = 0, inchY = 0;
    float velocityX = 0, velocityY = 0;
};

// One finger from the step it lands until the step after it lifts.
struct CTouchAction {
    int32_t device = 0;
    int32_t uid = 0;
    TouchHistoryRecord start;
    TouchHistoryRecord history[GESTURE_HISTORY];
    int32_t writeIndex = 0;
    int32_t oldestIndex = 0;
    bool released = false;
    int64_t releaseTime = -1;

    void AddRecord(int64_t t, int32_t x, int32_t y);
    bool Empty() const { return writeIndex == oldestIndex; }
    // Ring slot of the latest record, or -1 when empty.
    int LatestSlot() const { return Empty() ? -1 : (writeIndex + GESTURE_HISTORY - 1) % GESTURE_HISTORY; }
    // The slot before slot, or -1 when slot is the oldest.
    int OlderSlot(int slot) const
    {
        return slot == oldestIndex ? -1 : (slot + GESTURE_HISTORY - 1) % GESTURE_HISTORY;
    }
};

enum GestureKind : int32_t { GK_UNKNOWN = 0, GK_TAP, GK_DOUBLE_TAP, GK_DRAG, GK_PINCH, GK_ROTATE };

class CGesture {
public:
    virtual ~CGesture() = default;
    virtual void Update(int64_t t) = 0;
    virtual bool IsUsingTouch(int device) const = 0;
    virtual bool IsUsingTouchUID(int uid) const = 0;
    virtual int GetNumTouches() const = 0;

    int32_t id = 0;
    int32_t kind = GK_UNKNOWN;
    std::vector<int32_t> instances;
    int32_t state = 0;
    int64_t startTime = 0;
    int64_t lastUpdateTime = 0;
};

struct GesturePoint {
    int32_t x = 0, y = 0;
    bool operator==(const GesturePoint&) const = default;
};

// A gesture event of this step: the instance subtype, its map and the ids
// it goes to as they stood when it was raised.
struct GestureEvent {
    int subtype;
    int map;
    std::vector<int32_t> instances;
};

// Module state of the pass.
struct GestureState {
    std::vector<std::unique_ptr<CGesture>> gestures;
    std::vector<GestureEvent> events;
    std::vector<std::unique_ptr<CTouchAction>> touches;
    int32_t countUsesGestures = -1;
    int32_t nextGestureId = 0;
    int32_t nextTouchUid = 0;
};
extern GestureState g_GestureState;

// Appends a gesture to the live list and gives it its id.
CGesture* AddGesture(std::unique_ptr<CGesture> gesture, int64_t t);
CTouchAction* FindTouchAction(int uid);

// Whether button 1 of the device is held this step, and its raw position.
bool GestureButtonDown(int device);
GesturePoint DevicePosition(int device);
double DpiX();
double DpiY();

// Instances with event (13, subtype) under the raw point; when appending,
// ids already in the list on entry are not added again.
void GetInstanceListWithEventType(int type, int subtype, float x, float y, std::vector<int32_t>& ids, bool append);
// The view under a raw point (-1 for none), and a raw point in the room
// through the view (through whichever view holds it while view is -1).
int ViewUnder(GesturePoint p);
void RoomPosition(int view, float x, float y, float& roomX, float& roomY);
void GuiPosition(float x, float y, float& guiX, float& guiY);
// Files an event for the pass to run after the updates.
void RaiseGestureEvent(int subtype, int map, const std::vector<int32_t>& instances);

void UpdateTouchActions(int64_t t);
void AddSingleFingerGestures(int64_t t);
void TestForNewPinches(int64_t t);
void TestForNewRotates(int64_t t);
