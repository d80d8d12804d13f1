/*
 * Keeps a skeleton's pose in step with the engine's frames. A requested frame becomes a time step
 * for the animation state, the state is applied to the skeleton, and world transforms and then
 * bounding boxes are rebuilt from the result. Choosing an animation without a crossfade marks the
 * pose changed, so the next request poses again even at the same frame. Keyed events return
 * through the state's listener and leave through the hooks. The hooks, the draw instance and the
 * event suppression flag are shared by all poses, so ms_drawInstance must be set before posing for
 * events to be delivered.
 */
#include "sprite/SkeletonInstance.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/Console.h"
#include "core/Timing.h"
#include "sprite/SkeletonSkin.h"
#include "sprite/SkeletonSprite.h"
#include "sprite/Sprite.h"
#include "sprite/skeleton/AnimationState.h"
#include "sprite/skeleton/SkeletonBounds.h"
#include "vm/ConvInstructions.h"

// While this is null, keyed events are dropped and posing leaves the record of the last requested
// frame alone.
CInstance* CSkeletonInstance::ms_drawInstance = nullptr;

namespace {

SkeletonInstanceHooks g_skeletonHooks;
// Set while a pose repeats the last requested frame: its events went out
// already.
bool g_suppressSkeletonEvents = false;

void SkeletonStateListener(spAnimationState* state, spEventType type, spTrackEntry* entry, spEvent* event)
{
    // SetupSkeletonData stores the pose here. A copied pose therefore needs a state of its own, or
    // its events would reach the source.
    auto* pose = static_cast<CSkeletonInstance*>(state->rendererObject);
    if (pose && entry) pose->EventCallback(entry->trackIndex, int(type), event);
}

// The frame kept within [0, n): unchanged when n <= 0 or already inside.
float WrapFrame(float frame, float n)
{
    if (n <= 0 || (frame >= 0 && frame < n)) return frame;
    // The first fmod keeps the sign of the frame, so n is added and the remainder taken again: for
    // n = 10, -3 becomes 7, and 23 becomes 3, then 13, then 3.
    return std::fmod(std::fmod(frame, n) + n, n);
}

// Turns every polygon by degrees about (cx, cy) and recomputes the box.
void RotateSkeletonBounds(spSkeletonBounds* bounds, float degrees, float cx, float cy)
{
    // Works in place, so the polygons must be freshly computed beforehand; a second call would add
    // to the first turn.
    const float theta = degrees * 3.14159265f / 180.0f;
    const float c = std::cos(theta), s = std::sin(theta);
    float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
    for (int p = 0; p < bounds->count; ++p) {
        spPolygon& polygon = bounds->polygons[size_t(p)];
        for (int k = 0; k + 1 < polygon.count; k += 2) {
            float& x = polygon.vertices[size_t(k)];
            float& y = polygon.vertices[size_t(k) + 1];
            // Both offsets are taken before x is overwritten, since y needs the old x as well.
            const float dx = x - cx, dy = y - cy;
            x = cx + dx * c - dy * s;
            y = cy + dx * s + dy * c;
            minX = std::min(minX, x), minY = std::min(minY, y), maxX = std::max(maxX, x), maxY = std::max(maxY, y);
        }
    }
    // Without points the limits are still at their starting values, and the box is left as it was.
    if (minX > maxX) return;
    bounds->minX = minX, bounds->minY = minY, bounds->maxX = maxX, bounds->maxY = maxY;
}

}  // namespace

void Skeleton_SetInstanceHooks(const SkeletonInstanceHooks& hooks) { g_skeletonHooks = hooks; }

const CSprite* Skeleton_SpriteOf(CInstance* instance)
{
    return instance && g_skeletonHooks.spriteOf ? g_skeletonHooks.spriteOf(instance) : nullptr;
}

CSkeletonInstance* Skeleton_PoseOf(CInstance* instance)
{
    return instance && g_skeletonHooks.poseOf ? g_skeletonHooks.poseOf(instance) : nullptr;
}

// Without data the skeleton and state stay null, which many methods test for before doing
// anything.
CSkeletonInstance::CSkeletonInstance(CSkeletonSprite* sprite)
{
    if (sprite && sprite->HasData()) SetupSkeletonData(sprite->Data());
}

CSkeletonInstance::CSkeletonInstance(const CSkeletonInstance& other)
{
    // Builds a separate skeleton and state over the same data, then repeats the source's choices.
    // Order matters: selecting a skin resets the slots, so shown attachments come after it, and
    // custom attachments must exist before slots can show them by name.
    const CSkeletonInstance* source = &other;
    if (!source->m_data) return;
    SetupSkeletonData(source->m_data);
    if (!m_skeleton) return;
    for (size_t track = 0; track < source->m_state->tracks.size(); ++track) {
        const spTrackEntry* entry = source->m_state->tracks[track];
        if (entry && entry->animation) SelectAnimationExt(entry->animation->name.c_str(), int(track), true, nullptr);
    }
    if (source->m_customSkin) SelectCustomSkin(source->m_customSkin);
    else SelectSkin(source->GetSkin());
    for (size_t i = 0; i < source->m_customAttachments.size(); ++i) {
        const spRegionAttachment* a = source->m_customAttachments[i];
        const spAtlasRegion* r = a->region;
        const spAtlasPage* page = r ? r->page : nullptr;
        const auto* texture = page ? static_cast<const SkeletonPageTexture*>(page->rendererObject) : nullptr;
        if (!r || !texture) continue;
        CreateAttachment(a->name.c_str(), page->name.c_str(), texture->textureId, r->width, r->height, r->u, r->v,
                         r->u2, r->v2, a->x, a->y, a->scaleX, a->scaleY, a->rotation, a->color, false);
    }
    for (const spSlot* slot : source->m_skeleton->slots)
        if (slot->attachment) SetAttachment(slot->data->name.c_str(), slot->attachment->name.c_str());
    // Copied after the tracks were selected, so these mixes do not start crossfades while the copy
    // is being built.
    m_stateData->defaultMix = source->m_stateData->defaultMix;
    m_stateData->mixes = source->m_stateData->mixes;
    m_drawCollision = source->m_drawCollision;
    const spBone* root = source->m_skeleton->bones.empty() ? nullptr : source->m_skeleton->bones[0];
    // m_changed is still set from construction, so this poses even at frame 0. The null instance
    // keeps the animation-update event from being raised.
    SetAnimationTransform(source->m_frame, root ? root->scaleX : 1.0f, root ? root->scaleY : 1.0f, source->m_angle,
                          nullptr, nullptr);
    m_direction = 0;
    m_changed = false;
}

CSkeletonInstance::~CSkeletonInstance()
{
    // Comes first because it detaches the skin from the skeleton, which must still exist. The
    // state goes before the mix data it refers to. m_data is not disposed, as copies of a pose
    // share it.
    ReleaseCustomSkin();
    DisposeCustomAttachments();
    spAnimationState_dispose(m_state);
    spAnimationStateData_dispose(m_stateData);
    spSkeletonBounds_dispose(m_bounds);
    spSkeletonBounds_dispose(m_rotatedBounds);
    spSkeleton_dispose(m_skeleton);
}

void CSkeletonInstance::SetupSkeletonData(spSkeletonData* data)
{
    m_data = data;
    m_skeleton = spSkeleton_create(data);
    if (!m_skeleton) return;
    m_stateData = spAnimationStateData_create(data);
    m_state = spAnimationState_create(m_stateData);
    m_state->rendererObject = this;
    // The listener and its back pointer are in place before the first animation is selected.
    m_state->listener = SkeletonStateListener;
    if (!data->animations.empty()) SelectAnimationExt(nullptr, 0, true, nullptr);
    SelectSkin(nullptr);
    m_bounds = spSkeletonBounds_create();
    m_rotatedBounds = spSkeletonBounds_create();
}

// False covers failure, tracks other than 0 and a start without a crossfade, so it cannot be read
// as an error.
bool CSkeletonInstance::SelectAnimationExt(const char* name, int track, bool loop, CInstance* instance)
{
    if (!m_data || !m_state) return false;
    spAnimation* animation = nullptr;
    if (name) animation = spSkeletonData_findAnimation(m_data, name);
    else if (track == 0 && !m_data->animations.empty()) animation = m_data->animations[0];
    if (!animation) return false;
    spTrackEntry* playing = spAnimationState_getCurrent(m_state, track);
    if (playing && spAnimationStateData_getMix(m_stateData, playing->animation, animation) == 0) {
        // No crossfade: the new animation starts from the setup pose.
        spAnimationState_setEmptyAnimation(m_state, track, 0);
        // An instance with image speed 0 brings no time of its own, so the state is moved on by a
        // millisecond here.
        if (instance && g_skeletonHooks.imageSpeed && g_skeletonHooks.imageSpeed(instance) == 0)
            spAnimationState_update(m_state, 0.001f);
    }
    spTrackEntry* entry = spAnimationState_setAnimation(m_state, track, animation, loop ? 1 : 0);
    // m_frame and m_currentAnimation follow track 0; other tracks leave them alone.
    if (!entry || track != 0) return false;
    // Without a mix the animation restarts at frame 0 and has to be posed again. A crossfade keeps
    // the frame position.
    if (entry->mixDuration == 0) {
        m_frame = 0;
        m_changed = true;
    }
    m_currentAnimation = animation;
    return entry->mixDuration != 0;
}

const char* CSkeletonInstance::GetAnimation(int track) const
{
    spTrackEntry* entry = m_state ? spAnimationState_getCurrent(m_state, track) : nullptr;
    return entry && entry->animation ? entry->animation->name.c_str() : "";
}

void CSkeletonInstance::SetAnimationMix(const char* from, const char* to, float duration)
{
    // Sets the mix for this direction; going back from the second animation to the first has its
    // own entry.
    spAnimationStateData_setMixByName(m_stateData, from, to, duration);
}

void CSkeletonInstance::ReleaseCustomSkin()
{
    if (!m_customSkin) return;
    // Detached before the release, which may free the skin the skeleton points to.
    if (m_skeleton) spSkeleton_setSkin(m_skeleton, nullptr);
    m_customSkin->Release();
    m_customSkin = nullptr;
}

void CSkeletonInstance::SelectSkin(const char* name)
{
    if (!m_skeleton) return;
    ReleaseCustomSkin();
    // A custom skin is already gone by now, so an unknown name leaves the skeleton without a skin
    // if one was shown, and otherwise keeps the current skin.
    spSkin* skin = name ? spSkeletonData_findSkin(m_data, name) : m_data->defaultSkin;
    if (!skin || m_skeleton->skin == skin) return;
    spSkeleton_setSkin(m_skeleton, skin);
    SetOnlySkinSlots();
}

bool CSkeletonInstance::SelectCustomSkin(CSkeletonSkin* skin)
{
    // Slot numbers of a skin built for other data would index past this
    // skeleton's slots.
    if (!m_skeleton || !skin || !skin->m_skin || skin->m_data != m_data || skin->m_dataSerial != m_data->serial)
        return false;
    // Already shown: returning here leaves attachments changed since then in their slots.
    if (m_skeleton->skin == skin->m_skin) return true;
    ReleaseCustomSkin();
    // This hold lasts as long as m_customSkin points to the skin; ReleaseCustomSkin gives it up.
    skin->Hold();
    m_customSkin = skin;
    spSkeleton_setSkin(m_skeleton, skin->m_skin);
    SetOnlySkinSlots();
    return true;
}

CSkeletonSkin* CSkeletonInstance::CreateSkinFromSkins(const char* name, const char* const* names, int count)
{
    if (!m_data) return nullptr;
    spSkin* skin = spSkin_create(name);
    for (int i = 0; i < count; ++i) {
        // A null entry counts as an unknown name and is skipped. If no name is found, the result
        // is an empty skin, not null.
        const spSkin* from = names[i] ? spSkeletonData_findSkin(m_data, names[i]) : nullptr;
        if (!from) {
            DebugConsoleOutput("Skin %s not found in skeleton\n", names[i] ? names[i] : "");
            continue;
        }
        spSkin_copySkin(skin, from);
    }
    return new CSkeletonSkin(skin, m_data);
}

const char* CSkeletonInstance::GetSkin() const
{
    return m_skeleton && m_skeleton->skin ? m_skeleton->skin->name.c_str() : "";
}

void CSkeletonInstance::SetOnlySkinSlots()
{
    if (!m_skeleton) return;
    // Resets the slots to their setup pose, including those the new skin has nothing for, so
    // attachments set earlier by name are lost.
    spSkeleton_setSlotsToSetupPose(m_skeleton);
}

float CSkeletonInstance::SpriteRate(const CSprite* sprite) const
{
    // Frames per second, used to turn frames into track time and back. A playback type of 1 or a
    // missing sprite falls back to the game's rate.
    if (sprite && sprite->m_playbackSpeedType != 1) return sprite->m_playbackSpeed;
    return float(g_GameTimer.GetFPS());
}

float CSkeletonInstance::FrameCount(const CSprite* sprite, int track) const
{
    spTrackEntry* entry = m_state ? spAnimationState_getCurrent(m_state, track) : nullptr;
    // An animation of 2 seconds at a rate of 30 gives 60 frames; an empty track gives 0.
    return entry && entry->animation ? entry->animation->duration * SpriteRate(sprite) : 0.0f;
}

// Advances the state by the distance between the stored and the requested frame, applies it, then
// rebuilds transforms and bounds. With an instance, an unchanged pose still raises the update
// event and rebuilds both, but returns false.
bool CSkeletonInstance::SetAnimationTransform(float frame, float xscale, float yscale, float angle,
                                              CInstance* instance, const CSprite* sprite)
{
    if (!m_skeleton) return false;
    const double d = std::fabs(double(m_frame) - double(frame));
    const bool changed = m_changed || d > QBLMathEpsilon || m_skeleton->scaleX != xscale ||
                         m_skeleton->scaleY != yscale || m_angle != angle;
    bool result = false;
    if (changed) {
        const float rate = SpriteRate(sprite);
        spTrackEntry* current = spAnimationState_getCurrent(m_state, 0);
        const float n = current && current->animation ? current->animation->duration * rate : 0.0f;
        if (ms_drawInstance) {
            // Asking again for the same frame, say with another scale, must not deliver its events
            // twice. A pose marked changed delivers them anyway, so this has to read m_changed
            // before it is cleared below.
            g_suppressSkeletonEvents = !m_changed && m_lastRequestedFrame == frame;
            if (!g_suppressSkeletonEvents) m_lastRequestedFrame = frame;
        }
        if (m_changed && n == 0) {
            // With no length on track 0 there is no frame distance to convert, so a changed pose
            // moves on by one second.
            spAnimationState_update(m_state, 1.0f);
        } else if (d > QBLMathEpsilon && m_frame != frame) {
            const float f = m_frame, span = std::fabs(frame - f);
            // A move shorter than half the animation has a clear direction. It is stored after the
            // step, so the wrap test below still sees the direction of the previous step.
            const int direction = frame > f && span < n / 2 ? 1 : frame < f && span < n / 2 ? -1 : 0;
            float frames = frame - f;
            // For n = 60 and a forward run, going from frame 58 to 2 is 60 + 2 - 58 = 4 frames on,
            // not 56 back. Running backwards, 2 to 58 is 58 - 62 = -4.
            if (m_direction >= 1 && frame < f) frames = n + frame - f;       // on past the end
            else if (m_direction < 0 && frame > f) frames = frame - (f + n);  // back past the start
            const float t = rate > 0 ? frames / rate : 0.0f;
            if (t >= 0) {
                spAnimationState_update(m_state, t);
            } else {
                // Stepping back: the state only runs forward, so track times
                // are moved by hand.
                for (spTrackEntry* entry : m_state->tracks) {
                    if (!entry) continue;
                    entry->trackTime += t;
                    // Entries still fading out step back as well, stopping at 0, while the mix
                    // time grows so that the crossfade keeps progressing.
                    for (spTrackEntry* to = entry; to->mixingFrom; to = to->mixingFrom) {
                        spTrackEntry* from = to->mixingFrom;
                        from->trackTime = std::max(0.0f, from->trackTime + t * from->timeScale);
                        to->mixTime += std::fabs(t);
                    }
                    for (spTrackEntry* e = entry; e; e = e->mixingFrom) {
                        if (e->trackTime >= 0) continue;
                        const float duration = e->animation ? e->animation->duration : 0.0f;
                        // A looping entry re-enters from its end: -0.5 with a duration of 2
                        // becomes 1.5. Others stop at the start.
                        e->trackTime = e->loop && duration > 0 ? duration - std::fmod(-e->trackTime, duration) : 0.0f;
                    }
                }
                spAnimationState_update(m_state, 0);
            }
            // Stored wrapped, so the next distance is measured from inside the animation: frame 62
            // of 60 is kept as 2.
            m_frame = WrapFrame(frame, n);
            m_direction = direction;
        } else if (frame == m_frame && m_changed) {
            spAnimationState_update(m_state, 0);
        }
        spAnimationState_apply(m_state, m_skeleton);
        // The pose is built around the origin; drawing and collision add the position. The angle
        // is likewise kept in m_angle and not put on the skeleton.
        m_skeleton->x = 0;
        m_skeleton->y = 0;
        m_skeleton->scaleX = xscale;
        m_skeleton->scaleY = yscale;
        m_angle = angle;
        m_changed = false;
        result = true;
    } else if (!instance) {
        return false;
    }
    // Raised after the animation is applied and before world transforms are computed, so bone
    // changes made by the handler show in this pose and its bounds.
    if (instance && g_skeletonHooks.animationUpdate) g_skeletonHooks.animationUpdate(instance);
    // Rooms are y down: every pose is, whoever asks for it first.
    spBone_setYDown(1);
    spSkeleton_updateWorldTransform(m_skeleton);
    RebuildBounds();
    return result;
}

void CSkeletonInstance::RebuildBounds()
{
    spSkeletonBounds_update(m_bounds, m_skeleton, 1);
    // Computed afresh and then turned in place, while m_bounds keeps the unturned polygons.
    // Skipping the update would add this turn to the last one.
    spSkeletonBounds_update(m_rotatedBounds, m_skeleton, 1);
    RotateSkeletonBounds(m_rotatedBounds, -m_angle, 0, 0);
}

bool CSkeletonInstance::GetBoundingBox(float& minX, float& minY, float& maxX, float& maxY)
{
    // Slots may have changed since the last pose (an attachment cleared).
    RefreshBounds();
    // On false the four outputs keep the caller's values.
    if (!m_rotatedBounds || m_rotatedBounds->count == 0) return false;
    minX = m_rotatedBounds->minX, minY = m_rotatedBounds->minY;
    maxX = m_rotatedBounds->maxX, maxY = m_rotatedBounds->maxY;
    return true;
}

void CSkeletonInstance::EventCallback(int track, int type, spEvent* event)
{
    // Start, end and other state notices are ignored here; keyed events pass when there is an
    // instance to receive them and the frame is not a repeat.
    if (type != SP_ANIMATION_EVENT || !event || !ms_drawInstance || g_suppressSkeletonEvents) return;
    if (g_skeletonHooks.keyedEvent) g_skeletonHooks.keyedEvent(ms_drawInstance, track, event);
}
