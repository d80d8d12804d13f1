// The graphic-track handler: which sprite the track shows, with the
// sprite's origin as the pivot of the track's transform, and the messages
// of a sprite that carries a sequence of its own.
#include "sequence/SequenceEvents.h"
#include "sequence/SequenceManager.h"
#include "sequence/SpriteSequence.h"
#include "sequence/TrackEval.h"
#include "sequence/TrackHandlers.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteTable.h"

void CSequenceManager::HandleSpriteTrackUpdate(TrackEvalNode* node, TrackEval* eval, CSequenceInstance* instance,
                                               CSequenceGraphicTrack* track, float fps, float direction,
                                               float lastHead, float head, float length)
{
    if (!eval) return;
    eval->results[0] = -1;
    KeyframeStore<CGraphicTrackKey>* store = TrackHandlerStore<CGraphicTrackKey>(track);
    const int32_t active = GetActiveKeyframeIndex(store, head, length);
    if (active < 0) return;
    Keyframe<CGraphicTrackKey>* keyframe = store->At(active);
    const CGraphicTrackKey* key = TrackHandlerFirstKey(keyframe);
    if (!key || !Sprite_Exists(key->m_spriteIndex)) return;
    const int32_t sprite = key->m_spriteIndex;
    eval->results[0] = sprite;

    const CSprite* data = Sprite_Data(sprite);
    if (!(eval->animFlags & kTrackEvalXOriginByScript)) eval->xorigin += float(data->m_xOrigin);
    if (!(eval->animFlags & kTrackEvalYOriginByScript)) eval->yorigin += float(data->m_yOrigin);
    const CSpriteSequence* own = SpriteSequence_Of(data);
    HandleSpriteSequenceMessageEvents(node, track, instance, fps, head, lastHead, direction, own, sprite, keyframe,
                                      store);
}
