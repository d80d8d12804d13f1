// One-finger gestures: an undecided press becomes a tap or a drag; a tap
// may be followed by a double tap or turn into a drag.
#include <cmath>
#include <utility>

#include "data/DsAsyncMap.h"
#include "platform/GestureInternals.h"
#include "platform/InputState.h"

namespace {

// Base of the one-finger recognizers. A subclass calls CommonUpdate first in its Update, then
// reads Down, Moved and HeldLong. State starts at 0, and a subclass sets it to -1 once it has
// finished or handed the finger on through Spawn.
class CSingleFingerGesture : public CGesture {
public:
    bool IsUsingTouch(int d) const override { return d == device; }
    bool IsUsingTouchUID(int) const override { return false; }
    int GetNumTouches() const override { return 1; }

    int32_t device = 0;
    int32_t view = -1;
    GesturePoint current, previous, startPos, movement;
    int32_t tapCount = 0;

protected:
    void CommonUpdate(int64_t)
    {
        // While the button is up, current, previous and movement keep the values of the last held
        // step. The release step needs them: a tap is placed at the last held point and a flick's
        // speed comes from the last held movement.
        if (!GestureButtonDown(device)) return;
        previous = current;
        current = DevicePosition(device);
        movement = {current.x - previous.x, current.y - previous.y};
        // The view is picked once and then kept, so later room positions use the same view even if
        // the finger crosses into another.
        if (view == -1) view = ViewUnder(current);
    }

    bool Moved() const
    {
        // Pixels divided by DPI give inches, and movement covers one step, not the whole way from
        // startPos. With a limit of 0.1 at 100 DPI, 11 pixels in one step count as moved, while 5
        // pixels in each of three steps do not.
        return std::hypot(movement.x / DpiX(), movement.y / DpiY()) > g_GestureSettings.dragDistance;
    }
    bool HeldLong(int64_t t) const { return t - startTime > g_GestureSettings.dragTime; }
    bool Down() const { return GestureButtonDown(device); }

    // The event's map for point p with prev as the previous point.
    int GenerateMap(GesturePoint p, GesturePoint prev) const
    {
        float roomX, roomY, prevRoomX, prevRoomY, guiX, guiY, prevGuiX, prevGuiY;
        float startRoomX, startRoomY, startGuiX, startGuiY;
        RoomPosition(view, float(p.x), float(p.y), roomX, roomY);
        RoomPosition(view, float(prev.x), float(prev.y), prevRoomX, prevRoomY);
        RoomPosition(view, float(startPos.x), float(startPos.y), startRoomX, startRoomY);
        GuiPosition(float(p.x), float(p.y), guiX, guiY);
        GuiPosition(float(prev.x), float(prev.y), prevGuiX, prevGuiY);
        GuiPosition(float(startPos.x), float(startPos.y), startGuiX, startGuiY);
        const int map = DsMapCreate();
        const std::pair<const char*, double> keys[] = {
            {"gesture", id},
            {"touch", device},
            {"posX", roomX},
            {"posY", roomY},
            {"rawposX", p.x},
            {"rawposY", p.y},
            {"guiposX", guiX},
            {"guiposY", guiY},
            {"diffX", roomX - prevRoomX},
            {"diffY", roomY - prevRoomY},
            {"rawdiffX", p.x - prev.x},
            {"rawdiffY", p.y - prev.y},
            {"guidiffX", guiX - prevGuiX},
            {"guidiffY", guiY - prevGuiY},
            {"rawstartposX", startPos.x},
            {"rawstartposY", startPos.y},
            {"guistartposX", startGuiX},
            {"guistartposY", startGuiY},
            {"viewstartposX", startRoomX},
            {"viewstartposY", startRoomY},
        };
        for (const auto& [key, value] : keys) DsMapAddDouble(map, key, value);
        return map;
    }

    // A tap event at p for the instances under p.
    void RaiseTap(GesturePoint p, int count)
    {
        std::vector<int32_t> ids;
        GetInstanceListWithEventType(EVENT_GESTURE_TYPE, GESTURE_TAP, float(p.x), float(p.y), ids, false);
        // Passing p as its own previous point makes the diff entries 0.
        const int map = GenerateMap(p, p);
        DsMapAddDouble(map, "tapcount", count);
        RaiseGestureEvent(GESTURE_TAP, map, ids);
    }

    // A new gesture of kind G on this finger, replacing this one.
    template <typename G>
    G* Spawn(GesturePoint at, GesturePoint start, int64_t t)
    {
        // The finger and its points are handed on but the view is not: the new gesture picks its
        // own at its first update with the button down. The caller must still set its own state to
        // -1 if it is to end.
        auto made = std::make_unique<G>();
        made->device = device;
        made->current = made->previous = at;
        made->startPos = start;
        return static_cast<G*>(AddGesture(std::move(made), t));
    }

    static constexpr int EVENT_GESTURE_TYPE = 13;
};

// State 0 raises the drag start, state 1 reports movement until the button goes up, and -1 is the
// end.
class CGestureDrag : public CSingleFingerGesture {
public:
    CGestureDrag() { kind = GK_DRAG; }

    void Update(int64_t t) override
    {
        CommonUpdate(t);
        if (state == 0) {
            // The instances are looked up once, at the point where the press began, so the same
            // ones get the dragging and end events after the finger has left them.
            const float x = float(startPos.x), y = float(startPos.y);
            GetInstanceListWithEventType(EVENT_GESTURE_TYPE, GESTURE_DRAG_START, x, y, instances, false);
            for (int s : {GESTURE_DRAGGING, GESTURE_DRAG_END, GESTURE_FLICK})
                GetInstanceListWithEventType(EVENT_GESTURE_TYPE, s, x, y, instances, true);
            RaiseGestureEvent(GESTURE_DRAG_START, GenerateMap(startPos, startPos), instances);
            state = 1;
            // The start takes a whole update, so a finger that is already up gets its drag end at
            // the next one.
            return;
        }
        if (Down()) {
            if (current == previous) return;
            RaiseGestureEvent(GESTURE_DRAGGING, GenerateMap(current, previous), instances);
            return;
        }
        // Microseconds become seconds here. A last movement of 5 pixels over 10000 microseconds
        // gives 500 pixels per second, which at 100 DPI is 5 inches per second and above the
        // default flickSpeed of 2.
        const double dt = double(t - lastUpdateTime) / 1e6;
        double vx = 0, vy = 0;
        // With no time passed the speed stays 0 instead of dividing by zero.
        if (dt != 0) {
            vx = std::trunc((current.x - previous.x) / dt);
            vy = std::trunc((current.y - previous.y) / dt);
        }
        const bool flick = std::hypot(vx / DpiX(), vy / DpiY()) > g_GestureSettings.flickSpeed;
        const int endMap = GenerateMap(current, previous);
        DsMapAddDouble(endMap, "isflick", flick ? 1 : 0);
        RaiseGestureEvent(GESTURE_DRAG_END, endMap, instances);
        if (flick) {
            // The flick works on a copy and also looks at the release point, so instances under
            // the finger at the end are considered besides those from the start.
            std::vector<int32_t> ids = instances;
            GetInstanceListWithEventType(EVENT_GESTURE_TYPE, GESTURE_FLICK, float(current.x), float(current.y), ids,
                                         true);
            RaiseGestureEvent(GESTURE_FLICK, GenerateMap(current, previous), ids);
        }
        state = -1;
    }
};

// Watches the second press of a double tap. A quick release makes it a double tap; holding or
// moving the finger ends it without one.
class CGestureDoubleTap : public CSingleFingerGesture {
public:
    CGestureDoubleTap() { kind = GK_DOUBLE_TAP; }

    void Update(int64_t t) override
    {
        CommonUpdate(t);
        if (Down()) {
            if (!HeldLong(t) && !Moved()) return;
            // With tapCount off the tap that made this gesture has already ended without an event,
            // so the drag and the single tap are raised here. With it on, the tap is still running
            // and does both itself; doing it here too would double them.
            if (!g_GestureSettings.tapCount) {
                Spawn<CGestureDrag>(startPos, startPos, t);
                RaiseTap(startPos, 1);
            }
            state = -1;
            return;
        }
        std::vector<int32_t> ids;
        GetInstanceListWithEventType(EVENT_GESTURE_TYPE, GESTURE_DOUBLE_TAP, float(current.x), float(current.y), ids,
                                     false);
        RaiseGestureEvent(GESTURE_DOUBLE_TAP, GenerateMap(current, current), ids);
        state = -1;
    }
};

// With tapCount off, a tap is held back until it is clear whether a second press follows. With it
// on, taps are reported at once and counted: state 1 waits with the finger up, state 2 follows the
// next press.
class CGestureTap : public CSingleFingerGesture {
public:
    CGestureTap() { kind = GK_TAP; }

    void Update(int64_t t) override
    {
        CommonUpdate(t);
        // startPos stays at the first press throughout, so a long run of taps must remain near
        // that point and cannot creep along.
        const bool near = std::hypot((current.x - startPos.x) / DpiX(), (current.y - startPos.y) / DpiY()) <
                          g_GestureSettings.doubleTapDistance;
        const bool late = t - startTime > g_GestureSettings.doubleTapTime;
        if (!g_GestureSettings.tapCount) {
            if (late) {
                RaiseTap(current, 1);
                state = -1;
            } else if (Down()) {
                if (near)
                    Spawn<CGestureDoubleTap>(current, current, t);
                else
                    RaiseTap(current, 1);
                state = -1;
            }
            return;
        }
        switch (state) {
        case 0:
            tapCount = 1;
            RaiseTap(current, 1);
            // The wait for the next press runs from this report, not from when the gesture was
            // made.
            startTime = t;
            state = 1;
            break;
        case 1:
            if (late) {
                state = -1;
            } else if (Down()) {
                if (!near) {
                    state = -1;
                    break;
                }
                // Restarting the clock makes HeldLong measure this press alone, without the wait
                // before it.
                startTime = t;
                state = 2;
                // The double tap runs beside this gesture, which goes on counting. A third press
                // finds tapCount at 2 and starts no further one.
                if (tapCount == 1) Spawn<CGestureDoubleTap>(current, current, t);
            }
            break;
        case 2:
            if (Down()) {
                if (HeldLong(t) || Moved()) {
                    Spawn<CGestureDrag>(startPos, startPos, t);
                    state = -1;
                }
                break;
            }
            ++tapCount;
            RaiseTap(current, tapCount);
            startTime = t;
            state = 1;
            break;
        default:
            break;
        }
    }
};

class CGestureUnknown : public CSingleFingerGesture {
public:
    void Update(int64_t t) override
    {
        CommonUpdate(t);
        if (Down()) {
            // With dragTime at 160000, a still finger is undecided at exactly 160000 microseconds
            // and becomes a drag just after.
            if (!HeldLong(t) && !Moved()) return;
            Spawn<CGestureDrag>(startPos, startPos, t);
        } else {
            Spawn<CGestureTap>(current, startPos, t);
        }
        state = -1;
    }
};

} // namespace

void AddSingleFingerGestures(int64_t t)
{
    for (int device = 0; device < IO_MOUSE_DEVICES; ++device) {
        if (!GestureButtonDown(device)) continue;
        bool used = false;
        // Two-finger gestures are asked as well, so a finger held by a pinch or rotation starts no
        // press of its own.
        for (auto& g : g_GestureState.gestures) used = used || g->IsUsingTouch(device);
        if (used) continue;
        auto made = std::make_unique<CGestureUnknown>();
        made->device = device;
        made->current = made->previous = made->startPos = DevicePosition(device);
        AddGesture(std::move(made), t);
    }
}
