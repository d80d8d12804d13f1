// Controller mapping texts: what a text parses into, written back in
// binding order, and the hardware-mapping list that mapping files fill.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/Console.h"
#include "platform/GamepadMapping.h"
#include "support/CaptureConsole.h"

namespace {

// Points the global console at a capture for one scope, so a test can compare what the parser
// logs. The destructor body runs before the members are destroyed, so the global never points at a
// dead console.
struct ConsoleText {
    ConsoleText() { g_pDebugConsole = &console; }
    ~ConsoleText() { g_pDebugConsole = saved; }
    CaptureConsole console;
    // Member initialisers run before the constructor body, so this holds the earlier console and
    // not the capture.
    TConsole* saved = g_pDebugConsole;
};

} // namespace

TEST(GamepadMapping, TextsParseAndWriteBackInBindingOrder)
{
    // A missing or unknown platform (beos) is written as Windows, and a hat without a mask, h2, as
    // h2.0. Unknown names and empty values drop out silently, a bad value such as x3 is logged,
    // and an entry with no colon ends the parse, losing b:b1.
    const struct {
        const char* text;
        const char* written;  // null: no mapping
        const char* logged;
    } cases[] = {
        {"0300,Test Pad,a:b0,-leftx:-a0,lefty:a1~,dpup:h0.1,platform:Linux,",
         "0300,Test Pad,platform:linux,a:b0,dpup:h0.1,-leftx:-a0,lefty:a1~,", ""},
        {"0300,Plain,b:b12,righttrigger:+a5", "0300,Plain,platform:Windows,b:b12,righttrigger:+a5,", ""},
        {"0300,Mac,PLATFORM:mac os x,A:b1", "0300,Mac,platform:Mac OS X,a:b1,", ""},
        {"0300,Other,platform:beos,x:b2", "0300,Other,platform:Windows,x:b2,", ""},
        {"0300,Odd,foo:b3,a:x3,y:,b:b4", "0300,Odd,platform:Windows,b:b4,",
         "Unable to parse gamepad mapping value - x3\n"},
        {"0300,Stops,a:b0,nocolon,b:b1", "0300,Stops,platform:Windows,a:b0,", ""},
        {"0300,Hat,dpleft:h2", "0300,Hat,platform:Windows,dpleft:h2.0,", ""},
        {"0300,Only one comma", nullptr, ""},
        {"", nullptr, ""},
    };
    for (const auto& c : cases) {
        // Made afresh for each case, so one case's log cannot leak into the next.
        ConsoleText log;
        std::unique_ptr<SGamepadMapping> m(SGamepadMapping::CreateFromString(c.text));
        if (!c.written) {
            EXPECT_EQ(m, nullptr) << c.text;
            continue;
        }
        ASSERT_NE(m, nullptr) << c.text;
        EXPECT_EQ(m->ToString(), c.written) << c.text;
        EXPECT_EQ(log.console.text, c.logged) << c.text;
    }
}

TEST(GamepadMapping, FilesFillTheListNewestFirst)
{
    // The list is global, so entries left by earlier code would spoil the listing below.
    GamepadMappings_Clear();
    // Mixes all three line endings and leaves the last line unterminated; only the two mappings
    // count.
    const std::string file = "# comment\r\n0300,First,a:b0\n\nbroken line\r0301,Second,b:b1,platform:android";
    ConsoleText log;
    EXPECT_EQ(SGamepadMapping::CreateFromFileAsString(file.data(), file.size()), 2);
    EXPECT_EQ(log.console.text, "Unable to parse mapping string - broken line\n");
    std::string listed;
    for (const SGamepadMapping* m = GamepadMappings_List(); m; m = m->next) {
        EXPECT_EQ(m->inList, 1);
        listed += m->ToString() + "\n";
    }
    EXPECT_EQ(listed, "0301,Second,platform:android,b:b1,\n0300,First,platform:Windows,a:b0,\n");
    EXPECT_EQ(SGamepadMapping::CreateFromFileAsString(nullptr, 5), 0);
    GamepadMappings_Clear();
    EXPECT_EQ(GamepadMappings_List(), nullptr);
}
