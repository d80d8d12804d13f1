// Ini files from game code: a packed game reads one shipped in the bundle,
// writes its own in the save area, and the save area's copy wins over the
// bundle's on the next open; the written bytes are checked exactly.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/FilePrePends.h"
#include "harness/GameHarness.h"
#include "support/GameScript.h"
#include "vm/InterpreterFixture.h"

namespace {

using testsupport::Script;

std::string Game()
{
    Script s;
    s.Text("ini start").Show();
    // Shipped in the bundle: read, then changed, which writes a save-area copy.
    s.Text("defaults.ini").Call("ini_open", 1).Drop();
    s.Text("none").Text("title").Text("game").Call("ini_read_string", 3).Show();
    s.Num(0).Text("level").Text("game").Call("ini_read_real", 3).Show();
    s.Text("mine").Text("title").Text("game").Call("ini_write_string", 3).Drop();
    s.Call("ini_close", 0).Drop();
    s.Text("defaults.ini").Call("ini_open", 1).Drop();
    s.Text("none").Text("title").Text("game").Call("ini_read_string", 3).Show();
    s.Call("ini_close", 0).Drop();

    // A new file: creation order, an overwrite keeping its place, a delete.
    s.Text("settings.ini").Call("ini_open", 1).Drop();
    s.Text("full screen").Text("mode").Text("video").Call("ini_write_string", 3).Drop();
    s.Num(2.5).Text("scale").Text("video").Call("ini_write_real", 3).Drop();
    s.Num(80).Text("volume").Text("audio").Call("ini_write_string", 3).Drop();
    s.Text("gone").Text("temp").Text("audio").Call("ini_write_string", 3).Drop();
    s.Text("window").Text("mode").Text("video").Call("ini_write_string", 3).Drop();
    s.Text("temp").Text("audio").Call("ini_key_delete", 2).Drop();
    s.Call("ini_close", 0).Drop();
    s.Text("settings.ini").Call("ini_open", 1).Drop();
    s.Text("").Text("mode").Text("video").Call("ini_read_string", 3).Show();
    s.Num(0).Text("scale").Text("video").Call("ini_read_real", 3).Show();
    s.Text("volume").Text("audio").Call("ini_key_exists", 2).Show();
    s.Text("temp").Text("audio").Call("ini_key_exists", 2).Show();
    s.Call("ini_close", 0).Drop();
    s.Text("ini end").Show();
    return testsupport::InitGame(s);
}

std::string SaveFile(const char* name)
{
    std::ifstream in(std::string(GetSavePrePend()) + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return in ? text.str() : "<missing>";
}

TEST(IniGame, ReadsTheBundleWritesTheSaveAreaAndPrefersIt)
{
    solvane::harness::RunResult run;
    std::string settings, defaults;
    vmtest::RunOnScriptThread([&] {
        solvane::harness::RunOptions options;
        options.frames = 1;
        options.bundleFiles = {{"games/defaults.ini", "; shipped\r\n[game]\r\ntitle = 'Cave Run'\r\nlevel=3 # first\r\n"}};
        options.afterTick = [&](int64_t) {
            settings = SaveFile("settings.ini");
            defaults = SaveFile("defaults.ini");
        };
        run = solvane::harness::RunDescription(Game(), options);
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    const int first = run.LineOf("ini start");
    ASSERT_GE(first, 0) << run.log;
    const std::vector<std::string> expected = {"ini start", "Cave Run", "3", "mine", "window", "2.50", "1", "0", "ini end"};
    EXPECT_EQ(vmtest::PrintedLines(run, first, expected.size()), expected) << run.log;
    EXPECT_EQ(settings, "[video]\r\nmode=\"window\"\r\nscale=\"2.500000\"\r\n[audio]\r\nvolume=\"80\"\r\n");
    EXPECT_EQ(defaults, "[game]\r\ntitle=\"mine\"\r\nlevel=\"3\"\r\n");
}

} // namespace
