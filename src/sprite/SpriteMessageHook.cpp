/*
 * Holds one process-wide stepper callback and forwards sequence steps to it, answering false while
 * the callback, the sprite or its sequence is absent.
 */
#include "sprite/SpriteMessageHook.h"

#include "sprite/Sprite.h"

namespace {

SpriteSequenceStepper g_spriteSequenceStepper = nullptr;

} // namespace

void Sprite_SetSequenceStepper(SpriteSequenceStepper stepper) { g_spriteSequenceStepper = stepper; }

bool Sprite_StepSequence(const CSprite* sprite, int32_t id, double fps, float imageSpeed, SpriteSequenceHead& head)
{
    if (!sprite || !sprite->m_sequence || !g_spriteSequenceStepper) return false;
    return g_spriteSequenceStepper(sprite, id, fps, imageSpeed, head);
}
