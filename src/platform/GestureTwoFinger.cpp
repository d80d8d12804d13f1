// Two-finger gestures: a pinch when the fingers move apart or together along
// the line between them, a rotation when that line turns. Fingers are known
// by touch uid.
#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "data/DsAsyncMap.h"
#include "platform/GestureInternals.h"

namespace {

constexpr int kGestureEvent = 13;
constexpr float kPi = 3.1415927f;
constexpr float kDegToRad = 0.017453292f;
constexpr float kRadToDeg = 57.29578f;
constexpr float kStill = 0.001f;  // inches: a finger that moved less decides nothing

struct Vec {
    float x = 0, y = 0;
};
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
float Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }
float Length(Vec a) { return std::sqrt(Dot(a, a)); }
Vec Unit(Vec a)
{
    const float l = Length(a);
    // A zero vector stays zero, so its dot products are 0 rather than NaN.
    return l > 0 ? Vec{a.x / l, a.y / l} : Vec{};
}

// The pair's angle from the +y axis, 0 <= angle < 2 pi; d is not zero.
float PairAngle(Vec d)
{
    // Rounding can push the ratio slightly past 1, where acos would give NaN. The arc cosine
    // covers half a turn, and the sign of d.x picks the half: (1, 0) gives pi / 2 and (-1, 0)
    // gives 3 pi / 2.
    const float a = std::acos(std::clamp(d.y / Length(d), -1.0f, 1.0f));
    return d.x >= 0 ? a : 2 * kPi - a;
}

// a - b brought into (-pi, pi]: both ways, so that turning across the +y
// axis reads as the small turn it is.
float Wrapped(float a, float b)
{
    float d = a - b;
    // In degrees, going from 350 to 10 gives -340, which becomes a turn of +20.
    if (d > kPi) d -= 2 * kPi;
    else if (d < -kPi) d += 2 * kPi;
    return d;
}

Vec InchesOf(const TouchHistoryRecord& r) { return {r.inchX, r.inchY}; }

// A finger as a two-finger gesture sees it at this step.
struct Finger {
    int device = -1;
    Vec raw, inch;
    bool released = true;
    bool moved = false;  // since its previous history record
};

Finger FingerOf(int uid)
{
    Finger f;
    const CTouchAction* touch = FindTouchAction(uid);
    // A uid without a touch yields the defaults, with released set, so a running gesture ends
    // rather than waiting for a finger that is gone.
    if (!touch) return f;
    f.device = touch->device;
    f.released = touch->released;
    const int slot = touch->LatestSlot();
    if (slot < 0) return f;
    const TouchHistoryRecord& r = touch->history[slot];
    f.raw = {float(r.x), float(r.y)};
    f.inch = InchesOf(r);
    const int older = touch->OlderSlot(slot);
    f.moved = older >= 0 && (touch->history[older].x != r.x || touch->history[older].y != r.y);
    return f;
}

class CTwoFingerGesture : public CGesture {
public:
    // Gestures hold uids while one-finger code asks by device, so the uid is traced through its
    // touch. Once that touch is removed, the device no longer counts as used.
    bool IsUsingTouch(int device) const override
    {
        for (int uid : {uid1, uid2})
            if (const CTouchAction* touch = FindTouchAction(uid); touch && touch->device == device) return true;
        return false;
    }
    bool IsUsingTouchUID(int uid) const override { return uid == uid1 || uid == uid2; }
    int GetNumTouches() const override { return 2; }

    int32_t uid1 = 0, uid2 = 0;
    Vec centre;  // midpoint or pivot, raw pixels, fixed at the start
    int32_t view = -1;

protected:
    // The event's map: both fingers, the centre under the names given, then
    // the two values.
    int Map(const Finger& a, const Finger& b, const char* const centreKeys[6], const char* k1, double v1,
            const char* k2, double v2) const
    {
        const int map = DsMapCreate();
        DsMapAddDouble(map, "gesture", id);
        DsMapAddDouble(map, "touch1", a.device);
        DsMapAddDouble(map, "touch2", b.device);
        const char* const fingerKeys[2][6] = {{"posX1", "posY1", "rawposX1", "rawposY1", "guiposX1", "guiposY1"},
                                              {"posX2", "posY2", "rawposX2", "rawposY2", "guiposX2", "guiposY2"}};
        const Vec points[3] = {a.raw, b.raw, centre};
        for (int i = 0; i < 3; ++i) {
            const char* const* keys = i < 2 ? fingerKeys[i] : centreKeys;
            float rx, ry, gx, gy;
            RoomPosition(view, points[i].x, points[i].y, rx, ry);
            GuiPosition(points[i].x, points[i].y, gx, gy);
            const double values[6] = {rx, ry, points[i].x, points[i].y, gx, gy};
            for (int k = 0; k < 6; ++k) DsMapAddDouble(map, keys[k], values[k]);
        }
        DsMapAddDouble(map, k1, v1);
        DsMapAddDouble(map, k2, v2);
        return map;
    }

    // Runs in state 0 before the first Map call, which needs the centre and the view. The instance
    // list is taken at the centre and kept, so later events go to the same instances wherever the
    // fingers move.
    void Start(const Finger& a, const Finger& b, int listSubtype, std::initializer_list<int> extended)
    {
        centre = {(a.raw.x + b.raw.x) / 2, (a.raw.y + b.raw.y) / 2};
        GetInstanceListWithEventType(kGestureEvent, listSubtype, centre.x, centre.y, instances, false);
        for (int s : extended) GetInstanceListWithEventType(kGestureEvent, s, centre.x, centre.y, instances, true);
        view = ViewUnder({int32_t(centre.x), int32_t(centre.y)});
    }
};

const char* const kMidpointKeys[6] = {"midpointX",    "midpointY",    "rawmidpointX",
                                      "rawmidpointY", "guimidpointX", "guimidpointY"};
const char* const kPivotKeys[6] = {"pivotX", "pivotY", "rawpivotX", "rawpivotY", "guipivotX", "guipivotY"};

// The relative scale compares with the last distance measured, the absolute one with the distance
// at the start. Starting at 2 inches, last at 2.5 and now at 3, they are 1.2 and 1.5.
class CGesturePinch : public CTwoFingerGesture {
public:
    CGesturePinch() { kind = GK_PINCH; }

    void Update(int64_t) override
    {
        const Finger a = FingerOf(uid1), b = FingerOf(uid2);
        if (state == 0) {
            Start(a, b, GESTURE_PINCH_IN, {GESTURE_PINCH_OUT, GESTURE_PINCH_START, GESTURE_PINCH_END});
            startDistance = lastDistance = Length(b.inch - a.inch);
            Raise(GESTURE_PINCH_START, a, b, 1, 1);
            state = 1;
            return;
        }
        // Release is tested before any distance is used, since a finger that is gone has no
        // position to measure. The end event carries 1 for both scales.
        if (a.released || b.released) {
            Raise(GESTURE_PINCH_END, a, b, 1, 1);
            state = -1;
            return;
        }
        if (!a.moved && !b.moved) return;
        const float distance = Length(b.inch - a.inch);
        const float absolute = startDistance > 0 ? distance / startDistance : 1;
        if (lastDistance <= 0) return;
        const float relative = distance / lastDistance;
        lastDistance = distance;
        // Fingers that move in parallel keep their distance; a ratio of exactly 1 raises nothing.
        if (relative > 1) Raise(GESTURE_PINCH_OUT, a, b, relative, absolute);
        else if (relative < 1) Raise(GESTURE_PINCH_IN, a, b, relative, absolute);
    }

    float startDistance = 0, lastDistance = 0;

private:
    void Raise(int subtype, const Finger& a, const Finger& b, double relative, double absolute)
    {
        RaiseGestureEvent(subtype, Map(a, b, kMidpointKeys, "relativescale", relative, "absolutescale", absolute),
                          instances);
    }
};

// Follows the angle of the line from the first finger to the second. The total is a sum of small
// wrapped turns, so it can pass a full circle: two whole turns read as 720 or -720 degrees.
class CGestureRotate : public CTwoFingerGesture {
public:
    CGestureRotate() { kind = GK_ROTATE; }

    void Update(int64_t) override
    {
        const Finger a = FingerOf(uid1), b = FingerOf(uid2);
        const Vec d = b.inch - a.inch;
        const bool apart = Length(d) > 0;
        if (state == 0) {
            Start(a, b, GESTURE_ROTATING, {GESTURE_ROTATE_START, GESTURE_ROTATE_END});
            // Fingers on the same spot have no angle, and PairAngle would divide by zero.
            if (apart) lastAngle = PairAngle(d);
            Raise(GESTURE_ROTATE_START, a, b, 0, 0);
            state = 1;
            return;
        }
        if (a.released || b.released) {
            Raise(GESTURE_ROTATE_END, a, b, 0, total * kRadToDeg);
            state = -1;
            return;
        }
        if (!apart) return;
        const float angle = PairAngle(d);
        if (angle == lastAngle) return;
        const float delta = Wrapped(angle, lastAngle);
        total += delta;
        lastAngle = angle;
        Raise(GESTURE_ROTATING, a, b, delta * kRadToDeg, total * kRadToDeg);
    }

    float lastAngle = 0, total = 0;

private:
    void Raise(int subtype, const Finger& a, const Finger& b, double relative, double absolute)
    {
        RaiseGestureEvent(subtype, Map(a, b, kPivotKeys, "relativeangle", relative, "absoluteangle", absolute),
                          instances);
    }
};

// Every pair of held fingers, in landing order, that no gesture of the kind
// already runs on and that no two-finger gesture holds only one of.
template <typename Visit>
void ForEachFreePair(int kind, Visit&& visit)
{
    auto& touches = g_GestureState.touches;
    for (size_t i = 0; i < touches.size(); ++i) {
        for (size_t j = i + 1; j < touches.size(); ++j) {
            CTouchAction& a = *touches[i];
            CTouchAction& b = *touches[j];
            if (a.released || b.released) continue;
            bool skip = false;
            for (auto& g : g_GestureState.gestures) {
                const bool usesA = g->IsUsingTouchUID(a.uid), usesB = g->IsUsingTouchUID(b.uid);
                // While fingers 1 and 2 pinch, the pairs 1-3 and 2-3 are refused, but 1-2 can
                // still start a rotation beside the pinch. One-finger gestures answer false for
                // every uid and so block nothing.
                if ((g->kind == kind && usesA && usesB) || (g->GetNumTouches() >= 2 && usesA != usesB)) skip = true;
            }
            if (!skip) visit(a, b);
        }
    }
}

Vec Displacement(const CTouchAction& touch)
{
    const int slot = touch.LatestSlot();
    return slot < 0 ? Vec{} : InchesOf(touch.history[slot]) - InchesOf(touch.start);
}

template <typename G>
void StartTwoFinger(const CTouchAction& a, const CTouchAction& b, int64_t t)
{
    auto made = std::make_unique<G>();
    made->uid1 = a.uid;
    made->uid2 = b.uid;
    AddGesture(std::move(made), t);
}

} // namespace

// A pair becomes a pinch when at least one finger has gone farther than pinchDistance from where
// it landed and the movement runs along the line between them.
void TestForNewPinches(int64_t t)
{
    const GestureSettings& s = g_GestureSettings;
    const float d2 = s.pinchDistance * s.pinchDistance;
    // Angles are compared through their cosines, where a larger cosine means a smaller angle: 45
    // degrees becomes about 0.707.
    const float towards = std::cos(s.pinchAngleTowards * kDegToRad);
    const float away = std::cos(s.pinchAngleAway * kDegToRad);
    const float velocityAway = std::cos(s.pinchVelocityAngleAway * kDegToRad);
    ForEachFreePair(GK_PINCH, [&](const CTouchAction& a, const CTouchAction& b) {
        const Vec dA = Displacement(a), dB = Displacement(b);
        if (!(Dot(dA, dA) > d2 || Dot(dB, dB) > d2)) return;
        const Vec u = Unit(InchesOf(b.history[b.LatestSlot()]) - InchesOf(a.history[a.LatestSlot()]));
        const float lA = Length(dA), lB = Length(dB);
        const Vec nA = Unit(dA), nB = Unit(dB);
        // The second finger's sign is turned so that positive means towards the other finger for
        // both. If a moves right and b moves left, with b on the right, cA and cB are both 1.
        const float cA = Dot(nA, u), cB = -Dot(nB, u);
        const auto decides = [&](float c) { return c > towards || c < -away; };
        bool start;
        // A finger that hardly moved has no reliable direction, so the other decides alone. When
        // both moved, they must also go opposite ways: at 45 degrees the directions have to differ
        // by more than 135, which rules out two fingers sweeping side by side.
        if (lB < kStill) start = decides(cA);
        else if (lA < kStill) start = decides(cB);
        else start = Dot(nA, nB) < -velocityAway && (decides(cA) || decides(cB));
        if (start) StartTwoFinger<CGesturePinch>(a, b, t);
    });
}

// Walks both histories from the newest record back and adds up the turn of the line between the
// fingers over the last rotateTime.
void TestForNewRotates(int64_t t)
{
    const int64_t window = t - g_GestureSettings.rotateTime;
    const float minimum = g_GestureSettings.rotateAngle * kDegToRad;
    ForEachFreePair(GK_ROTATE, [&](const CTouchAction& a, const CTouchAction& b) {
        if (a.Empty() || b.Empty()) return;
        int ia = a.LatestSlot(), ib = b.LatestSlot();
        float sum = 0, previous = 0;
        bool walking = false;
        for (;;) {
            const TouchHistoryRecord& ra = a.history[ia];
            const TouchHistoryRecord& rb = b.history[ib];
            if (ra.time < window && rb.time < window) break;
            const Vec d = InchesOf(rb) - InchesOf(ra);
            if (Length(d) > 0) {
                const float angle = PairAngle(d);
                if (walking) {
                    // The walk goes back in time, so previous is the newer angle; newer minus
                    // older gives the turn its forward sign.
                    const float next = sum + Wrapped(previous, angle);
                    // Stops where older turns would outweigh the newer ones the other way. With a
                    // sum of 4 degrees and an older turn of -6, the sum stays 4, and the age test
                    // below then decides whether the walk went back far enough.
                    if ((sum > 0 && next < 0) || (sum < 0 && next > 0)) break;
                    sum = next;
                }
                previous = angle;
                walking = true;
            }
            // The history with the newer record steps back, or both on equal times, which keeps
            // the compared positions close in time.
            const int na = ra.time >= rb.time ? a.OlderSlot(ia) : ia;
            const int nb = rb.time >= ra.time ? b.OlderSlot(ib) : ib;
            if (na < 0 || nb < 0) break;
            ia = na;
            ib = nb;
        }
        // At least one record reached must be as old as the window's start. With t at 1000000 and
        // rotateTime at 160000, a walk ending at 835000 qualifies and one ending at 845000 does
        // not.
        const int64_t older = std::min(a.history[ia].time, b.history[ib].time);
        if (older <= window && std::fabs(sum) > minimum) StartTwoFinger<CGestureRotate>(a, b, t);
    });
}
