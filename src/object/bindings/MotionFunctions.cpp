// motion_set, motion_add, distance_to_point, distance_to_object and
// sphere_is_visible.
#include <algorithm>
#include <cmath>

#include "core/Error.h"
#include "core/QXRect.h"
#include "core/RValue.h"
#include "gfx/GraphicsDevice.h"
#include "object/Instance.h"
#include "object/InstanceCollision.h"
#include "object/WithIterator.h"
#include "object/bindings/GameFunctionFamilies.h"
#include "object/bindings/InstanceFunctionsShared.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

// The distance from the nearest distance_to_object answers when no instance
// is named.
constexpr double kNoDistance = 1000000.0;

// Self as an instance, or null after the script error with the message.
CInstance* SelfInstance(CInstance* self, const char* message)
{
    CInstance* instance = InstanceOf(self);
    if (!instance) QXErrorC(message);
    return instance;
}

void F_MotionSet(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    CInstance* instance = SelfInstance(self, "motion_set() can only be called from an instance\n");
    if (!instance) return;
    instance->SetDirection(QXGetFloat(args, 0));
    instance->SetSpeed(QXGetFloat(args, 1));
}

void F_MotionAdd(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    CInstance* instance = SelfInstance(self, "motion_add() can only be called from an instance\n");
    if (!instance) return;
    const float direction = QXGetFloat(args, 0);
    instance->AddTo_Speed(direction, QXGetFloat(args, 1));
}

// The gap between an interval and a point or another interval: 0 when
// they meet.
double Gap(double low, double high, double point) { return point < low ? point - low : point > high ? point - high : 0; }

void F_DistanceToPoint(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    CInstance* instance = SelfInstance(self, "distance_to_point() can only be called from an instance\n");
    if (!instance) return;
    const double x = QXGetReal(args, 0), y = QXGetReal(args, 1);
    Maybe_Compute_BoundingBox(instance);
    const tagQXRECT& box = instance->m_bbox;
    const double dx = Gap(box.left, box.right, x), dy = Gap(box.top, box.bottom, y);
    SetReal(&result, std::sqrt(dx * dx + dy * dy));
}

// The gap between two boxes along one axis, in float as the boxes are.
float BoxGap(float selfLow, float selfHigh, float otherLow, float otherHigh)
{
    if (otherHigh < selfLow) return otherHigh - selfLow;
    if (otherLow > selfHigh) return otherLow - selfHigh;
    return 0.0f;
}

// Self's fields are read, so a self that is no instance is refused.
void F_DistanceToObject(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    CInstance* instance = SelfInstance(self, "distance_to_object() can only be called from an instance\n");
    if (!instance) return;
    const int32_t target = instance_functions::ReadTarget(args, 0);
    float nearest = float(kNoDistance);
    for (WithObjIterator it(target, self, other, false); *it; it.Next()) {
        CInstance* o = InstanceOf(*it);
        if (!o || o == instance || o->Skipped()) continue;
        Maybe_Compute_BoundingBox(instance);
        Maybe_Compute_BoundingBox(o);
        const tagQXRECT& s = instance->m_bbox;
        const tagQXRECT& b = o->m_bbox;
        const float dx = BoxGap(s.left, s.right, b.left, b.right);
        const float dy = BoxGap(s.top, s.bottom, b.top, b.bottom);
        nearest = std::min(nearest, std::sqrt(dx * dx + dy * dy));
    }
    SetReal(&result, nearest);
}

// Outside when the centre lies further than the radius behind any of the
// six planes of the current view frustum; the centre is taken as given.
void F_SphereIsVisible(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const float x = QXGetFloat(args, 0), y = QXGetFloat(args, 1), z = QXGetFloat(args, 2);
    const float r = QXGetFloat(args, 3);
    const float (*planes)[4] = Graphics::GetViewFrustum();
    bool visible = true;
    for (int i = 0; i < 6 && visible; ++i) {
        const float* p = planes[i];
        if (p[0] * x + p[1] * y + p[2] * z + p[3] < -r) visible = false;
    }
    SetBool(&result, visible);
}

} // namespace

void AddMotionFunctions()
{
    Function_Add("motion_set", F_MotionSet, 2, true);
    Function_Add("motion_add", F_MotionAdd, 2, true);
    Function_Add("distance_to_point", F_DistanceToPoint, 2, true);
    Function_Add("distance_to_object", F_DistanceToObject, 1, true);
    Function_Add("sphere_is_visible", F_SphereIsVisible, 4, true);
}
