// The video player against clips that ffmpeg makes with known frames: the
// frame handed over at a time is the one the clip shows then, pausing stops
// the clock, seeking lands on the frame of the time asked, a finished video
// closes (or starts again when looping), and a damaged or refused file never
// becomes ready. The player's clock is the test's, so times are exact; the
// frames come from the decoding worker whenever it has them.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/Console.h"
#include "core/RValue.h"
#include "core/RefString.h"
#include "core/ValueText.h"
#include "data/DsAsyncMap.h"
#include "data/DsAsyncMapEvents.h"
#include "data/DsMap.h"
#include "harness/GameHarness.h"
#include "platform/VideoPlayback.h"
#include "support/CaptureConsole.h"
#include "VideoClip.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

int64_t g_nowUs = 0;
int64_t TestClock() { return g_nowUs; }

std::vector<std::string> g_events;

class VideoPlayer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new solvane::harness::TempFolder("solvane-video");
        s_clip = s_dir->path / "clip.mp4";
        s_made = videoclip::Make(s_clip, s_makeLog, "-movflags +faststart");
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override
    {
        if (!videoclip::HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg program to make the clip with";
        ASSERT_TRUE(s_made) << "ffmpeg could not make the clip: " << s_makeLog;
        g_nowUs = 0;
        Video_SetClock(TestClock);
        saved = g_pDebugConsole;
        g_pDebugConsole = &log;
        ClearAsyncMapEvents();
        g_events.clear();
        frame.assign(size_t(videoclip::kWidth) * videoclip::kHeight * 4, 0);
    }
    void TearDown() override
    {
        Video_Shutdown();
        ClearAsyncMapEvents();
        Video_SetClock(nullptr);
        if (saved) g_pDebugConsole = saved;
    }

    // The "type" of every video event queued so far, in order.
    static std::vector<std::string> Events()
    {
        ProcessAsyncMapEvents([](int subtype) {
            RValue key;
            key.pRefString = RefString_Create("type");
            key.flags = 0;
            key.kind = VALUE_STRING;
            const CDS_Map* map = GetDsMap(g_AsyncLoadMap);
            const RValue* entry = map ? map->Find(&key) : nullptr;
            g_events.push_back(std::to_string(subtype) + ":" + (entry ? STRING_RValueText(&entry[1]) : "?"));
            RELEASE_RValue(&key);
        });
        std::vector<std::string> out;
        out.swap(g_events);
        return out;
    }

    // Steps until the player leaves preparing (bounded in time).
    static void WaitForStart()
    {
        for (auto end = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < end;) {
            Video_Update();
            if (QXVideoGetStatus() != double(kVideoPreparing)) return;
            std::this_thread::sleep_for(2ms);
        }
    }

    // The number of the frame drawn once the worker has caught up with the
    // clock: draws until the frame drawn stops changing for a while.
    int FrameShown()
    {
        int last = -2;
        int steady = 0;
        for (auto end = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < end;) {
            Video_Update();
            const int drawn = QXVideoDraw(frame.data(), int64_t(frame.size()));
            const int now = drawn ? videoclip::FrameOf(frame.data(), videoclip::kWidth) : -3;
            steady = now == last ? steady + 1 : 0;
            last = now;
            if (steady >= 20) break;
            std::this_thread::sleep_for(1ms);
        }
        return last;
    }

    void At(int64_t ms) { g_nowUs = ms * 1000; }

    static inline solvane::harness::TempFolder* s_dir = nullptr;
    static inline fs::path s_clip;
    static inline bool s_made = false;
    static inline std::string s_makeLog;
    CaptureConsole log;
    TConsole* saved = nullptr;
    std::vector<uint8_t> frame;
};

} // namespace

// Opened, the player prepares, starts with "video_start" and then hands over
// at each time the frame the clip shows at it; the size and length are the
// clip's.
TEST_F(VideoPlayer, HandsOverTheFrameOfEachTime)
{
    EXPECT_EQ(QXVideoReady(), -2) << "no player yet";
    QXVideoOpen(s_clip.c_str());
    EXPECT_EQ(QXVideoGetStatus(), double(kVideoPreparing));
    EXPECT_EQ(QXVideoReady(), 0) << "drawable once opened";
    WaitForStart();
    ASSERT_EQ(QXVideoGetStatus(), double(kVideoPlaying)) << log.text;
    EXPECT_EQ(Events(), std::vector<std::string>{"70:video_start"});
    EXPECT_EQ(QXVideoW(), videoclip::kWidth);
    EXPECT_EQ(QXVideoH(), videoclip::kHeight);
    EXPECT_EQ(QXVideoGetDuration(), videoclip::kFrames * videoclip::kFrameMs);
    EXPECT_EQ(QXVideoGetFormat(), 0);

    for (int64_t ms : {0, 50, 99, 100, 250, 730, 1000, 1450, 1999}) {
        At(ms);
        EXPECT_EQ(FrameShown(), int(ms / videoclip::kFrameMs)) << "at " << ms << " ms";
        EXPECT_EQ(QXVideoGetPosition(), double(ms)) << ms;
    }
    // A buffer too small for the frame gets nothing.
    EXPECT_EQ(QXVideoDraw(frame.data(), int64_t(frame.size()) - 1), 0);

    // Opening again while it plays is refused with the status in the log.
    QXVideoOpen(s_clip.c_str());
    EXPECT_NE(log.text.find("Please close video player before attempting to play a new one current status 2"),
              std::string::npos)
        << log.text;
    EXPECT_TRUE(Events().empty());
}

// Pausing stops the clock and the frames; resuming goes on from there;
// seeking (forwards, backwards, paused) lands on the frame of the time asked.
TEST_F(VideoPlayer, PausesResumesAndSeeks)
{
    QXVideoOpen(s_clip.c_str());
    WaitForStart();
    ASSERT_EQ(QXVideoGetStatus(), double(kVideoPlaying)) << log.text;
    At(420);
    EXPECT_EQ(FrameShown(), 4);
    QXVideoPause();
    EXPECT_EQ(QXVideoGetStatus(), double(kVideoPaused));
    At(1420);
    EXPECT_EQ(QXVideoGetPosition(), 420);
    EXPECT_EQ(FrameShown(), 4) << "paused: no new frame";
    QXVideoResume();
    EXPECT_EQ(QXVideoGetStatus(), double(kVideoPlaying));
    At(1720);
    EXPECT_EQ(QXVideoGetPosition(), 720);
    EXPECT_EQ(FrameShown(), 7);

    const struct {
        double seekMs;
        int64_t thenMs;  // time passed after the seek
        int frame;
    } seeks[] = {
        {1500, 0, 15}, {1500, 260, 17}, {300, 0, 3}, {0, 0, 0}, {1999.9, 0, 19}, {-50, 0, 0},
    };
    for (const auto& s : seeks) {
        QXVideoSeekTo(s.seekMs);
        At(g_nowUs / 1000 + s.thenMs);
        EXPECT_EQ(FrameShown(), s.frame) << "seek to " << s.seekMs << " then " << s.thenMs << " ms";
    }
    // A seek while paused moves the position; the frame follows on resume.
    QXVideoPause();
    QXVideoSeekTo(1100);
    EXPECT_EQ(QXVideoGetPosition(), 1100);
    QXVideoResume();
    EXPECT_EQ(FrameShown(), 11);
    EXPECT_EQ(Events(), std::vector<std::string>{"70:video_start"}) << "no end while it plays";
}

// A video that reaches its end closes with "video_end" and can no longer be
// drawn; with looping on it starts again from its first frame instead, and
// only a close ends it.
TEST_F(VideoPlayer, EndsOrLoops)
{
    for (double on : {0.49, 0.5}) {
        SCOPED_TRACE(on);
        g_nowUs = 0;
        QXVideoEnableLoop(on);
        EXPECT_EQ(QXVideoIsLooping(), on >= 0.5 ? 1 : 0);
        QXVideoOpen(s_clip.c_str());
        WaitForStart();
        ASSERT_EQ(QXVideoGetStatus(), double(kVideoPlaying)) << log.text;
        At(1950);
        EXPECT_EQ(FrameShown(), 19);
        At(2050);
        if (on < 0.5) {
            for (int i = 0; i < 1000 && QXVideoGetStatus() != double(kVideoClosed); ++i) {
                Video_Update();
                std::this_thread::sleep_for(1ms);
            }
            EXPECT_EQ(QXVideoGetStatus(), double(kVideoClosed));
            EXPECT_EQ(QXVideoReady(), -2);
            EXPECT_EQ(QXVideoDraw(frame.data(), int64_t(frame.size())), 0);
            EXPECT_EQ(Events(), (std::vector<std::string>{"70:video_start", "70:video_end"}));
        } else {
            EXPECT_EQ(FrameShown(), 0) << "looped to its start";
            At(2050 + 330);
            EXPECT_EQ(FrameShown(), 3);
            EXPECT_EQ(QXVideoGetStatus(), double(kVideoPlaying));
            EXPECT_EQ(Events(), std::vector<std::string>{"70:video_start"}) << "a looping video does not end";
            QXVideoClose();
            EXPECT_EQ(Events(), std::vector<std::string>{"70:video_end"});
        }
    }
    // Closing with no player only logs and posts nothing.
    log.text.clear();
    QXVideoClose();
    EXPECT_NE(log.text.find("Video Close called without mVideo being defined, aborting"), std::string::npos);
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(QXVideoGetStatus(), double(kVideoClosed));
}

// Files that are not a playable video never become ready: the failed item's
// status 2 is logged once, the player stays preparing and draws nothing
// until game code closes it. A clip cut short plays what it has and ends.
TEST_F(VideoPlayer, DamagedOrRefusedFilesNeverBecomeReady)
{
    const std::string whole = videoclip::Bytes(s_clip);
    std::string garbled = whole;
    for (size_t i = 0; i < garbled.size(); i += 3) garbled[i] = char(garbled[i] ^ 0x5A);
    const fs::path hidden = s_dir->path / "hidden.mp4";
    fs::copy_file(s_clip, hidden, fs::copy_options::overwrite_existing);
    const struct {
        const char* name;
        std::string bytes;  // empty with write false: no file at all
        bool write;
    } cases[] = {
        {"missing.mp4", "", false},
        {"empty.mp4", "", true},
        {"noise.mp4", std::string(4096, '\x17'), true},
        {"garbled.mp4", garbled, true},
        // The first 200 bytes only: the header and no frame.
        {"head.mp4", whole.substr(0, 200), true},
        // A playlist names another file: its formats are not opened.
        {"list.m3u8", "#EXTM3U\n#EXTINF:2,\nfile:" + hidden.string() + "\n#EXT-X-ENDLIST\n", true},
        {"concat.txt", "ffconcat version 1.0\nfile '" + hidden.string() + "'\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = s_dir->path / c.name;
        if (c.write) std::ofstream(path, std::ios::binary) << c.bytes;
        log.text.clear();
        QXVideoOpen(path.c_str());
        for (int i = 0; i < 400 && log.text.find("playeritem status") == std::string::npos; ++i) {
            Video_Update();
            std::this_thread::sleep_for(5ms);
        }
        Video_Update();
        EXPECT_NE(log.text.find("Observer called with playeritem status 2"), std::string::npos) << log.text;
        EXPECT_EQ(QXVideoGetStatus(), double(kVideoPreparing));
        EXPECT_EQ(QXVideoW(), 0);
        EXPECT_EQ(QXVideoDraw(frame.data(), int64_t(frame.size())), 0);
        EXPECT_NE(log.text.find("PlayerItem status 2 not allowing us to render"), std::string::npos) << log.text;
        QXVideoClose();
        EXPECT_EQ(Events(), std::vector<std::string>{"70:video_end"});
    }

    // Cut after half its bytes (the index is at the front): the first
    // frame, which is whole, plays, then the video ends as a whole one does.
    const fs::path cut = s_dir->path / "cut.mp4";
    std::ofstream(cut, std::ios::binary) << whole.substr(0, whole.size() / 2);
    QXVideoOpen(cut.c_str());
    WaitForStart();
    ASSERT_EQ(QXVideoGetStatus(), double(kVideoPlaying)) << log.text;
    EXPECT_EQ(FrameShown(), 0);
    At(2100);
    for (int i = 0; i < 1000 && QXVideoGetStatus() != double(kVideoClosed); ++i) {
        Video_Update();
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(QXVideoGetStatus(), double(kVideoClosed));
    EXPECT_EQ(Events(), (std::vector<std::string>{"70:video_start", "70:video_end"}));
}
