// The overlay's texture-group and flex-panel windows in a running game:
// pressing "Load" and "Unload" in the texture-group window loads and
// unloads a group, at once or in the background as the manager's
// asynchronous setting says, as the runtime's own group status shows; the
// flex-panel editor lays out its sample and shows json-c's own text for
// JSON that does not parse and the struct reader's for a key it refuses.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>
#include <json-c/json.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "debug/GraphicsPerf.h"
#include "debug/overlay/AssetWindows.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/TextureGroup.h"
#include "harness/GameHarness.h"
#include "platform/headless/Host.h"

namespace {

constexpr unsigned kTextureGroupsWindow = 128, kFlexPanelWindow = 4096;

struct OverlayMasks {
    unsigned open = GraphicsPerf::ms_DisplayFlags, collapsed = GraphicsPerf::ms_MinimisedFlags;
    ~OverlayMasks()
    {
        GraphicsPerf::ms_DisplayFlags = open;
        GraphicsPerf::ms_MinimisedFlags = collapsed;
    }
};

std::string RawFile(uint32_t rgba, int w, int h)
{
    std::string out;
    for (int v : {w, h}) out.append(reinterpret_cast<const char*>(&v), 4);
    for (int i = 0; i < w * h; ++i) out.append(reinterpret_cast<const char*>(&rgba), 4);
    return out;
}

// One dynamic group "grp" whose texture comes from games/tex/grp_0.raw;
// the game loads nothing itself, and a second click soon after the first
// stays a left click (the host's mouse presses like a finger).
const char* kGroupGame = R"(header { version 17; room_order 0; window 640 480 }
texture_pages { page 0 0 0 8 8 }
texture_groups { group "grp" { directory "tex"; extension ".raw"; load_type 1; textures 0 } }
textures { texture { size 8 8 } }
code {
entry "create" { asm {
  pushi 0; conv.i.v; pushi 0; conv.i.v; pushi 1; conv.i.v; call texturegroup_set_mode, 3; popnull.v
  pushi 0; conv.i.v; call device_mouse_dbclick_enable, 1; popnull.v
  exit
} }
}
objects { object "o" { event create 0 "create" } }
rooms { room "r" { instance { object 0; id 100001 }; creation_order 100001 } }
)";

// Where to click in the texture-group window's table: its one data row,
// in the given column (3: the Load/Unload button); false while the table is not drawn.
bool TableCell(int column, ImVec2& at)
{
    ImGuiWindow* window = ImGui::FindWindowByName("TextureGroup");
    if (!window) return false;
    ImGuiTable* table = ImGui::TableFindByID(ImHashStr("Texture Groups", 0, window->ID));
    if (!table || column >= table->ColumnsCount || table->OuterRect.Max.y > 1e6f) return false;
    const ImGuiStyle& style = ImGui::GetStyle();
    at.x = table->Columns[column].WorkMinX + 6.0f;
    at.y = table->OuterRect.Max.y - style.CellPadding.y - ImGui::GetFrameHeight() * 0.5f;
    return true;
}

struct GroupCase {
    const char* name;
    bool async;
    std::vector<int> clicks;  // columns clicked in turn
    std::vector<int> after;   // the group's status after each click settled
};

// Runs the game with the texture-group window open; each click moves the
// mouse onto the cell, presses and releases, then waits for the status to
// settle (an asynchronous load takes a few frames).
std::vector<int> ClickThrough(const GroupCase& c, int& firstStatusAfterLoad)
{
    std::vector<int> statuses;
    size_t next = 0;
    int64_t stepStart = 4;
    ImVec2 target;
    firstStatusAfterLoad = -1;
    solvane::harness::RunOptions options;
    options.frames = 12 + int64_t(c.clicks.size()) * 12;
    options.bundleFiles = {{"games/tex/grp_0.raw", RawFile(0xFF0000FFu, 8, 8)}};
    options.beforeTick = [&](int64_t f, HeadlessHost& host) {
        GraphicsPerf::ms_DisplayFlags = kOverlayWhole | kTextureGroupsWindow;
        g_TextureLoadManager.asyncLoad = c.async;
        if (f < stepStart || next >= c.clicks.size()) return;
        const int64_t t = f - stepStart;
        if (t == 0 && !TableCell(c.clicks[next], target)) ++stepStart;  // not drawn yet: try again
        if (t == 0) host.InjectMouseMove(int(target.x), int(target.y));
        if (t == 2) host.InjectMouseButton(1, true);
        if (t == 4) host.InjectMouseButton(1, false);
    };
    options.afterTick = [&](int64_t f) {
        if (f < stepStart || next >= c.clicks.size() || !Graphics::Initialised()) return;
        int group = -1;
        TextureGroupInfo_Find("grp", &group);
        const int64_t t = f - stepStart;
        if (t == 6 && c.clicks[next] == 3 && firstStatusAfterLoad < 0) firstStatusAfterLoad = TextureGroupInfo_GetStatus(group);
        if (t == 11) {
            statuses.push_back(TextureGroupInfo_GetStatus(group));
            ++next;
            stepStart = f + 1;
        }
    };
    const auto run = solvane::harness::RunDescription(kGroupGame, options);
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    return statuses;
}

} // namespace

TEST(OverlayTextureGroups, LoadAndUnloadButtonsDriveTheGroup)
{
    OverlayMasks keep;
    const int unloaded = 0, loading = 1, loaded = 2;
    const GroupCase cases[] = {
        {"load, then unload", false, {3, 3}, {loaded, unloaded}},
        {"an asynchronous load is under way", true, {3}, {loading}},
    };
    for (const GroupCase& c : cases) {
        SCOPED_TRACE(c.name);
        int first = -1;
        const std::vector<int> statuses = ClickThrough(c, first);
        if (statuses.empty()) GTEST_SKIP() << "no EGL device";
        EXPECT_EQ(statuses, c.after);
        // A synchronous load is done on the press; an asynchronous one is
        // under way first.
        EXPECT_EQ(first, c.async ? loading : loaded);
    }
    g_TextureLoadManager.asyncLoad = 0;
}

namespace {

const char* kPlainGame = R"(header { version 17; room_order 0; window 640 480 }
rooms { room "only" { size 640 480 } }
)";

// json-c's own description of why a text does not parse.
std::string JsonCError(const char* text)
{
    json_tokener_error error = json_tokener_success;
    json_object* parsed = json_tokener_parse_verbose(text, &error);
    if (parsed) json_object_put(parsed);
    return json_tokener_error_desc(error);
}

} // namespace

TEST(OverlayFlexPanel, TheEditorLaysOutItsTextAndShowsWhyItRefusesIt)
{
    OverlayMasks keep;
    // The sample, then edits of it; each text is parsed on the frame after
    // it is put in the editor.
    struct Edit {
        const char* name;
        std::function<std::string(const std::string&)> change;
        std::string status;
    };
    auto withoutLastBrace = [](const std::string& s) { return s.substr(0, s.rfind('}')); };
    auto replace = [](std::string s, const std::string& from, const std::string& to) {
        return s.replace(s.find(from), from.size(), to);
    };
    const std::vector<Edit> edits = {
        {"a closing brace deleted", withoutLastBrace, "unexpected end of data"},
        {"the brace back", [](const std::string& s) { return s; }, "ok"},
        {"a colon missing", [&](const std::string& s) { return replace(s, "\"width\":", "\"width\""); },
         "object property name separator ':' expected"},
        {"a misspelt boolean", [&](const std::string& s) { return replace(s, "\"padding\": 10", "\"padding\": tru"); },
         "boolean expected"},
        {"a key the reader does not know",
         [&](const std::string& s) { return replace(s, "\"padding\"", "\"wobble\""); },
         "unknown flexpanel style key wobble"},
    };
    std::string sample;
    std::vector<std::string> statuses;
    std::vector<ImVec4> sampleBoxes;
    solvane::harness::RunOptions options;
    options.frames = 3 + int64_t(edits.size());
    options.beforeTick = [&](int64_t, HeadlessHost&) { GraphicsPerf::ms_DisplayFlags = kOverlayWhole | kFlexPanelWindow; };
    options.afterTick = [&](int64_t f) {
        if (!pFlexPanelView || !Graphics::Initialised() || f < 2 || statuses.size() > edits.size()) return;
        if (sample.empty()) {
            // The text may have been edited by an earlier run in this
            // process: the sample is whatever parses as "ok" here.
            sample = pFlexPanelView->Source();
            statuses.push_back(pFlexPanelView->Status());
            sampleBoxes = pFlexPanelView->Boxes();
        } else {
            statuses.push_back(pFlexPanelView->Status());
        }
        const size_t i = statuses.size() - 1;
        const std::string text = i < edits.size() ? edits[i].change(sample) : sample;
        ASSERT_LT(text.size(), size_t(QBFlexPanelWindow::kCapacity));
        std::memcpy(pFlexPanelView->Source(), text.c_str(), text.size() + 1);
        pFlexPanelView->SourceChanged();
    };
    const auto run = solvane::harness::RunDescription(kPlainGame, options);
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    if (statuses.empty()) GTEST_SKIP() << "no EGL device";
    ASSERT_EQ(statuses.size(), edits.size() + 1);
    EXPECT_EQ(statuses[0], "ok");
    for (size_t i = 0; i < edits.size(); ++i) {
        EXPECT_EQ(statuses[i + 1], edits[i].status) << edits[i].name;
        // The texts of json-c are json-c's own.
        if (edits[i].status != "ok" && edits[i].status.rfind("unknown", 0) != 0) {
            EXPECT_EQ(edits[i].status, JsonCError(edits[i].change(sample).c_str())) << edits[i].name;
        }
    }
    // The sample's ten boxes: the 250 x 475 root, its child, the child's
    // four and the four 40 x 40 boxes in the last, all at one scale.
    ASSERT_EQ(sampleBoxes.size(), 10u);
    const float scale = sampleBoxes[0].z / 250.0f;
    EXPECT_NEAR(sampleBoxes[0].w, 475.0f * scale, 1.0f);
    for (size_t i = 6; i < 10; ++i) {
        EXPECT_NEAR(sampleBoxes[i].z, 40.0f * scale, 0.5f) << i;
        EXPECT_NEAR(sampleBoxes[i].w, 40.0f * scale, 0.5f) << i;
    }
}
