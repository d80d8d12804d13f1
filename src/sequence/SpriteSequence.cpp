#include "sequence/SpriteSequence.h"

#include "core/CollectorHooks.h"

CSpriteSequence::CSpriteSequence()
    : messages(new KeyframeStore<CMessageEventKey>()), frames(new KeyframeStore<CSpriteFramesTrackKey>())
{
    AddGlobalObject(messages);
    AddGlobalObject(frames);
}

CSpriteSequence::~CSpriteSequence()
{
    // The collector frees them once nothing else refers to them.
    RemoveGlobalObject(messages);
    RemoveGlobalObject(frames);
}

void SpriteSequence_Free(void* sequence) { delete static_cast<CSpriteSequence*>(sequence); }
