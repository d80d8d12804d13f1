// The high-score table: insertion order, the file's bytes, damaged files
// refused whole, a save and load through the save area, a failed save that
// keeps the scores, the drawn layout, and the script functions in a game.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lib/HighScores.h"
#include "support/TempFileAreas.h"
#include "vm/InterpreterFixture.h"

namespace {

namespace fs = std::filesystem;

// Copies all places so that whole tables can be compared. A null name is replaced first, because a
// std::string must not be built from a null pointer.
std::vector<std::pair<std::string, int>> Table()
{
    std::vector<std::pair<std::string, int>> t;
    for (int i = 0; i < kHighScorePlaces; ++i) {
        const char* name = HighScore_Name(i);
        t.push_back({name ? name : "<none>", HighScore_Value(i)});
    }
    return t;
}

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// The table is global state. Resetting it on both sides keeps scores of other tests out and those
// of this one in.
class HighScores : public ::testing::Test {
protected:
    void SetUp() override { INITIALIZE_Score(); }
    void TearDown() override { INITIALIZE_Score(); }
};

TEST_F(HighScores, InsertsBelowEqualScoresAndDropsTheTenth)
{
    // A zero only ties with the placeholder entries, and ties go below, so it falls off the end
    // and the table does not count as changed.
    HighScore_Add("zero", 0);
    EXPECT_FALSE(HighScore_Changed());
    HighScore_Add("a", 50);
    HighScore_Add("b", 50);
    HighScore_Add("c", 70);
    EXPECT_TRUE(HighScore_Changed());
    // The equal scores a and b keep their order of arrival, while c moves above both.
    auto t = Table();
    EXPECT_EQ(t[0], (std::pair<std::string, int>{"c", 70}));
    EXPECT_EQ(t[1], (std::pair<std::string, int>{"a", 50}));
    EXPECT_EQ(t[2], (std::pair<std::string, int>{"b", 50}));
    EXPECT_EQ(t[9], (std::pair<std::string, int>{"<nobody>", 0}));
    // Places run from 0 to 9; outside them the value is 0 and the name null.
    EXPECT_EQ(HighScore_Value(-1), 0);
    EXPECT_EQ(HighScore_Value(10), 0);
    EXPECT_EQ(HighScore_Name(10), nullptr);
}

TEST_F(HighScores, WritesPaddedNamesAndTheTotalLength)
{
    HighScore_Add("fives", 9);
    HighScore_Add("four", 7);
    const std::vector<uint8_t> bytes = HighScore_SaveBytes();
    // 8 + ten (length, score) pairs + "fives" padded to 8 + "four" + eight "<nobody>".
    const size_t total = 8 + 10 * 8 + 8 + 4 + 8 * 8;
    // The sum comes to 164 bytes. Stopping on a mismatch keeps the slices below within the data.
    ASSERT_EQ(bytes.size(), total);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "HISC");
    // Two bytes of the little-endian length are enough to compare a total this small.
    EXPECT_EQ(bytes[4] | bytes[5] << 8, int(total));
    // The stored length is the real 5, and three bytes of 0xF0 fill the name up to a multiple of
    // four. The entry takes 4 + 8 + 4 = 16 bytes.
    const std::vector<uint8_t> first(bytes.begin() + 8, bytes.begin() + 24);
    EXPECT_EQ(first, (std::vector<uint8_t>{5, 0, 0, 0, 'f', 'i', 'v', 'e', 's', 0xF0, 0xF0, 0xF0, 9, 0, 0, 0}));
    // A name whose length is already a multiple of four gets no padding, so this entry takes 12
    // bytes.
    const std::vector<uint8_t> second(bytes.begin() + 24, bytes.begin() + 36);
    EXPECT_EQ(second, (std::vector<uint8_t>{4, 0, 0, 0, 'f', 'o', 'u', 'r', 7, 0, 0, 0}));
}

TEST_F(HighScores, RefusesDamagedFilesWithoutChangingTheTable)
{
    HighScore_Add("kept", 5);
    const std::vector<uint8_t> good = HighScore_SaveBytes();
    // Overwrites the total length at bytes 4 to 7, lowest byte first. It works on a copy, so good
    // stays intact for the next case; the input needs at least 8 bytes.
    auto stated = [](std::vector<uint8_t> b, uint32_t n) {
        for (int i = 0; i < 4; ++i) b[4 + size_t(i)] = uint8_t(n >> (8 * i));
        return b;
    };
    auto cut = [](std::vector<uint8_t> b, size_t n) {
        b.resize(n);
        return b;
    };
    // Builds a file with a single entry whose name claims the given length while 64 bytes follow.
    // The total in the header is correct, so the name length is the only thing to object to.
    auto named = [](uint32_t length) {
        std::vector<uint8_t> b = Bytes("HISC\0\0\0\0");
        // The literal converts only up to its first NUL, so this adds the four length bytes of the
        // header.
        b.resize(8);
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(length >> (8 * i)));
        b.resize(b.size() + 64, 'x');
        const uint32_t n = uint32_t(b.size());
        for (int i = 0; i < 4; ++i) b[4 + size_t(i)] = uint8_t(n >> (8 * i));
        return b;
    };
    // The two short cases differ: in one all bytes are present but the stated length ends two
    // early, in the other the bytes themselves are missing and the length agrees.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"wrong tag", Bytes("HISX\x08\0\0\0")},
        {"length beyond the data", stated(good, uint32_t(good.size() + 1))},
        {"length inside the header", stated(good, 4)},
        {"entries cut short by the length", stated(good, uint32_t(good.size() - 2))},
        {"file cut inside a score", stated(cut(good, good.size() - 2), uint32_t(good.size() - 2))},
        {"name beyond the data", named(200)},
        {"only a header", stated(cut(good, 8), 8)},
    };
    // Some files hold sound entries ahead of the damage, so comparing the whole table shows that
    // none of them was taken over.
    const auto before = Table();
    for (const auto& c : cases) {
        EXPECT_FALSE(HighScore_LoadBytes(c.bytes.data(), c.bytes.size())) << c.name;
        EXPECT_EQ(Table(), before) << c.name;
    }
    // A name longer than 256 bytes ends the entries read; the rest stay.
    std::vector<uint8_t> longName = {'H', 'I', 'S', 'C', 0, 0, 0, 0, 3, 0, 0, 0, 'n', 'e', 'w', 0xF0, 9, 0, 0, 0, 44, 1, 0, 0};
    // The second entry claims 44 + 256 = 300 name bytes, over the limit of 256. The file becomes
    // 88 bytes long, which fits the single length byte set next.
    longName.resize(longName.size() + 64, 'x');
    longName[4] = uint8_t(longName.size());
    EXPECT_TRUE(HighScore_LoadBytes(longName.data(), longName.size()));
    // Only the entry before the overlong name is taken, so the first place changes and the others
    // keep what they held.
    auto expected = before;
    expected[0] = {"new", 9};
    EXPECT_EQ(Table(), expected);
}

TEST_F(HighScores, SavesAndLoadsThroughTheSaveAreaAndKeepsScoresAFailedSaveLost)
{
    testsupport::TempFileAreas areas;
    areas.Open("solvane-scores");
    const std::string file = areas.m_root + "save/hiscore.dat";

    // A directory where the file belongs: the save fails and says so.
    fs::create_directories(file);
    HighScore_Add("ann", 300);
    EXPECT_FALSE(FINALIZE_Score());
    // The changed mark has to survive a failed save, or the next FINALIZE_Score would have no sign
    // that scores are still unsaved.
    EXPECT_TRUE(HighScore_Changed());
    fs::remove(file);

    // With the directory gone the next save succeeds and must write both ann, left from the failed
    // attempt, and bob.
    HighScore_Add("bob", 200);
    EXPECT_TRUE(FINALIZE_Score());
    EXPECT_FALSE(HighScore_Changed());
    const auto saved = Table();

    // Empties the table in memory, so that what is compared next can only come from the file.
    INITIALIZE_Score();
    HighScore_EnsureLoaded();
    EXPECT_EQ(Table(), saved);
    EXPECT_EQ(Table()[1], (std::pair<std::string, int>{"bob", 200}));

    // Drawn: names at x1, scores right-aligned against x2, a tenth apart.
    const auto texts = HighScore_Layout(10, 100, 210, 200, [](const char* t) { return 6.0f * float(strlen(t)); });
    // Ten places with two texts each, alternating name and score, so even indexes are names and
    // odd ones scores.
    ASSERT_EQ(texts.size(), 20u);
    EXPECT_EQ(texts[0].text, "ann");
    EXPECT_EQ(texts[0].x, 10);
    EXPECT_EQ(texts[1].text, "300");
    // The measuring function counts 6 a character, so "300" is 18 wide and starts at 192.
    EXPECT_EQ(texts[1].x, 210 - 18);
    // The height from 100 to 200 gives rows of 10: the second row lies at 110 and the tenth at
    // 190.
    EXPECT_EQ(texts[3].y, 110);
    EXPECT_EQ(texts[19].y, 190);
    areas.Close();
}

// Writes the assembly through small lambdas that append to one string. Arguments are pushed last
// to first, hence the score before the name for highscore_add.
std::string ScoreGame()
{
    std::string a;
    auto text = [&](const std::string& s) { a += "push.s \"" + s + "\"; conv.s.v\n"; };
    auto num = [&](double d) { a += "push.d " + std::to_string(d) + "; conv.d.v\n"; };
    auto call = [&](const char* f, int n) { a += std::string("call ") + f + ", " + std::to_string(n) + "\n"; };
    auto show = [&] { call("show_debug_message", 1); a += "popnull.v\n"; };
    auto drop = [&] { a += "popnull.v\n"; };
    text("scores start"); show();
    call("highscore_clear", 0); drop();
    num(10); text("ann"); call("highscore_add", 2); drop();
    num(30); text("bob"); call("highscore_add", 2); drop();
    num(10); text("cy"); call("highscore_add", 2); drop();
    // Script places count from 1, so 0 and 11 lie just outside the table at either end.
    for (int place : {1, 2, 3, 4, 0, 11}) {
        num(place); call("highscore_name", 1); show();
        num(place); call("highscore_value", 1); show();
    }
    // Read from the last push back, the arguments are 0, 100, 300, 200. Only the call itself is
    // tried here; its result is dropped.
    num(200); num(300); num(100); num(0); call("draw_highscore", 4); drop();
    text("scores end"); show();
    return "header { version 17 }\nglobal_init { code \"init\" }\ncode {\n  entry \"init\" { asm {\n" + a + "exit\n  } }\n}\n";
}

TEST(HighScoreGame, GameCodeSetsAndReadsPlacesInRange)
{
    const solvane::harness::RunResult run = vmtest::RunGameOneFrame(ScoreGame().c_str());
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    // The game may log other lines, so the comparison starts at the script's own marker.
    const int first = run.LineOf("scores start");
    ASSERT_GE(first, 0) << run.log;
    // The later score of 10 stands below the earlier one. An unused place reads "<nobody>" and 0,
    // while a place out of range reads an empty name and 0.
    const std::vector<std::string> expected = {"scores start", "bob", "30", "ann", "10", "cy", "10", "<nobody>", "0",
                                               "", "0", "", "0", "scores end"};
    EXPECT_EQ(vmtest::PrintedLines(run, first, expected.size()), expected) << run.log;
}

} // namespace
