// Once a step the running room scrolls its layers by their speeds and
// animates background, sprite and tilemap elements.
#include "room/LayerUpdate.h"

#include <cmath>

#include "core/Timing.h"
#include "object/Instance.h"
#include "room/Layer.h"
#include "room/LayerElements.h"
#include "room/Room.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteMessageHook.h"
#include "sprite/SpriteTable.h"
#include "sprite/Tileset.h"
#include "sprite/TilesetTable.h"

namespace {

// One wrap a step: an index further out comes back over several steps.
float WrapOnce(float index, int32_t frames)
{
    if (index >= float(frames)) return index - float(frames);
    if (index < 0) return index + float(frames);
    return index;
}

void AdvanceBackground(CLayerBackgroundElement& e, double fps)
{
    CLayerBackgroundData* b = e.m_pBackground;
    if (!b) return;
    if (b->m_speedType == 1) b->m_imageIndex += b->m_imageSpeed;
    else b->m_imageIndex = float(double(b->m_imageIndex) + double(b->m_imageSpeed) / fps);
    b->m_imageIndex = WrapOnce(b->m_imageIndex, _GetSpriteFrames(b->m_spriteIndex));
}

void AdvanceSprite(CLayerSpriteElement& e, double fps)
{
    const CSprite* s = Sprite_Data(e.m_spriteIndex);
    if (!s) return;
    // A sprite that carries a sequence plays it by position; the sequence
    // code moves the head, wraps it by the sequence's mode and sets the image
    // from its frames, with no wrap by the frame count after.
    SpriteSequenceHead head{e.m_sequencePos, e.m_sequenceDir, e.m_imageIndex};
    if (Sprite_StepSequence(s, e.m_id, fps, e.m_imageSpeed, head)) {
        e.m_sequencePos = head.position;
        e.m_sequenceDir = head.direction;
        e.m_imageIndex = head.imageIndex;
        return;
    }
    const double rate = s->m_playbackSpeedType == 0 ? fps : 1.0;
    e.m_imageIndex = float(double(e.m_imageIndex) + double(s->m_playbackSpeed) / rate * double(e.m_imageSpeed));
    e.m_imageIndex = WrapOnce(e.m_imageIndex, _GetSpriteFrames(e.m_spriteIndex));
}

void AdvanceTilemap(CLayerTilemapElement& e, double fps)
{
    const CTileset* ts = Tileset_Data(e.m_tilesetIndex);
    if (!ts || ts->frameCount < 1) return;
    // A frame of no length would make the counter NaN and hide every tile.
    if (ts->frameLength <= 0) return;
    const float increment = float(1000000.0 / double(ts->frameLength) / fps);
    e.m_frame = std::fmod(e.m_frame + increment, float(ts->frameCount));
}

} // namespace

int32_t _GetSpriteFrames(int32_t spriteIndex)
{
    const CSprite* s = Sprite_Data(spriteIndex);
    if (!s) return 0;
    if (s->m_type == SPRITE_SKELETON) return 1;
    return s->m_numFrames;
}

void CRoom::UpdateLayers()
{
    for (CLayer* layer = m_layers.m_pFirst; layer; layer = layer->m_next) {
        const double fps = g_GameTimer.GetFPS();
        layer->m_xOffset += layer->m_hSpeed;
        layer->m_yOffset += layer->m_vSpeed;
        for (CLayerElementBase* e = layer->m_elements.m_pFirst; e; e = e->m_next) {
            if (auto* b = ElementAs<CLayerBackgroundElement>(e)) AdvanceBackground(*b, fps);
            else if (auto* s = ElementAs<CLayerSpriteElement>(e)) AdvanceSprite(*s, fps);
            else if (auto* t = ElementAs<CLayerTilemapElement>(e)) AdvanceTilemap(*t, fps);
            else if (auto* i = ElementAs<CLayerInstanceElement>(e)) {
                // On a room layer deactivated instances stand last: nothing
                // after the first of them moves.
                if (i->m_pInstance && (i->m_pInstance->m_InstanceFlags & INSTANCE_DEACTIVATED) &&
                    layer->m_type == kLayerTypeRoom)
                    break;
            }
        }
    }
}
