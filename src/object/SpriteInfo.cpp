/*
 * Copies the sprite fields that instances use into a plain struct, so they can read them without
 * the sprite class.
 */
#include "object/SpriteInfo.h"

#include "sprite/Sprite.h"
#include "sprite/SpriteTable.h"

bool Sprite_GetInstanceInfo(int32_t spriteIndex, SpriteInfo& info)
{
    const CSprite* sprite = Sprite_Data(spriteIndex);
    // Returns before any write, so info keeps the caller's values when there is no sprite.
    if (!sprite) return false;
    info.frameCount = sprite->m_numFrames;
    info.width = sprite->m_width;
    info.height = sprite->m_height;
    info.xOrigin = sprite->m_xOrigin;
    info.yOrigin = sprite->m_yOrigin;
    info.isSkeleton = sprite->m_type == SPRITE_SKELETON;
    info.playbackSpeed = sprite->m_playbackSpeed;
    info.playbackSpeedType = sprite->m_playbackSpeedType;
    // Sprite sequences are not built yet, so no sprite has a frames track.
    info.hasFrameSequence = false;
    info.firstSequenceKey = 0.0f;
    return true;
}
