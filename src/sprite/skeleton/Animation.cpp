/*
 * Poses a skeleton at a given time by applying an animation's keyed timelines to its bones, slots
 * and constraints. spAnimation_apply wraps the time for loops and runs the timelines in list order
 * through spTimeline_apply, which branches on the timeline's kind. For most kinds KeyAt finds the
 * current key, spTimeline_curveValue interpolates towards the next, and a blend helper mixes the
 * result into the skeleton by alpha and blend mode. spAnimation_finish has to run once the
 * timelines are filled, because looping uses its duration and spAnimation_hasProperty searches its
 * sorted ids.
 */
#include "sprite/skeleton/Animation.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// Index of the last key at or before time (-1 before the first).
int KeyAt(const std::vector<float>& times, float time)
{
    // Needs ascending times. With keys at 0, 0.5 and 1, time 0.4 gives 0, 0.5 gives 1, 2 gives 2
    // and -0.1 gives -1. Of several keys at the same time the last one is taken.
    auto it = std::upper_bound(times.begin(), times.end(), time);
    return static_cast<int>(it - times.begin()) - 1;
}

// Brings an angle into -180 (included) to 180 (excluded): 270 becomes -90, and 180 becomes -180.
float WrapDegrees(float d) { return d - std::floor((d + 180.0f) / 360.0f) * 360.0f; }

// Zero counts as positive. A result of 0 would wipe out the scale it is multiplied with in
// BlendScale.
float SignOf(float v) { return v < 0 ? -1.0f : 1.0f; }

// Blends one relative (added to setup) number.
void BlendRelative(float& current, float setup, float value, float alpha, spMixBlend blend)
{
    // With setup 10, value 20, alpha 0.5 and current 40, SETUP gives 20 and ignores current, FIRST
    // and REPLACE go halfway to 30 and give 35, and ADD gives 50.
    switch (blend) {
    case SP_MIX_BLEND_SETUP: current = setup + value * alpha; break;
    case SP_MIX_BLEND_FIRST:
    case SP_MIX_BLEND_REPLACE: current += (setup + value - current) * alpha; break;
    case SP_MIX_BLEND_ADD: current += value * alpha; break;
    }
}

// Here the value is the full target, not an offset from setup, so ADD has to take setup off first.
// SETUP resets the number and then shares the common mix: setup 1, value 0.5 and alpha 0.5 give
// 0.75. Nothing is clamped, so added colours can leave the 0 to 1 range.
void BlendAbsolute(float& current, float setup, float value, float alpha, spMixBlend blend)
{
    if (blend == SP_MIX_BLEND_SETUP) current = setup;
    if (blend == SP_MIX_BLEND_ADD) {
        current += (value - setup) * alpha;
        return;
    }
    current += (value - current) * alpha;
}

// Before a timeline's first key only the setup-based blends move the value.
void BeforeFirstKey(float& current, float setup, float alpha, spMixBlend blend)
{
    // This reset is complete whatever alpha is; only FIRST moves gradually.
    if (blend == SP_MIX_BLEND_SETUP) current = setup;
    else if (blend == SP_MIX_BLEND_FIRST) current += (setup - current) * alpha;
}

void BlendScale(float& current, float setup, float value, float alpha, spMixBlend blend, bool out)
{
    float x = value * setup;  // keys multiply the setup scale
    // At full strength the key's scale is taken with its own sign. The mix below would not always
    // do that: while mixing out it keeps the sign of base.
    if (alpha == 1 && blend != SP_MIX_BLEND_ADD) {
        current = x;
        return;
    }
    if (blend == SP_MIX_BLEND_ADD) {
        current += (x - setup) * alpha;
        return;
    }
    // Mixing out keeps the sign of the base, mixing in takes the key's. With base 1, x -2 and
    // alpha 0.5, mixing out gives 1.5 and mixing in goes from -1 to -1.5.
    float base = blend == SP_MIX_BLEND_SETUP ? setup : current;
    // Keep a sign through the mix so the scale never passes through zero.
    if (out) current = base + (std::fabs(x) * SignOf(base) - base) * alpha;
    else {
        float from = std::fabs(base) * SignOf(x);
        current = from + (x - from) * alpha;
    }
}

// The copy does not resize, so drawOrder must already have room for every slot.
void SetupDrawOrder(spSkeleton* skeleton) { std::copy(skeleton->slots.begin(), skeleton->slots.end(), skeleton->drawOrder.begin()); }

// A slot whose setup data names no attachment is emptied.
void SetSetupAttachment(spSkeleton* skeleton, spSlot* slot)
{
    spSlot_setAttachment(slot, slot->data->hasAttachmentName
                                   ? spSkeleton_getAttachmentForSlotIndex(skeleton, slot->data->index,
                                                                          slot->data->attachmentName.c_str())
                                   : nullptr);
}

void ApplyDeform(const spTimeline* t, spSlot* slot, float time, float alpha, spMixBlend blend)
{
    auto* vertex = dynamic_cast<spVertexAttachment*>(slot->attachment);
    // The deform applies only while the slot shows an attachment tied to this timeline's. An
    // attachment timeline that runs earlier in the same pass can therefore decide whether this one
    // has any effect.
    if (!vertex || vertex->timelineAttachment != t->attachment) return;
    const spVertexAttachment* source = t->attachment;
    bool weighted = !source->bones.empty();
    // Weighted vertices take three floats per entry, of which two are deformed, so 30 floats need
    // 20 deform values. Unweighted ones map one to one.
    size_t length = weighted ? source->vertices.size() / 3 * 2 : source->vertices.size();
    std::vector<float>& deform = slot->deform;
    // For weighted vertices the deform holds offsets, so its setup is 0. For unweighted ones it
    // holds the positions themselves.
    auto setupAt = [&](size_t k) { return weighted ? 0.0f : source->vertices[k]; };
    int i = KeyAt(t->times, time);
    if (i < 0) {
        if (blend == SP_MIX_BLEND_SETUP || (blend == SP_MIX_BLEND_FIRST && alpha == 1)) {
            // An empty deform stands for the setup shape; the resize further down fills it from
            // setup when a key applies.
            deform.clear();
        } else if (blend == SP_MIX_BLEND_FIRST && deform.size() == length) {
            for (size_t k = 0; k < length; ++k) deform[k] += (setupAt(k) - deform[k]) * alpha;
        }
        return;
    }
    // A deform of another length cannot be blended with these keys, so it restarts from the setup
    // shape. That also gives FIRST and REPLACE a defined shape to mix from.
    if (deform.size() != length) {
        deform.resize(length);
        for (size_t k = 0; k < length; ++k) deform[k] = setupAt(k);
    }
    const std::vector<float>& a = t->deforms[static_cast<size_t>(i)];
    size_t last = t->times.size() - 1;
    // On the last key both shapes are the same and the fraction is 0, so that shape is held.
    const std::vector<float>& b = static_cast<size_t>(i) < last ? t->deforms[static_cast<size_t>(i) + 1] : a;
    float f = static_cast<size_t>(i) < last ? spTimeline_curveValue(t, i, 0, time) : 0.0f;
    for (size_t k = 0; k < length; ++k) {
        // With a 2, b 6 and a fraction of 0.25 the keyed shape is 3, and only then is it blended
        // by alpha.
        float shape = a[k] + (b[k] - a[k]) * f;
        if (blend == SP_MIX_BLEND_SETUP) deform[k] = setupAt(k) + (shape - setupAt(k)) * alpha;
        else if (blend == SP_MIX_BLEND_ADD) deform[k] += (shape - setupAt(k)) * alpha;
        else deform[k] += (shape - deform[k]) * alpha;
    }
}

void FireEvents(const spTimeline* t, float lastTime, float time, std::vector<spEvent*>* events)
{
    if (!events || t->times.empty()) return;
    // Time running backwards means the animation has looped, so the rest of the old pass is fired
    // before the new one. With events at 0, 0.5 and 0.9, going from 0.8 to 0.1 fires 0.9 and then
    // 0. The -1 lets an event at time 0 fire again.
    if (lastTime > time) {
        FireEvents(t, lastTime, FLT_MAX, events);
        lastTime = -1;
    } else if (lastTime >= t->times.back()) {
        return;
    }
    if (time < t->times.front()) return;
    size_t count = t->times.size();
    // Starts at the first key strictly after lastTime, so an event that fell exactly on the
    // previous call's time is not fired twice.
    size_t i = static_cast<size_t>(KeyAt(t->times, lastTime) + 1);
    // The list receives the timeline's own event pointers. spTimeline_dispose deletes them, so the
    // list must not be used after that.
    for (; i < count && t->times[i] <= time; ++i) events->push_back(t->events[i]);
}

// Mixes and positions of constraints: absolute values, blended as colours are.
void ApplyConstraintTimeline(const spTimeline* t, spSkeleton* skeleton, float time, float alpha, spMixBlend blend,
                             bool mixingOut)
{
    // A negative target becomes a huge number in this cast and fails the size checks below.
    const size_t target = static_cast<size_t>(t->target);
    float* values[6] = {};
    float setups[6] = {};
    int n = 0;
    // The order of the take calls is the order of the values within a key, since k below serves
    // both as the array index and as the value number. Six is the most a kind uses, for the
    // transform mixes.
    auto take = [&](float& value, float setup) { values[n] = &value, setups[n] = setup, ++n; };
    spIkConstraint* ik = nullptr;
    switch (t->kind) {
    case SP_TIMELINE_IK: {
        if (target >= skeleton->ikConstraints.size()) return;
        ik = skeleton->ikConstraints[target];
        take(ik->mix, ik->data->mix);
        take(ik->softness, ik->data->softness);
        break;
    }
    case SP_TIMELINE_TRANSFORM: {
        if (target >= skeleton->transformConstraints.size()) return;
        spTransformConstraint* c = skeleton->transformConstraints[target];
        const spTransformConstraintData* d = c->data;
        take(c->mixRotate, d->mixRotate), take(c->mixX, d->mixX), take(c->mixY, d->mixY);
        take(c->mixScaleX, d->mixScaleX), take(c->mixScaleY, d->mixScaleY), take(c->mixShearY, d->mixShearY);
        break;
    }
    case SP_TIMELINE_PATH_POSITION:
    case SP_TIMELINE_PATH_SPACING:
    case SP_TIMELINE_PATH_MIX: {
        if (target >= skeleton->pathConstraints.size()) return;
        spPathConstraint* c = skeleton->pathConstraints[target];
        const spPathConstraintData* d = c->data;
        if (t->kind == SP_TIMELINE_PATH_POSITION) take(c->position, d->position);
        else if (t->kind == SP_TIMELINE_PATH_SPACING) take(c->spacing, d->spacing);
        else take(c->mixRotate, d->mixRotate), take(c->mixX, d->mixX), take(c->mixY, d->mixY);
        break;
    }
    default: return;
    }
    const int i = KeyAt(t->times, time);
    // The numbers are blended without regard to mixingOut; it matters only for the IK switches
    // further down.
    for (int k = 0; k < n; ++k) {
        if (i < 0) BeforeFirstKey(*values[k], setups[k], alpha, blend);
        else BlendAbsolute(*values[k], setups[k], spTimeline_curveValue(t, i, k, time), alpha, blend);
    }
    if (!ik) return;
    // The switches are not mixed: the key's hold, or the setup's while
    // mixing out or before the first key.
    const spIkConstraintData* d = ik->data;
    auto setup = [&] { ik->bendDirection = d->bendDirection, ik->compress = d->compress, ik->stretch = d->stretch; };
    if (i < 0 || mixingOut) {
        // In the other blend modes the switches keep what they had.
        if (blend == SP_MIX_BLEND_SETUP || (i < 0 && blend == SP_MIX_BLEND_FIRST)) setup();
        return;
    }
    // Flags of 5 mean bend direction 1, no compress, and stretch. With bit 0 clear the direction
    // is -1, never 0.
    const unsigned char flags = t->ikFlags[static_cast<size_t>(i)];
    ik->bendDirection = flags & 1 ? 1 : -1;
    ik->compress = (flags & 2) != 0;
    ik->stretch = (flags & 4) != 0;
}

}  // namespace

// Value v of a key sits at key * valueCount + v, so with 4 values per key, value 1 of key 2 is at
// index 9. The key must be 0 or more, so callers deal with KeyAt's -1 first.
float spTimeline_curveValue(const spTimeline* t, int key, int v, float time)
{
    size_t n = static_cast<size_t>(t->valueCount);
    size_t i = static_cast<size_t>(key);
    // A deform curve runs from 0 (this key's shape) to 1 (the next key's).
    bool fraction = t->kind == SP_TIMELINE_DEFORM;
    float v0 = fraction ? 0.0f : t->values[i * n + static_cast<size_t>(v)];
    // There is no next key to move towards, so the last key's value is held.
    if (i + 1 >= t->times.size()) return v0;
    float v1 = fraction ? 1.0f : t->values[(i + 1) * n + static_cast<size_t>(v)];
    float t0 = t->times[i], t1 = t->times[i + 1];
    switch (t->curveTypes[i]) {
    case SP_CURVE_STEPPED: return v0;
    case SP_CURVE_BEZIER: {
        // The curve is stored as sampled time and value pairs, one run of kSkeletonBezierSamples
        // pairs for each value of the key.
        const float* s = &t->bezier[static_cast<size_t>(t->bezierStart[i]) + static_cast<size_t>(v) * 2 * kSkeletonBezierSamples];
        float px = t0, py = v0;
        // Finds the first sample at or after the time and interpolates from the point before it,
        // which at first is the key itself. From key (0, 0) to a sample at (0.1, 0.3), time 0.05
        // gives 0.15. The span test avoids dividing by zero when two points share a time.
        for (int k = 0; k < kSkeletonBezierSamples; ++k, s += 2) {
            if (s[0] >= time) {
                float span = s[0] - px;
                return span > 0 ? py + (time - px) / span * (s[1] - py) : s[1];
            }
            px = s[0];
            py = s[1];
        }
        // The time lies beyond the last sample, so the final stretch runs from there to the next
        // key.
        float span = t1 - px;
        return span > 0 ? py + (time - px) / span * (v1 - py) : v1;
    }
    default: {
        float span = t1 - t0;
        // Linear: from 10 at time 1 to 20 at time 3, time 1.5 gives a fraction of 0.25 and a value
        // of 12.5. Two keys at the same time give the first one's value.
        float f = span > 0 ? (time - t0) / span : 0.0f;
        return v0 + (v1 - v0) * f;
    }
    }
}

// Kinds that cannot be blended (events, draw order, attachments) are handled apart and ignore
// alpha. The rest end in the blend helpers. Only events use lastTime, and only bone rotation uses
// the shortestRotation argument.
void spTimeline_apply(const spTimeline* t, spSkeleton* skeleton, float lastTime, float time,
                      std::vector<spEvent*>* events, float alpha, spMixBlend blend, bool mixingOut,
                      bool shortestRotation)
{
    if (t->kind == SP_TIMELINE_EVENT) {
        FireEvents(t, lastTime, time, events);
        return;
    }
    if (t->kind == SP_TIMELINE_DRAWORDER) {
        // A draw order has no halfway state. While mixing out it is either put back to setup or
        // left alone.
        if (mixingOut) {
            if (blend == SP_MIX_BLEND_SETUP) SetupDrawOrder(skeleton);
            return;
        }
        int i = KeyAt(t->times, time);
        if (i < 0) {
            if (blend == SP_MIX_BLEND_SETUP || blend == SP_MIX_BLEND_FIRST) SetupDrawOrder(skeleton);
            return;
        }
        // An empty list stands for the setup order, and a list of the wrong length falls back to
        // it too. Otherwise each entry is a slot index: {2, 0, 1} draws slot 2 first.
        const std::vector<int>& order = t->drawOrders[static_cast<size_t>(i)];
        if (order.empty() || order.size() != skeleton->drawOrder.size()) SetupDrawOrder(skeleton);
        else
            for (size_t k = 0; k < order.size(); ++k) skeleton->drawOrder[k] = skeleton->slots[static_cast<size_t>(order[k])];
        return;
    }
    // This test and the bone test below rely on the order of the enum: constraint kinds come from
    // SP_TIMELINE_IK on, and bone kinds up to SP_TIMELINE_SHEARY. A new kind has to be placed
    // accordingly.
    if (t->kind >= SP_TIMELINE_IK) {
        ApplyConstraintTimeline(t, skeleton, time, alpha, blend, mixingOut);
        return;
    }
    size_t target = static_cast<size_t>(t->target);
    bool boneTimeline = t->kind <= SP_TIMELINE_SHEARY;
    if (boneTimeline ? target >= skeleton->bones.size() : target >= skeleton->slots.size()) return;
    if (t->kind == SP_TIMELINE_ATTACHMENT) {
        spSlot* slot = skeleton->slots[target];
        if (mixingOut) {
            if (blend == SP_MIX_BLEND_SETUP) SetSetupAttachment(skeleton, slot);
            return;
        }
        int i = KeyAt(t->times, time);
        if (i < 0) {
            if (blend == SP_MIX_BLEND_SETUP || blend == SP_MIX_BLEND_FIRST) SetSetupAttachment(skeleton, slot);
            return;
        }
        size_t k = static_cast<size_t>(i);
        // A key without a name is a real key that empties the slot.
        spSlot_setAttachment(slot, t->hasName[k] ? spSkeleton_getAttachmentForSlotIndex(skeleton, t->target,
                                                                                         t->names[k].c_str())
                                                 : nullptr);
        return;
    }
    if (t->kind == SP_TIMELINE_DEFORM) {
        ApplyDeform(t, skeleton->slots[target], time, alpha, blend);
        return;
    }
    // The lambda must not be called while i is -1, as it would index before the first key. That is
    // why each case below tests i first.
    int i = KeyAt(t->times, time);
    auto value = [&](int v) { return spTimeline_curveValue(t, i, v, time); };
    if (boneTimeline) {
        spBone* bone = skeleton->bones[target];
        const spBoneData* s = bone->data;
        switch (t->kind) {
        case SP_TIMELINE_ROTATE: {
            if (i < 0) return BeforeFirstKey(bone->rotation, s->rotation, alpha, blend);
            float r = value(0);
            // Undoes the plain interpolation to get its fraction, then applies that to the wrapped
            // difference. Between keys 350 and 10 the halfway value 180 gives a fraction of 0.5,
            // the difference -340 wraps to 20, and the result is 360 rather than 180. Curves keep
            // their shape, as only the distance changes.
            if (t->shortestRotation && static_cast<size_t>(i) + 1 < t->times.size()) {
                // Older files turn the short way between keys.
                float v0 = t->values[static_cast<size_t>(i)], v1 = t->values[static_cast<size_t>(i) + 1];
                float f = v1 != v0 ? (r - v0) / (v1 - v0) : 0.0f;
                r = v0 + WrapDegrees(v1 - v0) * f;
            }
            // This is about the way from the current pose to the keyed one: from 350 to a target
            // of 10 at alpha 0.5 the bone turns up to 360, not down to 180. SETUP and ADD do not
            // mix from the current angle towards a target, so they are left out.
            if (shortestRotation && (blend == SP_MIX_BLEND_REPLACE || blend == SP_MIX_BLEND_FIRST)) {
                bone->rotation += WrapDegrees(s->rotation + r - bone->rotation) * alpha;
                return;
            }
            return BlendRelative(bone->rotation, s->rotation, r, alpha, blend);
        }
        case SP_TIMELINE_TRANSLATE:
            if (i < 0) {
                BeforeFirstKey(bone->x, s->x, alpha, blend);
                return BeforeFirstKey(bone->y, s->y, alpha, blend);
            }
            // A key of a two-axis kind holds x and then y. The single-axis kinds hold one number,
            // which is why their y is read with value(0).
            BlendRelative(bone->x, s->x, value(0), alpha, blend);
            return BlendRelative(bone->y, s->y, value(1), alpha, blend);
        case SP_TIMELINE_TRANSLATEX:
            if (i < 0) return BeforeFirstKey(bone->x, s->x, alpha, blend);
            return BlendRelative(bone->x, s->x, value(0), alpha, blend);
        case SP_TIMELINE_TRANSLATEY:
            if (i < 0) return BeforeFirstKey(bone->y, s->y, alpha, blend);
            return BlendRelative(bone->y, s->y, value(0), alpha, blend);
        case SP_TIMELINE_SCALE:
            if (i < 0) {
                BeforeFirstKey(bone->scaleX, s->scaleX, alpha, blend);
                return BeforeFirstKey(bone->scaleY, s->scaleY, alpha, blend);
            }
            // Scale has its own helper because its keys multiply the setup value and its sign
            // needs care; the other bone values are offsets added to setup.
            BlendScale(bone->scaleX, s->scaleX, value(0), alpha, blend, mixingOut);
            return BlendScale(bone->scaleY, s->scaleY, value(1), alpha, blend, mixingOut);
        case SP_TIMELINE_SCALEX:
            if (i < 0) return BeforeFirstKey(bone->scaleX, s->scaleX, alpha, blend);
            return BlendScale(bone->scaleX, s->scaleX, value(0), alpha, blend, mixingOut);
        case SP_TIMELINE_SCALEY:
            if (i < 0) return BeforeFirstKey(bone->scaleY, s->scaleY, alpha, blend);
            return BlendScale(bone->scaleY, s->scaleY, value(0), alpha, blend, mixingOut);
        case SP_TIMELINE_SHEAR:
            if (i < 0) {
                BeforeFirstKey(bone->shearX, s->shearX, alpha, blend);
                return BeforeFirstKey(bone->shearY, s->shearY, alpha, blend);
            }
            BlendRelative(bone->shearX, s->shearX, value(0), alpha, blend);
            return BlendRelative(bone->shearY, s->shearY, value(1), alpha, blend);
        case SP_TIMELINE_SHEARX:
            if (i < 0) return BeforeFirstKey(bone->shearX, s->shearX, alpha, blend);
            return BlendRelative(bone->shearX, s->shearX, value(0), alpha, blend);
        case SP_TIMELINE_SHEARY:
            if (i < 0) return BeforeFirstKey(bone->shearY, s->shearY, alpha, blend);
            return BlendRelative(bone->shearY, s->shearY, value(0), alpha, blend);
        default: return;
        }
    }
    spSlot* slot = skeleton->slots[target];
    const spSlotData* s = slot->data;
    float* light[4] = {&slot->color.r, &slot->color.g, &slot->color.b, &slot->color.a};
    const float lightSetup[4] = {s->color.r, s->color.g, s->color.b, s->color.a};
    float* dark[3] = {&slot->darkColor.r, &slot->darkColor.g, &slot->darkColor.b};
    const float darkSetup[3] = {s->darkColor.r, s->darkColor.g, s->darkColor.b};
    // Which channels this kind writes, in its value order.
    float* channels[7];
    // Seven is the most that is needed, for RGBA2: light r, g, b, a, then dark r, g, b. RGB2 has
    // no alpha, so its dark red is value 3 and not 4.
    float setups[7];
    int n = 0;
    auto take = [&](float* c, float setup) { channels[n] = c, setups[n] = setup, ++n; };
    // Whatever kind reaches this point and is not ALPHA is taken to begin with red, green and
    // blue.
    if (t->kind != SP_TIMELINE_ALPHA)
        for (int k = 0; k < 3; ++k) take(light[k], lightSetup[k]);
    if (t->kind == SP_TIMELINE_RGBA || t->kind == SP_TIMELINE_ALPHA || t->kind == SP_TIMELINE_RGBA2)
        take(light[3], lightSetup[3]);
    if (t->kind == SP_TIMELINE_RGBA2 || t->kind == SP_TIMELINE_RGB2)
        for (int k = 0; k < 3; ++k) take(dark[k], darkSetup[k]);
    for (int k = 0; k < n; ++k) {
        if (i < 0) BeforeFirstKey(*channels[k], setups[k], alpha, blend);
        else BlendAbsolute(*channels[k], setups[k], value(k), alpha, blend);
    }
}

// The timeline owns its events but not the attachment it points to, which is left alone. Null is
// accepted.
void spTimeline_dispose(spTimeline* timeline)
{
    if (!timeline) return;
    for (spEvent* e : timeline->events) delete e;
    delete timeline;
}

void spTimeline_setPropertyIds(spTimeline* t)
{
    // Family in the top byte, target below, a deform's attachment mixed in.
    enum Family : unsigned long long { kRotate = 1, kX, kY, kScaleX, kScaleY, kShearX, kShearY, kRgb, kAlpha, kRgb2,
                                       kAttachment, kDeform, kDrawOrder, kEvent, kIk, kTransform, kPathPosition,
                                       kPathSpacing, kPathMix };
    // The family is in bits 56 to 63, the attachment part in bits 24 to 47 and the target in bits
    // 0 to 23. TRANSLATE on bone 5 gives 0x0200000000000005 and 0x0300000000000005, the same ids
    // that TRANSLATEX and TRANSLATEY give there, so timelines that write the same property can be
    // matched.
    auto id = [&](Family f) {
        unsigned long long extra = 0;
        // Taken from the attachment's address, so deform ids differ between runs and must be
        // computed after the attachment is set.
        if (f == kDeform) extra = (reinterpret_cast<unsigned long long>(t->attachment) & 0xffffffull) << 24;
        return (static_cast<unsigned long long>(f) << 56) | extra | (static_cast<unsigned long long>(t->target) & 0xffffff);
    };
    t->propertyCount = 0;
    // propertyIds needs room for three ids, the most a kind adds (RGBA2).
    auto add = [&](Family f) { t->propertyIds[t->propertyCount++] = id(f); };
    switch (t->kind) {
    case SP_TIMELINE_ROTATE: add(kRotate); break;
    case SP_TIMELINE_TRANSLATE: add(kX), add(kY); break;
    case SP_TIMELINE_TRANSLATEX: add(kX); break;
    case SP_TIMELINE_TRANSLATEY: add(kY); break;
    case SP_TIMELINE_SCALE: add(kScaleX), add(kScaleY); break;
    case SP_TIMELINE_SCALEX: add(kScaleX); break;
    case SP_TIMELINE_SCALEY: add(kScaleY); break;
    case SP_TIMELINE_SHEAR: add(kShearX), add(kShearY); break;
    case SP_TIMELINE_SHEARX: add(kShearX); break;
    case SP_TIMELINE_SHEARY: add(kShearY); break;
    case SP_TIMELINE_RGBA: add(kRgb), add(kAlpha); break;
    case SP_TIMELINE_RGB: add(kRgb); break;
    case SP_TIMELINE_ALPHA: add(kAlpha); break;
    case SP_TIMELINE_RGBA2: add(kRgb), add(kAlpha), add(kRgb2); break;
    case SP_TIMELINE_RGB2: add(kRgb), add(kRgb2); break;
    case SP_TIMELINE_ATTACHMENT: add(kAttachment); break;
    case SP_TIMELINE_DEFORM: add(kDeform); break;
    case SP_TIMELINE_DRAWORDER: add(kDrawOrder); break;
    case SP_TIMELINE_EVENT: add(kEvent); break;
    case SP_TIMELINE_IK: add(kIk); break;
    case SP_TIMELINE_TRANSFORM: add(kTransform); break;
    case SP_TIMELINE_PATH_POSITION: add(kPathPosition); break;
    case SP_TIMELINE_PATH_SPACING: add(kPathSpacing); break;
    case SP_TIMELINE_PATH_MIX: add(kPathMix); break;
    }
}

void spAnimation_finish(spAnimation* animation)
{
    // Both results are rebuilt from scratch, so this can be called again after the timelines
    // change.
    animation->duration = 0;
    animation->propertyIds.clear();
    for (spTimeline* t : animation->timelines) {
        spTimeline_setPropertyIds(t);
        for (int k = 0; k < t->propertyCount; ++k) animation->propertyIds.push_back(t->propertyIds[k]);
        // The duration is the latest key time of any timeline. Timelines without keys do not
        // count.
        if (!t->times.empty()) animation->duration = std::max(animation->duration, *std::max_element(t->times.begin(), t->times.end()));
    }
    // spAnimation_hasProperty uses a binary search and gives wrong answers on an unsorted list.
    std::sort(animation->propertyIds.begin(), animation->propertyIds.end());
}

bool spAnimation_hasProperty(const spAnimation* animation, unsigned long long id)
{
    return animation && std::binary_search(animation->propertyIds.begin(), animation->propertyIds.end(), id);
}

// Deletes the timelines together with their events, so event pointers gathered by FireEvents
// become invalid here.
void spAnimation_dispose(spAnimation* animation)
{
    if (!animation) return;
    for (spTimeline* t : animation->timelines) spTimeline_dispose(t);
    delete animation;
}

void spAnimation_apply(const spAnimation* animation, spSkeleton* skeleton, float lastTime, float time, int loop,
                       std::vector<spEvent*>* events, float alpha, spMixBlend blend)
{
    if (!animation || !skeleton) return;
    // A duration of 0 is left out because fmod by zero gives NaN.
    if (loop && animation->duration > 0) {
        time = std::fmod(time, animation->duration);
        // Both times are wrapped alike. With duration 2, going from 3.5 to 5 becomes 1.5 to 1, and
        // the step backwards tells FireEvents that a loop was passed. A negative lastTime is kept,
        // so that events at time 0 fire on the first call.
        if (lastTime > 0) lastTime = std::fmod(lastTime, animation->duration);
    }
    // List order matters: a later timeline blends over what an earlier one wrote, and a deform
    // sees the attachment set before it.
    for (const spTimeline* t : animation->timelines)
        spTimeline_apply(t, skeleton, lastTime, time, events, alpha, blend, false);
}
