#include "sequence/SpriteSequencePlay.h"

#include <cmath>

#include "sequence/SequenceEvents.h"
#include "sequence/SequenceWrapping.h"
#include "sequence/SpriteSequence.h"
#include "sequence/TrackEval.h"
#include "sequence/TrackHandlers.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteMessageHook.h"

namespace {

// A sprite element's step: the position moves by the sprite's speed (per
// second over the frame rate, or per game frame) times the element's image
// speed; the image follows the frames track, and the messages passed are
// collected for the element.
bool StepLayerSpriteSequence(const CSprite* sprite, int32_t id, double fps, float imageSpeed,
                             SpriteSequenceHead& head)
{
    const CSpriteSequence* sequence = SpriteSequence_Of(sprite);
    if (!sequence) return false;
    const double rate = sprite->m_playbackSpeedType == 0 ? fps : 1.0;
    // No rate, no movement: the head stays where it is.
    const double delta = rate != 0.0 ? double(sprite->m_playbackSpeed) / rate * double(imageSpeed) : 0.0;
    const float last = head.position;
    head.position = float(double(head.position) + double(head.direction) * delta);
    SpriteSequence_WrapHead(*sequence, head.position, head.direction, float(double(head.direction) * delta));
    float frame = 0.0f;
    if (SpriteSequence_FrameAt(*sequence, head.position, &frame)) head.imageIndex = frame;
    HandleSpriteMessageEvents(sequence, id, fps, imageSpeed, head.direction, last, head.position);
    return true;
}

} // namespace

bool SpriteSequence_FrameAt(const CSpriteSequence& sequence, float position, float* frame)
{
    if (!sequence.frames) return false;
    const int32_t k = GetActiveKeyframeIndex(sequence.frames, position, sequence.length);
    const CSpriteFramesTrackKey* key = k >= 0 ? TrackHandlerFirstKey(sequence.frames->At(k)) : nullptr;
    *frame = key ? float(key->m_imageIndex) : -1.0f;
    return true;
}

float SpriteSequence_PositionOfImage(const CSpriteSequence& sequence, float index, int32_t frameCount,
                                     double epsilon)
{
    const KeyframeStore<CSpriteFramesTrackKey>* store = sequence.frames;
    const int32_t keys = store ? store->getKeyframeCount() : 0;
    if (keys == 0) return index;
    // Without images every index stands at the first key.
    double f = frameCount > 0 ? double(index) / double(frameCount) : 0.0;
    f -= std::trunc(f);
    if (f < 0.0) f += 1.0;
    const double spread = f * double(keys);
    double whole = std::trunc(spread);
    double rest = spread - whole;
    if (rest + epsilon >= 1.0) {
        whole += 1.0;
        rest = 0.0;
    }
    const int32_t k = whole < 0.0 ? 0 : whole > double(keys - 1) ? keys - 1 : int32_t(whole);
    const KeyframeBase* key = store->KeyframeAt(k);
    return float(double(key->m_key) + rest * double(key->m_length));
}

bool SpriteSequence_WrapHead(const CSpriteSequence& sequence, float& position, float& direction, float travel)
{
    float moving = travel;
    bool finished = false, wrapped = false;
    HandleSequenceWrapping(sequence.loopMode, sequence.length, position, moving, finished, wrapped);
    if ((moving < 0.0f) != (travel < 0.0f) && travel != 0.0f) direction = -direction;
    return finished;
}

void Sequence_InstallSpriteMessageHook() { Sprite_SetSequenceStepper(StepLayerSpriteSequence); }
