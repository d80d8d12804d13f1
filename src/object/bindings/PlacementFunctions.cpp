// Placement and stepping moves of the calling instance: place_free,
// place_empty, place_meeting, place_snapped, move_snap, move_towards_point,
// move_contact_*, move_outside_*, move_bounce_*, move_random and move_wrap;
// move_and_collide has its own file.
#include <cmath>

#include "core/Error.h"
#include "core/Random.h"
#include "core/RunGlobals.h"
#include "object/InstanceCollision.h"
#include "object/bindings/CollisionTargets.h"
#include "object/bindings/GameFunctionFamilies.h"
#include "object/bindings/InstanceFunctions.h"
#include "object/bindings/PlacementFunctions.h"
#include "room/CollisionCommands.h"
#include "room/Room.h"
#include "sprite/SpriteTable.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

using namespace instance_functions;

// Rewrites the target in place, so the caller's argument holds the real instance id afterwards.
// References and other non-number kinds are left alone, and so is a number that names neither self
// nor other, or names one that is not an instance.
void ResolveSelfOrOther(RValue& target, CInstance* self, CInstance* other)
{
    const uint32_t kind = target.Kind();
    if (kind != VALUE_REAL && kind != VALUE_INT32 && kind != VALUE_INT64) return;
    const int32_t number = ReadTarget(&target, 0);
    CInstance* named = number == kTargetSelf ? InstanceOf(self) : number == kTargetOther ? InstanceOf(other) : nullptr;
    if (named) SetReal(&target, double(named->m_ID));
}

namespace {

uint32_t RandomOffset(int32_t range)
{
    // The draw is made before the range is tested, so an empty range still uses the generator and
    // the numbers that follow do not depend on the range being empty.
    const uint32_t draw = QXRandom(range);
    // The generator answers its raw word for 0; an empty range has one place.
    return range == 0 ? 0 : draw;
}

void F_PlaceFree(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    const float x = QXGetFloat(args, 0), y = QXGetFloat(args, 1);
    SetBool(&result, Command_IsFree(self, x, y));
}

// The optional third argument selects the test: with it, the place counts as empty when that
// target is not hit; without it, the question is put for kTargetAll.
void F_PlaceEmpty(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    const float x = QXGetFloat(args, 0), y = QXGetFloat(args, 1);
    if (argc >= 3) {
        RValue hit;
        SetUndefined(&hit);
        SetBool(&result, !PerformColTest(self, x, y, args[2], hit));
        return;
    }
    SetBool(&result, Command_IsEmpty(self, x, y, kTargetAll));
}

void F_PlaceMeeting(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    const float x = QXGetFloat(args, 0), y = QXGetFloat(args, 1);
    // Has to come before the test, because PerformColTest is given only self and could not find
    // out who other is.
    ResolveSelfOrOther(args[2], self, other);
    // PerformColTest needs somewhere to put what it hit; only its yes or no is used here.
    RValue hit;
    SetUndefined(&hit);
    SetBool(&result, PerformColTest(self, x, y, args[2], hit));
}

// Whether the coordinate lies on the snap grid, within a thousandth.
bool OnGrid(double coordinate, double snap)
{
    // A snap of zero or less accepts every coordinate, which also keeps the division from meeting
    // zero. With snap 16, 47.9995 rounds to 3 steps, or 48, and is 0.0005 away, so it is on the
    // grid; 50 also rounds to 48 and is 2 away, so it is not.
    return snap <= 0.0 || std::fabs(coordinate - snap * std::nearbyint(coordinate / snap)) < 0.001;
}

void F_PlaceSnapped(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    CInstance* instance = InstanceOf(self);
    if (!instance) {
        QXError("place_snapped() can only be called from an instance\n");
        return;
    }
    const double hsnap = QXGetReal(args, 0), vsnap = QXGetReal(args, 1);
    SetBool(&result, OnGrid(instance->x, hsnap) && OnGrid(instance->y, vsnap));
}

void F_MoveSnap(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    Command_Snap(self, QXGetFloat(args, 0), QXGetFloat(args, 1));
}

void F_MoveTowardsPoint(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    Command_MoveTowards(self, QXGetFloat(args, 0), QXGetFloat(args, 1), QXGetFloat(args, 2));
}

// The flag is fixed at registration: false for the _solid name, true for the _all name. The
// outside and bounce pairs below work the same way.
template <bool All>
void F_MoveContact(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    Command_MoveContact(self, QXGetFloat(args, 0), QXGetFloat(args, 1), All);
}

template <bool All>
void F_MoveOutside(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    Command_MoveOutside(self, QXGetFloat(args, 0), QXGetFloat(args, 1), All);
}

template <bool All>
void F_MoveBounce(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    Command_Bounce(self, QXGetBool(args, 0), All);
}

// Bounds the search in a crowded room: after this many blocked places move_random gives up and the
// instance stays where it was.
constexpr int kRandomTries = 100;

void F_MoveRandom(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    CInstance* instance = InstanceOf(self);
    if (!instance) {
        QXError("move_random() can only be called from an instance\n");
        return;
    }
    if (!g_RunningRoom) return;
    const double hsnap = QXGetReal(args, 0), vsnap = QXGetReal(args, 1);
    double lowX = 0, highX = g_RunningRoom->m_width, lowY = 0, highY = g_RunningRoom->m_height;
    if (Sprite_Exists(instance->m_SpriteIndex) || Sprite_Exists(instance->m_MaskIndex)) {
        // The whole box stays inside the room.
        Maybe_Compute_BoundingBox(instance);
        // The box must be refreshed before it is read. The limits are worked out from it once,
        // before the loop, while the position still matches it.
        const tagQXRECT& box = instance->m_bbox;
        // The limits are for the instance's position, not for its box. At x 100 with a box from 84
        // to 116 in a room 640 wide, lowX is 16 and highX is 624.
        lowX = std::nearbyint(instance->x - box.left);
        highX = std::nearbyint(instance->x + g_RunningRoom->m_width - box.right);
        lowY = std::nearbyint(instance->y - box.top);
        highY = std::nearbyint(instance->y + g_RunningRoom->m_height - box.bottom);
    }
    const int32_t rangeX = int32_t(highX - lowX), rangeY = int32_t(highY - lowY);
    for (int i = 0; i < kRandomTries; ++i) {
        double x = lowX + double(RandomOffset(rangeX));
        double y = lowY + double(RandomOffset(rangeY));
        // Rounds down to a multiple of the snap, so 75 with snap 32 becomes 64. A snap below 1
        // leaves the draw as it is, which also avoids dividing by zero.
        if (hsnap >= 1.0) x = hsnap * std::floor(x / hsnap);
        if (vsnap >= 1.0) y = vsnap * std::floor(y / vsnap);
        // Tested after snapping, so the place checked is exactly the one the instance is moved to.
        if (Command_IsFree(instance, float(x), float(y))) {
            instance->SetPosition(float(x), float(y));
            return;
        }
    }
}

// The coordinate moved by one room size when it lies beyond the margin.
float Wrapped(float value, float size, float margin)
{
    // With size 640 and margin 10, -15 becomes 645 and 655 becomes -5, so the instance reappears
    // within the margin of the opposite side. A value exactly on the margin stays, and one far
    // outside is shifted only once per call.
    if (value < -margin) value = value + size + 2.0f * margin;
    if (value > size + margin) value = value - size - 2.0f * margin;
    return value;
}

void F_MoveWrap(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    CInstance* instance = InstanceOf(self);
    const bool horizontal = QXGetBool(args, 0), vertical = QXGetBool(args, 1);
    const float margin = QXGetFloat(args, 2);
    if (!instance || !g_RunningRoom) return;
    if (horizontal) {
        const float x = Wrapped(instance->x, float(g_RunningRoom->m_width), margin);
        // Wrapped returns its input untouched inside the margins, so an exact comparison is enough
        // to skip needless position changes.
        if (x != instance->x) instance->SetPosition(x, instance->y);
    }
    if (vertical) {
        const float y = Wrapped(instance->y, float(g_RunningRoom->m_height), margin);
        // Uses the x that may just have been wrapped, so an instance leaving through a corner is
        // moved on both axes in one call.
        if (y != instance->y) instance->SetPosition(instance->x, y);
    }
}

} // namespace

// The _solid and _all names share one template each and differ only in its flag, so swapping the
// flags would swap the behaviour. place_empty is entered with 2 because its target is optional and
// found through argc.
void AddPlacementFunctions()
{
    Function_Add("move_random", F_MoveRandom, 2, true);
    Function_Add("place_free", F_PlaceFree, 2, true);
    Function_Add("place_empty", F_PlaceEmpty, 2, true);
    Function_Add("place_meeting", F_PlaceMeeting, 3, true);
    Function_Add("place_snapped", F_PlaceSnapped, 2, true);
    Function_Add("move_snap", F_MoveSnap, 2, true);
    Function_Add("move_towards_point", F_MoveTowardsPoint, 3, true);
    Function_Add("move_contact_solid", F_MoveContact<false>, 2, true);
    Function_Add("move_contact_all", F_MoveContact<true>, 2, true);
    Function_Add("move_outside_solid", F_MoveOutside<false>, 2, true);
    Function_Add("move_outside_all", F_MoveOutside<true>, 2, true);
    Function_Add("move_and_collide", F_MoveAndCollide, 5, true);
    Function_Add("move_bounce_solid", F_MoveBounce<false>, 1, true);
    Function_Add("move_bounce_all", F_MoveBounce<true>, 1, true);
    Function_Add("move_wrap", F_MoveWrap, 3, true);
}
