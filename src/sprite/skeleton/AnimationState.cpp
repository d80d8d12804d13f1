/*
 * Keeps a chain of entries per track: the slot in tracks holds the playing one, and mixingFrom
 * leads back through those it fades out of. setAnimation adds a new head, update moves the clocks
 * and drops finished entries, and apply poses the skeleton, lower tracks first and older entries
 * before newer. A frame calls update, then apply, which records the times that the next update
 * turns into animationLast and trackLast. The state owns the entries; while busy is above 0 they
 * are parked in disposed instead of deleted, so a listener may change tracks.
 */
#include "sprite/skeleton/AnimationState.h"

#include <algorithm>
#include <cmath>

namespace {

// Tracks beyond this are refused: the index comes from game code.
constexpr int kMaxSkeletonTracks = 1024;

// During apply the fired list may still name the entry, so it is only parked; otherwise it is
// deleted at once. Links to it are left as they are, so the caller must unlink it or drop the
// whole chain.
void DisposeEntry(spAnimationState* state, spTrackEntry* entry)
{
    if (!entry) return;
    if (state->busy) state->disposed.push_back(entry);
    else delete entry;
}

// Waits until the outermost apply has brought busy back to 0, so a clearTrack called by a listener
// frees nothing that a later fired event still names.
void FreeDisposed(spAnimationState* state)
{
    if (state->busy) return;
    for (spTrackEntry* e : state->disposed) delete e;
    state->disposed.clear();
}

spTrackEntry* TrackAt(spAnimationState* state, int index)
{
    if (index < 0 || static_cast<size_t>(index) >= state->tracks.size()) return nullptr;
    return state->tracks[static_cast<size_t>(index)];
}

// True when an entry applied before `entry` this frame keys the property:
// the entries it mixes from, and every entry on a lower track.
bool KeyedEarlier(const spAnimationState* state, const spTrackEntry* entry, unsigned long long id)
{
    for (const spTrackEntry* from = entry->mixingFrom; from; from = from->mixingFrom)
        if (spAnimation_hasProperty(from->animation, id)) return true;
    for (int t = 0; t < entry->trackIndex && static_cast<size_t>(t) < state->tracks.size(); ++t)
        for (const spTrackEntry* e = state->tracks[static_cast<size_t>(t)]; e; e = e->mixingFrom)
            if (spAnimation_hasProperty(e->animation, id)) return true;
    return false;
}

bool TimelineKeyedEarlier(const spAnimationState* state, const spTrackEntry* entry, const spTimeline* t)
{
    for (int k = 0; k < t->propertyCount; ++k)
        if (KeyedEarlier(state, entry, t->propertyIds[k])) return true;
    return false;
}

// True when the entry mixing to this one, or any above it, keys the property.
bool KeyedLater(const spTrackEntry* entry, const spTimeline* t)
{
    for (const spTrackEntry* to = entry->mixingTo; to; to = to->mixingTo)
        for (int k = 0; k < t->propertyCount; ++k)
            if (spAnimation_hasProperty(to->animation, t->propertyIds[k])) return true;
    return false;
}

float MixOf(const spTrackEntry* to)
{
    if (to->mixDuration <= 0) return 1;
    return std::min(1.0f, to->mixTime / to->mixDuration);
}

// Applies the entries `to` mixes from; the result is its mix (0..1).
float ApplyMixingFrom(spAnimationState* state, spTrackEntry* to, spSkeleton* skeleton, spMixBlend blend)
{
    spTrackEntry* from = to->mixingFrom;
    // Older entries go first so that newer ones blend over them. Their mix is not needed here: the
    // weight of `from` depends on its own link to `to`.
    if (from->mixingFrom) ApplyMixingFrom(state, from, skeleton, blend);
    float mix = MixOf(to);
    float alphaHold = from->alpha * to->interruptAlpha, alphaMix = alphaHold * (1 - mix);
    float animationLast = from->animationLast, animationTime = spTrackEntry_getAnimationTime(from);
    const spAnimation* animation = from->animation;
    if (animation) {
        float lastTime = animationLast, time = animationTime;
        if (from->loop && animation->duration > 0) {
            time = std::fmod(time, animation->duration);
            // The initial -1 is kept. After a wrap lastTime can exceed time, as with 0.9 and then
            // 0.1 in a loop of length 1.
            if (lastTime > 0) lastTime = std::fmod(lastTime, animation->duration);
        }
        for (const spTimeline* t : animation->timelines) {
            if (t->kind == SP_TIMELINE_EVENT) continue;  // an outgoing animation's events are not raised
            // If nothing earlier in this frame keyed the property, it may still hold the last
            // frame's result, so the blend starts from setup instead.
            spMixBlend timelineBlend = TimelineKeyedEarlier(state, from, t) ? blend : SP_MIX_BLEND_SETUP;
            // A property that a newer entry also keys is held, and the newer entry blends over it.
            // Fading both at mix 0.5 would let a quarter of the setup pose show through; holding
            // gives half old and half new.
            float alpha = KeyedLater(from, t) ? alphaHold : alphaMix;
            spTimeline_apply(t, skeleton, lastTime, time, nullptr, alpha, timelineBlend, true);
        }
    }
    if (mix >= 1) from->mixedOut = true;
    from->nextAnimationLast = animationTime;
    from->nextTrackLast = from->trackTime;
    return mix;
}

// Advances the entries `to` mixes from; true when none is left.
bool UpdateMixingFrom(spAnimationState* state, spTrackEntry* to, float delta)
{
    spTrackEntry* from = to->mixingFrom;
    if (!from) return true;
    // Goes to the oldest link first, so the links behind `from` are up to date before `to` is
    // joined to them.
    bool finished = UpdateMixingFrom(state, from, delta);
    from->animationLast = from->nextAnimationLast;
    from->trackLast = from->nextTrackLast;
    // mixTime is 0 until an update has advanced it, so even with a duration of 0 the outgoing
    // entry outlives the first update.
    if (to->mixTime > 0 && to->mixTime >= to->mixDuration) {
        if (from->mixedOut || to->mixDuration == 0) {
            // When C mixes from B and B from A, removing B makes C mix from A. C also takes B's
            // interruptAlpha, the factor that weighted A until now.
            to->mixingFrom = from->mixingFrom;
            if (from->mixingFrom) from->mixingFrom->mixingTo = to;
            to->interruptAlpha = from->interruptAlpha;
            DisposeEntry(state, from);
        }
        return finished;
    }
    from->trackTime += delta * from->timeScale;
    // The mix clock takes the state's delta unscaled, so an entry's timeScale alters its playback
    // but not the length of the fade.
    to->mixTime += delta;
    return false;
}

// Drops an entry and the older ones behind it. The next link is read first because DisposeEntry
// may delete the entry that holds it.
void DisposeChain(spAnimationState* state, spTrackEntry* entry)
{
    while (entry) {
        spTrackEntry* next = entry->mixingFrom;
        DisposeEntry(state, entry);
        entry = next;
    }
}

}  // namespace

// State data -----------------------------------------------------------------

spAnimationStateData* spAnimationStateData_create(spSkeletonData* data)
{
    auto* self = new spAnimationStateData;
    self->skeletonData = data;
    return self;
}

void spAnimationStateData_dispose(spAnimationStateData* self) { delete self; }

// Pairs are ordered: a duration from A to B says nothing about B to A. Setting a pair again
// overwrites its record, and a non-finite duration is stored as 0, an instant switch.
void spAnimationStateData_setMix(spAnimationStateData* self, spAnimation* from, spAnimation* to, float duration)
{
    if (!self || !from || !to) return;
    if (!std::isfinite(duration)) duration = 0;
    for (auto& m : self->mixes) {
        if (m.from == from && m.to == to) {
            m.duration = duration;
            return;
        }
    }
    self->mixes.push_back({from, to, duration});
}

void spAnimationStateData_setMixByName(spAnimationStateData* self, const char* from, const char* to, float duration)
{
    if (!self) return;
    spAnimationStateData_setMix(self, spSkeletonData_findAnimation(self->skeletonData, from),
                                spSkeletonData_findAnimation(self->skeletonData, to), duration);
}

// Null data gives 0, so a state without data switches instantly; an unlisted pair gets defaultMix.
float spAnimationStateData_getMix(spAnimationStateData* self, spAnimation* from, spAnimation* to)
{
    if (!self) return 0;
    for (const auto& m : self->mixes)
        if (m.from == from && m.to == to) return m.duration;
    return self->defaultMix;
}

// Maps track time into the range animationStart to animationEnd. With the range 1 to 3 and track
// time 5, looping gives fmod(5, 2) + 1 = 2, while a single play stops at 3.
float spTrackEntry_getAnimationTime(const spTrackEntry* entry)
{
    if (entry->loop) {
        float duration = entry->animationEnd - entry->animationStart;
        if (duration == 0) return entry->animationStart;
        return std::fmod(entry->trackTime, duration) + entry->animationStart;
    }
    return std::min(entry->trackTime + entry->animationStart, entry->animationEnd);
}

// State ----------------------------------------------------------------------

spAnimationState* spAnimationState_create(spAnimationStateData* data)
{
    auto* self = new spAnimationState;
    self->data = data;
    self->emptyAnimation = new spAnimation;
    self->emptyAnimation->name = "<empty>";
    return self;
}

void spAnimationState_dispose(spAnimationState* self)
{
    if (!self) return;
    // From here DisposeEntry deletes at once, and FreeDisposed also releases entries parked
    // earlier.
    self->busy = 0;
    for (spTrackEntry* e : self->tracks) DisposeChain(self, e);
    FreeDisposed(self);
    spAnimation_dispose(self->emptyAnimation);
    delete self;
}

void spAnimationState_update(spAnimationState* self, float delta)
{
    // A NaN added to the track times would never leave them, so such a step is ignored.
    if (!self || !std::isfinite(delta)) return;
    delta *= self->timeScale;
    for (size_t i = 0; i < self->tracks.size(); ++i) {
        spTrackEntry* current = self->tracks[i];
        if (!current) continue;
        // Two updates without an apply between them copy the same values again, so the next apply
        // spans both steps.
        current->animationLast = current->nextAnimationLast;
        current->trackLast = current->nextTrackLast;
        float currentDelta = delta * current->timeScale;
        if (current->delay > 0) {
            current->delay -= currentDelta;
            if (current->delay > 0) continue;
            // Time left after the delay goes to the animation: a delay of 0.5 and a step of 0.75
            // start it at 0.25.
            currentDelta = -current->delay;
            current->delay = 0;
        }
        // Tests trackLast, not trackTime, so the entry has been applied past its end before the
        // slot is emptied. The track stays while something is still mixing out.
        if (current->trackLast >= current->trackEnd && !current->mixingFrom) {
            self->tracks[i] = nullptr;
            DisposeEntry(self, current);
            continue;
        }
        if (current->mixingFrom && UpdateMixingFrom(self, current, delta)) {
            spTrackEntry* from = current->mixingFrom;
            current->mixingFrom = nullptr;
            DisposeChain(self, from);
        }
        current->trackTime += currentDelta;
    }
    FreeDisposed(self);
}

int spAnimationState_apply(spAnimationState* self, spSkeleton* skeleton)
{
    if (!self || !skeleton) return 0;
    // A count, not a flag, because a listener may call apply again; only the outermost call fires
    // events and frees entries.
    ++self->busy;
    bool applied = false;
    size_t firstFired = self->fired.size();
    for (size_t i = 0; i < self->tracks.size(); ++i) {
        spTrackEntry* current = self->tracks[i];
        if (!current || current->delay > 0) continue;
        applied = true;
        spMixBlend blend = i == 0 ? SP_MIX_BLEND_FIRST : current->mixBlend;
        float mix = current->alpha;
        bool mixing = current->mixingFrom != nullptr;
        if (mixing) mix *= ApplyMixingFrom(self, current, skeleton, blend);
        else if (current->trackTime >= current->trackEnd) mix = 0;
        float animationLast = current->animationLast, animationTime = spTrackEntry_getAnimationTime(current);
        const spAnimation* animation = current->animation;
        if (animation) {
            float lastTime = animationLast, time = animationTime;
            if (current->loop && animation->duration > 0) {
                time = std::fmod(time, animation->duration);
                // The -1 of an entry not yet applied is kept, so a key at time 0 still lies after
                // lastTime, which is exclusive.
                if (lastTime > 0) lastTime = std::fmod(lastTime, animation->duration);
            }
            self->events.clear();
            for (const spTimeline* t : animation->timelines) {
                spMixBlend timelineBlend = TimelineKeyedEarlier(self, current, t) ? blend : SP_MIX_BLEND_SETUP;
                spTimeline_apply(t, skeleton, lastTime, time, &self->events, mix, timelineBlend, false,
                                 mixing && mix < 1);
            }
            for (spEvent* e : self->events) self->fired.push_back({current, e});
        }
        current->nextAnimationLast = animationTime;
        current->nextTrackLast = current->trackTime;
    }
    // Listeners run last: one may change the tracks.
    if (self->busy == 1) {
        // The size is read anew each round: a nested apply adds its events to this list and leaves
        // the firing to this loop.
        for (size_t k = firstFired; k < self->fired.size(); ++k)
            if (self->listener) self->listener(self, SP_ANIMATION_EVENT, self->fired[k].entry, self->fired[k].event);
        self->fired.clear();
    }
    --self->busy;
    FreeDisposed(self);
    return applied ? 1 : 0;
}

// The old head, if any, becomes the entry to fade from. The returned entry stays owned by the
// state and may be adjusted, as setEmptyAnimation does, but the pointer dies when the entry is
// dropped. An index outside 0 to 1023 gives null.
spTrackEntry* spAnimationState_setAnimation(spAnimationState* self, int trackIndex, spAnimation* animation, int loop)
{
    if (!self || !animation || trackIndex < 0 || trackIndex >= kMaxSkeletonTracks) return nullptr;
    if (static_cast<size_t>(trackIndex) >= self->tracks.size())
        self->tracks.resize(static_cast<size_t>(trackIndex) + 1, nullptr);
    spTrackEntry* current = self->tracks[static_cast<size_t>(trackIndex)];
    if (current && current->nextTrackLast == -1) {
        // Never shown: replaced outright rather than mixed from.
        spTrackEntry* previous = current->mixingFrom;
        // With A shown and then B and C set before the next apply, B is dropped here and C fades
        // straight from A, using the A to C duration.
        if (previous) previous->mixingTo = nullptr;
        DisposeEntry(self, current);
        current = previous;
    }
    auto* entry = new spTrackEntry;
    entry->animation = animation;
    entry->trackIndex = trackIndex;
    entry->loop = loop;
    entry->animationEnd = animation->duration;
    entry->mixDuration = current ? spAnimationStateData_getMix(self->data, current->animation, animation) : 0;
    self->tracks[static_cast<size_t>(trackIndex)] = entry;
    if (current) {
        entry->mixingFrom = current;
        current->mixingTo = entry;
        entry->mixTime = 0;
        // Keeps an interrupted fade from jumping: if B was 0.1 into a mix of 0.4 when C arrives, C
        // gets 0.25, and B fades out from a quarter of its weight instead of all of it.
        if (current->mixingFrom && current->mixDuration > 0)
            entry->interruptAlpha *= std::min(1.0f, current->mixTime / current->mixDuration);
    }
    return entry;
}

spTrackEntry* spAnimationState_setAnimationByName(spAnimationState* self, int trackIndex, const char* name, int loop)
{
    if (!self || !self->data) return nullptr;
    return spAnimationState_setAnimation(self, trackIndex, spSkeletonData_findAnimation(self->data->skeletonData, name),
                                         loop);
}

// Fades the track out. The given duration replaces the pair's own, with negative or non-finite
// values taken as 0, and trackEnd is set to match so that update empties the slot after the fade.
spTrackEntry* spAnimationState_setEmptyAnimation(spAnimationState* self, int trackIndex, float mixDuration)
{
    if (!self) return nullptr;
    spTrackEntry* entry = spAnimationState_setAnimation(self, trackIndex, self->emptyAnimation, 0);
    if (!entry) return nullptr;
    if (!std::isfinite(mixDuration) || mixDuration < 0) mixDuration = 0;
    entry->mixDuration = mixDuration;
    entry->trackEnd = mixDuration;
    return entry;
}

spTrackEntry* spAnimationState_getCurrent(spAnimationState* self, int trackIndex)
{
    return self ? TrackAt(self, trackIndex) : nullptr;
}

// Cuts the track off without a fade and without touching the skeleton; setEmptyAnimation is the
// gradual way.
void spAnimationState_clearTrack(spAnimationState* self, int trackIndex)
{
    spTrackEntry* current = self ? TrackAt(self, trackIndex) : nullptr;
    if (!current) return;
    self->tracks[static_cast<size_t>(trackIndex)] = nullptr;
    DisposeChain(self, current);
    FreeDisposed(self);
}

void spAnimationState_clearTracks(spAnimationState* self)
{
    if (!self) return;
    for (size_t i = 0; i < self->tracks.size(); ++i) spAnimationState_clearTrack(self, static_cast<int>(i));
}
