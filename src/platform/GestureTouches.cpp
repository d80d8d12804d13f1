// Each finger's short history, kept from the step it lands until the step
// after it lifts.
#include "platform/GestureInternals.h"
#include "platform/InputState.h"

void CTouchAction::AddRecord(int64_t t, int32_t x, int32_t y)
{
    const int slot = writeIndex;
    TouchHistoryRecord& r = history[slot];
    r.time = t;
    r.x = x;
    r.y = y;
    r.inchX = float(x / DpiX());
    r.inchY = float(y / DpiY());
    r.velocityX = r.velocityY = 0;
    writeIndex = (writeIndex + 1) % GESTURE_HISTORY;
    // The ring gives up its oldest record when the write position catches up, so one slot stays
    // unused. With four slots, the fourth record drops the first and three remain.
    if (writeIndex == oldestIndex) oldestIndex = (oldestIndex + 1) % GESTURE_HISTORY;
    const int before = OlderSlot(slot);
    if (before < 0) return;
    const TouchHistoryRecord& p = history[before];
    const double dt = double(t - p.time) / 1e6;
    if (dt == 0) return;
    r.velocityX = float((r.inchX - p.inchX) / dt);
    r.velocityY = float((r.inchY - p.inchY) / dt);
}

void UpdateTouchActions(int64_t t)
{
    auto& touches = g_GestureState.touches;
    std::vector<CTouchAction*> gone;
    for (auto& touch : touches) {
        // A touch marked released in one pass is removed in the next, which gives the two-finger
        // gestures a step in which to see the release and raise their end events.
        if (touch->released) {
            gone.push_back(touch.get());
        } else if (GestureButtonDown(touch->device)) {
            const GesturePoint p = DevicePosition(touch->device);
            touch->AddRecord(t, p.x, p.y);
        } else {
            touch->released = true;
            touch->releaseTime = t;
        }
    }
    std::erase_if(touches, [&](const std::unique_ptr<CTouchAction>& touch) {
        for (CTouchAction* g : gone)
            if (g == touch.get()) return true;
        return false;
    });
    // New touches are looked for after the removal, so a finger that lands again on the same
    // device gets a fresh uid instead of being hidden by its old touch.
    for (int device = 0; device < IO_MOUSE_DEVICES; ++device) {
        if (!GestureButtonDown(device)) continue;
        bool named = false;
        for (auto& touch : touches) named = named || touch->device == device;
        if (named) continue;
        auto touch = std::make_unique<CTouchAction>();
        touch->uid = g_GestureState.nextTouchUid++;
        touch->device = device;
        const GesturePoint p = DevicePosition(device);
        touch->AddRecord(t, p.x, p.y);
        // The landing record is copied because the ring will later overwrite it.
        touch->start = touch->history[touch->LatestSlot()];
        touches.push_back(std::move(touch));
    }
}
