// Plays animations on numbered tracks, crossfading from the previous
// animation of a track over the mix duration set for the pair, and tells a
// listener of keyed events.
#pragma once

#include <vector>

#include "sprite/skeleton/Animation.h"

struct spAnimationStateData {
    spSkeletonData* skeletonData = nullptr;
    float defaultMix = 0;
    struct Mix {
        const spAnimation* from;
        const spAnimation* to;
        float duration;
    };
    std::vector<Mix> mixes;
};
spAnimationStateData* spAnimationStateData_create(spSkeletonData* data);
void spAnimationStateData_dispose(spAnimationStateData* self);
void spAnimationStateData_setMix(spAnimationStateData* self, spAnimation* from, spAnimation* to, float duration);
void spAnimationStateData_setMixByName(spAnimationStateData* self, const char* from, const char* to, float duration);
float spAnimationStateData_getMix(spAnimationStateData* self, spAnimation* from, spAnimation* to);

// Numbering as the skeleton tools' own runtimes: 5 is a keyed event.
enum spEventType {
    SP_ANIMATION_START,
    SP_ANIMATION_INTERRUPT,
    SP_ANIMATION_END,
    SP_ANIMATION_COMPLETE,
    SP_ANIMATION_DISPOSE,
    SP_ANIMATION_EVENT
};

struct spAnimationState;

struct spTrackEntry {
    spAnimation* animation = nullptr;
    int trackIndex = 0;
    int loop = 0;
    float delay = 0, trackTime = 0, trackLast = -1, nextTrackLast = -1, trackEnd = 3.4e38f;
    float timeScale = 1, alpha = 1, mixTime = 0, mixDuration = 0, interruptAlpha = 1;
    float animationStart = 0, animationEnd = 0, animationLast = -1, nextAnimationLast = -1;
    spMixBlend mixBlend = SP_MIX_BLEND_REPLACE;
    spTrackEntry* mixingFrom = nullptr;
    spTrackEntry* mixingTo = nullptr;
    // Set once the entry it mixes to has been applied at full mix, so the
    // properties only this entry keyed are back at setup: it can go.
    bool mixedOut = false;
};
float spTrackEntry_getAnimationTime(const spTrackEntry* entry);

typedef void (*spAnimationStateListener)(spAnimationState* state, spEventType type, spTrackEntry* entry,
                                         spEvent* event);

struct spAnimationState {
    spAnimationStateData* data = nullptr;
    std::vector<spTrackEntry*> tracks;
    float timeScale = 1;
    spAnimationStateListener listener = nullptr;
    void* rendererObject = nullptr;
    // Scratch kept between applies so applying allocates nothing.
    std::vector<spEvent*> events;
    struct Fired {
        spTrackEntry* entry;
        spEvent* event;
    };
    std::vector<Fired> fired;
    spAnimation* emptyAnimation = nullptr;
    // Entries dropped while a listener runs are freed once it returns.
    std::vector<spTrackEntry*> disposed;
    int busy = 0;
};
spAnimationState* spAnimationState_create(spAnimationStateData* data);
void spAnimationState_dispose(spAnimationState* self);
void spAnimationState_update(spAnimationState* self, float delta);
// Poses the skeleton's local values; 0 when no track had an animation.
int spAnimationState_apply(spAnimationState* self, spSkeleton* skeleton);
spTrackEntry* spAnimationState_setAnimation(spAnimationState* self, int trackIndex, spAnimation* animation, int loop);
spTrackEntry* spAnimationState_setAnimationByName(spAnimationState* self, int trackIndex, const char* name, int loop);
spTrackEntry* spAnimationState_setEmptyAnimation(spAnimationState* self, int trackIndex, float mixDuration);
spTrackEntry* spAnimationState_getCurrent(spAnimationState* self, int trackIndex);
void spAnimationState_clearTrack(spAnimationState* self, int trackIndex);
void spAnimationState_clearTracks(spAnimationState* self);
