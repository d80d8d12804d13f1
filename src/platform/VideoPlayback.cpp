/*
 * Runs one video from a single VideoState, whose player pointer is set by an open and dropped by a
 * close. QXVideoOpen starts the decoder and leaves the status at preparing; Video_Update then
 * polls it until the file is ready, starts the clock, and later ends or loops the playback. The
 * position is not counted in frames but computed from a media time and the wall time at which it
 * was set, so pausing, resuming, seeking and looping all come down to SetClock. Both Video_Update
 * and QXVideoDraw fetch the frame for that position.
 */
#include "platform/VideoPlayback.h"

#include <cstring>
#include <climits>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "core/Console.h"
#include "core/Timing.h"
#include "core/WorkingDirectory.h"
#include "data/DsAsyncMap.h"
#include "data/DsAsyncMapEvents.h"
#include "platform/VideoDecoder.h"

namespace {

constexpr int32_t kNotDrawable = -2;
constexpr int32_t kDrawable = 0;

// The player object: absent until the first open and after each close.
struct Player {
    VideoDecoder decoder;
    // Set once the file is ready and the first frame decoded.
    bool ready = false;
    // The item failed to open; reported once.
    bool failureLogged = false;
    int width = -1;
    int height = -1;
    int64_t durationUs = 0;
    // Where a seek made before the file was ready starts playback.
    int64_t startUs = 0;
    // The playback clock: media time base at the runtime time wallUs, moving
    // while running.
    bool running = false;
    int64_t baseUs = 0;
    int64_t wallUs = 0;
    // The frame due now and whether one was taken yet.
    std::vector<uint8_t> frame;
    bool haveFrame = false;
};

struct VideoState {
    int32_t status = kVideoClosed;
    int32_t drawStatus = kNotDrawable;
    bool looping = false;
    double volume = 1.0;
    std::unique_ptr<Player> player;
};

VideoState s_video;
int64_t (*s_clock)() = nullptr;

int64_t Now() { return s_clock ? s_clock() : Timing_Time(); }

// The item's status as the log lines give it: 0 unknown, 1 ready, 2 failed.
int ItemStatus(Player& p)
{
    if (p.ready) return 1;
    return p.decoder.GetState() == VideoDecoder::State::Failed ? 2 : 0;
}

int64_t PositionUs(const Player& p)
{
    // With baseUs 2,000,000 set at wall time 10,000,000, a running clock now at 10,500,000 gives
    // 2,500,000; a stopped one stays at baseUs. The upper limit applies only when a duration is
    // known.
    int64_t at = p.baseUs + (p.running ? Now() - p.wallUs : 0);
    if (at < 0) at = 0;
    if (p.durationUs > 0 && at > p.durationUs) at = p.durationUs;
    return at;
}

void SetClock(Player& p, int64_t mediaUs, bool running)
{
    p.baseUs = mediaUs;
    p.wallUs = Now();
    p.running = running;
}

void PostEvent(const char* type)
{
    const int map = CreateDsMap(1, "type", 0.0, type);
    CreateAsynEventWithDSMap(map, kVideoEventSubtype);
}

bool Reachable(const std::string& path)
{
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The file tried: the path as given, else beside the game file.
std::string FindVideo(const char* path)
{
    const std::string given = path ? path : "";
    if (Reachable(given)) return given;
    // The two parts are joined with no separator, so pWorkingDirectory has to end in a slash. An
    // absolute path is not tried a second time.
    if (pWorkingDirectory && !given.empty() && given[0] != '/') {
        const std::string beside = std::string(pWorkingDirectory) + given;
        if (Reachable(beside)) return beside;
    }
    DebugConsoleOutput("Error reaching video resource %s error:%s\n", given.c_str(), "no such file");
    // A path that was not found still goes to the decoder, so the open continues and a failure
    // comes out through the decoder's state in Video_Update.
    return given;
}

void PlayVideo(const char* path)
{
    s_video.drawStatus = kNotDrawable;
    if (s_video.player) QXVideoClose();
    s_video.player = std::make_unique<Player>();
    const std::string file = FindVideo(path);
    DebugConsoleOutput("playing asset %s\n", file.c_str());
    s_video.player->decoder.Start(file);
    s_video.drawStatus = kDrawable;
}

// The file became ready: playback starts whatever was asked meanwhile.
void BecomeReady(Player& p)
{
    p.ready = true;
    p.width = p.decoder.Width();
    p.height = p.decoder.Height();
    p.durationUs = p.decoder.DurationUs();
    p.decoder.PrepareFrame(p.frame);
    DebugConsoleOutput("Ready to play, adding output to item\n");
    // The clock starts here and not at the open, so time spent preparing does not skip the start
    // of the video.
    SetClock(p, p.startUs, true);
    s_video.drawStatus = kDrawable;
    s_video.status = kVideoPlaying;
    PostEvent("video_start");
}

void TakeDueFrame(Player& p)
{
    if (!p.ready) return;
    // haveFrame stays set for the player's life: after the first frame, draws go on copying
    // p.frame while no newer one is due.
    if (p.decoder.TakeFrameAt(PositionUs(p), p.frame, nullptr)) p.haveFrame = true;
}

} // namespace

void QXVideoOpen(const char* path)
{
    if (s_video.status != kVideoClosed) {
        DebugConsoleOutput("Please close video player before attempting to play a new one current status %d\n",
                           s_video.status);
        return;
    }
    PlayVideo(path);
    // Set after PlayVideo, because a close inside it would put the status back to closed.
    s_video.status = kVideoPreparing;
}

void QXVideoClose()
{
    s_video.status = kVideoClosed;
    if (!s_video.player) {
        DebugConsoleOutput("Video Close called without mVideo being defined, aborting\n");
        return;
    }
    s_video.player.reset();
    PostEvent("video_end");
}

int32_t QXVideoDraw(uint8_t* buffer, int64_t bytes)
{
    if (!s_video.player) return 0;
    Player& p = *s_video.player;
    if (!p.ready) {
        DebugConsoleOutput("PlayerItem status %d not allowing us to render\n", ItemStatus(p));
        return 0;
    }
    TakeDueFrame(p);
    if (!p.haveFrame) {
        DebugConsoleOutput("Failed to retrieve pixelBuffer at time %f with status %d\n", PositionUs(p) / 1e6,
                           ItemStatus(p));
        return 0;
    }
    // The caller sized its buffer from the video's size; a smaller one gets nothing.
    if (!buffer || bytes < int64_t(p.frame.size())) return 0;
    std::memcpy(buffer, p.frame.data(), p.frame.size());
    // An empty frame passes the size test with nothing to copy, so it has to answer 0 here.
    return p.frame.empty() ? 0 : 1;
}

double QXVideoW() { return s_video.player && s_video.player->ready ? s_video.player->width : 0; }
double QXVideoH() { return s_video.player && s_video.player->ready ? s_video.player->height : 0; }
// QXVideoClose leaves drawStatus as it was, so the missing player has to decide first.
double QXVideoReady() { return s_video.player ? s_video.drawStatus : kNotDrawable; }

void QXVideoPause()
{
    if (!s_video.player || s_video.status == kVideoPaused) return;
    s_video.status = kVideoPaused;
    Player& p = *s_video.player;
    // The position is worked out from the running clock before SetClock overwrites it, which
    // freezes the video at the present time.
    if (p.ready) SetClock(p, PositionUs(p), false);
}

void QXVideoResume()
{
    if (!s_video.player) return;
    s_video.status = kVideoPlaying;
    Player& p = *s_video.player;
    if (p.ready && !p.running) SetClock(p, PositionUs(p), true);
}

void QXVideoEnableLoop(double on) { s_video.looping = on >= 0.5; }

void QXVideoSeekTo(double milliseconds)
{
    if (!s_video.player) return;
    Player& p = *s_video.player;
    // Whole milliseconds, as the time scale of 1000 keeps them; a time that
    // is not a number or lies outside the video goes to its nearest end.
    int64_t us = 0;
    // NaN fails the comparison and becomes 0, as negative times do. 1500.9 gives 1500 and then
    // 1,500,000 microseconds. The cap of half the int64_t range leaves PositionUs room to add
    // elapsed time without overflow.
    if (milliseconds > 0) us = milliseconds >= 9.2e12 ? INT64_MAX / 2 : int64_t(milliseconds) * 1000;
    // Until the file is ready the duration is unknown, so startUs is kept as asked and PositionUs
    // limits it later.
    if (p.ready && p.durationUs > 0 && us > p.durationUs) us = p.durationUs;
    p.decoder.Seek(us);
    if (p.ready)
        SetClock(p, us, p.running);
    else
        p.startUs = us;
}

double QXVideoGetDuration()
{
    if (!s_video.player) return 0;
    return double(float(float(s_video.player->durationUs / 1e6) * 1000.0f));
}

double QXVideoGetPosition()
{
    if (!s_video.player) return 0;
    Player& p = *s_video.player;
    if (!p.ready) return 0;
    return double(float(float(PositionUs(p) / 1e6) * 1000.0f));
}

double QXVideoGetStatus() { return s_video.status; }
double QXVideoGetFormat() { return 0; }
double QXVideoIsLooping() { return s_video.looping ? 1 : 0; }
double QXVideoGetVolume() { return s_video.volume; }
void QXVideoSetVolume(double volume) { s_video.volume = volume; }

void QXVideo_DidBecomeActive()
{
    if (!s_video.player || s_video.status != kVideoPlaying) return;
    Player& p = *s_video.player;
    if (p.ready && !p.running) SetClock(p, PositionUs(p), true);
}

void QXVideo_WillResignActive() {}

void Video_Update()
{
    if (!s_video.player) return;
    Player& p = *s_video.player;
    if (!p.ready) {
        const VideoDecoder::State state = p.decoder.GetState();
        if (state == VideoDecoder::State::Ready) {
            BecomeReady(p);
        } else if (state == VideoDecoder::State::Failed && !p.failureLogged) {
            p.failureLogged = true;
            DebugConsoleOutput("Observer called with playeritem status %d\n", 2);
            if (const char* why = VideoDecoder::LibrariesMissing())
                DebugConsoleOutput("Videos cannot play: the video libraries could not be opened (%s)\n", why);
        }
        return;
    }
    TakeDueFrame(p);
    int64_t endUs = 0;
    if (!p.decoder.Ended(&endUs)) return;
    if (p.durationUs > 0 && endUs < p.durationUs) endUs = p.durationUs;
    // Reads the clock without the limit in PositionUs: that one stops at durationUs, so an endUs
    // beyond the duration would never be reached and the video would not finish.
    if (p.baseUs + (p.running ? Now() - p.wallUs : 0) < endUs) return;
    if (s_video.looping) {
        p.decoder.Seek(0);
        SetClock(p, 0, p.running);
        return;
    }
    s_video.drawStatus = kNotDrawable;
    // This destroys the player that p refers to, so nothing may use p afterwards.
    QXVideoClose();
}

void Video_Shutdown()
{
    // Drops the player directly, since QXVideoClose would post video_end. s_clock lies outside
    // VideoState and survives.
    s_video.player.reset();
    s_video = VideoState{};
}

// Change the source only while no playback clock runs: wallUs was stamped from the former source,
// so the position would jump by the difference between the two.
void Video_SetClock(int64_t (*clock)()) { s_clock = clock; }
