// Sprite, image, mask and bounding-box variables of instances.
#include "object/CollisionHooks.h"
#include "object/bindings/InstanceVariableHelpers.h"
#include "object/bindings/InstanceVariables.h"
#include "object/SpriteInfo.h"
#include "vm/ArgumentReaders.h"

using namespace instance_variables;

namespace {

int32_t SpriteRef(RValue* value) { return QXGetRef(value, 0, kSpriteReference, RefValidator(nullptr), true, false); }

// The side arrives as a member pointer, so the four bbox getters share one body and cannot differ
// in when they refresh the box.
bool GetBox(CInstance* self, float tagQXRECT::*side, RValue* out)
{
    // The macro declares `instance` and leaves the function with false when self is not an
    // instance. Nothing has been written to out by then, so a caller must look at the return value
    // before it reads out.
    SOLVANE_SELF_OR_FAIL(self);
    // The box is kept lazily: code that changes the instance may only raise INSTANCE_BBOX_DIRTY,
    // as SV_Solid does. Without this step a read could return the box from before the change.
    if (instance->m_InstanceFlags & INSTANCE_BBOX_DIRTY) Compute_BoundingBox(instance);
    SetReal(out, double(instance->m_bbox.*side));
    return true;
}

// A sprite measure times one of the image scales; 0 without a sprite.
bool GetSpriteMeasure(CInstance* self, int32_t SpriteInfo::*measure, float CInstance::*scale, RValue* out)
{
    SOLVANE_SELF_OR_FAIL(self);
    SpriteInfo info;
    const bool exists = Sprite_GetInstanceInfo(instance->m_SpriteIndex, info);
    // The scale keeps its sign, so a sprite 32 wide at a scale of -2 reads as -64. info is read
    // only when the lookup succeeded.
    SetReal(out, exists ? double(info.*measure) * double(instance->*scale) : 0.0);
    return true;
}

// The field is a template argument, so each getter gets its own instantiation. The float is
// widened as it stands: an alpha stored from 0.1 reads back as about 0.100000001, not as the
// double 0.1.
template <float CInstance::*Field>
bool GetImageField(CInstance* self, RValue* out)
{
    SOLVANE_SELF_OR_FAIL(self);
    SetReal(out, double(instance->*Field));
    return true;
}

} // namespace

bool GV_BBoxLeft(CInstance* self, int32_t, RValue* out) { return GetBox(self, &tagQXRECT::left, out); }
bool GV_BBoxTop(CInstance* self, int32_t, RValue* out) { return GetBox(self, &tagQXRECT::top, out); }
bool GV_BBoxRight(CInstance* self, int32_t, RValue* out) { return GetBox(self, &tagQXRECT::right, out); }
bool GV_BBoxBottom(CInstance* self, int32_t, RValue* out) { return GetBox(self, &tagQXRECT::bottom, out); }

bool GV_SpriteIndex(CInstance* self, int32_t, RValue* out)
{
    SOLVANE_SELF_OR_FAIL(self);
    SetRef(out, kSpriteReference, instance->m_SpriteIndex);
    return true;
}

// Writes go through the instance's own setter, while the getter above reads m_SpriteIndex
// directly. SpriteRef treats the value as an argument list of one, hence its index 0.
bool SV_SpriteIndex(CInstance* self, int32_t, RValue* value)
{
    SOLVANE_SELF_OR_FAIL(self);
    instance->SetSpriteIndex(SpriteRef(value));
    return true;
}

bool GV_MaskIndex(CInstance* self, int32_t, RValue* out)
{
    SOLVANE_SELF_OR_FAIL(self);
    SetRef(out, kSpriteReference, instance->m_MaskIndex);
    return true;
}

bool SV_MaskIndex(CInstance* self, int32_t, RValue* value)
{
    SOLVANE_SELF_OR_FAIL(self);
    instance->Set_MaskIndex(SpriteRef(value));
    return true;
}

bool GV_ImageIndex(CInstance* self, int32_t, RValue* out)
{
    SOLVANE_SELF_OR_FAIL(self);
    // Asks the accessor, whereas image_single reads m_ImageIndex directly.
    SetReal(out, double(instance->GetImageIndex()));
    return true;
}

bool SV_ImageIndex(CInstance* self, int32_t, RValue* value)
{
    SOLVANE_SELF_OR_FAIL(self);
    instance->SetImageIndex(Float(value));
    return true;
}

bool GV_ImageSingle(CInstance* self, int32_t, RValue* out)
{
    SOLVANE_SELF_OR_FAIL(self);
    // The frame shows only while the speed is exactly 0; -1 stands for "animating". With index 3,
    // a speed of 0 reads 3 and a speed of 0.5 reads -1.
    SetReal(out, instance->m_ImageSpeed == 0.0f ? double(instance->m_ImageIndex) : -1.0);
    return true;
}

bool SV_ImageSingle(CInstance* self, int32_t, RValue* value)
{
    SOLVANE_SELF_OR_FAIL(self);
    const float index = Float(value);
    // A negative value restarts the animation from the current frame. The speed becomes 1 whatever
    // it was before the freeze, since the old speed is not kept anywhere.
    if (index < 0.0f) {
        instance->m_ImageSpeed = 1.0f;
        return true;
    }
    // Freezes on one frame by storing straight into the fields instead of calling SetImageIndex.
    // The zero speed is what lets GV_ImageSingle give the index back: after writing 2.5 it reads
    // 2.5.
    instance->m_ImageIndex = index;
    instance->m_ImageLoopOffset = 0.0f;
    instance->m_ImageSpeed = 0.0f;
    return true;
}

bool GV_ImageNumber(CInstance* self, int32_t, RValue* out)
{
    SOLVANE_SELF_OR_FAIL(self);
    SetReal(out, double(instance->GetImageNumber()));
    return true;
}

bool GV_SpriteWidth(CInstance* self, int32_t, RValue* out)
{
    return GetSpriteMeasure(self, &SpriteInfo::width, &CInstance::m_ImageScaleX, out);
}
bool GV_SpriteHeight(CInstance* self, int32_t, RValue* out)
{
    return GetSpriteMeasure(self, &SpriteInfo::height, &CInstance::m_ImageScaleY, out);
}
// Offsets scale like the sizes: an origin of 16 at a scale of 0.5 reads as 8. Each horizontal
// measure must be paired with the X scale and each vertical one with the Y scale.
bool GV_SpriteXOffset(CInstance* self, int32_t, RValue* out)
{
    return GetSpriteMeasure(self, &SpriteInfo::xOrigin, &CInstance::m_ImageScaleX, out);
}
bool GV_SpriteYOffset(CInstance* self, int32_t, RValue* out)
{
    return GetSpriteMeasure(self, &SpriteInfo::yOrigin, &CInstance::m_ImageScaleY, out);
}

bool GV_ImageXScale(CInstance* self, int32_t, RValue* out) { return GetImageField<&CInstance::m_ImageScaleX>(self, out); }
bool SV_ImageXScale(CInstance* self, int32_t, RValue* value)
{
    SOLVANE_SELF_OR_FAIL(self);
    instance->SetImageScaleX(Float(value));
    return true;
}

bool GV_ImageYScale(CInstance* self, int32_t, RValue* out) { return GetImageField<&CInstance::m_ImageScaleY>(self, out); }
bool SV_ImageYScale(CInstance* self, int32_t, RValue* value)
{
    SOLVANE_SELF_OR_FAIL(self);
    instance->SetImageScaleY(Float(value));
    return true;
}

bool GV_ImageAngle(CInstance* self, int32_t, RValue* out) { return GetImageField<&CInstance::m_ImageAngle>(self, out); }
bool SV_ImageAngle(CInstance* self, int32_t, RValue* value)
{
    SOLVANE_SELF_OR_FAIL(self);
    instance->SetImageAngle(Float(value));
    return true;
}

bool GV_ImageAlpha(CInstance* self, int32_t, RValue* out) { return GetImageField<&CInstance::m_ImageAlpha>(self, out); }
bool SV_ImageAlpha(CInstance* self, int32_t, RValue* value)
{
    SOLVANE_SELF_OR_FAIL(self);
    instance->SetImageAlpha(Float(value));
    return true;
}

bool GV_ImageBlend(CInstance* self, int32_t, RValue* out)
{
    SOLVANE_SELF_OR_FAIL(self);
    SetReal(out, double(instance->m_ImageBlend));
    return true;
}

bool SV_ImageBlend(CInstance* self, int32_t, RValue* value)
{
    SOLVANE_SELF_OR_FAIL(self);
    // Read as an unsigned integer rather than through Float, because a float holds whole numbers
    // exactly only up to 2^24: 16777217 would turn into 16777216.
    instance->SetImageBlend(QXGetUint32(value, 0));
    return true;
}

bool GV_ImageSpeed(CInstance* self, int32_t, RValue* out) { return GetImageField<&CInstance::m_ImageSpeed>(self, out); }
bool SV_ImageSpeed(CInstance* self, int32_t, RValue* value)
{
    SOLVANE_SELF_OR_FAIL(self);
    // A plain store with no range check, so zero and negative speeds are kept. Writing 0 here also
    // makes image_single report the current index.
    instance->m_ImageSpeed = Float(value);
    return true;
}
