// Animated GIFs recorded from a surface, as a player's image viewer sees
// them: a packed game draws ten different frames, adds each with its own
// delay and saves the GIF; Python's PIL decodes the file and reports each
// frame's colours and delay, which must match what was drawn within the
// quantiser's error.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/MemoryManager.h"
#include "gfx/PillowReader.h"
#include "harness/GameHarness.h"
#include "core/LoadSave.h"

namespace {

using Asm = std::string;

// Each value helper returns assembly text that leaves exactly one value on the stack, which lets
// them nest as arguments of Call. The text goes in unescaped, so it must not contain a quote.
Asm Str(const std::string& text) { return "push.s \"" + text + "\"; conv.s.v\n"; }
// Seventeen significant digits bring a double back unchanged.
Asm Num(double n)
{
    std::ostringstream out;
    out.precision(17);
    out << "push.d " << n << "; conv.d.v\n";
    return out.str();
}
// Arguments are pushed last to first, so the first one ends on top of the stack. Nested calls
// therefore also run from the last argument to the first.
Asm Call(const std::string& name, std::vector<Asm> args = {})
{
    Asm out;
    for (auto it = args.rbegin(); it != args.rend(); ++it) out += *it;
    return out + "call " + name + ", " + std::to_string(args.size()) + "\n";
}
// Drops the result, so that a statement leaves the stack as it found it.
Asm Do(const Asm& a) { return a + "popnull.v\n"; }
// Prints "label value" as one debug line, which After later finds by its label. The label is
// pushed before the value so that the addition joins them in that order.
Asm Say(const std::string& label, const Asm& value)
{
    return Str(label + " ") + value + "call string, 1; add.v.v; call show_debug_message, 1; popnull.v\n";
}
Asm G(const std::string& name) { return "push.v global." + name + "\n"; }
// The store takes the value off the stack, so this is a complete statement and needs no Do around
// it.
Asm SetG(const std::string& name, const Asm& value) { return value + "pop.v.v global." + name + "\n"; }

constexpr int kFrames = 10;
// 64 by 64 gives the quantiser 4096 pixels, well above the 400 it refuses in SmallGame.
constexpr int kSize = 64;

struct Rgb {
    int r, g, b;
};
// For frames 0 to 9 the channels stay within 0 to 255. Neighbouring frames differ by 15 or 20 in a
// channel, far more than the tolerance of 4, so a frame in the wrong place is noticed.
Rgb Background(int i) { return {20 * i, 100, 200 - 15 * i}; }
Rgb Square(int i) { return {250, 20 * i, 40}; }
// Packs red into the lowest byte and blue into the highest: {250, 0, 40} becomes 250 + 40 * 65536
// = 2621690.
double Word(Rgb c) { return c.r + c.g * 256.0 + c.b * 65536.0; }

// Builds one init script whose statements depend on their order: both recordings are opened,
// frames are drawn and added, the files are saved, and only then are freed surfaces and unknown
// ids tried.
std::string Game()
{
    // The second id minus the first is printed instead of the ids themselves, so the test does not
    // depend on where numbering starts.
    Asm init = SetG("s", Call("surface_create", {Num(kSize), Num(kSize)})) +
               SetG("g", Call("gif_open", {Num(kSize), Num(kSize)})) +
               SetG("f", Call("gif_open", {Num(kSize), Num(kSize), Num(255)})) + Say("ids", G("f") + G("g") + "sub.v.v\n");
    for (int i = 0; i < kFrames; ++i) {
        // The surface is cleared to the background and gets a square over pixels 0 to 31. The
        // target is reset before the surface is added to the GIF. After the loop the surface still
        // holds the last frame, which the fixed-palette recording uses.
        init += Do(Call("surface_set_target", {G("s")})) + Do(Call("draw_clear", {Num(Word(Background(i)))})) +
                Do(Call("draw_set_colour", {Num(Word(Square(i)))})) +
                Do(Call("draw_rectangle", {Num(0), Num(0), Num(31), Num(31), Num(0)})) +
                Do(Call("surface_reset_target")) +
                Say("added", Call("gif_add_surface", {G("g"), G("s"), Num(2 + i)}));
    }
    // The fixed palette: the surface's top-left quarter moved to the middle,
    // the rest the background colour (red).
    init += Say("fixed", Call("gif_add_surface", {G("f"), G("s"), Num(7), Num(-8), Num(-8), Num(0)}));
    // Ends the ten-frame recording, which frees its slot for the reopening below.
    init += Say("saved", Call("gif_save", {G("g"), Str("anim.gif")}));
    // Loading the file back within the script shows that it is already complete at this point; the
    // size is printed, or -1 on failure.
    init += SetG("b", Call("buffer_load", {Str("anim.gif")})) + Say("loaded", Call("buffer_get_size", {G("b")}));
    // The other way to finish a recording: the GIF arrives in a buffer and the script writes the
    // file itself.
    init += SetG("fb", Call("gif_save_buffer", {G("f")})) + Do(Call("buffer_save", {G("fb"), Str("fixed.gif")}));
    // A difference of 0 means the new recording got the old id. That also makes g a live recording
    // again, so the freed-surface call below fails because of its surface and not its GIF.
    init += Say("reopened", Call("gif_open", {Num(kSize), Num(kSize)}) + G("g") + "sub.v.v\n");
    init += Do(Call("surface_free", {G("s")}));
    init += Say("freed surface", Call("gif_add_surface", {G("g"), G("s"), Num(1)}));
    init += Say("unknown gif", Call("gif_save_buffer", {Num(-3)}));
    // The same 400 pixels that the quantiser refuses, here with 0 as the last argument for the
    // fixed palette.
    init += SetG("t", Call("gif_open", {Num(20), Num(20)})) +
            SetG("s2", Call("surface_create", {Num(20), Num(20)})) +
            Say("small fixed", Call("gif_add_surface", {G("t"), G("s2"), Num(1), Num(0), Num(0), Num(0)}));
    return "header { version 17; room_order 0 }\ncode {\nentry \"init\" { asm {\n" + init +
           "exit\n} }\n}\nglobal_init { code \"init\" }\nrooms { room \"only\" { } }\n";
}

// 400 pixels are too few to train on.
std::string SmallGame()
{
    // This needs a game of its own because the error ends the script, and any statement after it
    // would not run.
    const Asm init = SetG("t", Call("gif_open", {Num(20), Num(20)})) +
                     SetG("s", Call("surface_create", {Num(20), Num(20)})) +
                     Say("small quantised", Call("gif_add_surface", {G("t"), G("s"), Num(1)}));
    return "header { version 17; room_order 0 }\ncode {\nentry \"init\" { asm {\n" + init +
           "exit\n} }\n}\nglobal_init { code \"init\" }\nrooms { room \"only\" { } }\n";
}

// A missing line gives an empty string, which differs from every number the test expects. The
// extra 1 skips the blank between label and value.
std::string After(const solvane::harness::RunResult& run, const std::string& label)
{
    const int at = run.LineOf(label + " ");
    return at < 0 ? "" : run.lines[size_t(at)].substr(label.size() + 1);
}

// PIL's view of a GIF file: per frame "delay R,G,B R,G,B R,G,B" for the
// pixels (4, 4), (48, 48) and (20, 20), then the loop count and the number
// of NETSCAPE2.0 blocks, then the size.
std::vector<std::string> Decode(const std::string& path)
{
    const std::string program = "import io\nfrom PIL import Image\n"
                                "data = open('" + path + "', 'rb').read()\n"
                                "im = Image.open(io.BytesIO(data))\n"
                                "for i in range(im.n_frames):\n"
                                "    im.seek(i)\n"
                                "    rgb = im.convert('RGB')\n"
                                "    a = rgb.getpixel((4, 4)); b = rgb.getpixel((48, 48)); c = rgb.getpixel((20, 20))\n"
                                "    print(im.info.get('duration'), '%d,%d,%d' % a, '%d,%d,%d' % b, '%d,%d,%d' % c)\n"
                                "print('loop', im.info.get('loop'), 'netscape', data.count(b'NETSCAPE2.0'))\n"
                                "print('size', im.size[0], im.size[1])\n";
    // The process id keeps test processes that run at the same time from overwriting each other's
    // script.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("solvane_gif_" + std::to_string(getpid()) + ".py");
    // The unnamed stream closes at the end of this statement, so the script is fully on disk
    // before python3 starts.
    std::ofstream(file) << program;
    std::vector<std::string> lines;
    // Errors are merged into the output, so a Python traceback turns up among the lines and in the
    // message of the count check.
    if (FILE* pipe = popen((std::string(kPython) + " '" + file.string() + "' 2>&1").c_str(), "r")) {
        char buffer[512];
        std::string line;
        while (fgets(buffer, sizeof buffer, pipe)) {
            // A line longer than the buffer arrives in pieces, so text is gathered until its
            // newline comes.
            line += buffer;
            if (line.back() == '\n') line.pop_back(), lines.push_back(line), line.clear();
        }
        pclose(pipe);
    }
    std::filesystem::remove(file);
    return lines;
}

// Channels that cannot be read stay 0.
Rgb Parse(const std::string& text)
{
    Rgb c{};
    std::sscanf(text.c_str(), "%d,%d,%d", &c.r, &c.g, &c.b);
    return c;
}

void ExpectNear(Rgb got, Rgb want, int error, const std::string& what)
{
    EXPECT_LE(std::abs(got.r - want.r), error) << what;
    EXPECT_LE(std::abs(got.g - want.g), error) << what;
    EXPECT_LE(std::abs(got.b - want.b), error) << what;
}

} // namespace

TEST(GifCapture, TenQuantisedFramesDecodeToWhatWasDrawnWithTheirDelays)
{
    if (!HasPillow()) GTEST_SKIP() << "no python3 with PIL";
    solvane::harness::TempFolder dir("solvane-gif");
    solvane::harness::RunOptions options;
    options.frames = 2;
    // The files as the game left them in its save area.
    options.afterTick = [&](int64_t) {
        // Runs after each tick, so a file that does not exist yet is simply skipped. The bytes
        // read belong to this callback, which has to free them with the engine's allocator.
        for (const char* name : {"anim.gif", "fixed.gif"}) {
            uint32_t length = 0;
            char* bytes = LoadSave::ReadSaveFile(name, &length);
            if (!bytes) continue;
            std::ofstream(dir.path / name, std::ios::binary).write(bytes, std::streamsize(length));
            MemoryManager::Free(bytes);
        }
    };
    const solvane::harness::RunResult run = solvane::harness::RunDescription(Game(), options);
    EXPECT_NE(After(run, "loaded"), "-1") << "gif_save wrote a file buffer_load reads\n" << run.log;
    EXPECT_EQ(After(run, "ids"), "1") << run.log;
    for (int i = 0; i < kFrames; ++i) EXPECT_NE(run.log.find("added 0"), std::string::npos);
    EXPECT_EQ(After(run, "fixed"), "0") << run.log;
    EXPECT_EQ(After(run, "saved"), "0") << run.log;
    EXPECT_EQ(After(run, "reopened"), "0") << "the saved gif's slot is free again\n" << run.log;
    // A surface freed while recording: no frame, and a line saying so.
    EXPECT_EQ(After(run, "freed surface"), "-1") << run.log;
    EXPECT_TRUE(run.Contains("gif_add_surface - surface ")) << run.log;
    EXPECT_EQ(After(run, "unknown gif"), "-1") << run.log;
    // 400 pixels are too few to train on; the fixed palette takes them.
    EXPECT_EQ(After(run, "small fixed"), "0") << run.log;
    const solvane::harness::RunResult small = solvane::harness::RunDescription(SmallGame(), {});
    EXPECT_TRUE(small.Contains("Gif too small")) << small.log;
    EXPECT_EQ(After(small, "small quantised"), "") << "the error ends the script";

    const std::vector<std::string> frames = Decode((dir.path / "anim.gif").string());
    std::string all;
    for (const std::string& f : frames) all += f + "\n";
    // Ten frame lines plus the loop line and the size line.
    ASSERT_EQ(frames.size(), size_t(kFrames + 2)) << all;
    for (int i = 0; i < kFrames; ++i) {
        std::istringstream words(frames[size_t(i)]);
        std::string delay, square, background, middle;
        words >> delay >> square >> background >> middle;
        // GIF counts delays in hundredths of a second and PIL reports milliseconds: frame 3 was
        // added with 5 and reads 50.
        EXPECT_EQ(delay, std::to_string(10 * (2 + i))) << "frame " << i;
        // Two colours a frame: the network keeps each within a few levels.
        ExpectNear(Parse(square), Square(i), 4, "square of frame " + std::to_string(i));
        ExpectNear(Parse(background), Background(i), 4, "background of frame " + std::to_string(i) + ": " + frames[size_t(i)]);
    }
    // A loop count of 0 means endless. The block count equals the frame count, as the writer puts
    // one loop block before each frame.
    EXPECT_EQ(frames[kFrames], "loop 0 netscape " + std::to_string(kFrames));
    EXPECT_EQ(frames[kFrames + 1], "size 64 64");

    // The fixed palette: a colour becomes the middle of its level (8 of red
    // and green, 4 of blue); outside the surface the background's index.
    const std::vector<std::string> fixed = Decode((dir.path / "fixed.gif").string());
    ASSERT_EQ(fixed.size(), 3u) << (fixed.empty() ? "" : fixed[0]);
    std::istringstream words(fixed[0]);
    std::string delay, outside, background, square;
    // The offset of -8 maps GIF pixel (4, 4) to (-4, -4), outside the surface, (48, 48) to (40,
    // 40) in the background and (20, 20) to (12, 12) in the square.
    words >> delay >> outside >> background >> square;
    EXPECT_EQ(delay, "70");
    // The integer division picks the level before the half is added: red 180 gives 180 * 8 / 256 =
    // 5, then 5.5 * 255 / 8 = 175.
    const auto level = [](int v, int levels) { return int((v * levels / 256 + 0.5) * 255 / levels); };
    const Rgb last = Square(kFrames - 1), back = Background(kFrames - 1);
    // Full red is level 7 of 8, so 7.5 * 255 / 8 = 239; level 0 gives 15 for green and 31 for the
    // coarser blue.
    EXPECT_EQ(outside, "239,15,31") << "the background index of red";
    EXPECT_EQ(background, std::to_string(level(back.r, 8)) + "," + std::to_string(level(back.g, 8)) + "," +
                              std::to_string(level(back.b, 4)));
    EXPECT_EQ(square, std::to_string(level(last.r, 8)) + "," + std::to_string(level(last.g, 8)) + "," +
                          std::to_string(level(last.b, 4)));
}
