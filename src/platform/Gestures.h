// Gesture recognition: what the fingers (mouse devices 0..9, button 1) do
// becomes gesture events (type 13) on the instances under the gesture's
// point (subtypes 0..12) and on every instance of the objects that define
// the global form (subtypes 64..76), with the details in event_data.
// One pass per step, from the mouse stage, before the mouse events.
#pragma once

#include <cstdint>

// Instance subtypes; the global subtype is the instance subtype + 64.
enum GestureSubtype : int {
    GESTURE_TAP = 0,
    GESTURE_DOUBLE_TAP,
    GESTURE_DRAG_START,
    GESTURE_DRAGGING,
    GESTURE_DRAG_END,
    GESTURE_FLICK,
    GESTURE_PINCH_START,
    GESTURE_PINCH_IN,
    GESTURE_PINCH_OUT,
    GESTURE_PINCH_END,
    GESTURE_ROTATE_START,
    GESTURE_ROTATING,
    GESTURE_ROTATE_END,
    GESTURE_SUBTYPE_COUNT
};
constexpr int GESTURE_GLOBAL_OFFSET = 64;

// The recognizers' settings: distances in inches, speeds in inches per
// second, times in microseconds, angles in degrees. Shared by all rooms.
struct GestureSettings {
    int64_t dragTime = 160000;
    float dragDistance = 0.1f;
    float flickSpeed = 2.0f;
    int64_t doubleTapTime = 100000;
    float doubleTapDistance = 0.1f;
    float pinchDistance = 0.1f;
    float pinchAngleTowards = 45.0f;
    float pinchAngleAway = 45.0f;
    float pinchVelocityAngleAway = 45.0f;
    int64_t rotateTime = 160000;
    float rotateAngle = 5.0f;
    bool tapCount = true;
};
extern GestureSettings g_GestureSettings;

// The per-step pass: nothing while no object defines a gesture event.
void HandleGestures();
// At shut-down: every gesture, touch and pending event with its map goes,
// and the next program run starts from the default settings and counts
// the objects' gesture events afresh.
void CleanGestures();
// Whether any object defines any gesture event; counted once per run.
bool UsesGestures();

// Where an instance tests the gesture's point: the mouse stage's rule for
// GUI-space and view-space instances (flags are the instance's). Set at
// start-up; while unset every instance tests the room point.
using GesturePointHook = void (*)(uint32_t instanceFlags, float& x, float& y);
void Gesture_SetPointHook(GesturePointHook hook);

// The clock the pass reads (microseconds); null restores the runner clock.
// Lets tests place touches in time.
void Gesture_SetClock(int64_t (*clock)());
