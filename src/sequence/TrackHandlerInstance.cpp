// The instance-track handler: every instance of the track's keys is held by
// the sequence on each evaluation; the one of the keyframe under the head
// is shown and takes the track's position, angle, scale, colour and image,
// the others are hidden and keep their own state.
#include <algorithm>
#include <cmath>

#include "core/CollectorHooks.h"
#include "core/Timing.h"
#include "object/Instance.h"
#include "object/InstanceIdTable.h"
#include "room/Layer.h"
#include "room/LayerElements.h"
#include "sequence/SequenceInstance.h"
#include "sequence/SequenceObject.h"
#include "sequence/SequenceWrapping.h"
#include "sequence/SpriteSequence.h"
#include "sequence/TrackEval.h"
#include "sequence/TrackHandlers.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteTable.h"

namespace {

constexpr float kInstanceHandlerRadToDeg = 57.295776f;

// The transform taken apart into the image angle and scales an instance
// draws with.
struct InstanceHandlerPose {
    float x, y, angle, xscale, yscale;
};

InstanceHandlerPose InstanceHandlerDecompose(const qxMatrix& M, float trackRotation)
{
    const float* m = M.m;
    InstanceHandlerPose pose{m[12], m[13], std::atan2(m[1], m[0]) * -kInstanceHandlerRadToDeg,
                             std::sqrt(m[0] * m[0] + m[1] * m[1]), std::sqrt(m[4] * m[4] + m[5] * m[5])};
    if (m[0] * m[5] - m[1] * m[4] < 0.0f) {
        // A mirror: flip the axis that keeps the angle the track asked for.
        if (std::fabs(pose.angle - trackRotation) <= 0.0001f) {
            pose.yscale = -pose.yscale;
        } else {
            pose.angle -= 180.0f;
            pose.xscale = -pose.xscale;
        }
    }
    return pose;
}

bool InstanceHandlerBit(uint64_t mask, int32_t bit) { return (mask >> bit) & 1u; }

// A colour byte from a product that may leave 0..255 when script wrote the
// node's colour.
uint32_t InstanceHandlerByte(float value)
{
    if (!(value > 0.0f)) return 0;
    return value >= 255.0f ? 255u : uint32_t(value);
}


// The frame a sprite's own sequence shows after the frames the track's
// image speed travelled; false when the sprite's sequence has no frames.
bool InstanceHandlerSequenceFrame(const CSpriteSequence& own, const CSequence& playing, float animDistance,
                                  float* frame)
{
    if (!own.frames) return false;
    const float speed = playing.m_playbackSpeed;
    float rate = 1.0f;
    // A playing sequence that stands still keeps the sprite's frames in step
    // with the distance, as a nested sequence's time is kept.
    if (speed != 0.0f) {
        rate = own.playbackSpeedType == 1 ? float(g_GameTimer.GetFPS() / double(speed) * double(own.playbackSpeed))
                                          : own.playbackSpeed / speed;
    }
    const float pos = SeqWrapHeadByMode(own.loopMode, rate * animDistance, own.length, nullptr);
    const int32_t k = GetActiveKeyframeIndex(own.frames, pos, own.length);
    const CSpriteFramesTrackKey* key = k >= 0 ? TrackHandlerFirstKey(own.frames->At(k)) : nullptr;
    *frame = key ? float(key->m_imageIndex) : -1.0f;
    return true;
}

void InstanceHandlerColour(CInstance* inst, const TrackEval& eval, const CLayerSequenceElement* element)
{
    const uint32_t blend = element ? uint32_t(element->m_blend) & 0xFFFFFFu : 0xFFFFFFu;
    const float alpha = element ? element->m_alpha : 1.0f;
    if (!InstanceHandlerBit(eval.setMask, kSeqParamColourMultiply) && blend == 0xFFFFFFu && alpha == 1.0f) return;
    uint32_t colour = 0;
    for (int32_t c = 0; c < 3; ++c) {
        float value = eval.colormultiply[c] * 255.0f;
        if (blend != 0xFFFFFFu) value = float((blend >> (8 * c)) & 0xFFu) / 255.0f * eval.colormultiply[c] * 255.0f;
        colour |= InstanceHandlerByte(value) << (8 * c);
    }
    // Both setters keep the plain-draw flag true to the new values.
    inst->SetImageBlend(colour);
    inst->SetImageAlpha(eval.colormultiply[3] * alpha);
}

void InstanceHandlerDrive(CInstance* inst, const TrackEval& eval, const InstanceHandlerPose& pose,
                          const CLayerSequenceElement* element, const CSequence& sequence)
{
    inst->m_InstanceFlags |= INSTANCE_VISIBLE;
    const uint64_t set = eval.setMask;
    const uint64_t changed = element ? element->m_dirtyFlags : 0;
    const CLayer* layer = element ? element->m_layer : nullptr;
    const bool layerOffset = layer && (layer->m_xOffset != 0.0f || layer->m_yOffset != 0.0f);
    if ((inst->m_InstanceFlags & INSTANCE_DOMAIN_1) || InstanceHandlerBit(set | changed, kSeqParamPosition) ||
        layerOffset)
        inst->SetPosition(pose.x, pose.y);
    if (InstanceHandlerBit(set | changed, kSeqParamRotation)) inst->SetImageAngle(pose.angle);
    if (InstanceHandlerBit(set | changed, kSeqParamScale)) {
        inst->SetImageScaleX(pose.xscale);
        inst->SetImageScaleY(pose.yscale);
    }
    InstanceHandlerColour(inst, eval, element);
    if (InstanceHandlerBit(set, kSeqParamImageSpeed)) {
        inst->m_ImageSpeed = eval.imagespeed;
        const CSpriteSequence* own = Sprite_Exists(inst->m_SpriteIndex) ? SpriteSequence_Of(Sprite_Data(inst->m_SpriteIndex)) : nullptr;
        float frame = 0.0f;
        if (!InstanceHandlerBit(set, kSeqParamImageIndex) && own && eval.animDistance >= 0.0f &&
            InstanceHandlerSequenceFrame(*own, sequence, eval.animDistance, &frame))
            inst->SetImageIndex(frame);
    }
    if (InstanceHandlerBit(set, kSeqParamImageIndex)) inst->SetImageIndex(eval.imageindex);
}

// The live instance a slot shows, or null.
CInstance* InstanceHandlerSlotInstance(const InstanceSlot* slot)
{
    if (!slot || slot->instanceId < 0) return nullptr;
    CInstance* inst = CInstance::ms_ID2Instance.Find(slot->instanceId);
    return inst && !inst->IsDead() ? inst : nullptr;
}

} // namespace

void CSequenceManager::HandleInstanceTrackUpdate(CLayerSequenceElement* element, CSequence* sequence,
                                                 CSequenceInstance* instance, TrackEval* eval, const qxMatrix& M,
                                                 CSequenceInstanceTrack* track, float head)
{
    if (!eval) return;
    eval->results[0] = -4;  // no instance
    KeyframeStore<CInstanceTrackKey>* store = TrackHandlerStore<CInstanceTrackKey>(track);
    if (!store || !sequence || !instance) return;
    const InstanceHandlerPose pose = InstanceHandlerDecompose(M, eval->rotation);
    if (store->getKeyframeCount() == 0) return;
    const int32_t active = GetActiveKeyframeIndex(store, head, sequence->m_length);
    for (int32_t i = 0; i < store->getKeyframeCount(); ++i) {
        Keyframe<CInstanceTrackKey>* keyframe = store->At(i);
        SeqStackEntry keyframeEntry(keyframe);
        for (auto& entry : *keyframe->m_channels) {
            if (!entry.v) continue;
            SeqStackEntry keyEntry(entry.v);
            CInstance* inst = InstanceHandlerSlotInstance(instance->m_instanceMap.Find(SeqStack::View()));
            if (!inst) continue;
            inst->m_InstanceFlags |= INSTANCE_IN_SEQUENCE | INSTANCE_SEQUENCE_MARK;
            inst->m_pSequenceInstance = instance;
            DeterminePotentialRoot(inst, instance);
            if (i != active) {
                inst->m_InstanceFlags &= ~INSTANCE_VISIBLE;
                continue;
            }
            eval->results[0] = inst->m_ID;
            InstanceHandlerDrive(inst, *eval, pose, element, *sequence);
        }
    }
}
