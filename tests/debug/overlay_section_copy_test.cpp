// A debug view's section carries its controls' values as JSON: "Copy"
// puts an object of the references' names and values on the clipboard,
// and "Paste" of that text into another section writes only the controls
// whose reference has a name of the object; clipboard text that is not
// JSON changes nothing. Driven by mouse clicks on the section headers'
// buttons in a running game.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>
#include <json-c/json.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "debug/GraphicsPerf.h"
#include "gfx/GraphicsDevice.h"
#include "harness/GameHarness.h"
#include "platform/PlatformDevice.h"
#include "platform/headless/Host.h"

namespace {

// The host's mouse presses like a finger: a second click soon after the
// first would become a right-button press unless the game turns that off,
// as it does here.
// Instance 100002 holds flag 0 and level 5; instance 100001 holds flag 1
// and speed 25 and builds a view at (0, 40) with two closed sections: "B"
// (a check box on 100002's flag, a slider on 100002's level), then "A" (a
// check box on its own flag, a slider on its speed). Every step logs 100002's
// two values ("o FLAG LEVEL") and 100001's speed ("t SPEED").
const char* kGame = R"(header { version 17; room_order 0; window 640 480 }
code {
entry "other" { asm {
  pushi 0; pop.v.i self.flag
  pushi 5; pop.v.i self.level
  exit
} }
entry "start" { asm {
  pushi 0; conv.i.v; call device_mouse_dbclick_enable, 1; popnull.v
  pushi 1; pop.v.i self.flag
  pushi 25; pop.v.i self.speed
  pushi 300; conv.i.v; pushi 400; conv.i.v; pushi 40; conv.i.v; pushi 0; conv.i.v; pushi 1; conv.i.v
  push.s "Tuning"; conv.s.v; call dbg_view, 6; popnull.v
  pushi 0; conv.i.v; push.s "B"; conv.s.v; call dbg_section, 2; popnull.v
  push.s "flag"; conv.s.v; push.i 100002; conv.i.v; call ref_create, 2; call dbg_checkbox, 1; popnull.v
  pushi 100; conv.i.v; pushi 0; conv.i.v; push.s "level"; conv.s.v; push.i 100002; conv.i.v; call ref_create, 2
  call dbg_slider, 3; popnull.v
  pushi 0; conv.i.v; push.s "A"; conv.s.v; call dbg_section, 2; popnull.v
  push.s "flag"; conv.s.v; pushi -1; conv.i.v; call ref_create, 2; call dbg_checkbox, 1; popnull.v
  pushi 100; conv.i.v; pushi 0; conv.i.v; push.s "speed"; conv.s.v; pushi -1; conv.i.v; call ref_create, 2
  call dbg_slider, 3; popnull.v
  exit
} }
entry "report" { asm {
  push.s "> t "; conv.s.v; push.v self.speed; call string, 1; add.v.v
  call show_debug_message, 1; popnull.v
  exit
} }
entry "report_other" { asm {
  push.s "> o "; conv.s.v; push.v self.flag; call real, 1; call string, 1; add.v.v
  push.s " "; conv.s.v; add.v.v; push.v self.level; call string, 1; add.v.v
  call show_debug_message, 1; popnull.v
  exit
} }
}
objects {
  object "tuner" { event create 0 "start"; event step 0 "report" }
  object "other" { event create 0 "other"; event step 0 "report_other" }
}
rooms { room "only" { size 640 480; instance { object 1; id 100002 }; instance { object 0; id 100001 };
  creation_order 100002 100001 } }
)";

// The centre of a section header's button: the sections' child window
// holds one closed header a line; "Copy" starts 122 pixels left of the
// content's right edge, "Paste" 60. False while the view is not drawn.
bool HeaderButton(int section, bool paste, ImVec2& at)
{
    for (ImGuiWindow* w : GImGui->Windows) {
        if (!(w->Flags & ImGuiWindowFlags_ChildWindow) || !w->ParentWindow || !w->WasActive) continue;
        if (std::strncmp(w->ParentWindow->Name, "Tuning##", 8) != 0) continue;
        const ImGuiStyle& style = ImGui::GetStyle();
        const float line = 20.0f + style.ItemSpacing.y;  // the buttons are 20 high
        at.x = w->ContentRegionRect.Max.x - (paste ? 60.0f : 122.0f) + 30.0f;
        at.y = w->ContentRegionRect.Min.y + float(section) * line + 10.0f;
        return true;
    }
    return false;
}

struct Click {
    int section;
    bool paste;
    std::string clipboardBefore;  // put on the clipboard first ("" leaves it)
};

struct Outcome {
    std::vector<std::string> clipboards;  // after each click
    std::string lastLine;  // the last "o" line's values, then the last "t" line's
};

Outcome RunClicks(const std::vector<Click>& clicks)
{
    Outcome out;
    size_t next = 0;
    int64_t stepStart = 4;
    ImVec2 target;
    solvane::harness::RunOptions options;
    options.frames = 8 + int64_t(clicks.size()) * 12;
    options.beforeTick = [&](int64_t f, HeadlessHost& host) {
        if (f < stepStart || next >= clicks.size()) return;
        const int64_t t = f - stepStart;
        if (t == 0) {
            if (!HeaderButton(clicks[next].section, clicks[next].paste, target)) {
                ++stepStart;
                return;
            }
            if (!clicks[next].clipboardBefore.empty()) Platform_SetClipboardText(clicks[next].clipboardBefore.c_str());
            host.InjectMouseMove(int(target.x), int(target.y));
        }
        if (t == 2) host.InjectMouseButton(1, true);
        if (t == 4) host.InjectMouseButton(1, false);
    };
    options.afterTick = [&](int64_t f) {
        if (next >= clicks.size() || f - stepStart != 11) return;
        std::string text;
        out.clipboards.push_back(Platform_GetClipboardText(text) ? text : "");
        ++next;
        stepStart = f + 1;
    };
    Platform_SetClipboardText("");
    const auto run = solvane::harness::RunDescription(kGame, options);
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    std::string other, tuner;
    for (std::string line : run.lines) {
        while (!line.empty() && line.back() == '\n') line.pop_back();
        if (line.rfind("> o ", 0) == 0) other = line.substr(4);
        if (line.rfind("> t ", 0) == 0) tuner = line.substr(4);
    }
    out.lastLine = other + " " + tuner;
    return out;
}

// A member of a JSON object text as a number, read by json-c (NaN when
// there is no such member).
double Member(const std::string& text, const char* name)
{
    json_object* parsed = json_tokener_parse(text.c_str());
    json_object* member = nullptr;
    double out = std::nan("");
    if (parsed && json_object_object_get_ex(parsed, name, &member)) out = json_object_get_double(member);
    if (parsed) json_object_put(parsed);
    return out;
}

} // namespace

TEST(OverlaySectionCopy, CopyThenPasteWritesOnlyTheSameNames)
{
    // Copy in A, then Paste in B.
    const Outcome copied = RunClicks({{1, false, ""}, {0, true, ""}});
    if (copied.clipboards.empty()) GTEST_SKIP() << "no EGL device";
    ASSERT_EQ(copied.clipboards.size(), 2u);
    const std::string& json = copied.clipboards[0];
    EXPECT_EQ(Member(json, "flag"), 1.0) << json;
    EXPECT_EQ(Member(json, "speed"), 25.0) << json;
    EXPECT_TRUE(std::isnan(Member(json, "level"))) << json;
    // B's check box takes "flag"; its slider's "level" is not in the text
    // and the game's own speed is A's, untouched.
    EXPECT_EQ(copied.lastLine, "1 5 25");
}

TEST(OverlaySectionCopy, PasteTakesValuesByNameAndIgnoresTextThatIsNotJson)
{
    const struct {
        const char* name;
        std::string clipboard;
        const char* line;  // 100002's flag and level, 100001's speed
    } cases[] = {
        {"both of B's names", R"({"flag": true, "level": 42, "speed": 9})", "1 42 25"},
        {"a name B does not have", R"({"speed": 9})", "0 5 25"},
        {"text that is not JSON", R"({"flag": true, "level": 4)", "0 5 25"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome pasted = RunClicks({{0, true, c.clipboard}});
        if (pasted.clipboards.empty()) GTEST_SKIP() << "no EGL device";
        EXPECT_EQ(pasted.lastLine, c.line);
    }
}
