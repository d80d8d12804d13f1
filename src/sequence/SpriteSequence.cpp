#include "sequence/SpriteSequence.h"

#include "core/CollectorHooks.h"
#include "sprite/Sprite.h"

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

CSpriteSequence* SpriteSequence_Of(const CSprite* sprite)
{
    // The deleter tells what the untyped pointer holds.
    if (!sprite || !sprite->m_sequence || sprite->m_sequenceFree != SpriteSequence_Free) return nullptr;
    return static_cast<CSpriteSequence*>(sprite->m_sequence);
}
