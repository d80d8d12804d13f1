// move_and_collide: the calling instance moves towards (x + dx, y + dy) in
// equal steps; a step that would hit the target is tried again turned aside
// (sliding along what blocks it) before the move gives up. The result is an
// array of everything hit on the way, each once.
#include <algorithm>
#include <cmath>

#include "core/Array.h"
#include "core/Error.h"
#include "core/ResultArrays.h"
#include "object/bindings/CollisionTargets.h"
#include "object/bindings/InstanceFunctions.h"
#include "object/bindings/PlacementFunctions.h"
#include "vm/ArgumentReaders.h"
#include "vm/ConvInstructions.h"

using namespace instance_functions;

namespace {

constexpr int kDefaultIterations = 4;
// A slide step turned by k: the step's length over the square root of two.
constexpr double kSlideScale = 0.70710677;

bool Given(int argc, RValue* args, int index) { return argc > index && args[index].Kind() != VALUE_UNDEFINED; }

bool Holds(const RValue& array, const RValue& value)
{
    const RefDynamicArrayOfRValue* items = array.pRefArray;
    for (int32_t i = 0; items && i < items->m_length; ++i)
        if (items->m_pItems[i].Kind() == value.Kind() && items->m_pItems[i].v64 == value.v64) return true;
    return false;
}

bool NamesNoone(RValue& target)
{
    const uint32_t kind = target.Kind();
    if (kind != VALUE_REAL && kind != VALUE_INT32 && kind != VALUE_INT64 && kind != VALUE_REF) return false;
    return ReadTarget(&target, 0) == kNoone;
}

// Limits a coordinate to within `limit` of where the move started (no
// limit when it is negative).
double Limit(double value, double start, double limit)
{
    return limit >= 0.0 ? std::clamp(value, start - limit, start + limit) : value;
}

} // namespace

void F_MoveAndCollide(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    CInstance* instance = InstanceOf(self);
    if (!instance) {
        QXError("Error:: move_and_collide::current self is not an instance");
        return;
    }
    CreateArray(&result, 0);
    const double dx = QXGetReal(args, 0), dy = QXGetReal(args, 1);
    int32_t iterations = kDefaultIterations;
    double xoff = 0.0, yoff = 0.0, maxX = -1.0, maxY = -1.0;
    if (argc >= 4 && Given(argc, args, 3)) iterations = QXGetInt32(args, 3);
    if (argc >= 6) {
        if (Given(argc, args, 4)) xoff = QXGetReal(args, 4);
        if (Given(argc, args, 5)) yoff = QXGetReal(args, 5);
    }
    if (argc >= 8) {
        if (Given(argc, args, 6)) maxX = QXGetReal(args, 6);
        if (Given(argc, args, 7)) maxY = QXGetReal(args, 7);
    }
    RValue& target = args[2];
    ResolveSelfOrOther(target, self, other);
    if (NamesNoone(target)) return;

    // A place is blocked when the target is hit there; what is hit is noted.
    auto blocked = [&](double x, double y) {
        RValue hit;
        SetUndefined(&hit);
        if (!PerformColTest(instance, float(x), float(y), target, hit)) return false;
        if (!Holds(result, hit)) AddRValueToArray(&result, &hit);
        return true;
    };
    const double startX = instance->x, startY = instance->y;
    if (blocked(startX, startY)) return;
    if (std::fabs(dx) < QBLMathEpsilon && std::fabs(dy) < QBLMathEpsilon) return;

    const bool sliding = xoff != 0.0 || yoff != 0.0;
    const double slideLength = std::sqrt(xoff * xoff + yoff * yoff);
    const double sx = sliding ? xoff / slideLength : 0.0, sy = sliding ? yoff / slideLength : 0.0;
    if (iterations <= 0) return;
    const double distance = std::sqrt(dx * dx + dy * dy);
    const double ux = dx / distance, uy = dy / distance;
    double step = distance / iterations;
    double remaining = distance;

    // Moves there unless blocked.
    auto tryMove = [&](double offsetX, double offsetY) {
        const double x = Limit(instance->x + offsetX, startX, maxX);
        const double y = Limit(instance->y + offsetY, startY, maxY);
        if (blocked(x, y)) return false;
        instance->SetPosition(float(x), float(y));
        return true;
    };
    for (int32_t i = 0; i < iterations; ++i) {
        if (remaining < step) step = remaining;
        if (remaining <= 0.0) break;
        if (tryMove(ux * step, uy * step)) {
            remaining -= step;
            continue;
        }
        bool moved = false;
        const double h = kSlideScale * step;
        for (int32_t k = 1; k <= iterations - i && !moved; ++k) {
            if (sliding) {
                moved = tryMove((ux + k * sx) * h, (uy + k * sy) * h);
            } else {
                moved = tryMove((ux + k * uy) * h, (uy - k * ux) * h) || tryMove((ux - k * uy) * h, (uy + k * ux) * h);
            }
            if (moved) remaining -= step * k;
        }
        if (!moved) return;
    }
}
