// Sprite and sequence elements of UI layers.
#include <algorithm>

#include "core/Console.h"
#include "core/RunGlobals.h"
#include "room/LayerElements.h"
#include "room/LayerManager.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteTable.h"
#include "ui/UILayerElement.h"

namespace qb::uilayer {

namespace {

// The colour word holds the blend in its low 24 bits and alpha in the top byte: 0x80FFFFFF gives
// blend 0xFFFFFF and alpha 128/255, about 0.5.
int32_t BlendOf(uint32_t colour) { return int32_t(colour & 0xFFFFFFu); }
float AlphaOf(uint32_t colour) { return float(colour >> 24) / 255.0f; }

} // namespace

void UILayerSpriteGraphic::create_element(CLayer* layer, bool)
{
    // An id other than -1 means the room element already exists, so a repeated call does nothing.
    if (m_elementId != -1) return;
    CLayerSpriteElement* e = CLayerManager::GetNewSpriteElement();
    const GraphicParameters& p = m_params;
    e->m_spriteIndex = p.assetIndex;
    e->m_imageIndex = e->m_sequencePos = p.headOrImage;
    e->m_imageSpeed = p.imageSpeed;
    e->m_speedType = p.speedType;
    e->m_xscale = p.scaleX, e->m_yscale = p.scaleY;
    // Stretching sets the scales from the upright sprite's width and height, which would not fill
    // the rectangle if the sprite were turned.
    e->m_angle = p.flex.stretches() ? 0.0f : p.angle;
    e->m_blend = BlendOf(p.colour), e->m_alpha = AlphaOf(p.colour);
    e->m_x = p.offsetX, e->m_y = p.offsetY;
    e->m_htiled = p.flex.tileHorizontal, e->m_vtiled = p.flex.tileVertical;
    AddRoomElement(layer, e, p.name);
    if (m_elementId == -1) DebugConsoleOutput("Attempting to add a sprite element with an index of -1\n");
}

YGSize UILayerSpriteGraphic::measure_item(YGNodeConstRef node, float availableWidth, float availableHeight)
{
    const YGSize natural = RotatedSpriteSize(m_params.assetIndex, m_params.scaleX, m_params.scaleY, m_params.angle);
    return FitToStyle(node, natural.width, natural.height, availableWidth, availableHeight, true);
}

void UILayerSpriteGraphic::position(const tagQXRECT& r, const tagQXRECT& c, bool clip)
{
    auto* e = ElementAs<CLayerSpriteElement>(RoomElement());
    if (!e) return;
    const InstanceFlexProperties& f = m_params.flex;
    // The rectangle's edges are inclusive: left 10 and right 109 make a width of 100.
    const float rw = r.right - r.left + 1, rh = r.bottom - r.top + 1;
    AnchoredPlace(f.anchor, r, m_params.offsetX, m_params.offsetY, e->m_x, e->m_y);
    CSprite* s = Sprite_Exists(m_params.assetIndex) ? Sprite_Data(m_params.assetIndex) : nullptr;
    if (f.stretches() && s && s->m_width > 0 && s->m_height > 0) {
        const float sw = float(s->m_width), sh = float(s->m_height);
        const float px = m_params.scaleX, py = m_params.scaleY;
        // An axis that does not stretch keeps its own scaled size. A 50 by 20 sprite with scaleY
        // 2, stretched only in width to 100, aims at 100 by 40 and so gets scales of 2 and 2.
        float w = f.stretchWidth ? rw : px * sw;
        float v = f.stretchHeight ? rh : py * sh;
        // A zero height would divide by zero and a zero width would give a ratio of 0, so both
        // skip the fitting.
        if (f.keepAspect && py * sh != 0 && px * sw != 0) FitKeepingAspect(f, (px * sw) / (py * sh), w, v);
        // The scales are worked out from m_params, not from the element's last scale, so repeated
        // layouts do not build up.
        e->m_xscale = w / sw, e->m_yscale = v / sh;
    }
    // The tile area is stored as x, y, width and height, not as four edges.
    e->m_tileArea[0] = r.left, e->m_tileArea[1] = r.top, e->m_tileArea[2] = rw, e->m_tileArea[3] = rh;
    const bool tiles = f.tileHorizontal || f.tileVertical;
    if (!clip && !tiles) return;
    tagQXRECT out = c;
    if (clip) {
        // A tiled axis is limited to the overlap of node and clip: node 50..249 with clip 0..199
        // gives 50..199. An axis without tiling keeps the clip's own edges.
        if (f.tileHorizontal) out.left = std::max(c.left, r.left), out.right = std::min(c.right, r.right);
        if (f.tileVertical) out.top = std::max(c.top, r.top), out.bottom = std::min(c.bottom, r.bottom);
    } else {
        // Without clipping, a tiled axis still has to end at the node's edges, or the tiles would
        // run past it.
        if (f.tileHorizontal) out.left = r.left, out.right = r.right;
        if (f.tileVertical) out.top = r.top, out.bottom = r.bottom;
    }
    SetElementClip(e, out);
}

void UILayerSequenceGraphic::create_element(CLayer* layer, bool)
{
    if (m_elementId != -1) return;
    CLayerSequenceElement* e = CLayerManager::GetNewSequenceElement();
    const GraphicParameters& p = m_params;
    e->m_sequenceIndex = p.assetIndex;
    e->m_headPosition = p.headOrImage;
    e->m_speedType = p.speedType;
    e->m_playbackSpeed = p.imageSpeed;
    e->m_xscale = p.scaleX, e->m_yscale = p.scaleY;
    e->m_angle = p.flex.stretches() ? 0.0f : p.angle;
    e->m_blend = BlendOf(p.colour), e->m_alpha = AlphaOf(p.colour);
    e->m_x = p.offsetX, e->m_y = p.offsetY;
    AddRoomElement(layer, e, p.name);
}

// The size comes from the sequence asset alone; the scale and angle in the parameters do not enter
// into it.
YGSize UILayerSequenceGraphic::measure_item(YGNodeConstRef node, float availableWidth, float availableHeight)
{
    float w, h;
    SequenceSize(m_params.assetIndex, w, h);
    return FitToStyle(node, w, h, availableWidth, availableHeight, true);
}

void UILayerSequenceGraphic::position(const tagQXRECT& r, const tagQXRECT& c, bool clip)
{
    auto* e = ElementAs<CLayerSequenceElement>(RoomElement());
    if (!e) return;
    const InstanceFlexProperties& f = m_params.flex;
    const float rw = r.right - r.left + 1, rh = r.bottom - r.top + 1;
    AnchoredPlace(f.anchor, r, m_params.offsetX, m_params.offsetY, e->m_x, e->m_y);
    float sw, sh;
    // SequenceSize must succeed before sw and sh are looked at, so the order of these tests
    // matters.
    if (f.stretches() && SequenceSize(m_params.assetIndex, sw, sh) && sw != 0 && sh != 0) {
        // An axis that does not stretch aims at the natural size, which makes its scale 1 unless
        // keeping the aspect changes it.
        float u = f.stretchWidth ? rw : sw;
        float t = f.stretchHeight ? rh : sh;
        if (f.keepAspect) FitKeepingAspect(f, sw / sh, u, t);
        e->m_xscale = u / sw, e->m_yscale = t / sh;
    }
    if (clip) SetElementClip(e, c);
}

} // namespace qb::uilayer
