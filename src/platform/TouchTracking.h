// Touches in the game view, turned into the runner's mouse devices and into
// the touch points of each refresh. Each finger takes the first free of ten
// device slots: its button 1 goes down when it lands, the device position
// follows it, and the button goes up at the first refresh after it lifts.
// A pointer press with another button presses those buttons on device 0.
//
// Locations arrive in view points; devices and touch points are in window
// pixels (points times the content scale, truncated).
#pragma once

#include <cstdint>

constexpr int TOUCH_RECORDS = 64;
constexpr int TOUCH_EVENT_ENTRIES = 128;

// Flags of a touch record and of a published touch point.
constexpr uint32_t TOUCH_PUBLISH = 0x80000000u;  // an entry that carries a point
constexpr uint32_t TOUCH_NEW = 1u;               // not yet seen by a refresh
constexpr uint32_t TOUCH_FINGER = 2u;            // a finger touch or a tap
constexpr uint32_t TOUCH_TAP = 4u;               // a tap record

// One touch point of the current refresh: flags (negative when it carries a
// point), position in pixels, a spare word and the device (-1 for a touch
// that got no device). Readers reset the flags of entries they used.
struct TouchEvent {
    int32_t flags;
    int32_t x;
    int32_t y;
    int32_t spare;
    int32_t device;
};
extern TouchEvent InputEvents[TOUCH_EVENT_ENTRIES];

// Pointer buttons as they arrive with a press: bit 0 primary (a finger), bit
// 1 secondary, bits 2..4 further buttons; bit n is runner button n + 1.
constexpr uint32_t TOUCH_BUTTON_PRIMARY = 1u;

// A touch landed. touch identifies it until it ends. A mask below 2 makes a
// finger; otherwise the buttons in the mask go down on device 0.
void Touch_Began(uint64_t touch, double x, double y, uint32_t buttonMask);
void Touch_Moved(uint64_t touch, double x, double y);
// Lifted or cancelled: the next refresh lets go of it.
void Touch_Ended(uint64_t touch);
// A one-finger tap: holds button 1 for exactly one frame; ignored while any
// touch or tap is held.
void RecordTapGesture(double x, double y);
// Whether a touch that has not ended holds device 0.
bool Touch_HoldsDeviceZero();

// Device position in pixels; device 0's is also the mouse position.
void UpdateMousePos(int device, int32_t x, int32_t y);

// Once per refresh, before the runner's frame: publishes the held touches as
// touch points and lets go of the ended ones.
void UpdateIOEvents();

// The mouse of a desktop stands in for the first finger: its left button is
// a finger that follows the pointer, its other buttons (runner numbers 2..5)
// are pointer presses. Between presses the pointer moves device 0, unless a
// real finger holds it. Touch identities with the top bit set are the
// pointer's; other sources keep that bit clear.
constexpr uint64_t TOUCH_POINTER = 1ull << 63;
void Pointer_Button(int button, bool down, double x, double y);
void Pointer_Move(double x, double y);

// Pixels per view point (1 by default).
void Touch_SetContentScale(double scale);
// Every record, slot and touch point emptied.
void Touch_Reset();
// Empties the touch points only.
void Touch_ClearEvents();
