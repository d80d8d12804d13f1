// Runs the solvane-pack program end to end.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "FileBytes.h"
#include "gamedata/description/Description.h"

namespace solvane::gamedata {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;

// Drives the built solvane-pack executable through a shell and judges it by its exit status, its
// printed text and the files it leaves. The fixture gives a test an empty temporary folder; the
// test writes a description there, passes its path to Run, then inspects the log and the output
// path. Run appends to the caller's string, so a log reused over several runs accumulates until
// the test clears it. Where the program is not built, the tests skip instead of failing.
class PackProgram : public ::testing::Test {
protected:
  void SetUp() override {
    program_ = fs::path(SOLVANE_BINARY_DIR) / "solvane-pack";
    // The skip returns from SetUp before dir_ is set. TearDown still runs, which is why it tests
    // for an empty path.
    if (!fs::exists(program_)) GTEST_SKIP() << "solvane-pack is not built at " << program_;
    // The process id keeps test processes running at once apart; tests within one process share
    // the name, so the folder is emptied first.
    dir_ = fs::temp_directory_path() / ("solvane-pack-test-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  fs::path Write(const std::string& name, const std::string& text) {
    fs::path path = dir_ / name;
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // program is run on it.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  // Runs the program with arguments; returns the exit status, output in `output`.
  int Run(const std::string& arguments, std::string& output) {
    // popen captures standard output alone; 2>&1 brings the error messages into the same text.
    std::string command = "'" + program_.string() + "' " + arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return -1;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    int status = ::pclose(pipe);
    // A program ended by a signal has no exit status, so it yields -1, which no real status (0 to
    // 255) can equal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  static Bytes ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  fs::path program_;
  fs::path dir_;
};

TEST_F(PackProgram, WritesWhatTheLibraryPacksIntoNewFolders) {
  const std::string text = "header { name \"Round\" }\nstrings { \"trip\" }\n";
  fs::path input = Write("in.game", text);
  // Neither "out" nor "games" exists yet, so the program has to create both.
  fs::path output = dir_ / "out" / "games" / "game.ios";
  std::string log;
  ASSERT_EQ(Run("'" + input.string() + "' -o '" + output.string() + "'", log), 0) << log;
  EXPECT_EQ(log, "");
  EXPECT_EQ(ReadFile(output), PackDescription(text, "in.game").bytes);
  EXPECT_FALSE(fs::exists(output.string() + ".part"));
}

TEST_F(PackProgram, BadDescriptionExitsWithStatusOneAndWritesNothing) {
  fs::path input = Write("bad.game", "header {\n  version 17\n  colour blue\n}\n");
  fs::path output = dir_ / "bad.ios";
  std::string log;
  EXPECT_EQ(Run("'" + input.string() + "' -o '" + output.string() + "'", log), 1);
  EXPECT_EQ(log, input.string() + ":3: unknown header field 'colour'\n");
  EXPECT_FALSE(fs::exists(output));
}

// Rooms with no room_order in the header give a game with no first room
// (an empty window): the packer still packs it, and says how to mend it.
TEST_F(PackProgram, RoomsWithoutARoomOrderAreWarnedOfWithTheFix) {
  const struct {
    const char* header;
    const char* rooms;
    bool warned;
  } cases[] = {
      {"header {\n  version 17\n}\n", "rooms { room \"a\" { } }\n", true},
      {"header {\n  version 17\n  room_order\n}\n", "rooms { room \"a\" { } }\n", true},
      {"header {\n  version 17\n  room_order 0\n}\n", "rooms { room \"a\" { } }\n", false},
      {"header {\n  version 17\n}\n", "", false},
      {"header {\n  version 17\n}\n", "rooms { empty }\n", false},
  };
  for (const auto& c : cases) {
    const std::string text = std::string(c.header) + c.rooms;
    fs::path input = Write("rooms.game", text);
    fs::path output = dir_ / "rooms.ios";
    // The cases share one output path; a file left by the previous case would satisfy the exists
    // check below.
    fs::remove(output);
    std::string log;
    ASSERT_EQ(Run("'" + input.string() + "' -o '" + output.string() + "'", log), 0) << text << log;
    EXPECT_TRUE(fs::exists(output)) << text;
    if (c.warned) {
      EXPECT_EQ(log, input.string() +
                         ":1: warning: the header has no room_order, so the game starts in no room and shows an "
                         "empty window: add \"room_order 0\" to the header (the rooms to play, first room first)\n")
          << text;
    } else {
      EXPECT_EQ(log, "") << text;
    }
  }
}

TEST_F(PackProgram, UsageErrors) {
  std::string log;
  EXPECT_EQ(Run("", log), 2);
  EXPECT_NE(log.find("usage: solvane-pack"), std::string::npos);
  EXPECT_EQ(Run("a.game", log), 2);
  EXPECT_EQ(Run("a.game -o", log), 2);
  EXPECT_EQ(Run("a.game b.game -o x", log), 2);
  EXPECT_EQ(Run("--frobnicate", log), 2);
  // Drops the usage text gathered from the five runs above, so the search below sees the last run
  // alone.
  log.clear();
  EXPECT_EQ(Run("'" + (dir_ / "missing.game").string() + "' -o '" + (dir_ / "x.ios").string() + "'", log), 1);
  EXPECT_NE(log.find("cannot open"), std::string::npos) << log;
}

} // namespace
} // namespace solvane::gamedata
