// Text elements of UI layers.
#include <cmath>
#include <cstring>

#include "core/RunGlobals.h"
#include "core/Saturate.h"
#include "room/LayerElements.h"
#include "room/LayerManager.h"
#include "sprite/Text.h"
#include "ui/UILayerElement.h"
#include "vm/StringResult.h"

namespace qb::uilayer {

// Copies the creation parameters into a new room text element and hands it to AddRoomElement
// together with the item's name. Layout comes later: position overwrites the scale, place and
// frame set here.
void UILayerTextItem::create_element(CLayer* layer, bool)
{
    // An id of -1 means the item has no room element. UILayer::destroy_layer puts -1 back, so the
    // item can be created again in a later room layer.
    if (m_elementId != -1) return;
    CLayerTextElement* e = CLayerManager::GetNewTextElement();
    const CreationParameters& p = m_params;
    e->m_x = p.offsetX, e->m_y = p.offsetY;
    e->m_fontIndex = p.fontIndex;
    e->m_xscale = p.scaleX, e->m_yscale = p.scaleY;
    e->m_angle = p.angle;
    // The colour's top byte is the alpha and the lower three are the blend: 0x80FF0000 gives blend
    // 0xFF0000 and alpha 128 / 255, about 0.5.
    e->m_blend = int32_t(p.colour & 0xFFFFFFu), e->m_alpha = float(p.colour >> 24) / 255.0f;
    e->m_xorigin = p.originX, e->m_yorigin = p.originY;
    e->m_origin = p.origin;
    e->m_text = QXStrDup(p.text.c_str());
    // Four raw bytes are written starting at m_halign, so the element's fields from there on must
    // keep the byte layout of p.alignment.
    std::memcpy(&e->m_halign, &p.alignment, 4);
    e->m_charSpacing = p.charSpacing, e->m_lineSpacing = p.lineSpacing, e->m_paragraphSpacing = p.paragraphSpacing;
    e->m_frameWidth = p.frameWidth, e->m_frameHeight = p.frameHeight;
    e->m_wrap = p.wrap;
    e->m_wrapMode = p.wrapMode ? 1 : 0;
    AddRoomElement(layer, e, p.name);
}

// Measures in unscaled text units and multiplies by the authored scale at the end, so results are
// in layout units. An item without a room element or text measures as 0 by 0.
YGSize UILayerTextItem::calc_base_text_size(float availableWidth, float) const
{
    auto* e = ElementAs<CLayerTextElement>(RoomElement());
    if (!e || !e->m_text) return {0, 0};
    const CreationParameters& p = m_params;
    float w = 0, h = 0;
    if (p.wrap) {
        float width = p.frameWidth;
        // Wrapping happens before scaling, so the available width is divided by the scale: 200
        // available at scale 2 wraps at 100, and a measured 90 is returned as 180. A zero scale
        // would divide by zero.
        if (p.flex.stretchWidth) width = p.scaleX != 0 ? availableWidth / p.scaleX : availableWidth;
        GR_Text_Measure_IDEStyleW(e->m_text, e->m_fontIndex, TruncSaturated32(double(width)), true, e->m_wrapMode,
                                  e->m_charSpacing, e->m_lineSpacing, e->m_paragraphSpacing, &w, &h);
    } else {
        GR_Text_Measure_IDEStyle(e->m_text, e->m_fontIndex, e->m_charSpacing, e->m_lineSpacing,
                                 e->m_paragraphSpacing, &w, &h);
    }
    return {w * p.scaleX, h * p.scaleY};
}

YGSize UILayerTextItem::measure_item(YGNodeConstRef node, float availableWidth, float availableHeight)
{
    const YGSize natural = calc_base_text_size(availableWidth, availableHeight);
    return FitToStyle(node, natural.width, natural.height, availableWidth, availableHeight, !m_params.wrap);
}

// Sets the scale first, then the place, then the frame, because the frame is derived from the
// scale just chosen.
void UILayerTextItem::position(const tagQXRECT& r, const tagQXRECT& c, bool clip)
{
    auto* e = ElementAs<CLayerTextElement>(RoomElement());
    if (!e) return;
    const CreationParameters& p = m_params;
    const InstanceFlexProperties& f = p.flex;
    // The rectangle's edges are inclusive here: left 10 and right 109 make a width of 100.
    const float rw = r.right - r.left + 1, rh = r.bottom - r.top + 1;
    const YGSize base = calc_base_text_size(rw, rh);
    const float bw = base.width, bh = base.height;
    // Wrapped text answers stretching with a wider frame instead of bigger letters, so it keeps
    // its authored scale.
    if (p.wrap || !f.stretches()) {
        e->m_xscale = p.scaleX, e->m_yscale = p.scaleY;
    } else {
        // u and t are the wanted width and height; an axis that is not stretched starts from its
        // measured size.
        float u = f.stretchWidth ? rw : bw;
        float t = f.stretchHeight ? rh : bh;
        // A text without width has no proportions to keep.
        if (f.keepAspect && bh != 0 && bw != 0) FitKeepingAspect(f, bw / bh, u, t);
        // An empty text has no size to scale from.
        if ((f.stretchWidth || f.keepAspect) && bw != 0) e->m_xscale = u * p.scaleX / bw;
        // The measured size already contains the authored scale, so the quotient removes it: 20
        // high at scale 2 measures 40, and filling 120 gives 120 * 2 / 40 = 6, which is 20 * 6 =
        // 120.
        if ((f.stretchHeight || f.keepAspect) && bh != 0) e->m_yscale = t * p.scaleY / bh;
    }
    AnchoredPlace(f.anchor, r, p.offsetX, p.offsetY, e->m_x, e->m_y);
    // The frame is kept in unscaled units: a width of 300 at scale 1.5 needs a frame of 200. An
    // axis that is not stretched, or has scale 0, takes the authored frame.
    e->m_frameWidth = f.stretchWidth && e->m_xscale != 0 ? rw / e->m_xscale : p.frameWidth;
    e->m_frameHeight = f.stretchHeight && e->m_yscale != 0 ? rh / e->m_yscale : p.frameHeight;
    if (clip) SetElementClip(e, c);
}

} // namespace qb::uilayer
