// The tracks of a sequence element drawn by kind: sprites with their frame,
// nested sequences at their local time, instances and particle systems the
// sequence made, found under the path that leads to them, and text.
#include <cmath>
#include <vector>

#include "core/Timing.h"
#include "gfx/GraphicsMatrices.h"
#include "object/EventDispatch.h"
#include "object/Instance.h"
#include "object/InstanceIdTable.h"
#include "object/Object.h"
#include "room/ElementDraw.h"
#include "room/Layer.h"
#include "room/LayerElements.h"
#include "room/RoomDraw.h"
#include "sequence/KeyframeStore.h"
#include "sequence/SequenceElementDraw.h"
#include "sequence/SequenceInstance.h"
#include "sequence/SequenceManager.h"
#include "sequence/SequenceObject.h"
#include "sequence/SequenceTracks.h"
#include "sequence/SequenceWrapping.h"
#include "sequence/SpriteSequence.h"
#include "sequence/SpriteSequencePlay.h"
#include "sequence/TrackEval.h"
#include "sequence/TrackHandlers.h"
#include "sprite/Font.h"
#include "sprite/NineSlice.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteDraw.h"
#include "sprite/SpriteTable.h"

namespace {

// Draws the content of one track at a given head position, with one handler per kind of track.
// Apart from the particle handler, each finds the keyframe active at the head and takes its key or
// keys; colour comes from the track's evaluation and the element, except for instances, which draw
// themselves. The handlers push what they pass through onto SeqStack, and the resulting path finds
// the instances and particle systems in the maps of the element's sequence instance. A nested
// sequence is sent back through DrawTrackList with its own head, so the path grows with the
// nesting. Particle tracks draw nothing until a drawer has been set.
SeqParticleSystemDrawer g_SeqParticleSystemDrawer = nullptr;

// The keyframe of the track's store that covers t, or null.
KeyframeBase* SeqDrawKeyframeAt(IKeyframeStore* store, float t, float length)
{
    const int32_t k = GetActiveKeyframeIndex(store, t, length);
    return k < 0 ? nullptr : store->KeyframeAt(k);
}

// A keyframe's key value: the key in the first occupied slot of its
// channel map, or null (also for a keyframe of other keys).
template <typename Key>
Key* SeqDrawKeyValue(KeyframeBase* keyframe)
{
    return TrackHandlerFirstKey(dynamic_cast<Keyframe<Key>*>(keyframe));
}

// Where a stretched keyframe ends: the next key, or for the last one the
// owning sequence's end.
float SeqDrawStretchEnd(IKeyframeStore* store, int32_t k, float length)
{
    // With keys at 0 and 30 in a sequence of length 60, keyframe 0 ends at 30 and keyframe 1 at
    // 60.
    return k + 1 < store->getKeyframeCount() ? store->KeyframeAt(k + 1)->m_key : length;
}

float SeqDrawClamp(float v, float low, float high) { return v < low ? low : v > high ? high : v; }

// The frame of a sprite of at least two frames that a graphic key shows.
float SeqDrawGraphicFrame(const CSprite* sprite, const TrackEval& eval, IKeyframeStore* store, int32_t k, float head,
                          float last, const CSequence* sequence)
{
    const float frames = float(sprite->m_numFrames);
    const KeyframeBase* keyframe = store->KeyframeAt(k);
    const float t0 = keyframe->m_key;
    // A stretched keyframe stops one frame short of the next key: keys at 10 and 20 give a span of
    // 9, so elapsed runs from 0 to 9.
    const float span =
        keyframe->m_stretch ? SeqDrawStretchEnd(store, k, sequence->m_length) - t0 - 1.0f : keyframe->m_length;
    const float elapsed = SeqDrawClamp(head, t0, t0 + span) - t0;

    const CSpriteSequence* own = SpriteSequence_Of(sprite);
    // A playing speed of 0 leaves the rate undivided, as for a plain sprite.
    float rate;
    // The rate is sprite frames per frame of the sequence. A plain sprite of speed type 0 and
    // speed 15 in a sequence of speed 60 gets 0.25, so 9 elapsed frames give 2.25 and show frame
    // 2.
    if (own) {
        rate = own->playbackSpeed;
        if (sequence->m_playbackSpeed != 0.0f) rate /= sequence->m_playbackSpeed;
        if (own->playbackSpeedType != 0) rate *= float(g_GameTimer.GetFPS());
    } else {
        rate = sprite->m_playbackSpeed;
        if (sprite->m_playbackSpeedType == 0 && sequence->m_playbackSpeed != 0.0f) rate /= sequence->m_playbackSpeed;
    }
    float local = rate * elapsed;
    // A distance from the evaluation replaces the elapsed time when an image speed was given; a
    // negative one leaves the elapsed time in use.
    if ((eval.animFlags & kTrackEvalImageSpeedGiven) && eval.animDistance >= 0.0f) local = rate * eval.animDistance;

    // A given image index overrides the playback worked out above. It is clamped, not wrapped: 12
    // in a sprite of 8 frames shows frame 7. The negated test also sends NaN to frame 0.
    if (eval.animFlags & kTrackEvalImageIndexGiven) {
        const float index = std::trunc(eval.imageindex);
        if (!(index >= 0.0f)) return 0.0f;
        return index >= frames ? frames - 1.0f : index;
    }
    if (own) {
        float dir = last > head ? -1.0f : 1.0f;
        local = SeqWrapHeadByMode(own->loopMode, local, own->length, &dir);
        // No key: -1, which draws no frame of a sprite with a sequence; no
        // frames store: frame 0.
        float frame = 0.0f;
        SpriteSequence_FrameAt(*own, local, &frame);
        return frame;
    }
    // fmod of an infinite value is NaN, which is no usable frame.
    if (!std::isfinite(local)) return 0.0f;
    // fmod keeps the sign of its first argument, so backward playback needs the frame count added:
    // with 8 frames, -2.5 truncates to -2 and becomes frame 6.
    const float frame = std::fmod(std::trunc(local), frames);
    return frame < 0.0f ? frame + frames : frame;
}

// Runs the instance's draw event, or draws its sprite.
void SeqDrawInstance(CInstance* instance)
{
    CObjectQB* object = instance->m_pObject;
    // An object with a draw event, its own or inherited, replaces the default drawing, so its
    // sprite appears only if the event draws it.
    if (object->HasEventRecursive(8, 0)) {
        Perform_Event(instance, instance, 8, 0);
        return;
    }
    if (!Sprite_Exists(instance->m_SpriteIndex)) return;
    CSprite* sprite = Sprite_Data(instance->m_SpriteIndex);
    // The values come through a hook; while none is installed, instances without a draw event stay
    // undrawn.
    auto values = RoomDraw_InstanceValuesHook();
    if (!sprite || !values) return;
    const SpriteDrawInstance drawn = values(instance);
    if (instance->m_InstanceFlags & INSTANCE_PLAIN_TRANSFORM)
        sprite->DrawSimple(drawn);
    else
        sprite->Draw(drawn);
}

uint32_t SeqDrawColourWord(const uint8_t bytes[4])
{
    // The first byte becomes the lowest: 11, 22, 33, 44 in hex give 44332211. Each byte is widened
    // before its shift, since shifting a promoted int by 24 could run into the sign bit.
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

FontEffectParams SeqDrawFontEffects(const TrackEvalTextEffects& text)
{
    FontEffectParams p;
    p.effectsEnabled = text.effectsEnabled != 0;
    p.thickness = text.thickness;
    p.coreColour = SeqDrawColourWord(text.coreColour);
    p.coreAlpha = text.coreAlpha;
    p.glowEnable = text.glowEnabled != 0;
    p.glowStart = text.glowStart;
    p.glowEnd = text.glowEnd;
    p.glowColour = SeqDrawColourWord(text.glowColour);
    p.glowAlpha = text.glowAlpha;
    p.outlineEnable = text.outlineEnabled != 0;
    p.outlineDistance = text.outlineDist;
    p.outlineColour = SeqDrawColourWord(text.outlineColour);
    p.outlineAlpha = text.outlineAlpha;
    p.dropShadowEnable = text.dropShadowEnabled != 0;
    p.dropShadowSoftness = text.shadowSoftness;
    p.dropShadowOffsetX = text.shadowOffsetX;
    p.dropShadowOffsetY = text.shadowOffsetY;
    p.dropShadowColour = SeqDrawColourWord(text.shadowColour);
    p.dropShadowAlpha = text.shadowAlpha;
    return p;
}

// A frame size truncated to a whole number, within what an int holds.
int SeqDrawWhole(float v)
{
    // -1 is also what the text handler passes when no frame size was given.
    if (!std::isfinite(v)) return -1;
    // The bound is the largest float below 2 to the power 31. The largest int itself would round
    // up to that power as a float, and converting it back would be undefined.
    return int(SeqDrawClamp(std::trunc(v), -2147483520.0f, 2147483520.0f));
}

} // namespace

void HandleSequenceGraphic(const float*, CLayer* layer, CLayerSequenceElement* element, TrackEvalNode* node,
                           CSequenceBaseTrack* track, float head, float last, float, CSequence* sequence)
{
    IKeyframeStore* store = track->getKeyframes();
    const int32_t k = GetActiveKeyframeIndex(store, head, sequence->m_length);
    auto* key = k < 0 ? nullptr : SeqDrawKeyValue<CGraphicTrackKey>(store->KeyframeAt(k));
    if (!key || !Sprite_Exists(key->m_spriteIndex)) return;
    CSprite* sprite = Sprite_Data(key->m_spriteIndex);
    if (!sprite) return;
    const TrackEval& eval = node->m_eval;
    // Sprites with fewer than two frames skip the frame search, which also keeps its fmod from
    // dividing by zero.
    const float frame =
        sprite->m_numFrames < 2 ? 0.0f : SeqDrawGraphicFrame(sprite, eval, store, k, head, last, sequence);
    SeqDrawColour c = SeqDrawTrackColour(eval, element);
    if (c.alpha < 0.0f) c.alpha = 0.0f;

    const float* m = eval.matrix.m;
    // The lengths of the matrix's first two rows give the scale without the rotation: a quarter
    // turn at scale 2 has 0 and 2 in the first row, so sx is 2. A mirrored axis still gives a
    // positive length.
    const float sx = std::hypot(m[0], m[1]), sy = std::hypot(m[4], m[5]);
    // The tolerance lets a rotated but unscaled matrix, whose row lengths may miss 1 by rounding,
    // take the ordinary path.
    const auto near1 = [](float s) { return s >= 0.999f && s <= 1.001f; };
    const float ox = float(sprite->m_xOrigin), oy = float(sprite->m_yOrigin);
    if (sprite->m_nineSlice && sprite->m_nineSlice->m_enabled && !(near1(sx) && near1(sy))) {
        // The nine-slice layout takes the track's scale as the sprite's.
        if (sx == 0.0f || sy == 0.0f) return;
        // The scale is divided out of the world matrix because Draw receives it as arguments
        // below; leaving it in both places would apply it twice.
        qxMatrix unscaled = g_Matrices[MATRIX_WORLD];
        unscaled.m[0] /= sx, unscaled.m[1] /= sx;
        unscaled.m[4] /= sy, unscaled.m[5] /= sy;
        SeqDrawWorldScope world(unscaled, true);
        // The origin is scaled too, so the sprite's top-left corner stays at the layer offset: an
        // origin of 16 at scale 2 moves the draw position by 32.
        sprite->Draw(frame, layer->m_xOffset + sx * ox, layer->m_yOffset + sy * oy, sx, sy, 0.0f, c.colour, c.alpha);
        return;
    }
    // The sprite's top-left corner at the layer offset in the track's space.
    sprite->Draw(frame, layer->m_xOffset + ox, layer->m_yOffset + oy, 1.0f, 1.0f, 0.0f, c.colour, c.alpha);
}

void HandleSequenceSequence(const float rect[4], CLayer* layer, CLayerSequenceElement* element, TrackEvalNode* node,
                            CSequenceBaseTrack* track, float head, float last, float, CSequence* sequence)
{
    IKeyframeStore* store = track->getKeyframes();
    const int32_t k = GetActiveKeyframeIndex(store, head, sequence->m_length);
    KeyframeBase* keyframe = k < 0 ? nullptr : store->KeyframeAt(k);
    auto* key = SeqDrawKeyValue<CSequenceTrackKey>(keyframe);
    CSequence* nested = key ? g_SequenceManager.GetSequenceFromID(key->m_sequence) : nullptr;
    // A sequence already on the path would nest itself without end.
    if (!nested || SeqStack::Contains(nested)) return;
    // These are pushed after the check above, which would otherwise find the nested sequence
    // itself. Their order is part of the path that instance and particle lookups deeper down
    // compare, so it must match the path the slots were stored under.
    SeqStackEntry keyframeEntry(keyframe), keyEntry(key), nestedEntry(nested);

    const float t0 = keyframe->m_key;
    // Unlike the graphic span, this one keeps the full distance, and the clamps below take off the
    // 1. Keys at 10 and 20 accept whole heads 10 to 19.
    const float span =
        keyframe->m_stretch ? SeqDrawStretchEnd(store, k, sequence->m_length) - t0 : keyframe->m_length;
    const float h = std::trunc(head);
    if (!(t0 <= h && h < t0 + span)) return;
    const float a = SeqDrawClamp(head, t0, t0 + span - 1.0f);
    // The last head is held in the same range, so on entering the keyframe from 8 to 10 the nested
    // sequence starts from local position 0 rather than a negative one.
    const float b = SeqDrawClamp(last, t0, t0 + span - 1.0f);

    float rate = 1.0f;
    // A nested speed of 30 in an outer sequence of speed 60 and type 0 gives 0.5, so 6 frames past
    // the key is local position 3. An outer speed of 0 leaves the rate at 1.
    if (sequence->m_playbackSpeed != 0.0f) {
        rate = nested->m_playbackSpeed;
        if (sequence->m_playbackSpeedType == 0) rate /= sequence->m_playbackSpeed;
    }
    const TrackEval& eval = node->m_eval;
    if (eval.animFlags & kTrackEvalImageSpeedGiven) rate *= eval.imagespeed;

    float localHead = (a - t0) * rate;
    const float localLast = (b - t0) * rate;
    // The direction is taken before wrapping, because a head that has looped to the start would
    // seem to move backwards. The wrap gets its address and may change it.
    float localDir = localLast > localHead ? -1.0f : 1.0f;
    localHead = SeqWrapHeadByMode(nested->m_loopMode, localHead, nested->m_length, &localDir);
    // The node's matrix already places the nested sequence's origin.
    DrawTrackList(rect, layer, element, node->m_activeTracks, localHead, localLast, localDir, nested->m_firstTrack,
                  nested);
}

void HandleSequenceInstance(const float*, CLayer*, CLayerSequenceElement* element, TrackEvalNode*,
                            CSequenceBaseTrack* track, float head, float, float, CSequence* sequence)
{
    KeyframeBase* keyframe = SeqDrawKeyframeAt(track->getKeyframes(), head, sequence->m_length);
    auto* typed = dynamic_cast<Keyframe<CInstanceTrackKey>*>(keyframe);
    if (!typed || !typed->m_channels) return;
    SeqStackEntry keyframeEntry(keyframe);
    // Stops early when the element has no live sequence instance, before the keys are gathered or
    // the world matrix is changed.
    if (!g_SequenceManager.GetInstanceFromID(element->m_instanceIndex)) return;
    // Draw events run script, which may change the keyframe's channels.
    std::vector<CInstanceTrackKey*> keys;
    for (auto& entry : *typed->m_channels)
        if (entry.v) keys.push_back(entry.v);

    // Instances draw at their own room positions.
    qxMatrix identity;
    qxMatrix::Identity(&identity);
    SeqDrawWorldScope world(identity, true);
    for (CInstanceTrackKey* key : keys) {
        // Each key is on the path for its own pass of the loop only, so the lookup below sees the
        // keyframe followed by this one key.
        SeqStackEntry keyEntry(key);
        // Looked up again for each key, since the draw event of an earlier one may have freed the
        // sequence instance.
        CSequenceInstance* owner = g_SequenceManager.GetInstanceFromID(element->m_instanceIndex);
        if (!owner) return;
        const InstanceSlot* slot = owner->m_instanceMap.Find(SeqStack::View());
        if (!slot || slot->instanceId < 0) continue;
        // The slot holds an id and not a pointer, so an instance destroyed since then is simply
        // not found.
        CInstance* instance = CInstance::ms_ID2Instance.Find(slot->instanceId);
        if (!instance || !instance->m_pObject) continue;
        constexpr uint32_t kTested = INSTANCE_DRAWN_BY_SEQUENCE | INSTANCE_PROVISIONALLY_DEAD | INSTANCE_VISIBLE |
                                     INSTANCE_DEACTIVATED | INSTANCE_DEAD;
        // One comparison checks five flags: the instance must be visible and marked as drawn by a
        // sequence, and neither deactivated, dead nor provisionally dead.
        if ((instance->m_InstanceFlags & kTested) != (INSTANCE_DRAWN_BY_SEQUENCE | INSTANCE_VISIBLE)) continue;
        SeqDrawInstance(instance);
    }
}

void HandleSequenceParticle(const float*, CLayer*, CLayerSequenceElement* element, TrackEvalNode* node,
                            CSequenceBaseTrack* track, float, float, float, CSequence*)
{
    if (element->m_instanceIndex == -1) return;
    CSequenceInstance* owner = g_SequenceManager.GetInstanceFromID(element->m_instanceIndex);
    if (!owner) return;
    // The step keeps a track's system under the path with the track twice.
    SeqStackEntry again(track);
    const ParticleSlot* slot = owner->m_particleMap.Find(SeqStack::View());
    // A system id of -1 means the slot has no particle system to draw.
    if (!slot || slot->particleSystem == -1 || !g_SeqParticleSystemDrawer) return;
    // Colour and alpha are what this handler takes from the evaluation; the track's position is
    // not passed to the drawer.
    const SeqDrawColour c = SeqDrawTrackColour(node->m_eval, element);
    g_SeqParticleSystemDrawer(slot->particleSystem, c.colour, c.alpha);
}

void HandleSequenceText(const float*, CLayer*, CLayerSequenceElement* element, TrackEvalNode* node,
                        CSequenceBaseTrack* track, float head, float, float, CSequence* sequence)
{
    KeyframeBase* keyframe = SeqDrawKeyframeAt(track->getKeyframes(), head, sequence->m_length);
    auto* key = SeqDrawKeyValue<CTextTrackKey>(keyframe);
    if (!key || key->m_text.empty()) return;
    const TrackEval& eval = node->m_eval;
    const SeqDrawColour c = SeqDrawTrackColour(eval, element);
    // Tells a parameter that was set from one left alone. The 64-bit 1 keeps the shift valid for
    // parameter numbers above 31.
    const auto given = [&](int32_t param) { return (eval.setMask & (uint64_t(1) << param)) != 0; };
    // Without a given frame size both stay -1, while the spacings below fall back to 0.
    int frameWidth = -1, frameHeight = -1;
    if (given(kSeqParamFrameSize)) {
        frameWidth = SeqDrawWhole(eval.ResultFloat(kTrackEvalFrameSizeX));
        frameHeight = SeqDrawWhole(eval.ResultFloat(kTrackEvalFrameSizeY));
    }
    const float charSpacing = given(kSeqParamCharacterSpacing) ? eval.ResultFloat(kTrackEvalCharacterSpacing) : 0.0f;
    const float lineSpacing = given(kSeqParamLineSpacing) ? eval.ResultFloat(kTrackEvalLineSpacing) : 0.0f;
    const float paragraphSpacing =
        given(kSeqParamParagraphSpacing) ? eval.ResultFloat(kTrackEvalParagraphSpacing) : 0.0f;
    const FontEffectParams effects = SeqDrawFontEffects(eval.text);
    DrawTextItem(key->m_text.c_str(), key->m_fontIndex, c.colour, c.alpha, frameWidth, frameHeight,
                 uint32_t(key->m_alignment), key->m_wrap, key->m_wrapMode, charSpacing, lineSpacing, paragraphSpacing,
                 &effects, false);
}

// Passing null makes particle tracks draw nothing again.
void SequenceDraw_SetParticleDrawer(SeqParticleSystemDrawer drawer) { g_SeqParticleSystemDrawer = drawer; }
