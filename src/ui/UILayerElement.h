// The things a UI layer's node shows: instances of objects, placed
// sequences, sprites and text items. Each element lives in one container,
// owns at most one room element on its UI layer's room layer, measures
// itself when Yoga sizes a leaf node, and places (and stretches, tiles,
// clips) its room element in its node's rectangle by its anchor.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>

#include <yoga/Yoga.h>

#include "core/QXRect.h"
#include "ui/UILayerFlex.h"

struct CLayer;
struct CLayerElementBase;
struct RValue;
class QXObjectBase;

namespace qb::uilayer {

// The keys of one "layerElements" entry that its reader took.
using ConsumedKeys = std::unordered_set<std::string>;

class UILayerElement {
public:
    explicit UILayerElement(int32_t creationOrder) : m_creationOrder(creationOrder) {}
    // Removes the room element, when one exists.
    virtual ~UILayerElement();
    UILayerElement(const UILayerElement&) = delete;
    UILayerElement& operator=(const UILayerElement&) = delete;

    virtual void create_element(CLayer* layer, bool runEvents) = 0;
    virtual YGSize measure_item(YGNodeConstRef node, float availableWidth, float availableHeight) = 0;
    virtual void position(const tagQXRECT& rect, const tagQXRECT& clipRect, bool clip) = 0;
    // A new struct describing the element, into out.
    virtual void serialise(RValue* out) const = 0;
    virtual const InstanceFlexProperties& flex() const = 0;
    // Moves the element within its node's rectangle; its room element
    // follows at the next layout.
    virtual void move_offset(float dx, float dy) = 0;

    int32_t m_creationOrder;
    int32_t m_elementId = -1;

protected:
    // Adds the pooled room element to the layer with this element's name and
    // order and keeps its id.
    void AddRoomElement(CLayer* layer, CLayerElementBase* element, const char* name);
    CLayerElementBase* RoomElement() const;
    // Applies keep-aspect fitting of a natural size to the node's style.
    YGSize FitToStyle(YGNodeConstRef node, float w, float h, float availableWidth, float availableHeight,
                      bool fit) const;
};

// The anchor point of R (inclusive edges).
void AnchorPoint(int32_t anchor, const tagQXRECT& r, float& x, float& y);
// The place of an element with that offset anchored in R.
inline void AnchoredPlace(int32_t anchor, const tagQXRECT& r, float offsetX, float offsetY, float& x, float& y)
{
    AnchorPoint(anchor, r, x, y);
    x += offsetX, y += offsetY;
}
// Fits a stretched size (w, v) to the proportion ratio (width / height) by
// the stretch flags: with both, the side that overshoots shrinks; with one,
// the other side follows it.
void FitKeepingAspect(const InstanceFlexProperties& f, float ratio, float& w, float& v);
// Sets (allocating on first use) the room element's clip rectangle.
void SetElementClip(CLayerElementBase* element, const tagQXRECT& clip);
// The bounding box size of a sprite frame scaled and rotated about its
// scaled origin; (0, 0) for no sprite.
YGSize RotatedSpriteSize(int32_t sprite, float scaleX, float scaleY, float angle);
// A sequence's stored width and height; (0, 0) for no sequence.
bool SequenceSize(int32_t sequence, float& width, float& height);

class UILayerInstance : public UILayerElement {
public:
    struct CreationParameters {
        int32_t creationOrder = 0;
        int32_t objectIndex = -1;
        int32_t instanceId = -1;
        QXObjectBase* instanceVariables = nullptr;  // owned, kept alive as a global object
        int32_t preCreateCode = -1;
        int32_t creationCode = -1;
        float offsetX = 0, offsetY = 0, scaleX = 1, scaleY = 1, imageSpeed = 1, imageIndex = 1;
        uint32_t colour = 0;
        float angle = 0;
        InstanceFlexProperties flex;
    };
    explicit UILayerInstance(const CreationParameters& p);
    ~UILayerInstance() override;
    void create_element(CLayer* layer, bool runEvents) override;
    YGSize measure_item(YGNodeConstRef node, float availableWidth, float availableHeight) override;
    void position(const tagQXRECT& rect, const tagQXRECT& clipRect, bool clip) override;
    void serialise(RValue* out) const override;
    const InstanceFlexProperties& flex() const override { return m_params.flex; }
    void move_offset(float dx, float dy) override { m_params.offsetX += dx, m_params.offsetY += dy; }
    const CreationParameters& params() const { return m_params; }
    int32_t m_instanceId = -1;

private:
    CreationParameters m_params;
};

// Sequences and sprites share one parameter record.
struct GraphicParameters {
    int32_t creationOrder = 0;
    const char* name = nullptr;  // game-data text
    int32_t assetIndex = -1;
    float offsetX = 0, offsetY = 0, scaleX = 1, scaleY = 1;
    uint32_t colour = 0xFFFFFFFFu;
    float imageSpeed = 1;
    int32_t speedType = 0;
    float headOrImage = 0;
    float angle = 0;
    InstanceFlexProperties flex;
};

// Sequences and sprites: the same parameters, placed the same way.
class UILayerGraphic : public UILayerElement {
public:
    explicit UILayerGraphic(const GraphicParameters& p) : UILayerElement(p.creationOrder), m_params(p) {}
    const InstanceFlexProperties& flex() const override { return m_params.flex; }
    void move_offset(float dx, float dy) override { m_params.offsetX += dx, m_params.offsetY += dy; }
    const GraphicParameters& params() const { return m_params; }

protected:
    GraphicParameters m_params;
};

class UILayerSequenceGraphic : public UILayerGraphic {
public:
    using UILayerGraphic::UILayerGraphic;
    void create_element(CLayer* layer, bool runEvents) override;
    YGSize measure_item(YGNodeConstRef node, float availableWidth, float availableHeight) override;
    void position(const tagQXRECT& rect, const tagQXRECT& clipRect, bool clip) override;
    void serialise(RValue* out) const override;
};

class UILayerSpriteGraphic : public UILayerGraphic {
public:
    using UILayerGraphic::UILayerGraphic;
    void create_element(CLayer* layer, bool runEvents) override;
    YGSize measure_item(YGNodeConstRef node, float availableWidth, float availableHeight) override;
    void position(const tagQXRECT& rect, const tagQXRECT& clipRect, bool clip) override;
    void serialise(RValue* out) const override;
};

class UILayerTextItem : public UILayerElement {
public:
    struct CreationParameters {
        int32_t creationOrder = 0;
        const char* name = nullptr;  // game-data text
        float offsetX = 0, offsetY = 0;
        int32_t fontIndex = -1;
        float scaleX = 1, scaleY = 1, angle = 0;
        uint32_t colour = 0;
        float originX = 0, originY = 0;
        int32_t origin = 0;
        std::string text;
        int32_t alignment = 0;
        float charSpacing = 0, lineSpacing = 0, paragraphSpacing = 0, frameWidth = 0, frameHeight = 0;
        bool wrap = false;
        bool wrapMode = false;
        InstanceFlexProperties flex;
    };
    explicit UILayerTextItem(CreationParameters p) : UILayerElement(p.creationOrder), m_params(std::move(p)) {}
    void create_element(CLayer* layer, bool runEvents) override;
    YGSize measure_item(YGNodeConstRef node, float availableWidth, float availableHeight) override;
    void position(const tagQXRECT& rect, const tagQXRECT& clipRect, bool clip) override;
    void serialise(RValue* out) const override;
    const InstanceFlexProperties& flex() const override { return m_params.flex; }
    void move_offset(float dx, float dy) override { m_params.offsetX += dx, m_params.offsetY += dy; }
    const CreationParameters& params() const { return m_params; }
    // The text's size at the element's scale.
    YGSize calc_base_text_size(float availableWidth, float availableHeight) const;

private:
    CreationParameters m_params;
};

// An element from a chunk node of kind 3..6 whose record the chunk check
// has seen; null for other kinds.
std::unique_ptr<UILayerElement> UILayerElement_FromChunk(const uint8_t* node, const uint8_t* base, int32_t creationOrder);
// An element from one "layerElements" entry; null after a script error
// was raised.
std::unique_ptr<UILayerElement> UILayerElement_FromStruct(RValue* entry);

} // namespace qb::uilayer
