#include "platform/TouchTracking.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/InputState.h"

TouchEvent InputEvents[TOUCH_EVENT_ENTRIES];

namespace {

constexpr uint32_t kFingerStart = TOUCH_PUBLISH | TOUCH_FINGER | TOUCH_NEW;
constexpr uint32_t kTapStart = kFingerStart | TOUCH_TAP;
constexpr uint32_t kPointerButtonBits = 0x1Eu;

struct TouchRecord {
    uint32_t flags;
    double x, y;          // view points
    bool holds;           // a touch is held
    bool ended;           // it lifted or was cancelled
    bool seen;            // a refresh has seen it (pointer-button records)
    uint64_t touch;
    uint32_t buttons;     // pointer buttons held by a pointer-button record
};

TouchRecord s_Records[TOUCH_RECORDS];
TouchRecord* s_Slots[IO_MOUSE_DEVICES];
double s_Scale = 1.0;

bool IsTap(const TouchRecord& r) { return (r.flags & TOUCH_TAP) != 0; }
bool IsFree(const TouchRecord& r) { return !IsTap(r) && !r.holds; }

TouchRecord* FirstFree()
{
    for (TouchRecord& r : s_Records)
        if (IsFree(r)) return &r;
    return nullptr;
}

int SlotOf(const TouchRecord* r)
{
    for (int d = 0; d < IO_MOUSE_DEVICES; ++d)
        if (s_Slots[d] == r) return d;
    return -1;
}

int TakeSlot(TouchRecord* r)
{
    for (int d = 0; d < IO_MOUSE_DEVICES; ++d) {
        if (!s_Slots[d]) {
            s_Slots[d] = r;
            return d;
        }
    }
    return -1;
}

void ReleaseButtons(int device) { DoMouseButton[device] &= ~IO_BUTTON_BITS; }

int32_t ToPixel(double pixels)
{
    if (!(pixels > INT32_MIN)) return pixels != pixels ? 0 : INT32_MIN;  // NaN reads as 0
    return pixels < INT32_MAX ? static_cast<int32_t>(pixels) : INT32_MAX;
}

int32_t Pixels(double points) { return ToPixel(points * s_Scale); }
// Moves and published points go through whole points first.
int32_t WholePixels(double points) { return ToPixel(std::trunc(points) * s_Scale); }

void PressFinger(int device, const TouchRecord& r)
{
    if (!(DoMouseButton[device] & IO_BUTTON_BITS)) DoMouseButton[device] |= IO_BUTTON_TOUCH | 1u;
    UpdateMousePos(device, Pixels(r.x), Pixels(r.y));
}

void Publish(int& out, const TouchRecord& r, int device)
{
    if (out >= TOUCH_EVENT_ENTRIES) return;
    InputEvents[out++] = {static_cast<int32_t>(r.flags), WholePixels(r.x), WholePixels(r.y), 0, device};
}

void Free(TouchRecord& r) { r = TouchRecord{}; }

} // namespace

void UpdateMousePos(int device, int32_t x, int32_t y)
{
    if (static_cast<unsigned>(device) >= IO_MOUSE_DEVICES) return;
    MousePosX[device] = x;
    MousePosY[device] = y;
    if (device == 0) {
        MouseX = x;
        MouseY = y;
    }
}

void Touch_Began(uint64_t touch, double x, double y, uint32_t buttonMask)
{
    TouchRecord* r = FirstFree();
    if (!r) return;  // every record busy: the touch is not tracked
    r->holds = true;
    r->ended = false;
    r->touch = touch;
    if (buttonMask < 2) {
        r->flags = kFingerStart;
        r->x = x;
        r->y = y;
        const int device = TakeSlot(r);
        // Past ten fingers a touch publishes points without a device.
        if (device >= 0) PressFinger(device, *r);
        return;
    }
    r->flags = 0;
    r->seen = false;
    r->buttons = buttonMask & kPointerButtonBits;
    if (!r->buttons) {
        Free(*r);  // no button the runner knows
        return;
    }
    if (!(DoMouseButton[0] & IO_BUTTON_BITS)) DoMouseButton[0] = (DoMouseButton[0] | r->buttons) & ~IO_BUTTON_TOUCH;
}

void Touch_Moved(uint64_t touch, double x, double y)
{
    for (TouchRecord& r : s_Records) {
        if (!r.holds || r.ended || r.touch != touch || r.buttons) continue;
        // Every record of the touch follows it, so a touch without a device
        // still publishes where it is; only a device's moves reach a mouse.
        r.x = x;
        r.y = y;
        const int device = SlotOf(&r);
        if (device >= 0) UpdateMousePos(device, WholePixels(x), WholePixels(y));
    }
}

void Touch_Ended(uint64_t touch)
{
    for (TouchRecord& r : s_Records)
        if (r.holds && !r.ended && r.touch == touch) r.ended = true;
}

void RecordTapGesture(double x, double y)
{
    for (const TouchRecord& r : s_Records)
        if (IsTap(r) || r.holds) return;
    TouchRecord& r = s_Records[0];
    r.flags = kTapStart;
    r.x = x;
    r.y = y;
    const int device = TakeSlot(&r);
    if (device < 0) return;
    DoMouseButton[device] |= IO_BUTTON_TOUCH | 1u;
    UpdateMousePos(device, Pixels(x), Pixels(y));
}

bool Touch_HoldsDeviceZero() { return s_Slots[0] && s_Slots[0]->holds && !s_Slots[0]->ended; }

void UpdateIOEvents()
{
    int out = 0;
    for (TouchRecord& r : s_Records) {
        if (IsTap(r)) {
            if (r.flags & TOUCH_NEW) {
                r.flags &= ~TOUCH_NEW;
                Publish(out, r, SlotOf(&r));
                continue;
            }
            const int device = SlotOf(&r);
            if (device >= 0) {
                s_Slots[device] = nullptr;
                ReleaseButtons(device);
            }
            Free(r);
            continue;
        }
        if (!r.holds) continue;
        if (r.buttons) {
            // A press that ends before any refresh saw it is still held for
            // one frame, or a quick click would never reach the game.
            if (r.ended && r.seen) {
                ReleaseButtons(0);
                Free(r);
            } else {
                r.seen = true;
            }
            continue;
        }
        const int device = SlotOf(&r);
        // Same for a finger that lands and lifts between two refreshes: it
        // is published and held for one frame, and let go at the next.
        if (r.ended && !(r.flags & TOUCH_NEW)) {
            if (device >= 0) {
                s_Slots[device] = nullptr;
                ReleaseButtons(device);
            }
            if (out < TOUCH_EVENT_ENTRIES) InputEvents[out++] = TouchEvent{};
            Free(r);
            continue;
        }
        Publish(out, r, device);
        r.flags &= ~TOUCH_NEW;
    }
    // Entries past this refresh's touches carry no point.
    for (; out < TOUCH_EVENT_ENTRIES; ++out) InputEvents[out] = TouchEvent{};
}

void Touch_SetContentScale(double scale) { s_Scale = scale > 0 ? scale : 1.0; }

void Touch_Reset()
{
    for (int d = 0; d < IO_MOUSE_DEVICES; ++d)
        if (s_Slots[d]) ReleaseButtons(d);
    for (TouchRecord& r : s_Records) {
        if (r.holds && r.buttons) ReleaseButtons(0);
        Free(r);
    }
    std::memset(s_Slots, 0, sizeof s_Slots);
    Touch_ClearEvents();
}

void Touch_ClearEvents() { std::memset(InputEvents, 0, sizeof InputEvents); }

void Pointer_Button(int button, bool down, double x, double y)
{
    if (button < 1 || button > IO_MOUSE_BUTTONS) return;
    const uint64_t touch = TOUCH_POINTER | uint64_t(button);
    if (!down) {
        Touch_Ended(touch);
        return;
    }
    Touch_Began(touch, x, y, 1u << (button - 1));
}

void Pointer_Move(double x, double y)
{
    const uint64_t finger = TOUCH_POINTER | 1u;
    for (const TouchRecord& r : s_Records) {
        if (r.holds && !r.ended && r.touch == finger) {
            Touch_Moved(finger, x, y);
            return;
        }
    }
    if (!Touch_HoldsDeviceZero()) UpdateMousePos(0, WholePixels(x), WholePixels(y));
}
