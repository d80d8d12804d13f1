#include "sprite/SpriteMessageHook.h"

#include "sprite/Sprite.h"

namespace {

SpriteMessageCollector g_spriteMessageCollector = nullptr;

} // namespace

void Sprite_SetMessageCollector(SpriteMessageCollector collector) { g_spriteMessageCollector = collector; }

void Sprite_CollectMessages(const CSprite* sprite, int32_t id, double fps, float speedMultiplier, float direction,
                            float lastPosition, float position)
{
    if (!sprite || !sprite->m_sequence || !g_spriteMessageCollector) return;
    g_spriteMessageCollector(sprite, id, fps, speedMultiplier, direction, lastPosition, position);
}
