/*
 * Puts a layer element record, or a block of legacy tiles, into the starting state of its kind.
 * The constructors in the header run Reset, and an element's Reset first calls ResetBase with its
 * own kKind, so the kind word that ElementAs tests agrees with the struct. Pointers are
 * overwritten with null and not freed, so what a record owns has to be released before it is
 * reset.
 */
#include "room/LayerElements.h"

#include <cstring>

void CLayerElementBase::ResetBase(int32_t kind)
{
    m_type = kind;
    // Element ids are given out from 0 upwards, so -1 marks a record without one.
    m_id = -1;
    m_enabled = true;
    m_runtimeDataInitialised = false;
    m_order = 0;
    m_name = nullptr;
    m_layer = nullptr;
    m_clipRect = nullptr;
    m_next = nullptr;
    m_prev = nullptr;
}

void CLayerBackgroundElement::Reset()
{
    ResetBase(kKind);
    m_pBackground = nullptr;
}

void CLayerInstanceElement::Reset()
{
    ResetBase(kKind);
    m_instanceID = -1;
    m_pInstance = nullptr;
}

void COldTileBlock::Reset()
{
    // Zeroed tiles have scale 0, alpha 0 and visible 0, not the 1s the element kinds start with,
    // so a writer has to set those fields too.
    memset(m_tiles, 0, sizeof m_tiles);
    m_count = 0;
    m_next = nullptr;
    m_prev = nullptr;
}

void CLayerOldTilemapElement::Reset()
{
    ResetBase(kKind);
    m_pTileData = nullptr;
    m_numTiles = 0;
    // Forgets the block links without giving the blocks back; ReturnTilesToPool has to run first.
    m_tiles = COldTileBlockList{};
}

void CLayerSpriteElement::Reset()
{
    ResetBase(kKind);
    m_spriteIndex = -1;
    m_sequencePos = 0;
    m_sequenceDir = 1;
    m_imageIndex = 0;
    m_imageSpeed = 1;
    m_speedType = 0;
    m_xscale = m_yscale = 1;
    m_angle = 0;
    // All 32 bits set, which is -1 as an int32_t; particle and text elements start with the top
    // byte clear.
    m_blend = static_cast<int32_t>(0xFFFFFFFF);
    m_alpha = 1;
    m_x = m_y = 0;
    m_htiled = m_vtiled = false;
    for (float& f : m_tileArea) f = 0;
}

void CLayerTilemapElement::Reset()
{
    ResetBase(kKind);
    m_tilesetIndex = -1;
    m_collisionMaskSprite = -1;
    m_x = m_y = 0;
    m_width = m_height = 0;
    m_frame = 0;
    m_pCells = nullptr;
    m_mask = 0x7FFFFFFF;
}

void CLayerParticleElement::Reset()
{
    ResetBase(kKind);
    m_systemID = -1;
    m_systemIndex = -1;
    m_xscale = m_yscale = 1;
    m_angle = 0;
    m_blend = 0xFFFFFF;
    m_alpha = 1;
    m_x = m_y = 0;
}

void CLayerTileElement::Reset()
{
    ResetBase(kKind);
    m_visible = false;
    m_spriteIndex = -1;
    m_x = m_y = 0;
    m_width = m_height = 0;
    m_xscale = m_yscale = 1;
    m_aux = 0;
    m_blend = static_cast<int32_t>(0xFFFFFFFF);
    m_alpha = 1;
    m_left = m_top = 0;
}

void CLayerSequenceElement::Reset()
{
    ResetBase(kKind);
    m_sequenceIndex = -1;
    m_instanceIndex = -1;
    m_playbackSpeed = 1;
    m_speedType = 0;
    m_xscale = m_yscale = 1;
    m_angle = 0;
    m_blend = static_cast<int32_t>(0xFFFFFFFF);
    m_alpha = 1;
    m_x = m_y = 0;
    m_headPosition = 0;
    m_dirtyFlags = 0;
}

void CLayerTextElement::Reset()
{
    ResetBase(kKind);
    m_x = m_y = 0;
    m_fontIndex = -1;
    m_xscale = m_yscale = 1;
    m_angle = 0;
    m_blend = 0xFFFFFF;
    m_alpha = 1;
    m_xorigin = m_yorigin = 0;
    m_origin = 0;
    m_text = nullptr;
    m_halign = m_valign = 0;
    m_alignExtra[0] = m_alignExtra[1] = 0;
    m_charSpacing = m_lineSpacing = m_paragraphSpacing = 0;
    m_frameWidth = m_frameHeight = -1;
    m_wrap = false;
    m_wrapMode = 0;
}
