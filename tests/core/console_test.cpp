/*
 * Sends text through the console outputs with both the system log sink and the output hook
 * replaced, then compares what each of them received.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Console.h"
#include "core/SystemLog.h"

namespace {
// Static storage, because the hook's lambda captures nothing and could not reach a local.
std::vector<std::string> g_hooked;
}

TEST(Console, SystemLogLosesOneTrailingNewlineTheHookSeesItAll)
{
    std::vector<std::string> logged;
    LogSink previous = SystemLog_SetSink([&](std::string_view line) { logged.emplace_back(line); });
    g_hooked.clear();
    pOutputFunc = [](const char* text) { g_hooked.emplace_back(text); };

    DebugConsoleOutput("abc\n");
    ReleaseConsoleOutput("%s=%d\n\n", "n", 5);
    dummyConsole.Output("never seen\n");
    g_pStartupConsole->Output("discarded until -debugoutput\n");

    // Texts are cut at 1023 bytes by the formatter.
    DebugConsoleOutput("%s", std::string(3000, 'x').c_str());

    pOutputFunc = nullptr;
    // The sink holds logged by reference, so it has to be replaced before that local goes away.
    SystemLog_SetSink(std::move(previous));

    // Three texts out of five calls: the dummy and startup consoles reach neither receiver.
    ASSERT_EQ(logged.size(), 3u);
    EXPECT_EQ(logged[0], "abc");
    EXPECT_EQ(logged[1], "n=5\n");
    EXPECT_EQ(logged[2].size(), 1023u);
    ASSERT_EQ(g_hooked.size(), 3u);
    EXPECT_EQ(g_hooked[0], "abc\n");
    EXPECT_EQ(g_hooked[1], "n=5\n\n");
}
