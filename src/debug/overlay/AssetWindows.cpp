/*
 * Draws three ImGui debug windows: a texture viewer, a list of texture groups with load and unload
 * buttons, and a flex-panel editor with a live picture of its layout. Each Draw runs once a frame
 * and builds its window anew from the members. The texture viewer also queues callbacks in the
 * draw list that change filter and blend states around its image; these run when the list is
 * rendered, not while Draw runs. The flex-panel window goes from text to JSON to a script value to
 * a Yoga node tree, which is then laid out, scaled and drawn as coloured boxes.
 */
#include "debug/overlay/AssetWindows.h"

#include <json-c/json.h>

#include <algorithm>
#include <cstring>

#include "core/Error.h"
#include "core/RValue.h"
#include "data/Json.h"
#include "gfx/RenderStates.h"
#include "gfx/TextureGroup.h"
#include "gfx/TexturePage.h"
#include "ui/FlexPanel.h"
#include "ui/FlexPanelStruct.h"

QBTextureView* pTextureView = nullptr;
QBTextureGroupWindow* pTextureGroupView = nullptr;
QBFlexPanelWindow* pFlexPanelView = nullptr;

namespace asset_windows {
namespace {

// Render states of the blend factors, and their values.
constexpr int kSrcBlend = 6, kDestBlend = 7, kSrcAlphaBlend = 34, kDestAlphaBlend = 35;
constexpr uint32_t kBlendZero = 1, kBlendOne = 2, kBlendSrcAlpha = 5;
constexpr int kMagFilter = 0, kMinFilter = 1;

// The callbacks are static, so the view comes to them as the user data given to AddCallback. They
// run at render time, after Draw has returned, so the view must still exist then.
QBTextureView* ViewOf(const ImDrawCmd* cmd) { return static_cast<QBTextureView*>(cmd->UserCallbackData); }

// The flex-panel editor's starting text.
const char* const kSampleFlexPanel =
    "{\r\n  \"width\": 250,\r\n  \"height\": 475,\r\n  \"padding\": 10,\r\n  \"nodes\": [\r\n    {\r\n"
    "      \"flex\": 1,\r\n      \"rowGap\": 10,\r\n      \"nodes\": [\r\n        { \"height\": 60 },\r\n"
    "        { \"flex\": 1, \"marginInline\": 10 },\r\n        { \"flex\": 2, \"marginInline\": 10 },\r\n"
    "        {\r\n          \"position\": \"absolute\",\r\n          \"width\": \"100%\",\r\n"
    "          \"bottom\": 0,\r\n          \"height\": 64,\r\n          \"flexDirection\": \"row\",\r\n"
    "          \"alignItems\": \"center\",\r\n          \"justifyContent\": \"space-around\",\r\n"
    "          \"nodes\": [\r\n            { \"width\": 40, \"height\": 40 },\r\n"
    "            { \"width\": 40, \"height\": 40 },\r\n            { \"width\": 40, \"height\": 40 },\r\n"
    "            { \"width\": 40, \"height\": 40 }\r\n          ]\r\n        }\r\n      ]\r\n    }\r\n  ]\r\n}\r\n";

// DrawBoxes takes the entry number % 14, so the size here and the divisor there must change
// together. In ImGui's default packing the red byte is the lowest.
constexpr uint32_t kPalette[14] = {0xFF808080u, 0xFF000080u, 0xFF008000u, 0xFF800000u, 0xFF008080u,
                                   0xFF808000u, 0xFF800080u, 0xFFC0C0C0u, 0xFF0000C0u, 0xFF00C000u,
                                   0xFFC00000u, 0xFF00C0C0u, 0xFFC0C000u, 0xFFC000C0u};

} // namespace
} // namespace asset_windows

// ---- Texture ---------------------------------------------------------------

QBTextureView::QBTextureView() : QBOverlayWindow("Texture", 1024) {}

void QBTextureView::setNoTexFilter(const ImDrawList*, const ImDrawCmd* cmd)
{
    QBTextureView* view = asset_windows::ViewOf(cmd);
    // The old filters must be read before they are overwritten below. There is one saved pair for
    // each view, which is enough for the image and the tooltip because each restores before the
    // next one saves.
    view->m_savedFilter[0] = g_States.GetSamplerState(0, asset_windows::kMagFilter);
    view->m_savedFilter[1] = g_States.GetSamplerState(0, asset_windows::kMinFilter);
    g_States.SetSamplerState(0, asset_windows::kMagFilter, 0);
    g_States.SetSamplerState(0, asset_windows::kMinFilter, 0);
}

void QBTextureView::storeDrawAlphaBlend(const ImDrawList*, const ImDrawCmd* cmd)
{
    QBTextureView* view = asset_windows::ViewOf(cmd);
    // restoreDrawAlphaBlend lists the states in this same order; the saved values are matched by
    // position only.
    const int states[4] = {asset_windows::kSrcBlend, asset_windows::kSrcAlphaBlend, asset_windows::kDestBlend,
                           asset_windows::kDestAlphaBlend};
    for (int i = 0; i < 4; ++i) view->m_savedBlend[i] = g_States.GetRenderState(states[i]);
}

// Shows the alpha channel as grey. The source colour is multiplied by zero and what is already
// there by the source alpha, so over the white rectangle that Draw puts down first, an alpha of
// 0.25 leaves a quarter of full white. The alpha factors, zero and one, keep the target's own
// alpha as it was.
void QBTextureView::setDrawAlphaBlend(const ImDrawList*, const ImDrawCmd*)
{
    using namespace asset_windows;
    g_States.SetRenderState(kSrcBlend, kBlendZero);
    g_States.SetRenderState(kSrcAlphaBlend, kBlendZero);
    g_States.SetRenderState(kDestBlend, kBlendSrcAlpha);
    g_States.SetRenderState(kDestAlphaBlend, kBlendOne);
}

void QBTextureView::restoreDrawAlphaBlend(const ImDrawList*, const ImDrawCmd* cmd)
{
    QBTextureView* view = asset_windows::ViewOf(cmd);
    const int states[4] = {asset_windows::kSrcBlend, asset_windows::kSrcAlphaBlend, asset_windows::kDestBlend,
                           asset_windows::kDestAlphaBlend};
    // Runs after each image whether or not the alpha view is on, so storeDrawAlphaBlend must have
    // run before it in the same list.
    for (int i = 0; i < 4; ++i) g_States.SetRenderState(states[i], view->m_savedBlend[i]);
}

void QBTextureView::restoreTexFilter(const ImDrawList*, const ImDrawCmd* cmd)
{
    QBTextureView* view = asset_windows::ViewOf(cmd);
    // Puts back the pair that setNoTexFilter saved, in the same order: magnification, then
    // minification.
    g_States.SetSamplerState(0, asset_windows::kMagFilter, view->m_savedFilter[0]);
    g_States.SetSamplerState(0, asset_windows::kMinFilter, view->m_savedFilter[1]);
}

void QBTextureView::DrawChecker(ImDrawList* list, ImVec2 origin, float width, float height, float square)
{
    // The two colours are converted once, before the loops.
    const uint32_t colours[2] = {CheckerColour(light), CheckerColour(dark)};
    int row = 0;
    // The square must be greater than 0, or the loops would not advance.
    for (float y = 0; y < height; y += square, ++row) {
        int column = 0;
        for (float x = 0; x < width; x += square, ++column) {
            const ImVec2 a(origin.x + x, origin.y + y);
            // Tiles at the right and bottom edges are cut to the area: with a width of 80 and
            // squares of 32 the columns start at 0, 32 and 64, and the last is 16 wide. The parity
            // of row + column makes neighbours differ.
            list->AddRectFilled(a, ImVec2(std::min(a.x + square, origin.x + width), std::min(a.y + square, origin.y + height)),
                                colours[(row + column) & 1]);
        }
    }
}

void QBTextureView::Draw()
{
    // Looking at a texture must not load it, nor its group.
    const uint8_t autoLoad = g_TextureLoadManager.autoLoad;
    g_TextureLoadManager.autoLoad = 0;
    // The size is given only the first time, so that the user's own resizing is kept.
    if (!m_sized) {
        ImGui::SetNextWindowSize(ImVec2(500, 400));
        m_sized = true;
    }
    // Cleared each frame, so a collapsed window or a null texture leaves an empty size rather than
    // the last one shown.
    m_shown = TextureDisplay{};
    if (ImGui::Begin("Textures", &open) && !ImGui::IsWindowCollapsed()) {
        ImGui::Columns(2);
        ImGui::TextUnformatted("Texture Index");
        ImGui::NextColumn();
        // With no textures the count minus 1 would be -1; the upper end is then held at 0. The ##
        // label gives the slider an identity without visible text.
        ImGui::SliderInt("##1", &textureIndex, 0, std::max(GR_Texture_Count() - 1, 0), "%d");
        ImGui::NextColumn();
        RTexture* record = GR_Texture_Get(textureIndex, false, false, false, true);
        if (!record) {
            ImGui::Columns(1);
            ImGui::TextUnformatted("texture is NULL");
        } else {
            // Writes a label and a value and moves on a column after each, so it ends in the first
            // column ready for the next row. The format must suit the type of the value, as it is
            // passed on as a variable argument.
            auto row = [](const char* label, const char* format, auto value) {
                ImGui::TextUnformatted(label);
                ImGui::NextColumn();
                ImGui::Text(format, value);
                ImGui::NextColumn();
            };
            row("width", "%d", int(record->width));
            row("height", "%d", int(record->height));
            const STextureGroupInfo* group = TextureGroupInfo_Get(record->group);
            row("group", "%s", group && group->name ? group->name : "<unknown>");
            row("index in group", "%d", record->fileNumber);
            row("num mips", "%d", record->mipLevels);
            ImGui::Columns(1);
            ImGui::Checkbox("Grid Enable", &gridEnabled);
            ImGui::SameLine();
            ImGui::ColorEdit3("dark", dark, ImGuiColorEditFlags_NoInputs);
            ImGui::SameLine();
            ImGui::ColorEdit3("light", light, ImGuiColorEditFlags_NoInputs);
            ImGui::SameLine();
            ImGui::Checkbox("Draw Alpha Enable", &drawAlpha);
            ImGui::Checkbox("Tooltip Zoom Enable", &tooltipZoom);
            ImGui::SameLine();
            ImGui::TextUnformatted("zoom");
            ImGui::SameLine();
            ImGui::SliderInt("##2", &zoom, 1, 5);

            // A texture without width is kept out of the sizes below.
            m_shown = TextureDisplaySize(ImGui::GetContentRegionAvail().x, record->width, record->height);
            const float a = float(m_shown.width), b = float(m_shown.height);
            ImDrawList* list = ImGui::GetWindowDrawList();
            // Order matters from here to the last restore: save, draw the backdrop, switch the
            // blend, draw the image, restore. The backdrop has to come before the switch, as it is
            // drawn with the normal blend.
            list->AddCallback(setNoTexFilter, this);
            // Queued even when the alpha view is off, because the restore below is queued in
            // either case and needs values to put back.
            list->AddCallback(storeDrawAlphaBlend, this);
            const ImVec2 origin = ImGui::GetCursorScreenPos();
            if (gridEnabled && b > 0 && a >= 1) DrawChecker(list, origin, a, b, 32);
            if (drawAlpha) {
                // The white base that the alpha blend darkens; it also covers the checker, which
                // would otherwise show through the grey.
                list->AddRectFilled(origin, ImVec2(origin.x + a, origin.y + b), 0xFFFFFFFFu);
                list->AddCallback(setDrawAlphaBlend, this);
            }
            if (record->texture && a >= 1 && b >= 1)
                list->AddImage(record->texture, origin, ImVec2(origin.x + a, origin.y + b), ImVec2(0, 0), ImVec2(1, 1));
            list->AddCallback(restoreDrawAlphaBlend, this);
            list->AddCallback(restoreTexFilter, this);
            // Drawing straight into the list does not move ImGui's layout cursor, so this reserves
            // the area the picture takes up.
            ImGui::Dummy(ImVec2(a, b));

            const ImVec2 mouse = ImGui::GetIO().MousePos;
            // Sizes below 1 are ruled out before the texture coordinates are divided by a and b.
            if (tooltipZoom && a >= 1 && b >= 1 && mouse.x >= origin.x && mouse.y >= origin.y && mouse.x <= origin.x + a &&
                mouse.y <= origin.y + b) {
                const TooltipRegion r = TextureTooltipRegion(mouse.x - origin.x, mouse.y - origin.y, m_shown, zoom);
                ImGui::BeginTooltip();
                // The tooltip is a window with a draw list of its own, so the states are saved,
                // set and restored again within it.
                ImDrawList* tip = ImGui::GetWindowDrawList();
                tip->AddCallback(setNoTexFilter, this);
                tip->AddCallback(storeDrawAlphaBlend, this);
                const ImVec2 at = ImGui::GetCursorScreenPos();
                if (gridEnabled) DrawChecker(tip, at, r.shown, r.shown, 16);
                if (drawAlpha) {
                    tip->AddRectFilled(at, ImVec2(at.x + r.shown, at.y + r.shown), 0xFFFFFFFFu);
                    tip->AddCallback(setDrawAlphaBlend, this);
                }
                // The region is measured in displayed pixels and divided by the displayed size to
                // give texture coordinates: left 100 and side 40 in a picture 400 wide cover 0.25
                // to 0.35.
                if (record->texture)
                    ImGui::Image(record->texture, ImVec2(r.shown, r.shown), ImVec2(r.left / a, r.top / b),
                                 ImVec2((r.left + r.side) / a, (r.top + r.side) / b));
                tip->AddCallback(restoreDrawAlphaBlend, this);
                tip->AddCallback(restoreTexFilter, this);
                ImGui::EndTooltip();
            }
        }
    }
    SyncCollapsed();
    // ImGui wants an End for each Begin, even when Begin returns false, so this stands outside the
    // condition.
    ImGui::End();
    // The function has a single exit. An early return added above would leave automatic loading
    // switched off for the whole game.
    g_TextureLoadManager.autoLoad = autoLoad;
}

// ---- Texture groups --------------------------------------------------------

QBTextureGroupWindow::QBTextureGroupWindow() : QBOverlayWindow("Texture Groups", 128) {}

void QBTextureGroupWindow::Draw()
{
    if (!m_sized) {
        ImGui::SetNextWindowSize(ImVec2(500, 400));
        m_sized = true;
    }
    if (ImGui::Begin("TextureGroup", &open) && !ImGui::IsWindowCollapsed()) {
        // The checkboxes need a bool to point at, so the settings are copied out here and written
        // back only when the user clicks.
        bool autoLoad = g_TextureLoadManager.autoLoad != 0, async = g_TextureLoadManager.asyncLoad != 0;
        if (ImGui::Checkbox("Autoload textures", &autoLoad)) g_TextureLoadManager.autoLoad = autoLoad;
        if (ImGui::Checkbox("Async textures", &async)) g_TextureLoadManager.asyncLoad = async;
        ImGui::Text("Default Sprite : %d", g_TextureLoadManager.placeholderSprite);
        const ImGuiTableFlags flags = ImGuiTableFlags_Resizable | ImGuiTableFlags_Reorderable |
                                      ImGuiTableFlags_Hideable | ImGuiTableFlags_BordersV |
                                      ImGuiTableFlags_BordersOuterH | ImGuiTableFlags_SizingFixedFit;
        // The four columns are name, status, the prefetch box and the button; the first two are
        // given headings.
        if (ImGui::BeginTable("Texture Groups", 4, flags)) {
            ImGui::TableSetupColumn("Name  ");
            ImGui::TableSetupColumn("Status");
            ImGui::TableHeadersRow();
            const int count = TextureGroupInfo_Count();
            // When the number of groups changes, the present choices are kept and new groups start
            // with prefetch on. A negative count is taken as 0, since as a size_t it would be
            // enormous.
            if (int(m_prefetch.size()) != count) m_prefetch.resize(size_t(std::max(count, 0)), 1);
            for (int g = 0; g < count; ++g) {
                const STextureGroupInfo* group = TextureGroupInfo_Get(g);
                // Groups without a name and those starting with __QX__, in any letter case, are
                // not listed. The index g still counts them, so it stays the right index for
                // m_prefetch and for the load calls.
                if (!group || !group->name || strncasecmp(group->name, "__QX__", 6) == 0) continue;
                // Every row uses the same labels for its box and button. Without an identity for
                // each row ImGui would take them for one and the same widget.
                ImGui::PushID(g);
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                ImGui::TextUnformatted(group->name);
                const int status = TextureGroupInfo_GetStatus(g);
                static constexpr const char* kStatus[] = {"Unloaded", "Loading", "Loaded", "Fetched"};
                ImGui::TableNextColumn();
                // The status is checked against the table's range before it is used as an index.
                ImGui::TextUnformatted(status >= 0 && status <= 3 ? kStatus[status] : "Unknown");
                ImGui::TableNextColumn();
                bool prefetch = m_prefetch[size_t(g)] != 0;
                if (ImGui::Checkbox("prefetch", &prefetch)) m_prefetch[size_t(g)] = prefetch;
                ImGui::TableNextColumn();
                // Loaded and fetched groups can be unloaded and unloaded ones loaded; a group that
                // is still loading has no button.
                if (status == 2 || status == 3) {
                    if (ImGui::Button("Unload")) g_TextureLoadManager.UnloadGroup(g);
                } else if (status == 0) {
                    if (ImGui::Button("Load"))
                        g_TextureLoadManager.LoadGroup(g, m_prefetch[size_t(g)] != 0, g_TextureLoadManager.asyncLoad != 0);
                }
                ImGui::PopID();
            }
            ImGui::EndTable();
        }
    }
    SyncCollapsed();
    ImGui::End();
}

// ---- Flex panels -----------------------------------------------------------

QBFlexPanelWindow::QBFlexPanelWindow() : QBOverlayWindow("FlexPanel", 4096), m_source(kCapacity, '\0')
{
    // Copies at most kCapacity - 1 characters into a buffer filled with zeros, so the last byte
    // stays a terminator however long the sample is.
    strncpy(m_source.data(), asset_windows::kSampleFlexPanel, kCapacity - 1);
}

void QBFlexPanelWindow::Parse()
{
    // Cleared before anything can fail, so a text with an error is tried once and not again in
    // every frame until it is edited.
    m_needsParse = false;
    // The root is made once and reused; each later parse fills the same node again.
    if (!m_root) m_root = FLEXPANEL_Create_Node(nullptr);
    if (!m_root) return;
    m_error = "ok";
    json_tokener_error failure = json_tokener_success;
    json_object* json = json_tokener_parse_verbose(m_source.data(), &failure);
    if (!json) {
        // The root is not touched on this path, so while the text is broken JSON the last layout
        // stays on display beside the message.
        m_error = json_tokener_error_desc(failure);
        return;
    }
    RValue value;
    SetUndefined(&value);
    json_parse_ext(&value, nullptr, json);
    // The JSON tree is needed only until the script value has been built from it, and is released
    // before the node is set up.
    json_object_put(json);
    // A refusal may come as a false result or as a script error. Catching the error keeps a
    // half-typed panel from ending the frame and lets the release of the value below run in both
    // cases.
    try {
        if (!FLEXPANEL_Init_From_Struct(m_root, &value))
            m_error = g_FLEXPANEL_InitError ? g_FLEXPANEL_InitError : "error";
    } catch (const QXQBLException&) {
        m_error = g_FLEXPANEL_InitError ? g_FLEXPANEL_InitError : "flexpanel data refused";
    }
    RELEASE_RValue(&value);
}

namespace asset_windows {
namespace {

struct Extents {
    // -1 means nothing was measured; DrawLayout then leaves the scale at 1.
    int right = -1, bottom = -1;
};

// Finds the farthest right and bottom edges of the descendants; the node passed in is not measured
// itself. Yoga gives positions relative to the parent, so they are added up on the way down: a
// child at 10, 50 wide, in a parent at 20 reaches to 80.
void Measure(YGNodeRef node, float x, float y, Extents& e)
{
    const uint32_t count = YGNodeGetChildCount(node);
    for (uint32_t i = 0; i < count; ++i) {
        YGNodeRef child = YGNodeGetChild(node, i);
        const float cx = x + YGNodeLayoutGetLeft(child), cy = y + YGNodeLayoutGetTop(child);
        e.right = std::max(e.right, int(cx + YGNodeLayoutGetWidth(child)));
        e.bottom = std::max(e.bottom, int(cy + YGNodeLayoutGetHeight(child)));
        Measure(child, cx, cy, e);
    }
}

void DrawBoxes(ImDrawList* list, YGNodeRef node, ImVec2 parent, float scale, int& number, std::vector<ImVec4>& boxes)
{
    // The parent's position is already scaled and in screen coordinates, so only this node's own
    // offset is scaled here.
    const ImVec2 at(parent.x + YGNodeLayoutGetLeft(node) * scale, parent.y + YGNodeLayoutGetTop(node) * scale);
    const ImVec2 size(YGNodeLayoutGetWidth(node) * scale, YGNodeLayoutGetHeight(node) * scale);
    list->AddRectFilled(at, ImVec2(at.x + size.x, at.y + size.y), kPalette[number % 14]);
    list->AddRect(at, ImVec2(at.x + size.x, at.y + size.y), 0xFF000000u, 0, 0, 1.0f);
    // A node is added before its children, and number rises in step, so the place of a box in the
    // list is also the number that chose its colour. The fifteenth box, number 14, has the first
    // colour again.
    boxes.push_back(ImVec4(at.x, at.y, size.x, size.y));
    ++number;
    const uint32_t count = YGNodeGetChildCount(node);
    for (uint32_t i = 0; i < count; ++i) DrawBoxes(list, YGNodeGetChild(node, i), at, scale, number, boxes);
}

} // namespace
} // namespace asset_windows

void QBFlexPanelWindow::DrawLayout()
{
    // Cleared before the test for a root, so no boxes from an earlier frame remain when there is
    // nothing to lay out.
    m_boxes.clear();
    if (!m_root) return;
    // The layout is always worked out for a space of 1920 by 1080, whatever the window's size;
    // fitting it to the window is left to the scale.
    YGNodeCalculateLayout(m_root, 1920, 1080, YGDirectionLTR);
    asset_windows::Extents e;
    asset_windows::Measure(m_root, YGNodeLayoutGetLeft(m_root), YGNodeLayoutGetTop(m_root), e);
    const ImVec2 room = ImGui::GetContentRegionAvail();
    // Only shrinks, never enlarges: a right edge at 500 in a room of 250 gives 0.5, one at 200
    // leaves 1. The test on e.right also rules out a division by 0.
    float scale = e.right > 0 && room.x < float(e.right) ? room.x / float(e.right) : 1.0f;
    if (e.bottom > 0 && room.y < float(e.bottom)) scale *= room.y / float(e.bottom);
    int number = 0;
    asset_windows::DrawBoxes(ImGui::GetWindowDrawList(), m_root, ImGui::GetCursorScreenPos(), scale, number, m_boxes);
}

void QBFlexPanelWindow::Draw()
{
    if (!m_sized) {
        ImGui::SetNextWindowSize(ImVec2(500, 400));
        m_sized = true;
    }
    if (ImGui::Begin("FlexPanel", &open) && !ImGui::IsWindowCollapsed()) {
        ImGui::Columns(2);
        ImGui::BeginGroup();
        if (!m_needsParse) {
            // A width of -1 stretches the box to the edge of its column, and one line of height is
            // left free for the message below it.
            const ImVec2 size(-1, ImGui::GetContentRegionAvail().y - ImGui::GetTextLineHeightWithSpacing());
            // ImGui edits the buffer in place and is told its size, so the text cannot grow past
            // kCapacity - 1 characters and its terminator.
            if (ImGui::InputTextMultiline("##flexpanelsource", m_source.data(), kCapacity, size,
                                          ImGuiInputTextFlags_AllowTabInput))
                m_needsParse = true;
        }
        // Comes after the text box, so an edit is parsed in the frame it is made in and the layout
        // drawn below already follows it.
        if (m_needsParse) Parse();
        ImGui::TextUnformatted(m_error.c_str());
        ImGui::EndGroup();
        ImGui::NextColumn();
        DrawLayout();
        // Back to one column before the window ends.
        ImGui::Columns(1);
    }
    SyncCollapsed();
    ImGui::End();
}
