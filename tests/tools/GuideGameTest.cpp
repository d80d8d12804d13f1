// The game docs/writing-games.md builds, kept as games/guide/guide.game:
// packed with the beep its script makes and played headless with keys
// pressed on the host, it moves its square, counts and beeps, draws the
// count, and ends on Escape. The guide's own text is checked too: its
// first step, a whole game, packs and runs, and every line it shows of the
// game is a line of the game tested here.
#include <gtest/gtest.h>


#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gamedata/description/Description.h"
#include "harness/GameHarness.h"
#include "support/PngPicture.h"
#include "platform/headless/Host.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSource = fs::path(SOLVANE_SOURCE_DIR);

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Packs the description in a fresh folder beside the beep that
// games/guide/make-sound.sh makes there, as the guide tells its reader to.
solvane::gamedata::PackResult PackWithBeep(const std::string& description)
{
    solvane::harness::TempFolder folder("solvane-guide");
    std::ofstream(folder.path / "guide.game", std::ios::binary) << description;
    const std::string make =
        "'" + (kSource / "games/guide/make-sound.sh").string() + "' '" + folder.path.string() + "' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) {
        solvane::gamedata::PackResult failed;
        failed.error = "the beep could not be made in " + folder.path.string();
        return failed;
    }
    return solvane::gamedata::PackDescriptionFile((folder.path / "guide.game").string());
}

solvane::harness::RunResult RunPacked(const solvane::gamedata::PackResult& packed, solvane::harness::RunOptions options)
{
    for (const auto& [name, bytes] : packed.files)
        options.bundleFiles.emplace_back("games/" + name, std::string(bytes.begin(), bytes.end()));
    return solvane::harness::RunGameBytes(packed.bytes, options);
}

using Picture = testsupport::PngPicture;
using testsupport::ReadPng;

struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool Empty() const { return right < 0; }
};

// The text's band at the top of the frame, and what lies below it.
constexpr int kBandHeight = 40;

// The box round the square's pixels below the band: its orange rim and
// light centre are the only ones there with red high and blue low.
Box SquareBox(const Picture& p)
{
    Box box;
    for (int y = kBandHeight; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const uint8_t* c = p.At(x, y);
            if (c[0] < 0xF0 || c[2] > 0x60) continue;
            box.left = std::min(box.left, x), box.right = std::max(box.right, x);
            box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
        }
    return box;
}

// The yellow pixels of the text band at the top left, as a picture of their own.
std::vector<bool> TextBand(const Picture& p)
{
    std::vector<bool> band;
    for (int y = 0; y < kBandHeight; ++y)
        for (int x = 0; x < 160; ++x) {
            const uint8_t* c = p.At(x, y);
            band.push_back(c[0] > 0xC0 && c[1] > 0xC0 && c[2] < 0x60);
        }
    return band;
}

int Count(const solvane::harness::RunResult& run, const std::string& text)
{
    return int(std::count_if(run.lines.begin(), run.lines.end(),
                             [&](const std::string& line) { return line.find(text) != std::string::npos; }));
}

// The fenced blocks of the guide marked as game text.
std::vector<std::string> GuideBlocks()
{
    std::istringstream guide(ReadText(kSource / "docs/writing-games.md"));
    std::vector<std::string> blocks;
    std::string line;
    bool inside = false;
    while (std::getline(guide, line)) {
        if (!inside && line == "```game") {
            inside = true;
            blocks.emplace_back();
        } else if (inside && line == "```") {
            inside = false;
        } else if (inside) {
            blocks.back() += line + "\n";
        }
    }
    return blocks;
}

std::string Trimmed(const std::string& line)
{
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return line.substr(first, line.find_last_not_of(" \t") + 1 - first);
}

} // namespace

TEST(GuideGame, ArrowKeysMoveTheSquareWhichCountsBeepsAndEndsOnEscape)
{
    const auto packed = PackWithBeep(ReadText(kSource / "games/guide/guide.game"));
    ASSERT_TRUE(packed.ok()) << packed.error;
    solvane::harness::TempFolder out("solvane-guide-frames");
    solvane::harness::RunOptions options;
    options.frames = 200;
    options.captureFrames = {3, 45};
    options.captureDir = out.path.string();
    // Right held over 20 steps, up over 5, then Escape tapped. A key that
    // goes down before a step and up before a later one is held through
    // every step between.
    constexpr int kRightFrom = 5, kRightTo = 25, kUpFrom = 30, kUpTo = 35, kEscape = 50;
    options.beforeTick = [&](int64_t frame, HeadlessHost& host) {
        if (frame == kRightFrom) host.InjectKeyDown(39);
        if (frame == kRightTo) host.InjectKeyUp(39);
        if (frame == kUpFrom) host.InjectKeyDown(38);
        if (frame == kUpTo) host.InjectKeyUp(38);
        if (frame == kEscape) host.InjectKeyDown(27);
        if (frame == kEscape + 1) host.InjectKeyUp(27);
    };
    const auto run = RunPacked(packed, options);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_FALSE(run.Contains("ERROR")) << run.log;

    // Two arrow keys pressed: two presses counted, each with its beep.
    EXPECT_TRUE(run.Contains("player: ready")) << run.log;
    EXPECT_EQ(Count(run, "player: press "), 2) << run.log;
    EXPECT_TRUE(run.Contains("player: press 1 at ")) << run.log;
    EXPECT_TRUE(run.Contains("player: press 2 at ")) << run.log;
    EXPECT_EQ(Count(run, ", beep playing 1"), 2) << run.log;
    // Escape ended it, long before the frame limit.
    EXPECT_TRUE(run.Contains("player: bye after 2 presses")) << run.log;
    EXPECT_TRUE(run.Contains("###game_end###0")) << run.log;
    EXPECT_FALSE(run.Contains("Stopped after")) << run.log;

    // The square: 16 pixels a side round the room's middle at first, then
    // two pixels on for every step a key was held.
    const Picture first = ReadPng(out.path / "frame-3.png");
    const Picture moved = ReadPng(out.path / "frame-45.png");
    ASSERT_EQ(first.width, 320) << run.log;
    ASSERT_EQ(moved.width, 320) << run.log;
    const Box before = SquareBox(first), after = SquareBox(moved);
    ASSERT_FALSE(before.Empty());
    ASSERT_FALSE(after.Empty());
    EXPECT_EQ(before.left, 152);
    EXPECT_EQ(before.top, 112);
    EXPECT_EQ(before.right - before.left + 1, 16);
    EXPECT_EQ(before.bottom - before.top + 1, 16);
    EXPECT_EQ(after.left, 152 + 2 * (kRightTo - kRightFrom));
    EXPECT_EQ(after.top, 112 - 2 * (kUpTo - kUpFrom));
    EXPECT_EQ(after.right - after.left + 1, 16);

    // The count is drawn in yellow at the top left, and changes its picture.
    const std::vector<bool> textBefore = TextBand(first), textAfter = TextBand(moved);
    EXPECT_GT(std::count(textBefore.begin(), textBefore.end(), true), 20);
    EXPECT_GT(std::count(textAfter.begin(), textAfter.end(), true), 20);
    EXPECT_NE(textBefore, textAfter);
}

TEST(GuideGame, GuideShowsTheGameItBuilds)
{
    const std::vector<std::string> blocks = GuideBlocks();
    ASSERT_GE(blocks.size(), 5u) << "no ```game blocks in docs/writing-games.md";

    // The first step is a whole game: it packs and says it is ready.
    const auto first = PackWithBeep(blocks.front());
    ASSERT_TRUE(first.ok()) << first.error;
    solvane::harness::RunOptions options;
    options.frames = 5;
    const auto run = RunPacked(first, options);
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_TRUE(run.Contains("player: ready")) << run.log;

    // Every line a step shows is a line of the game tested above ("..."
    // stands for lines left out).
    std::vector<std::string> game;
    std::istringstream text(ReadText(kSource / "games/guide/guide.game"));
    for (std::string line; std::getline(text, line);) game.push_back(Trimmed(line));
    for (const std::string& block : blocks) {
        std::istringstream lines(block);
        for (std::string line; std::getline(lines, line);) {
            const std::string shown = Trimmed(line);
            if (shown.empty() || shown == "...") continue;
            EXPECT_NE(std::find(game.begin(), game.end(), shown), game.end())
                << "the guide shows a line games/guide/guide.game does not have: " << shown;
        }
    }
}
