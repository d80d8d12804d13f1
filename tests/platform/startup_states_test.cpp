// A packed game run headless goes through the start-up states in order,
// with the time each took in the log: the splash, the runner's start
// ("InitRunner") and its reading of the game file, the game's frames, and
// the same again after the game ends.
#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gamedata/description/Description.h"
#include "gfx/GraphicsDevice.h"
#include "harness/GameHarness.h"
#include "platform/headless/Host.h"

namespace {

using Lines = std::vector<std::string>;

// Ends the game in its second step.
const char* const kGameEndingInItsSecondStep = R"(header { version 17; room_order 0 }
code {
entry "create" { asm {
push.d 0; pop.v.d self.count
exit
} }
entry "step" { asm {
push.v self.count; pushi 1; add.i.v; pop.v.v self.count
push.v self.count; pushi 2; cmp.eq.i.v; bf keep
call game_end, 0; popnull.v
keep:
exit
} }
}
objects { object "ender" { event create 0 "create"; event step 0 "step" } }
rooms { room "only" { instance { object 0; id 100001 }; creation_order 100001 } }
)";

// The lines holding one of the texts, cut to the text.
Lines Matching(const solvane::harness::RunResult& run, const Lines& texts)
{
    Lines out;
    for (const std::string& line : run.lines)
        for (const std::string& text : texts)
            if (line.find(text) != std::string::npos) {
                out.push_back(text);
                break;
            }
    return out;
}

TEST(StartupStates, RunInOrderWithTheirTimesAndAgainAfterTheGameEnds)
{
    solvane::harness::RunOptions options;
    // The game ends at the limit: it starts again before the run stops.
    options.frames = 2;
    options.exitOnGameEnd = false;
    const auto run = solvane::harness::RunDescription(kGameEndingInItsSecondStep, options);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    const Lines start = {"Start-up state 0 (initial) took ", "Start-up state 1 (splash image) took ",
                         "Start-up state 2 (start runner) took ", "InitRunner", "games/game.ios took ",
                         "Entering main loop.", "Start-up state 3 (runner starting) took "};
    Lines expected = start;
    expected.push_back("Start-up state 7 (running) took ");
    expected.insert(expected.end(), start.begin() + 2, start.end());
    expected.push_back("Stopped after 2 frames.");
    Lines texts = start;
    texts.push_back("Start-up state 7 (running) took ");
    texts.push_back("Stopped after 2 frames.");
    EXPECT_EQ(Matching(run, texts), expected) << run.log;
    // Every state's time is a count of microseconds.
    for (const std::string& line : run.lines)
        if (line.rfind("Start-up state", 0) == 0) {
            EXPECT_NE(line.find(" took "), std::string::npos) << line;
            EXPECT_EQ(line.substr(line.size() - 6), " usecs") << line;
        }
}

TEST(StartupStates, TheSplashImageIsReadFromTheBundleAndFreedAtInitRunnerUnlessHeadless)
{
    const struct {
        Lines runnerArgs;
        Lines expected;
    } cases[] = {
        {{}, {"ES2 rendering ", "InitRunner", "FreeSplash", "FreePNGFile()", "FreeSplash - finished",
              "Entering main loop."}},
        {{"-headless"}, {"InitRunner", "Entering main loop."}},
    };
    for (const auto& c : cases) {
        solvane::harness::RunOptions options;
        options.frames = 1;
        options.runnerArgs = c.runnerArgs;
        // Both orientations: the surface's shape is whatever the last game left.
        options.bundleFiles = {{"launchscreen.png", "not an image"}, {"launchscreen-landscape.png", "not an image"}};
        const auto run = solvane::harness::RunDescription(kGameEndingInItsSecondStep, options);
        ASSERT_EQ(run.exitStatus, 0) << run.log;
        EXPECT_EQ(Matching(run, {"ES2 rendering ", "InitRunner", "FreeSplash - finished", "FreeSplash", "FreePNGFile()",
                                 "Entering main loop."}),
                  c.expected)
            << run.log;
    }
}

// Records what the splash was drawn with and the colour it left on screen.
class SplashWatchingHost : public HeadlessHost {
public:
    struct Drawn {
        int fill;
        float red, green, blue, alpha;
        std::vector<uint8_t> pixel;
    };
    std::vector<Drawn> drawn;

protected:
    void RenderSplash(const std::vector<uint8_t>& image, int fill, float red, float green, float blue,
                      float alpha) override
    {
        HeadlessHost::RenderSplash(image, fill, red, green, blue, alpha);
        std::vector<uint8_t> pixel(4);
        if (const GraphicsBackend* device = Graphics_GetBackend(); device && device->hasContext()) {
            glBindFramebuffer(GL_FRAMEBUFFER, device->screenFramebuffer());
            glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
        }
        drawn.push_back({fill, red, green, blue, alpha, pixel});
    }
};

TEST(StartupStates, LaunchScreenSettingsGiveTheSplashItsColourAndFill)
{
    namespace fs = std::filesystem;
    solvane::harness::TempFolder dir("solvane-splash");
    const fs::path bundle = dir.path / "bundle";
    fs::create_directories(bundle / "games");
    const auto packed = solvane::gamedata::PackDescription(kGameEndingInItsSecondStep, "<test>");
    ASSERT_TRUE(packed.ok()) << packed.error;
    std::ofstream(bundle / "games" / "game.ios", std::ios::binary)
        .write(reinterpret_cast<const char*>(packed.bytes.data()), static_cast<std::streamsize>(packed.bytes.size()));
    std::ofstream(bundle / "games" / "options.ini") << "[iOS]\nQXLaunchScreenBackgroundRed=1\n"
                                                        "QXLaunchScreenBackgroundGreen=0.2\n"
                                                        "QXLaunchScreenBackgroundBlue=0\n"
                                                        "QXLaunchScreenBackgroundFill=1.9\n";
    std::ofstream(bundle / "launchscreen.png") << "not an image";
    std::ofstream(bundle / "launchscreen-landscape.png") << "not an image";

    HostOptions options;
    options.bundle = bundle.string();
    options.saveDir = (dir.path / "save").string();
    options.frameLimit = 1;
    options.paced = false;
    SplashWatchingHost host;
    ASSERT_EQ(host.Run(options), 0);
    ASSERT_EQ(host.drawn.size(), 1u);
    const auto& d = host.drawn[0];
    EXPECT_EQ(d.fill, 1);
    EXPECT_FLOAT_EQ(d.red, 1.0f);
    EXPECT_FLOAT_EQ(d.green, 0.2f);
    EXPECT_FLOAT_EQ(d.blue, 0.0f);
    EXPECT_FLOAT_EQ(d.alpha, 1.0f);
    // The image cannot be decoded: the colour is what shows.
    EXPECT_EQ(d.pixel, (std::vector<uint8_t>{255, 51, 0, 255}));
}

} // namespace
