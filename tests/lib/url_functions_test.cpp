// url_open and its forms hand the system exactly one URL (a game file as a
// file URL, which Python builds its own way) or refuse with the game's
// error; the cloud saves answer the next request id; release mode silences
// the grids' checks, except in a live wallpaper.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/Console.h"
#include "core/Error.h"
#include "core/RunSwitches.h"
#include "data/AsyncRequests.h"
#include "gfx/VertexBufferTable.h"
#include "lib/PythonOracle.h"
#include "platform/PlatformDevice.h"
#include "runner/InitQBLFunctions.h"
#include "support/BuiltinCaller.h"
#include "support/CaptureConsole.h"
#include "support/TempFileAreas.h"
#include "vm/FunctionRegistrars.h"

using testsupport::Num;
using testsupport::Str;

namespace {

std::vector<std::string>* g_opened = nullptr;

// A desktop that only notes what it was asked to open.
constexpr PlatformBackend kOpener = {
    "opener", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr,  nullptr, [](const char* url) { g_opened->push_back(url); },
};

class UrlFunctions : public ::testing::Test,
                     protected testsupport::BuiltinCaller,
                     protected testsupport::TempFileAreas {
protected:
    void SetUp() override
    {
        FINALIZE_Code_Function();
        InitQBLFunctions();
        Open("urls");
        // The current backend has to be read before it is replaced, or TearDown would have nothing
        // to put back.
        m_backend = Platform_GetBackend();
        Platform_SetBackend(&kOpener);
        g_opened = &m_opened;
    }
    void TearDown() override
    {
        g_opened = nullptr;
        Platform_SetBackend(m_backend);
        ClearAsyncRequests();
        Close();
        FINALIZE_Code_Function();
    }

    const PlatformBackend* m_backend = nullptr;
    std::vector<std::string> m_opened;
};

} // namespace

TEST_F(UrlFunctions, OpensUrlsAndGameFilesAndRefusesTheRest)
{
    // The space and the # force escaping: in a file URL they must become %20 and %23, as a bare #
    // would start a fragment. The second file lies in the game's own folder, so both places a name
    // can be found in are covered.
    std::ofstream(m_root + "save/page #1.html") << "saved";
    std::ofstream(m_games + "readme.txt") << "shipped";
    // File URLs as Python makes them from the files' real paths.
    std::vector<std::string> uris;
    ASSERT_TRUE(mathtest::RunPython("import pathlib\n"
                                    "print(pathlib.Path(r'''" + m_root + "save/page #1.html''').resolve().as_uri())\n"
                                    "print(pathlib.Path(r'''" + m_games + "readme.txt''').resolve().as_uri())\n",
                                    &uris));
    // The cases below index uris[0] and uris[1], so the test must end here if a line is missing.
    ASSERT_EQ(uris.size(), 2u);

    // Given when the text has no protocol and names no file that can be found. The other message
    // is for a protocol that is present but refused, whatever its letter case.
    const char* const kMissing =
        "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or included file.";
    const char* const kUnsupported = "Requested URI protocol is not supported.";
    const struct {
        const char* function;
        // The three forms take one, two and three arguments, and the count cases at the end of the
        // table break that by one.
        std::vector<RValue> args;
        // Compared byte for byte, so the quotes, the space and $(id) in the first case must reach
        // the backend unchanged.
        std::string opened;  // empty: nothing
        std::string error;   // empty: none
    } cases[] = {
        {"url_open", {Str("https://example.com/a b?q=1&r='$(id)'")}, "https://example.com/a b?q=1&r='$(id)'", ""},
        {"url_open_ext", {Str("mailto:ada@example.com"), Str("_blank")}, "mailto:ada@example.com", ""},
        {"url_open_full", {Str("http://example.com"), Str("_self"), Str("")}, "http://example.com", ""},
        {"url_open", {Str("page #1.html")}, uris[0], ""},
        {"url_open", {Str("readme.txt")}, uris[1], ""},
        {"url_open", {Str("missing.html")}, "", kMissing},
        {"url_open", {Str("C:/readme.txt")}, "", kMissing},  // a drive letter, not a protocol
        {"url_open", {Str("JaVaScRiPt:alert(1)")}, "", kUnsupported},
        {"url_open", {Str("FILE:///etc/passwd")}, "", kUnsupported},
        {"url_open", {Num(3)}, "", "Illegal argument type"},
        {"url_open_ext", {Str("http://example.com")}, "", "Illegal argument count"},
        {"url_open", {Str("http://a"), Str("b")}, "", "Illegal argument count"},
    };
    for (const auto& c : cases) {
        m_opened.clear();
        // Called only to drop the messages so far, so that the check below sees those of this case
        // alone.
        Errors();
        RValue result = Call(c.function, c.args);
        const std::string what = std::string(c.function) + " " + (c.opened.empty() ? c.error : c.opened);
        // Comparing whole lists also catches a URL opened twice, or one opened along with an
        // error.
        EXPECT_EQ(m_opened, c.opened.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.opened})
            << what;
        EXPECT_EQ(Errors(), c.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.error}) << what;
        // Only a successful call has its result checked, which must be the real 0. Refused calls
        // leave it open.
        if (c.error.empty()) {
            EXPECT_TRUE(result.Kind() == VALUE_REAL && result.val == 0) << what;
        }
        RELEASE_RValue(&result);
    }

    // No store here: the rating shows and opens nothing.
    m_opened.clear();
    Errors();
    RValue rating = Call("shop_leave_rating", {Str("Like it?#Rate it"), Str("Rate"), Str("Later"), Str("http://x")});
    EXPECT_EQ(rating.Kind(), VALUE_UNDEFINED);
    EXPECT_TRUE(m_opened.empty());
    EXPECT_TRUE(Errors().empty());
}

TEST_F(UrlFunctions, CloudSavesAnswerTheNextRequestId)
{
    std::ofstream(m_root + "save/slot.txt") << "progress";
    CaptureConsole console;
    TConsole* saved = g_pDebugConsole;
    // The capture console is a local object, so the old pointer has to be restored before this
    // function returns. No ASSERT may stand between the two, as its early return would leave the
    // global dangling.
    g_pDebugConsole = &console;
    const double sync = CallNumber("cloud_synchronise", {});
    const double text = CallNumber("cloud_string_save", {Str("progress"), Str("slot 1")});
    const double file = CallNumber("cloud_file_save", {Str("slot.txt"), Str("slot 1")});
    const double missing = CallNumber("cloud_file_save", {Str("none.txt"), Str("slot 2")});
    // The id the next request takes: a dialog's.
    const double next = CallNumber("show_message_async", {Str("x")});
    g_pDebugConsole = saved;
    EXPECT_EQ(sync, next);
    EXPECT_EQ(text, next);
    EXPECT_EQ(file, next);
    // A file that cannot be opened answers 0 and writes a console line, but raises no script
    // error, as the empty error list below confirms.
    EXPECT_EQ(missing, 0);
    EXPECT_NE(console.text.find("ERROR!!! :: Failed to open file: none.txt\n"), std::string::npos) << console.text;
    EXPECT_TRUE(Errors().empty());

    CallNumber("cloud_string_save", {Num(1), Num(2)});
    CallNumber("cloud_string_save", {Str("only one")});
    CallNumber("cloud_file_save", {Str("a"), Str("b"), Str("c")});
    // In the order of the three calls: wrong types, one argument too few, one too many.
    EXPECT_EQ(Errors(), (std::vector<std::string>{"Illegal argument type", "Illegal argument count",
                                                  "Illegal argument count"}));
}

TEST_F(UrlFunctions, ReleaseModeSilencesTheGridChecksOutsideAWallpaper)
{
    // Valid columns are 0 and 1, so the read at column 5 below is outside.
    RValue grid = Call("ds_grid_create", {Num(2), Num(2)});
    // Whether reading outside the grid warns (here raised as an error).
    const auto warns = [&] {
        Errors();
        // Raised only around the one call, so that the warning lands in the error list where it
        // can be counted, and later calls are not affected.
        ForceErrorOnWarning = true;
        RValue got = Call("ds_grid_get", {grid, Num(5), Num(0)});
        ForceErrorOnWarning = false;
        RELEASE_RValue(&got);
        return !Errors().empty();
    };
    EXPECT_TRUE(warns());
    Call("qbl_release_mode", {Num(1)});
    EXPECT_FALSE(warns());
    // The same switch turns off the vertex writers' checks, so both are followed through each
    // change of mode.
    EXPECT_FALSE(g_VertexWritersChecked);
    Call("qbl_release_mode", {Num(0)});
    EXPECT_TRUE(warns());
    EXPECT_TRUE(g_VertexWritersChecked);

    // Set only while the mode is changed and cleared before the grid is read. The checks staying
    // on therefore shows that the decision is taken in qbl_release_mode, not at each read.
    // Clearing it also keeps the global switch from reaching later tests.
    g_Switches.wallpaper = true;
    Call("qbl_release_mode", {Num(1)});
    g_Switches.wallpaper = false;
    EXPECT_TRUE(warns()) << "a live wallpaper keeps its checks";
    EXPECT_TRUE(g_VertexWritersChecked);
    Call("ds_grid_destroy", {grid});
    RELEASE_RValue(&grid);
}
