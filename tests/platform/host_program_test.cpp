// The solvane program as a player starts it: what it says, and with which
// exit status, when the game or the folders it is given cannot be used.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gamedata/GameDataWriter.h"
#include "gamedata/chunks/Gen8.h"
#include "gamedata/description/Description.h"
#include "net/CurlLibrary.h"
#include "platform/VideoLibraries.h"
#include "platform/sdl/library/SdlLibrary.h"
#include "ProgramRun.h"

namespace {

namespace fs = std::filesystem;

class HostProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        program_ = fs::path(SOLVANE_BINARY_DIR) / "solvane";
        if (!fs::exists(program_)) GTEST_SKIP() << "solvane is not built at " << program_;
        std::string pattern = (fs::temp_directory_path() / "solvane-host-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        fs::create_directories(dir_ / "bundle" / "games");
        WriteGame(dir_ / "bundle" / "games" / "game.ios");
    }
    void TearDown() override
    {
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    static void WriteGame(const fs::path& path)
    {
        solvane::gamedata::GameDataWriter w;
        w.add_string_table();
        solvane::gamedata::WriteGen8(w, solvane::gamedata::Gen8Header{});
        const std::vector<uint8_t> bytes = w.Finish();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    // Runs the program headless (a display on the machine must not open
    // windows) with its own data home; the exit status, and every line it
    // printed in output.
    int Run(const std::string& arguments, std::string& output) const
    {
        const std::string command = "cd '" + dir_.string() + "' && XDG_DATA_HOME='" + Path("data") + "' '" +
                                    program_.string() + "' --host headless " + arguments + " 2>&1";
        return RunCommand(command, output);
    }

    fs::path program_;
    fs::path dir_;
};

TEST_F(HostProgram, RefusesWhatItCannotRunAndSaysWhy)
{
    fs::create_directories(dir_ / "folder");
    WriteGame(dir_ / "plain.ios");
    const std::string bundle = "--bundle '" + Path("bundle") + "' ";
    const struct {
        std::string arguments;
        int status;
        std::string says;
    } cases[] = {
        {"--bundle '" + Path("nowhere") + "'", 2,
         "cannot use --bundle \"" + Path("nowhere") + "\": No such file or directory"},
        {"--bundle '" + Path("plain.ios") + "'", 2, "cannot use --bundle \"" + Path("plain.ios") + "\": Not a directory"},
        {"--bundle ''", 2, "cannot use --bundle \"\": no folder given"},
        // A folder without its game is refused before the runner starts.
        {"--bundle '" + Path("folder") + "'", 2,
         "cannot use --bundle \"" + Path("folder") + "\": it holds no games/game.ios"},
        {bundle + "--save '" + Path("plain.ios") + "'", 2,
         "cannot use --save \"" + Path("plain.ios") + "\": Not a directory"},
        {bundle + "--frames 99999999999999999999999", 2, "--frames 99999999999999999999999 is too large"},
        {bundle + "-game '" + Path("missing.ios") + "'", 1,
         "Unable to find game!!: " + Path("missing.ios") + " (No such file or directory)"},
        {bundle + "-game '" + Path("folder") + "'", 1, "Unable to find game!!: " + Path("folder") + " (Is a directory)"},
        {bundle + "-game", 1, "No game to run: -game needs the path of a game data file"},
    };
    for (const auto& c : cases) {
        std::string output;
        // The frame limit comes last: a refusal must come before it is read.
        EXPECT_EQ(Run("--unpaced -headless " + c.arguments + " --frames 3", output), c.status) << c.arguments << "\n"
                                                                                         << output;
        EXPECT_NE(output.find(c.says), std::string::npos) << c.arguments << "\n" << output;
        EXPECT_EQ(output.find("Entering main loop."), std::string::npos) << c.arguments << "\n" << output;
        // The reason is given once, not echoed by a later stage.
        EXPECT_EQ(output.find(c.says), output.rfind(c.says)) << c.arguments << "\n" << output;
    }
}

TEST_F(HostProgram, RunsTheGameFileNamedOnTheCommandLine)
{
    // The bundle keeps lower-case names; a game file named outright is read
    // as it is named, wherever it lies.
    WriteGame(dir_ / "Capital Game.ios");
    std::string output;
    EXPECT_EQ(Run("--bundle '" + Path("bundle") + "' --save '" + Path("new/saves") + "' --frames 2 --unpaced -headless "
                  "-game '" + Path("Capital Game.ios") + "'",
                  output),
              0)
        << output;
    EXPECT_NE(output.find("Entering main loop."), std::string::npos) << output;
    // The save folder asked for is made.
    EXPECT_TRUE(fs::is_directory(dir_ / "new" / "saves")) << output;
}

TEST_F(HostProgram, DebugOutputFileGetsTheWholeLog)
{
    std::string output;
    ASSERT_EQ(Run("--bundle '" + Path("bundle") + "' --frames 2 --unpaced -headless -debugoutput run.log", output), 0)
        << output;
    std::ifstream in(dir_ / "run.log");
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Start-up lines appear only with -debugoutput; the rest is the usual log.
    for (const char* line : {"Create Error Form\n", "Entering main loop.\n", "Stopped after 2 frames.\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    // The lines before the runner reads its switches are there too.
    EXPECT_EQ(log.rfind("InitRunner\n", 0), 0u) << log;
    EXPECT_NE(log.find("CommandLine: -game "), std::string::npos) << log;
}

// The program's own lines and the game's come on one stream (standard error),
// in the order they happen; the start-up stages' times only with --verbose.
TEST_F(HostProgram, TheLogIsOneStreamAndStartUpTimesAreVerboseOnly)
{
    // A client's address line comes as it connects (nothing need answer).
    const auto packed = solvane::gamedata::PackDescription(R"(header { version 17; room_order 0; window 64 48 }
code {
entry "connect" { asm {
  push.d 0; conv.d.v; call network_create_socket, 1; pop.v.v self.client
  push.d 9; conv.d.v; push.s "127.0.0.1"; conv.s.v; push.v self.client; call network_connect, 3; popnull.v
  exit
} }
}
objects { object "client" { event create 0 "connect" } }
rooms { room "only" { size 64 48; instance { object 0; id 100001 }; creation_order 100001 } }
)",
                                                           "<client game>");
    ASSERT_TRUE(packed.ok()) << packed.error;
    std::ofstream(dir_ / "bundle" / "games" / "game.ios", std::ios::binary)
        .write(reinterpret_cast<const char*>(packed.bytes.data()), std::streamsize(packed.bytes.size()));
    for (const bool verbose : {false, true}) {
        std::string output;
        const std::string command = "cd '" + dir_.string() + "' && XDG_DATA_HOME='" + Path("data") + "' '" +
                                    program_.string() + "' --host headless --unpaced --frames 2 -headless --bundle '" +
                                    Path("bundle") + "'" + (verbose ? " --verbose" : "") + " 2> errors.txt";
        ASSERT_EQ(RunCommand(command, output), 0) << output;
        EXPECT_EQ(output, "") << "printed on standard output";
        std::ifstream in(dir_ / "errors.txt");
        const std::string errors((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t address = errors.find("Client address is ::ffff:127.0.0.1\n");
        EXPECT_NE(address, std::string::npos) << errors;
        EXPECT_LT(address, errors.find("Entering main loop.")) << "in order with the rest\n" << errors;
        EXPECT_EQ(errors.find("Start-up state 0 (initial) took ") != std::string::npos, verbose) << errors;
        EXPECT_EQ(errors.find("Start-up state 3 (runner starting) took ") != std::string::npos, verbose) << errors;
        // The prescribed start-up lines stay.
        for (const char* line : {"InitRunner\n", "CommandLine: ", "Entering main loop.\n"})
            EXPECT_NE(errors.find(line), std::string::npos) << line << "\n" << errors;
    }
}

// A frame past the frame limit is never drawn: the program says so at once
// and runs the rest.
TEST_F(HostProgram, AFramePastTheLimitIsNamedAsNeverCaptured)
{
    std::string output;
    fs::create_directories(dir_ / "frames");
    ASSERT_EQ(Run("--bundle '" + Path("bundle") + "' --unpaced -headless --capture-frames 1,3,7 --frames 3 "
                  "--capture-dir '" + Path("frames") + "'",
                  output),
              0)
        << output;
    EXPECT_NE(output.find("solvane: frame 7 will not be captured: --frames 3 stops the run before it\n"),
              std::string::npos)
        << output;
    EXPECT_EQ(output.find("frame 3 will not"), std::string::npos) << output;
    EXPECT_EQ(output.find("frame 1 will not"), std::string::npos) << output;
    EXPECT_TRUE(fs::exists(dir_ / "frames" / "frame-1.png"));
    EXPECT_TRUE(fs::exists(dir_ / "frames" / "frame-3.png"));
}

// An error that ends the game is printed once, with the texts of the error
// report, and the exit status is 1. A call of a function that does not
// exist stops the load and names the code that calls it.
TEST_F(HostProgram, AFatalErrorIsPrintedOnceAndALoadErrorNamesTheCaller)
{
    const struct {
        const char* code;
        std::string says;
    } cases[] = {
        {"push.d 3; conv.d.v; call keyboard_chek, 1; popnull.v",
         "ERROR!!! :: ERROR in action number 1\nof Create Event for object <undefined>:\nError on load\n"
         "Unable to find function keyboard_chek\ncalled in code entry make\n"},
        {"push.v self.nothing; popnull.v", "ERROR!!! :: " + std::string(92, '#') +
                                               "\nERROR in action number 1\nof Create Event for object thing:\n"
                                               "Variable thing.nothing"},
    };
    for (const auto& c : cases) {
        const auto packed = solvane::gamedata::PackDescription(
            std::string("header { version 17; room_order 0; window 64 48 }\ncode {\nentry \"make\" { asm {\n") +
                c.code +
                "\nexit\n} }\n}\nobjects { object \"thing\" { event create 0 \"make\" } }\n"
                "rooms { room \"only\" { size 64 48; instance { object 0; id 100001 }; creation_order 100001 } }\n",
            "<failing game>");
        ASSERT_TRUE(packed.ok()) << packed.error;
        std::ofstream(dir_ / "bundle" / "games" / "game.ios", std::ios::binary)
            .write(reinterpret_cast<const char*>(packed.bytes.data()), std::streamsize(packed.bytes.size()));
        std::string output;
        EXPECT_EQ(Run("--bundle '" + Path("bundle") + "' --unpaced -headless --frames 5", output), 1) << output;
        const size_t at = output.find(c.says);
        EXPECT_NE(at, std::string::npos) << c.code << "\n" << output;
        // Once: the message box's copy and its "Solvane: " line are not echoed.
        const std::string key = c.says.substr(c.says.rfind('\n', c.says.size() - 2) + 1);
        EXPECT_EQ(output.find(key), output.rfind(key)) << key << "\n" << output;
        EXPECT_EQ(output.find("Solvane: "), std::string::npos) << output;
        EXPECT_EQ(output.find(std::string(43, '_')), std::string::npos) << output;
    }
}

// The video and HTTP libraries open at a game's first video and request.
// Where they cannot be opened (here: files of those names that are no
// libraries, found first), the game still starts and runs, and the video and
// the request fail with a line that names the library; with the system's
// libraries the same game gets past opening them.
TEST_F(HostProgram, AGameRunsOnWithoutTheVideoAndHttpLibrariesAndSaysWhy)
{
    // The game ends two seconds after the request's answer (the video's
    // failure comes first: both libraries are tried at once, and the video
    // needs no network); ten seconds bound the run.
    const auto packed = solvane::gamedata::PackDescription(R"(header { version 17; room_order 0; window 64 48 }
code {
entry "open" { asm {
  push.d 0; conv.d.v; pop.v.v self.k
  push.s "clip.mp4"; conv.s.v; call video_open, 1; popnull.v
  push.s "http://127.0.0.1:9/"; conv.s.v; call http_get, 1; popnull.v
  exit
} }
entry "answered" { asm {
  push.d 120; conv.d.v; pop.v.v self.k
  exit
} }
entry "count" { asm {
  push.v self.k; push.d 0; conv.d.v; cmp.gt.v.v; bf idle
  push.v self.k; push.d 1; conv.d.v; sub.v.v; pop.v.v self.k
  push.v self.k; push.d 0; conv.d.v; cmp.eq.v.v; bf idle
  call game_end, 0; popnull.v
idle:
  exit
} }
}
objects { object "opener" { event create 0 "open"; event other 62 "answered"; event step 0 "count" } }
rooms { room "only" { size 64 48; speed 60; instance { object 0; id 100001 }; creation_order 100001 } }
)",
                                                           "<libraries game>");
    ASSERT_TRUE(packed.ok()) << packed.error;
    std::ofstream(dir_ / "bundle" / "games" / "game.ios", std::ios::binary)
        .write(reinterpret_cast<const char*>(packed.bytes.data()), std::streamsize(packed.bytes.size()));
    // Not a video: with the libraries, FFmpeg refuses it.
    std::ofstream(dir_ / "bundle" / "games" / "clip.mp4") << "not a video";
    fs::create_directories(dir_ / "fake");
    // The window library too: the headless host must not need it.
    for (const char* name : {SOLVANE_VIDEO_SONAME_AVFORMAT, SOLVANE_CURL_SONAME, SOLVANE_SDL_SONAME})
        std::ofstream(dir_ / "fake" / name) << "not a library";

    const std::string videoLine = "Videos cannot play: the video libraries could not be opened (";
    const std::string httpLine = "Download Error : The HTTP library could not be opened: ";
    for (const bool missing : {true, false}) {
        std::string output;
        const std::string environment = missing ? "LD_LIBRARY_PATH='" + Path("fake") + "' " : "";
        const std::string command = "cd '" + dir_.string() + "' && " + environment + "XDG_DATA_HOME='" + Path("data") +
                                    "' '" + program_.string() + "' --host headless -headless --exit-on-end --frames 600 --bundle '" +
                                    Path("bundle") + "' 2>&1";
        EXPECT_EQ(RunCommand(command, output), 0) << output;
        // It ended itself, not at the frame limit.
        EXPECT_EQ(output.find("Stopped after"), std::string::npos) << output;
        // The video fails either way; why is told only when the libraries are missing.
        EXPECT_NE(output.find("Observer called with playeritem status 2"), std::string::npos) << output;
        const size_t video = output.find(videoLine);
        const size_t http = output.find(httpLine);
        if (missing) {
            ASSERT_NE(video, std::string::npos) << output;
            ASSERT_NE(http, std::string::npos) << output;
            const std::string videoWhy = output.substr(video, output.find('\n', video) - video);
            const std::string httpWhy = output.substr(http, output.find('\n', http) - http);
            EXPECT_NE(videoWhy.find(SOLVANE_VIDEO_SONAME_AVFORMAT), std::string::npos) << videoWhy;
            EXPECT_NE(httpWhy.find(SOLVANE_CURL_SONAME), std::string::npos) << httpWhy;
        } else {
            EXPECT_EQ(video, std::string::npos) << output;
            EXPECT_EQ(http, std::string::npos) << output;
            // The request itself went out and found nothing listening.
            EXPECT_NE(output.find("Download Error : "), std::string::npos) << output;
        }
    }
}

// SDL opens when the window host starts. Without it (a file of its name that
// is no library, found first) the program says it cannot open a window and
// names the library, and stops with status 1; with it the same start gets as
// far as SDL's own refusal (of a video driver that does not exist), or, with
// no display to reach, says so instead of running the game unseen in SDL's
// fallback driver; and the headless host runs the game without ever loading
// it.
TEST_F(HostProgram, OnlyTheWindowHostOpensTheWindowLibraryAndSaysWhyWithoutIt)
{
    fs::create_directories(dir_ / "fake");
    std::ofstream(dir_ / "fake" / SOLVANE_SDL_SONAME) << "not a library";
    const std::string refusal = "solvane: cannot open a window: ";
    const std::string missingWhy = refusal + "the window library could not be opened (";
    const char* noDriver = "SDL_VIDEODRIVER=solvane-none";
    // A display that nothing serves, and no other kind of display. SDL's
    // video start-up gets as far as the session bus library, whose failed
    // connection leaves a buffer the leak check would report (not ours: the
    // test programs suppress it, the program under test has no such list).
    const char* noDisplay = "DISPLAY=:64999 WAYLAND_DISPLAY= SDL_VIDEODRIVER= ASAN_OPTIONS=detect_leaks=0";
    const struct {
        const char* host;
        bool fake;
        const char* env;
        int status;
        bool loaded;  // the loader's log shows SDL
        const char* why;  // the refusal's reason, when SDL was opened
    } cases[] = {
        {"window", true, noDriver, 1, false, nullptr},
        {"window", false, noDriver, 1, true, nullptr},
        {"window", false, noDisplay, 1, true, "no display could be reached (DISPLAY is :64999)"},
        {"headless", false, noDriver, 0, false, nullptr},
    };
    for (const auto& c : cases) {
        std::string output;
        const std::string command = "cd '" + dir_.string() + "' && " +
                                    (c.fake ? "LD_LIBRARY_PATH='" + Path("fake") + "' " : std::string()) +
                                    "LD_DEBUG=libs " + c.env + " XDG_DATA_HOME='" + Path("data") +
                                    "' '" + program_.string() + "' --host " + c.host +
                                    " --unpaced --frames 2 --bundle '" + Path("bundle") + "' 2>&1";
        const std::string what = std::string(c.host) + (c.fake ? " without SDL" : "") + " " + c.env + "\n";
        ASSERT_EQ(RunCommand(command, output), c.status) << what << output;
        const size_t at = output.find(refusal);
        const std::string line = at == std::string::npos ? "" : output.substr(at, output.find('\n', at) - at);
        if (c.status == 0) {
            EXPECT_NE(output.find("Stopped after 2 frames."), std::string::npos) << what << output;
            EXPECT_EQ(at, std::string::npos) << what << line;
        } else {
            ASSERT_NE(at, std::string::npos) << what << output;
            EXPECT_EQ(output.find("Entering main loop."), std::string::npos) << what << output;
            EXPECT_EQ(line.rfind(missingWhy, 0) == 0, c.fake) << what << line;
            if (c.fake) {
                EXPECT_NE(line.find(SOLVANE_SDL_SONAME), std::string::npos) << line;
            }
            if (c.why) {
                EXPECT_EQ(line, refusal + c.why) << what;
            }
        }
        // The loader's "calling init: PATH" line of each library it loaded.
        bool loaded = false;
        for (size_t line = output.find("calling init: "); line != std::string::npos;
             line = output.find("calling init: ", line + 1)) {
            const std::string path = output.substr(line, output.find('\n', line) - line);
            loaded = loaded || path.find(std::string("/") + SOLVANE_SDL_SONAME) != std::string::npos;
        }
        EXPECT_EQ(loaded, c.loaded) << what;
    }
}

} // namespace
