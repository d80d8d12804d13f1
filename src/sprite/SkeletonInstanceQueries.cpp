// What script functions ask of and set on a pose: track frames and their
// state, animation lengths and event frames, slot attachments and colours,
// and its bounding-box polygons.
#include <algorithm>
#include <cmath>

#include "core/Console.h"
#include "core/Timing.h"
#include "sprite/SkeletonInstance.h"
#include "sprite/skeleton/Animation.h"
#include "sprite/skeleton/AnimationState.h"
#include "sprite/skeleton/SkeletonBounds.h"

namespace {

// fwrap: v kept within [0, n), unchanged when n <= 0 or already inside.
float Wrap(float v, float n)
{
    // Taking n <= 0 out first also keeps a zero divisor from reaching fmod, which would return
    // NaN.
    if (n <= 0 || (v >= 0 && v < n)) return v;
    // The inner fmod keeps the sign of v, so n is added before the second one: with n = 10, -3
    // becomes 7 and 23 becomes 3. A v equal to n gives 0.
    return std::fmod(std::fmod(v, n) + n, n);
}

// The rate is cut to a whole number, so 29.97 counts as 29 and anything under 1 as 0. Callers that
// divide by it must rule out 0.
float GameRate() { return float(int(g_GameTimer.GetFPS())); }

// Clamping first stops an overbright channel from spilling into its neighbour when the bytes are
// packed. The result is cut, not rounded: 0.5 gives 127.
uint32_t Byte(float v) { return uint32_t(std::clamp(v, 0.0f, 1.0f) * 255.0f); }

}  // namespace

// An entry inside the range may still be null, so callers test the pointer in either case.
spTrackEntry* CSkeletonInstance::Track(int track) const
{
    if (!m_state || track < 0 || size_t(track) >= m_state->tracks.size()) return nullptr;
    return m_state->tracks[size_t(track)];
}

// mixDuration matters only with fadeOut, which mixes the track towards an empty animation;
// otherwise the track is cleared at once.
void CSkeletonInstance::ClearAnimation(int track, bool fadeOut, float mixDuration)
{
    if (!m_state || track < 0 || size_t(track) >= m_state->tracks.size()) return;
    if (fadeOut) spAnimationState_setEmptyAnimation(m_state, track, mixDuration);
    else spAnimationState_clearTrack(m_state, track);
}

// Track time runs on past the end of the animation, so the frame is wrapped: 1.25 s into a 1 s
// animation at 30 fps is frame 37.5, reported as 7.5. This happens whether or not the track loops.
float CSkeletonInstance::ImageIndex(int track) const
{
    const spTrackEntry* entry = Track(track);
    const float rate = GameRate();
    if (!entry || !entry->animation || rate <= 0) return 0.0f;
    return Wrap(entry->trackTime * rate, entry->animation->duration * rate);
}

// The reverse of ImageIndex. Frames outside the animation wrap, so with 30 frames -3 means 27, and
// the loops already played are dropped from the track time.
void CSkeletonInstance::SetImageIndex(int track, float frame)
{
    spTrackEntry* entry = Track(track);
    const float rate = GameRate();
    if (!entry || !entry->animation || rate <= 0) return;
    entry->trackTime = Wrap(frame, entry->animation->duration * rate) / rate;
    // Reached only once the time has been written; an ignored call leaves the flag as it was.
    m_changed = true;
}

bool CSkeletonInstance::Looping(int track) const
{
    const spTrackEntry* entry = Track(track);
    return entry && entry->loop;
}

// Compares the unwrapped track time, so the answer stays true after the end. A looping or empty
// track is not finished.
bool CSkeletonInstance::Finished(int track) const
{
    const spTrackEntry* entry = Track(track);
    return entry && !entry->loop && entry->animation && entry->trackTime >= entry->animation->duration;
}

// A pose without data, a null name and an unknown name all end in the same warning and a null
// result.
const spAnimation* CSkeletonInstance::FindAnimationOrWarn(const char* name) const
{
    const spAnimation* animation = m_data && name ? spSkeletonData_findAnimation(m_data, name) : nullptr;
    if (!animation) DebugConsoleOutput("WARNING: Could not find animation \"%s\"\n", name ? name : "");
    return animation;
}

float CSkeletonInstance::GetDuration(const char* name) const
{
    const spAnimation* animation = FindAnimationOrWarn(name);
    return animation ? animation->duration : 0.0f;
}

// Adding 0.5 rounds to the nearest frame: 1.03 s at 30 fps is 30.9, giving 31.
int CSkeletonInstance::GetFrames(const char* name) const
{
    const spAnimation* animation = FindAnimationOrWarn(name);
    return animation ? int(GameRate() * animation->duration + 0.5f) : 0;
}

// The list is emptied before any lookup, so a false result leaves it empty. Positions may be
// fractional: an event at 0.25 s and 30 fps is frame 7.5.
bool CSkeletonInstance::GetAnimationEventFrames(const char* name, const char* event, std::vector<float>& frames) const
{
    frames.clear();
    const spAnimation* animation = FindAnimationOrWarn(name);
    if (!animation) return false;
    if (animation->timelines.empty()) {
        DebugConsoleOutput("WARNING: Animation \"%s\" has no timelines\n", name);
        return false;
    }
    const spTimeline* events = nullptr;
    // Only the first event timeline is read.
    for (const spTimeline* t : animation->timelines)
        if (t->kind == SP_TIMELINE_EVENT) {
            events = t;
            break;
        }
    if (!events) {
        DebugConsoleOutput("WARNING: Could not find any events in animation \"%s\"\n", name);
        return false;
    }
    for (const spEvent* e : events->events)
        if (e && e->data && event && e->data->name == event) frames.push_back(e->time * GameRate());
    if (frames.empty()) {
        DebugConsoleOutput("WARNING: Could not find event with name \"%s\" in animation \"%s\"\n", event ? event : "",
                           name);
        return false;
    }
    return true;
}

// The text belongs to the attachment, so it must not be kept beyond the attachment's life.
const char* CSkeletonInstance::GetAttachment(const char* slot) const
{
    const spSlot* s = m_skeleton && slot ? spSkeleton_findSlot(m_skeleton, slot) : nullptr;
    return s && s->attachment ? s->attachment->name.c_str() : "";
}

// The pose's current skin wins over the data's skins, which are tried in their stored order.
// Callers must have checked m_skeleton first.
spAttachment* CSkeletonInstance::FindSkinAttachment(int slotIndex, const char* name) const
{
    if (m_skeleton->skin)
        if (spAttachment* a = spSkin_getAttachment(m_skeleton->skin, slotIndex, name)) return a;
    for (const spSkin* skin : m_data->skins)
        if (spAttachment* a = spSkin_getAttachment(skin, slotIndex, name)) return a;
    return nullptr;
}

// A null attachment empties the slot, while a name that is not found leaves the slot showing what
// it had.
void CSkeletonInstance::SetAttachment(const char* slot, const char* attachment, bool customOnly)
{
    if (!m_skeleton) {
        DebugConsoleOutput("Skeleton instance invalid - attempting to set attachment \"%s\" on slot \"%s\"\n",
                           attachment ? attachment : "", slot ? slot : "");
        return;
    }
    // This also stops clearing a slot and setting a custom attachment, not just skin lookups.
    if (!m_skeleton->skin) {
        DebugConsoleOutput("Skeleton instance has no skin set so cannot set attachment \"%s\" on slot \"%s\"\n",
                           attachment ? attachment : "", slot ? slot : "");
        return;
    }
    const int index = slot ? spSkeletonData_findSlotIndex(m_data, slot) : -1;
    if (index < 0) return;
    // The index comes from the data, so the pose's slots must stay in the data's order.
    spSlot* s = m_skeleton->slots[size_t(index)];
    if (!attachment) {
        spSlot_setAttachment(s, nullptr);
        return;
    }
    // customOnly skips the skins, which lets a custom attachment be reached even when a skin has
    // one of the same name.
    spAttachment* a = customOnly ? nullptr : FindSkinAttachment(index, attachment);
    if (!a) a = FindCustom(attachment);
    if (a) spSlot_setAttachment(s, a);
}

// With a null slot the slots are searched in order and the first match wins. An unknown slot still
// falls through to the custom attachments.
const char* CSkeletonInstance::FindAttachment(const char* slot, const char* name, bool customOnly) const
{
    if (!m_skeleton || !name) return nullptr;
    if (!customOnly) {
        if (slot) {
            const int index = spSkeletonData_findSlotIndex(m_data, slot);
            if (spAttachment* a = index >= 0 ? FindSkinAttachment(index, name) : nullptr) return a->name.c_str();
        } else {
            for (size_t i = 0; i < m_skeleton->slots.size(); ++i)
                if (spAttachment* a = FindSkinAttachment(int(i), name)) return a->name.c_str();
        }
    }
    const spRegionAttachment* custom = FindCustom(name);
    return custom ? custom->name.c_str() : nullptr;
}

// Red is the low byte: 0x0000FF is pure red. The top byte is ignored and alpha keeps its value.
void CSkeletonInstance::SetSlotColour(const char* slot, unsigned int colour)
{
    spSlot* s = m_skeleton && slot ? spSkeleton_findSlot(m_skeleton, slot) : nullptr;
    if (!s) return;
    s->color.r = float(colour & 0xFF) / 255.0f;
    s->color.g = float((colour >> 8) & 0xFF) / 255.0f;
    s->color.b = float((colour >> 16) & 0xFF) / 255.0f;
}

void CSkeletonInstance::SetSlotAlpha(const char* slot, float alpha)
{
    spSlot* s = m_skeleton && slot ? spSkeleton_findSlot(m_skeleton, slot) : nullptr;
    if (s) s->color.a = alpha;
}

// The wide result keeps -1 apart from the colours: opaque white is 0xFFFFFFFF, which would read as
// -1 in 32 signed bits.
int64_t CSkeletonInstance::GetSlotColour(const char* slot) const
{
    const spSlot* s = m_skeleton && slot ? spSkeleton_findSlot(m_skeleton, slot) : nullptr;
    if (!s) return -1;
    // The top byte is fixed at 255 and does not carry the slot's alpha. Red 1, green 0.5, blue 0
    // gives 0xFF007FFF.
    return int64_t(Byte(s->color.r) | Byte(s->color.g) << 8 | Byte(s->color.b) << 16 | 0xFFu << 24);
}

// A missing slot reads as fully opaque.
float CSkeletonInstance::GetSlotAlpha(const char* slot) const
{
    const spSlot* s = m_skeleton && slot ? spSkeleton_findSlot(m_skeleton, slot) : nullptr;
    return s ? s->color.a : 1.0f;
}

// The order matters: the y direction feeds the world transforms, and the bounds are rebuilt after
// those are current.
void CSkeletonInstance::RefreshBounds()
{
    if (!m_skeleton) return;
    spBone_setYDown(1);
    spSkeleton_updateWorldTransform(m_skeleton);
    RebuildBounds();
}

int CSkeletonInstance::GetNumBoundingBoxAttachments()
{
    RefreshBounds();
    return m_rotatedBounds ? m_rotatedBounds->count : 0;
}

// The bounds are refreshed again here, so an index taken from an earlier count is checked afresh.
// On false, name and points are left untouched.
bool CSkeletonInstance::GetBoundingBoxAttachment(int index, std::string& name, std::vector<float>& points)
{
    RefreshBounds();
    if (!m_rotatedBounds || index < 0 || index >= m_rotatedBounds->count) return false;
    const spPolygon& polygon = m_rotatedBounds->polygons[size_t(index)];
    const spBoundingBoxAttachment* box = m_rotatedBounds->boundingBoxes[size_t(index)];
    name = box ? box->name : "";
    // count is in floats, two per corner, so a four-cornered box gives eight values.
    points.assign(polygon.vertices.begin(), polygon.vertices.begin() + polygon.count);
    return true;
}
