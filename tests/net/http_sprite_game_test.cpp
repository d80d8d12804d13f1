// Sprites added from web addresses: the image arrives later and is drawn,
// the image-load event (60) reports each outcome, the background form
// decodes through the texture-load manager, and a web image that does not
// come leaves the placeholder when one is asked for.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <sstream>

#include "HttpGame.h"
#include "HttpTestServer.h"
#include "gfx/Bitmap32.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteFiles.h"
#include "sprite/SpriteTable.h"
#include "sprite/bindings/SpriteWebLoads.h"

namespace {

using namespace httptest;

// Alpha is the top byte and red the lowest, so opaque red is 255 * 2^24 + 255 = 4278190335. Blue
// has its 255 in bits 16 to 23 instead.
constexpr double kRed = 4278190335.0;   // 0xFF0000FF as surface_getpixel_ext gives it
constexpr double kBlue = 4294901760.0;  // 0xFFFF0000

// Gives each test its own folder holding a good and a broken image, and a local server that hands
// them out through /file?name=. Tests ask for nothing.png when they need a 404, so that name must
// not be created here.
class HttpSpriteGame : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A proxy named in the environment could take the requests meant for the loopback server,
        // so the variables are dropped before anything is loaded.
        for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
            unsetenv(name);
        // An 8 x 6 image: red on the left half, blue on the right, made by Pillow.
        const std::string png = (m_files.path / "ship.png").string();
        // Columns 4 to 7 are painted blue over a red image. Without Pillow the test is skipped
        // rather than failed, and SetUp returns here with m_server still null.
        if (!httptest::Run("/usr/bin/python3 -c \"from PIL import Image; im = Image.new('RGBA', (8, 6), (255, 0, 0, 255)); "
                 "[im.putpixel((x, y), (0, 0, 255, 255)) for x in range(4, 8) for y in range(6)]; im.save('" +
                 png + "')\""))
            GTEST_SKIP() << "Pillow could not write the image";
        // The server delivers this file with status 200, so a test can tell a transfer that worked
        // from an image that could be decoded.
        FILE* f = std::fopen((m_files.path / "bad.png").c_str(), "wb");
        std::fputs("this is not an image", f);
        std::fclose(f);
        m_server = std::make_unique<LocalServer>(std::vector<std::string>{"--files", m_files.path.string()});
        if (m_server->Port() == 0) GTEST_SKIP() << "the local server did not start";
    }
    std::string Url(const std::string& path) const { return m_server->Url(path); }
    // Declared before m_server, so it is destroyed after it: the server stops using the folder
    // before the folder goes.
    solvane::harness::TempFolder m_files{"solvane-http-files"};
    std::unique_ptr<LocalServer> m_server;
};

// Gives a port on which a connection is refused. The zeroed sin_port lets the kernel choose a free
// port at bind, getsockname reads the choice back in network byte order, and the socket is closed
// without ever having listened.
int ClosedPort()
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    close(s);
    return ntohs(address.sin_port);
}

// Draws the sprite of the event onto a fresh surface and prints two of its
// pixels (left and right half) with the sprite's size.
Asm DrawnPixels()
{
    const Asm id = MapValue("id");
    // The surface is cleared to 0 for each event, so a sprite without an image leaves both pixels
    // 0. Of the 8 x 6 image, (1, 2) lies in the red half and (6, 3) in the blue half, which makes
    // the line "px <id> 4278190335 4294901760 8x6". The surface is freed at the end, since every
    // event makes another.
    return Set("sid", id) + Set("surf", Call("surface_create", {Num(16), Num(16)})) +
           Do(Call("surface_set_target", {Var("surf")})) + Do(Call("draw_clear_alpha", {Num(0), Num(0)})) +
           Do(Call("draw_sprite", {Var("sid"), Num(0), Num(0), Num(0)})) + Do(Call("surface_reset_target")) +
           "push.s \"> px \"; conv.s.v\n" + Call("real", {Var("sid")}) +
           "call string, 1; add.v.v; push.s \" \"; conv.s.v; add.v.v\n" +
           Call("string", {Call("surface_getpixel_ext", {Var("surf"), Num(1), Num(2)})}) +
           "add.v.v; push.s \" \"; conv.s.v; add.v.v\n" +
           Call("string", {Call("surface_getpixel_ext", {Var("surf"), Num(6), Num(3)})}) +
           "add.v.v; push.s \" \"; conv.s.v; add.v.v\n" + Call("string", {Call("sprite_get_width", {Var("sid")})}) +
           "add.v.v; push.s \"x\"; conv.s.v; add.v.v\n" + Call("string", {Call("sprite_get_height", {Var("sid")})}) +
           "add.v.v; call show_debug_message, 1; popnull.v\n" + Do(Call("surface_free", {Var("surf")}));
}

// "px <id> <left> <right> <w>x<h>" lines by sprite id.
std::map<int, std::string> Pixels(const GameRun& run)
{
    std::map<int, std::string> out;
    for (const std::string& line : run.Transcript()) {
        if (line.rfind("px ", 0) != 0) continue;
        // The search starts after "px ". In "px 12 0 0 8x6" it finds the space at 5, so the key is
        // 12 and the value "0 0 8x6". A later line for the same id replaces the earlier one.
        const size_t space = line.find(' ', 3);
        out[std::stoi(line.substr(3, space - 3))] = line.substr(space + 1);
    }
    return out;
}

// Builds the text Pixels() holds for one sprite. An empty size leaves off the last part, giving "0
// 0", which the caller then compares as a prefix.
std::string Expect(double left, double right, const char* size)
{
    auto text = [](double v) {
        std::ostringstream o;
        // The default precision of 6 would print red as 4.27819e+09; with 15 the ten digits come
        // out whole, as the game prints them.
        o.precision(15);
        o << v;
        return o.str();
    };
    return text(left) + " " + text(right) + (*size ? std::string(" ") + size : std::string());
}

// One game starts six loads in its create code and prints each sprite id under a variable name.
// The load events come later in any order, so the checks join the two by id: Printed() gives the
// id for a name, byId the event and Pixels() what was drawn in it.
TEST_F(HttpSpriteGame, WebImagesArriveLaterAndEveryOutcomeIsReported)
{
    const std::string refused = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/ship.png";
    const auto add = [](const std::string& var, const std::string& url) {
        return Set(var, Call("sprite_add", {Str(url), Num(1), Num(0), Num(0), Num(0), Num(0)})) + Say(var, Var(var));
    };
    // Four loads go through sprite_add: a good image, a 404, an undecodable file and a refused
    // connection. Two go through sprite_add_ext, x with a last argument of 1 and y with 0. The
    // width and number of s are read directly after its call, before its image can have been put
    // in place.
    const Asm create = add("s", Url("/file?name=ship.png")) + Say("w0", Call("sprite_get_width", {Var("s")})) +
                       Say("n0", Call("sprite_get_number", {Var("s")})) + add("m", Url("/file?name=nothing.png")) +
                       add("bad", Url("/file?name=bad.png")) + add("r", refused) +
                       Set("x", Call("sprite_add_ext", {Str(Url("/file?name=ship.png")), Num(1), Num(0), Num(0), Num(1)})) +
                       Say("x", Var("x")) +
                       Set("y", Call("sprite_add_ext", {Str(Url("/file?name=nothing.png")), Num(1), Num(0), Num(0), Num(0)})) +
                       Say("y", Var("y"));
    const GameRun run = RunHttpGame(HttpGame(create, 6, "", DrawnPixels()));
    ASSERT_EQ(run.result.exitStatus, 0) << run.result.log;
    const double s = Printed(run, "s");
    EXPECT_GE(s, 0);
    // The slot exists at once and is empty until the image arrives.
    EXPECT_EQ(Printed(run, "n0"), 0);
    // Keyed by sprite id, so six entries mean that six different sprites each had an event. Two
    // loads sharing an id would leave fewer.
    std::map<double, Event> byId;
    for (const Event& e : Events(run, "ev60")) {
        std::vector<std::string> keys = e.keys;
        // The order of a map's keys is not part of the check, so they are sorted before the
        // comparison.
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(keys, (std::vector<std::string>{"filename", "http_status", "id", "status"})) << e.Text("filename");
        byId[e.Number("id")] = e;
    }
    ASSERT_EQ(byId.size(), 6u) << run.result.log;
    // Empty pixels skip the drawing check, as for y. For bad the event looks like a success, 200
    // and 0; the failed decoding shows in the blank pixels and in the log line checked at the end.
    // For r no reply came, so the HTTP status is 0.
    const struct {
        const char* name;
        double httpStatus;
        double status;
        std::string pixels;
    } cases[] = {
        {"s", 200, 0, Expect(kRed, kBlue, "8x6")},
        // A 404 brings a body, so the event's status is 0; no image is made.
        {"m", 404, 0, Expect(0, 0, "")},
        {"bad", 200, 0, Expect(0, 0, "")},
        {"r", 0, -1, Expect(0, 0, "")},
        {"x", 200, 0, Expect(kRed, kBlue, "8x6")},
        {"y", 404, -4, ""},
    };
    const std::map<int, std::string> pixels = Pixels(run);
    for (const auto& c : cases) {
        const double id = Printed(run, c.name);
        // Checked before byId[id] is used, because operator[] would insert an empty event for an
        // unknown id.
        ASSERT_TRUE(byId.count(id)) << c.name << "\n" << run.result.log;
        const Event& e = byId[id];
        EXPECT_EQ(e.Number("http_status"), c.httpStatus) << c.name;
        EXPECT_EQ(e.Number("status"), c.status) << c.name;
        if (c.pixels.empty()) continue;
        // Failed loads draw nothing; their empty slot's size is not the point.
        const std::string got = pixels.count(int(id)) ? pixels.at(int(id)) : "<none>";
        // Just as many characters as expected are compared: "0 0" matches "0 0 8x6" as well as any
        // other size.
        EXPECT_EQ(got.substr(0, c.pixels.size()), c.pixels) << c.name;
    }
    EXPECT_EQ(byId[Printed(run, "s")].Text("filename"), Url("/file?name=ship.png"));
    EXPECT_EQ(byId[Printed(run, "y")].Text("filename"), Url("/file?name=nothing.png"));
    EXPECT_TRUE(run.result.Contains("Failed to decode data in Sprite_Add " + Url("/file?name=bad.png"))) << run.result.log;
}

// Calls Sprite_AddFromWeb directly from the tick hooks, with true as its last argument, for one
// address that gives a 404 and one that gives the image. The hooks write to the locals here by
// reference, and the comparison at the end reads them once the run is over.
TEST_F(HttpSpriteGame, AWebImageThatDoesNotComeLeavesThePlaceholder)
{
    int32_t placeholder = -1, replaced = -1;
    std::string seen;
    solvane::harness::RunOptions options;
    options.frames = 30000;
    options.beforeTick = [&](int64_t frame, HeadlessHost&) {
        if (frame != 1) return;
        SpriteFileLoad load;
        placeholder = Sprite_AddFromWeb(Url("/file?name=nothing.png").c_str(), load, true);
        replaced = Sprite_AddFromWeb(Url("/file?name=ship.png").c_str(), load, true);
    };
    options.afterTick = [&](int64_t) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const CSprite* p = Sprite_Data(placeholder);
        const CSprite* r = Sprite_Data(replaced);
        // Both loads finish in their own time, so nothing is recorded until each sprite has a
        // frame. The result is then taken once: a non-empty seen stops later ticks from measuring
        // again.
        if (!seen.empty() || !p || !r || p->m_numFrames < 1 || r->m_numFrames < 1) return;
        // The circle of radius 32 about (32, 32): inside where a pixel's
        // centre is within it, in the drawing colour (white), else clear.
        const CBitmap32* image = p->m_numBitmaps > 0 ? p->m_bitmaps[0] : nullptr;
        seen = std::to_string(p->m_width) + "x" + std::to_string(p->m_height);
        if (image && image->IsValid()) {
            int wrong = 0;
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x) {
                    const double dx = x + 0.5 - 32, dy = y + 0.5 - 32;
                    // Pixel (0, 31) has its centre at (-31.5, -0.5) from the middle, 992.5 against
                    // 1024, and is white. The corner (0, 0) gives 1984.5 and is clear.
                    const uint32_t want = dx * dx + dy * dy <= 32.0 * 32.0 ? 0xFFFFFFFFu : 0u;
                    if (image->Pixels()[y * 64 + x] != want) ++wrong;
                }
            seen += " wrong " + std::to_string(wrong);
        }
        seen += " image " + std::to_string(r->m_width) + "x" + std::to_string(r->m_height);
    };
    // The game itself waits: it ends after its time runs out.
    const std::string game = HttpGame("", 1, "", "", 300);
    const solvane::harness::RunResult result = [&] {
        options.exitOnGameEnd = true;
        // With the 2 ms pause after each tick, 1500 frames leave the loads at least 3 seconds,
        // unless the game ends sooner.
        options.frames = 1500;
        return solvane::harness::RunDescription(game, options);
    }();
    // If either sprite never gets a frame, seen stays empty and this fails with the log. Without a
    // valid bitmap the "wrong" part is missing, which fails too.
    EXPECT_EQ(seen, "64x64 wrong 0 image 8x6") << result.log;
}

} // namespace
