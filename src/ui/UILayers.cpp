/*
 * Owns the UI layers and carries them from the game data's chunk to elements placed in the room.
 * UILayers_Load checks the chunk, remembers where it lies and builds one node tree per accepted
 * layer; UILayers_Create then gives those layers room layers and a first layout, and
 * UILayers_Layout repeats the layout for layers that have a room layer. A layout runs Yoga over
 * the tree and then positions the elements from the result. Destroying keeps the chunk pointers so
 * that UILayers_Reload can build the layers again, while unloading and clearing drop them. Layers
 * added by code share the list but are passed over by creation and destruction, and go only with
 * UILayers_Clear.
 */
#include "ui/UILayers.h"

#include <memory>
#include <vector>

#include "core/Console.h"
#include "core/RunGlobals.h"
#include "core/WadView.h"
#include "gfx/Surface.h"
#include "room/AppSurface.h"
#include "room/Camera.h"
#include "room/CameraManager.h"
#include "room/GuiState.h"
#include "room/Layer.h"
#include "room/LayerElements.h"
#include "room/LayerManager.h"
#include "room/Room.h"
#include "room/RoomTable.h"
#include "ui/FlexPanel.h"
#include "ui/UILayerChunk.h"
#include "ui/UILayerDebugData.h"

namespace {

// The list is made on first use, so it exists for callers that run during static initialization
// too.
std::vector<std::unique_ptr<qb::uilayer::UILayer>>& Layers()
{
    static std::vector<std::unique_ptr<qb::uilayer::UILayer>> layers;
    return layers;
}

// The chunk kept for a restart; null without one.
const uint8_t* g_chunk = nullptr;
uint32_t g_chunkLength = 0;
const uint8_t* g_chunkBase = nullptr;
bool g_created = false;

// Offset 0 stands for no text and gives an empty string; other offsets count from the file base.
const char* GameTextOrEmpty(const uint8_t* base, uint32_t offset)
{
    return offset ? reinterpret_cast<const char*>(base + offset) : "";
}

} // namespace

namespace qb::uilayer {

// Builds the children first, then reads the layer's own record: name offset at 0, space at 4,
// visibility at 8 and the container's flex properties from 12. The caller must have passed the
// chunk through UILayerChunk_Check, since nothing is range-checked here.
UILayer::UILayer(const uint8_t* node, const uint8_t* base) : UILayerContainer(FLEXPANEL_Create_Node(this))
{
    if (m_node) BuildChunkChildren(node, base);
    const uint8_t* d = base + ReadU32(node + 4);
    m_rootProperties = ContainerFlexProperties::Read(d + 12);
    if (m_node) m_rootProperties.apply_flex_properties_to_node(m_node);
    m_name = GameTextOrEmpty(base, ReadU32(d));
    m_space = ReadS32(d + 4);
    m_visible = ReadS32(d + 8) != 0;
    if (m_node) FLEXPANEL_Set_Name(m_node, m_name.c_str());
    // Marks the layer as one that UILayers_Create gives a room layer and UILayers_Destroy frees.
    m_fromChunk = true;
}

UILayer::UILayer(const char* name, int32_t space)
    : UILayerContainer(FLEXPANEL_Create_Node(this)), m_name(name ? name : ""), m_space(space)
{
    if (m_node) FLEXPANEL_Set_Name(m_node, m_name.c_str());
}

UILayer::~UILayer()
{
    destroy_layer();
    // The elements go before the tree; the tree's panels go with their
    // nodes, and no handle is left pointing at this layer.
    m_elements.clear();
    // Deleting the node frees its panel; clearing the pointer first keeps that from reaching back
    // into this layer while it is being destroyed.
    if (SFLEXPANEL_context* context = FLEXPANEL_Context(m_node)) context->container = nullptr;
    if (m_node) FLEXPANEL_Delete_Node(m_node, true);
}

// Does nothing without a running room or when the layer already has its room layer, so repeated
// calls do not add a second one.
void UILayer::create_layer(int32_t depth)
{
    CRoom* room = g_RunningRoom;
    if (!room || m_layer) return;
    const int32_t type = m_space == 2 ? kLayerTypeUIView : kLayerTypeUIGui;
    m_layer = CLayerManager::AddLayer(room, depth, m_name.c_str(), type);
    if (!m_layer) return;
    m_layer->m_visible = m_visible;
    // A layout before the room layer existed (a panel read early) placed
    // nothing in the room: the room start's layout must still run, even
    // for a layer that starts invisible.
    m_laidOut = false;
    create_elements(m_layer, false);
}

void UILayer::destroy_layer()
{
    if (!m_layer) return;
    // Without a running room there is nothing to remove the layer from; only the pointer and the
    // element ids are reset.
    if (g_RunningRoom) CLayerManager::RemoveLayer(g_RunningRoom, m_layer->m_id);
    m_layer = nullptr;
    // The room elements went with the room layer.
    std::vector<UILayerContainer*> stack{this};
    // Walks the tree with its own stack instead of recursion. Each container's elements lose their
    // room ids, because create_element skips an item whose id is not -1.
    while (!stack.empty()) {
        UILayerContainer* c = stack.back();
        stack.pop_back();
        for (auto& e : c->elements()) e->m_elementId = -1;
        const size_t n = YGNodeGetChildCount(c->get_node());
        for (size_t i = 0; i < n; ++i)
            if (UILayerContainer* child = FLEXPANEL_Get_UILayer_Container(YGNodeGetChild(c->get_node(), i)))
                stack.push_back(child);
    }
}

// Computes sizes from the given rectangle, then positions the tree in a copy moved by the offsets,
// so offsets shift the layer without changing its size.
void UILayer::layout(const tagQXRECT& rect, int32_t flags)
{
    if (!m_node) return;
    // A hidden layer is laid out once and then skipped until it is shown. A flag that differs from
    // the room layer's type belongs to the other space. A layer without a room layer passes both
    // tests.
    if (m_layer && ((!m_layer->m_visible && m_laidOut) || m_layer->m_type != flags)) return;
    // The rectangle is kept before the offsets are added; otherwise each UILayer_UpdateLayout
    // would add them again and the layer would drift.
    m_keptRect = rect;
    m_keptFlags = flags;
    ++m_layoutCount;
    layout_prepare();
    const int32_t direction = m_rootProperties.direction;
    // A direction outside Yoga's range falls back to inherit, so a number from the chunk is not
    // cast to an enumerator that does not exist.
    FLEXPANEL_CalculateLayout(m_node, rect.right - rect.left, rect.bottom - rect.top,
                              direction >= 0 && direction <= YGDirectionRTL ? YGDirection(direction)
                                                                            : YGDirectionInherit);
    tagQXRECT r = rect;
    if (GUI_Xoffset != kOffsetNotSet) r.left += float(GUI_Xoffset), r.right += float(GUI_Xoffset);
    if (GUI_Yoffset != kOffsetNotSet) r.top += float(GUI_Yoffset), r.bottom += float(GUI_Yoffset);
    r.left += m_xOffset, r.right += m_xOffset;
    r.top += m_yOffset, r.bottom += m_yOffset;
    position(r, r, false);
    m_laidOut = true;
}

} // namespace qb::uilayer

// Appends to the list, so loading again without UILayers_Destroy in between would hold each layer
// twice. Only pointers to the chunk are kept: the data must stay in memory until UILayers_Unload
// or UILayers_Clear.
bool UILayers_Load(const uint8_t* data, uint32_t length, const uint8_t* base)
{
    // Offsets reach anywhere in the loaded file; a chunk given outside one
    // (no file loaded) may reach only up to its own end.
    const WadView wad;
    // Outside the loaded file the limit is the chunk's own end counted from the base: a chunk 100
    // bytes in and 50 long allows offsets up to 150.
    const uint64_t fileLength = wad.Base() == base && base ? wad.Length() : uint64_t(data - base) + length;
    if (!UILayerChunk_Check(data, length, base, fileLength)) return false;
    g_chunk = data, g_chunkLength = length, g_chunkBase = base;
    const uint32_t count = qb::uilayer::ReadU32(data);
    for (uint32_t i = 0; i < count; ++i) {
        // The count is followed by a table of 4-byte node offsets, so entry 2 lies at byte 12. A
        // zero entry is an empty slot.
        const uint32_t offset = qb::uilayer::ReadU32(data + 4 + 4 * i);
        if (offset == 0) continue;
        const uint8_t* node = base + offset;
        if (qb::uilayer::ReadS32(node) != kUINodeLayer) continue;
        // The space is read straight from the data record so that a rejected layer never gets a
        // node tree.
        const int32_t space = qb::uilayer::ReadS32(base + qb::uilayer::ReadU32(node + 4) + 4);
        if (space != 1 && space != 2) {
            // Only GUI and view space travel between rooms and are laid out.
            DebugConsoleOutput("UI layer %u has space %d, which is neither GUI (1) nor view (2) space: skipped\n", i,
                               space);
            continue;
        }
        Layers().push_back(std::make_unique<qb::uilayer::UILayer>(node, base));
        g_UILayerNextCreationOrder = 10;
    }
    return true;
}

void UILayers_Reload()
{
    if (g_chunk) UILayers_Load(g_chunk, g_chunkLength, g_chunkBase);
}

// The first visible view decides the size, taken from its surface if that exists and otherwise
// from its port; a camera, when found, overrides both. With views disabled or none visible the
// room's size is used. The origin is always 0, 0.
tagQXRECT UILayers_Calculate_Initial_View_Rect()
{
    CRoom* room = g_RunningRoom ? g_RunningRoom : Room_Data(Room_First());
    if (!room) return {0, 0, 0, 0};
    float w = float(room->m_width), h = float(room->m_height);
    if (!room->m_enableViews) return {0, 0, w, h};
    for (const CRoomView* v : room->m_views) {
        if (!v || !v->m_visible) continue;
        if (v->m_surfaceId != -1 && GR_Surface_Exists(v->m_surfaceId)) {
            w = float(GR_Surface_Get_Width(v->m_surfaceId));
            h = float(GR_Surface_Get_Height(v->m_surfaceId));
        } else {
            w = float(v->m_wport), h = float(v->m_hport);
        }
        if (CCamera* camera = CameraManager().GetCamera(v->m_cameraId))
            w = camera->GetViewWidth(), h = camera->GetViewHeight();
        break;
    }
    return {0, 0, w, h};
}

// Runs once until UILayers_Destroy clears g_created, so later room starts leave the layers as they
// are.
void UILayers_Create()
{
    if (g_created) return;
    float gui[4];
    Calc_GUI_Matrices_And_Rect(nullptr, nullptr, gui);
    const tagQXRECT guiRect{gui[0], gui[1], gui[2], gui[3]};
    const tagQXRECT viewRect = UILayers_Calculate_Initial_View_Rect();
    int32_t depth = 1;
    for (auto& layer : Layers()) {
        if (!layer->fromChunk()) continue;
        // The room layer must exist before the layout, which places elements on it and compares
        // its type with the flag. Depths count up from 1 in chunk order, and layers added by code
        // use up no depth.
        layer->create_layer(depth++);
        if (layer->space() == 2)
            layer->layout(viewRect, kLayerTypeUIView);
        else
            layer->layout(guiRect, kLayerTypeUIGui);
    }
    g_created = true;
}

void UILayers_Layout(const tagQXRECT& rect, int32_t flags)
{
    // A layer is drawn only on its room layer: one without (not created
    // yet) waits for its first room start.
    for (auto& layer : Layers())
        if (layer->get_layer()) layer->layout(rect, flags);
}

// Uses the remembered rectangle even if the view or GUI size has changed since;
// UILayer_LayoutInItsSpace works it out afresh.
void UILayer_UpdateLayout(qb::uilayer::UILayer* layer)
{
    if (layer) layer->layout(layer->keptRect(), layer->lastLayoutSpace());
}

void UILayer_LayoutInItsSpace(qb::uilayer::UILayer* layer)
{
    if (!layer) return;
    if (layer->space() == 2) {
        layer->layout(UILayers_Calculate_Initial_View_Rect(), kLayerTypeUIView);
    } else if (layer->space() == 1) {
        float gui[4];
        Calc_GUI_Matrices_And_Rect(nullptr, nullptr, gui);
        layer->layout(tagQXRECT{gui[0], gui[1], gui[2], gui[3]}, kLayerTypeUIGui);
    }
}

// Takes room layers away first, then frees the objects. Layers added by code stay in the list.
void UILayers_Destroy()
{
    auto& layers = Layers();
    for (auto& layer : layers)
        if (layer->fromChunk()) layer->destroy_layer();
    // Going backwards keeps the indexes still to be visited valid while entries are erased.
    for (size_t i = layers.size(); i-- > 0;)
        if (layers[i]->fromChunk()) layers.erase(layers.begin() + std::ptrdiff_t(i));
    g_UILayerNextCreationOrder = 10;
    // Lets the next UILayers_Create run after a reload.
    g_created = false;
    UILayers_ForgetInstCreationCodes();
}

const uint8_t* UILayers_KeptChunk(const uint8_t** base)
{
    if (base) *base = g_chunkBase;
    return g_chunk;
}

// The layers go before the pointers to the data they were read from.
void UILayers_Unload()
{
    UILayers_Destroy();
    g_chunk = nullptr, g_chunkLength = 0, g_chunkBase = nullptr;
}

// Names need not be unique; the earliest in the list wins.
qb::uilayer::UILayer* UILayers_Get_By_Name(const char* name)
{
    if (!name) return nullptr;
    for (auto& layer : Layers())
        if (layer->name() == name) return layer.get();
    return nullptr;
}

qb::uilayer::UILayer* UILayers_Get_By_Layer(const CLayer* roomLayer)
{
    // Without this test a null argument would match the first layer that has no room layer.
    if (!roomLayer) return nullptr;
    for (auto& layer : Layers())
        if (layer->get_layer() == roomLayer) return layer.get();
    return nullptr;
}

// Goes from the element's room layer to the UI layer and then searches that tree by element id.
qb::uilayer::UILayerElement* UILayers_Find_Element(const CLayerElementBase* element)
{
    qb::uilayer::UILayer* layer = element ? UILayers_Get_By_Layer(element->m_layer) : nullptr;
    return layer ? layer->find_element(element->m_id) : nullptr;
}

qb::uilayer::UILayer* UILayers_Add(const char* name, int32_t space)
{
    Layers().push_back(std::make_unique<qb::uilayer::UILayer>(name, space));
    // The list holds owning pointers, so the returned address stays valid when the list grows,
    // until the layer itself is freed.
    return Layers().back().get();
}

void UILayers_Clear()
{
    UILayers_Destroy();
    // UILayers_Destroy leaves the layers added by code; these are freed here, last added first.
    auto& layers = Layers();
    while (!layers.empty()) layers.pop_back();
    g_chunk = nullptr, g_chunkLength = 0, g_chunkBase = nullptr;
}
