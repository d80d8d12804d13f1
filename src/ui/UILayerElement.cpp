/*
 * Builds layer elements from chunk nodes and holds the sizing and placing helpers that the element
 * kinds share. A chunk node becomes a parameter record and then an element, which has no room
 * element until one is added through AddRoomElement. From then on the element knows it only by id,
 * looks it up when needed and removes it on destruction. The free functions work on plain
 * rectangles and sizes with inclusive edges, so a width is right - left + 1.
 */
#include "ui/UILayerElement.h"

#include <cmath>
#include <cstring>

#include "core/RunGlobals.h"
#include "room/Camera.h"
#include "room/LayerElements.h"
#include "room/LayerManager.h"
#include "sequence/SequenceManager.h"
#include "sequence/SequenceObject.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteTable.h"
#include "ui/UILayerDebugData.h"
#include "vm/Code.h"

namespace qb::uilayer {

// An id of -1 means no room element was added. Without a running room there is nothing to remove
// it from, so the removal is skipped.
UILayerElement::~UILayerElement()
{
    if (m_elementId != -1 && g_RunningRoom)
        CLayerManager::RemoveElement(g_RunningRoom, m_elementId, false, true, true);
}

void UILayerElement::AddRoomElement(CLayer* layer, CLayerElementBase* element, const char* name)
{
    element->m_name = name;
    element->m_order = m_creationOrder;
    m_elementId = CLayerManager::AddNewElement(g_RunningRoom, layer, element, true);
}

// The pointer is fetched anew by id on each call, so callers should not keep it beyond the current
// step.
CLayerElementBase* UILayerElement::RoomElement() const
{
    return m_elementId == -1 ? nullptr : CLayerManager::GetElementFromID(g_RunningRoom, m_elementId);
}

// Returns the natural size unless keep-aspect applies; w or h of 0 also leaves early, which keeps
// the ratio's division valid. For a natural 200 x 100 the ratio is 2: with a set width and 300
// available, the height becomes 150, while the returned width stays 200. With only the height set
// and 50 available, the width becomes 100. A set width wins when both are set. The fabs calls drop
// the sign that a negative size would bring in.
YGSize UILayerElement::FitToStyle(YGNodeConstRef node, float w, float h, float availableWidth, float availableHeight,
                                  bool fit) const
{
    const InstanceFlexProperties& f = flex();
    // A missing sprite or sequence has no proportions to keep.
    if (!fit || !f.keepAspect || !f.stretches() || w == 0 || h == 0) return {w, h};
    const float ratio = w / h;
    const bool widthAuto = YGNodeStyleGetWidth(node).unit == YGUnitAuto;
    const bool heightAuto = YGNodeStyleGetHeight(node).unit == YGUnitAuto;
    if (widthAuto && heightAuto) return {std::fabs(h * ratio), h};
    if (!widthAuto) return {w, std::fabs(availableWidth / ratio)};
    return {std::fabs(ratio * availableHeight), h};
}

// Edges are inclusive: for left 0 and right 99 the centre is 50, while a right anchor gives 99,
// not 100.
void AnchorPoint(int32_t anchor, const tagQXRECT& r, float& x, float& y)
{
    const float cx = r.left + (r.right - r.left + 1) * 0.5f;
    const float cy = r.top + (r.bottom - r.top + 1) * 0.5f;
    switch (anchor) {
    case kAnchorTopLeft: x = r.left, y = r.top; break;
    case kAnchorTopCentre: x = cx, y = r.top; break;
    case kAnchorTopRight: x = r.right, y = r.top; break;
    case kAnchorMiddleLeft: x = r.left, y = cy; break;
    case kAnchorMiddleCentre: x = cx, y = cy; break;
    case kAnchorMiddleRight: x = r.right, y = cy; break;
    case kAnchorBottomLeft: x = r.left, y = r.bottom; break;
    case kAnchorBottomCentre: x = cx, y = r.bottom; break;
    case kAnchorBottomRight: x = r.right, y = r.bottom; break;
    default: x = 0, y = 0; break;  // custom: the offset is absolute
    }
}

// With both flags, ratio 2 and a 300 x 100 area, 2 * 100 is below 300, so w shrinks to 200; in a
// 100 x 100 area v shrinks to 50 instead. The last branch also serves the case where neither flag
// is set. The ratio must not be 0, since v is found by dividing by it.
void FitKeepingAspect(const InstanceFlexProperties& f, float ratio, float& w, float& v)
{
    if (f.stretchWidth && f.stretchHeight) {
        if (ratio * v < w)
            w = ratio * v;
        else
            v = w / ratio;
    } else if (f.stretchWidth) {
        v = w / ratio;
    } else {
        w = ratio * v;
    }
}

void SetElementClip(CLayerElementBase* element, const tagQXRECT& clip)
{
    // The array stays with the room element, so later layouts overwrite its four values instead of
    // allocating again.
    if (!element->m_clipRect) element->m_clipRect = new float[4];
    element->m_clipRect[0] = clip.left;
    element->m_clipRect[1] = clip.top;
    element->m_clipRect[2] = clip.right;
    element->m_clipRect[3] = clip.bottom;
}

YGSize RotatedSpriteSize(int32_t sprite, float scaleX, float scaleY, float angle)
{
    CSprite* s = Sprite_Exists(sprite) ? Sprite_Data(sprite) : nullptr;
    if (!s) return {0, 0};
    // Absolute scales give a mirrored sprite the same positive size as an unmirrored one.
    const float ax = std::fabs(scaleX), ay = std::fabs(scaleY);
    // The - 1 makes the edges inclusive and the + 1 below undoes it: a 32-pixel width at scale 2
    // spans 0 to 63 and, unrotated, comes back as 64.
    const CameraRect box = RotateRectAroundOrigin({0, 0, ax * float(s->m_width) - 1, ay * float(s->m_height) - 1},
                                                  float(s->m_xOrigin) * ax, float(s->m_yOrigin) * ay, -angle);
    return {box.right - box.left + 1, box.bottom - box.top + 1};
}

bool SequenceSize(int32_t sequence, float& width, float& height)
{
    width = height = 0;
    const CSequence* s = Sequence_Exists(sequence) ? g_SequenceManager.GetSequenceFromID(sequence) : nullptr;
    if (!s) return false;
    // The two words after the volume in the sequence record are its width
    // and height as floats; the sequence keeps their bits.
    std::memcpy(&width, &s->m_unused0, sizeof width);
    // The bits are copied, not converted: the word 0x43000000 means 128 as a float but 1124073472
    // as an integer.
    std::memcpy(&height, &s->m_unused1, sizeof height);
    // Any bit pattern can turn up here, so infinities and NaN become 0, a size that FitToStyle
    // leaves unfitted.
    if (!std::isfinite(width)) width = 0;
    if (!std::isfinite(height)) height = 0;
    return true;
}

namespace {

// Offset 0 stands for no text. Otherwise the result points into the game data, which must outlive
// whoever keeps it.
const char* GameText(const uint8_t* base, uint32_t offset)
{
    return offset ? reinterpret_cast<const char*>(base + offset) : nullptr;
}

// Sequence and sprite nodes have the same layout, so one reader serves both. Offsets are stored as
// integers and scales as floats, hence the different readers.
GraphicParameters ReadGraphic(const uint8_t* node, const uint8_t* base, int32_t order)
{
    GraphicParameters p;
    p.creationOrder = order;
    p.name = GameText(base, ReadU32(node + 12));
    p.assetIndex = ReadS32(node + 16);
    p.offsetX = float(ReadS32(node + 20));
    p.offsetY = float(ReadS32(node + 24));
    p.scaleX = ReadF32(node + 28);
    p.scaleY = ReadF32(node + 32);
    p.colour = ReadU32(node + 36);
    p.imageSpeed = ReadF32(node + 40);
    p.speedType = ReadS32(node + 44);
    p.headOrImage = ReadF32(node + 48);
    p.angle = ReadF32(node + 52);
    p.flex = InstanceFlexProperties::Read(node + 56);
    return p;
}

} // namespace

// Each kind has its own record layout, with the flex properties straight after its last field: at
// byte 60 for instances, 56 for graphics and 92 for text. Panels and unknown kinds give null, so
// callers must test the result.
std::unique_ptr<UILayerElement> UILayerElement_FromChunk(const uint8_t* node, const uint8_t* base, int32_t order)
{
    switch (ReadS32(node)) {
    case 3: {
        UILayerInstance::CreationParameters p;
        p.creationOrder = order;
        p.offsetX = float(ReadS32(node + 12));
        p.offsetY = float(ReadS32(node + 16));
        p.objectIndex = ReadS32(node + 20);
        p.instanceId = ReadS32(node + 24);
        const int32_t creation = ReadS32(node + 28);
        p.scaleX = ReadF32(node + 32);
        p.scaleY = ReadF32(node + 36);
        p.imageSpeed = ReadF32(node + 40);
        p.imageIndex = float(ReadS32(node + 44));
        p.colour = ReadU32(node + 48);
        p.angle = ReadF32(node + 52);
        const int32_t preCreate = ReadS32(node + 56);
        p.flex = InstanceFlexProperties::Read(node + 60);
        p.creationCode = Code_CreateEntry(uint32_t(creation), false);
        // The node's address is the key under which the debug data writer finds this entry again.
        UILayers_NoteInstCreationCode(node, p.creationCode);
        p.preCreateCode = Code_CreateEntry(uint32_t(preCreate), false);
        return std::make_unique<UILayerInstance>(p);
    }
    case 4: return std::make_unique<UILayerSequenceGraphic>(ReadGraphic(node, base, order));
    case 5: return std::make_unique<UILayerSpriteGraphic>(ReadGraphic(node, base, order));
    case 6: {
        // Text fields are counted from t, but the flex properties from node: the last field at t +
        // 76 is node + 88, so they begin at node + 92.
        const uint8_t* t = node + 12;
        UILayerTextItem::CreationParameters p;
        p.creationOrder = order;
        p.name = GameText(base, ReadU32(t));
        p.offsetX = float(ReadS32(t + 4));
        p.offsetY = float(ReadS32(t + 8));
        p.fontIndex = ReadS32(t + 12);
        p.scaleX = ReadF32(t + 16);
        p.scaleY = ReadF32(t + 20);
        p.angle = ReadF32(t + 24);
        p.colour = ReadU32(t + 28);
        p.originX = ReadF32(t + 32);
        p.originY = ReadF32(t + 36);
        // The text is copied into the element's own string, unlike the name; a missing text leaves
        // it empty.
        if (const char* text = GameText(base, ReadU32(t + 40))) p.text = text;
        p.alignment = ReadS32(t + 44);
        p.charSpacing = ReadF32(t + 48);
        p.lineSpacing = ReadF32(t + 52);
        p.paragraphSpacing = ReadF32(t + 56);
        p.frameWidth = ReadF32(t + 60);
        p.frameHeight = ReadF32(t + 64);
        p.wrap = ReadS32(t + 68) != 0;
        p.wrapMode = ReadS32(t + 72) != 0;
        p.origin = ReadS32(t + 76);
        p.flex = InstanceFlexProperties::Read(node + 92);
        return std::make_unique<UILayerTextItem>(std::move(p));
    }
    default: return nullptr;
    }
}

} // namespace qb::uilayer
