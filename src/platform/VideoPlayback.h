// The one video player of the process: opens a file, plays, pauses, loops
// and seeks it on a clock of its own, and copies the frame due now into the
// caller's buffer as packed RGBA rows. Frames are decoded on a worker
// (VideoDecoder); everything here runs on the main thread. Playback start
// and the player's close raise asynchronous event 70 with "type"
// "video_start" or "video_end".
#pragma once

#include <cstdint>

// Player status as game code reads it.
enum VideoStatus : int32_t { kVideoClosed = 0, kVideoPreparing = 1, kVideoPlaying = 2, kVideoPaused = 3 };
// The asynchronous event subtype of the video's start and end.
constexpr int kVideoEventSubtype = 70;

void QXVideoOpen(const char* path);
void QXVideoClose();
// Copies the current frame into buffer, which holds bytes bytes: 1 when a
// frame was written, else 0 (no player, not ready, no frame yet, or a
// buffer smaller than width * height * 4 of the video).
int32_t QXVideoDraw(uint8_t* buffer, int64_t bytes);
double QXVideoW();
double QXVideoH();
// 0 while a player can be drawn, -2 when not (or without a player).
double QXVideoReady();
void QXVideoPause();
void QXVideoResume();
void QXVideoEnableLoop(double on);
void QXVideoSeekTo(double milliseconds);
double QXVideoGetDuration();
double QXVideoGetPosition();
double QXVideoGetStatus();
double QXVideoGetFormat();
double QXVideoIsLooping();
double QXVideoGetVolume();
void QXVideoSetVolume(double volume);
// The application's life cycle: play again a video that the system paused.
void QXVideo_DidBecomeActive();
void QXVideo_WillResignActive();

// Once per step: notices the file becoming ready (or failing), takes the
// frame due and ends or loops a finished video.
void Video_Update();
// Game end: stops the player without an event and forgets every setting.
void Video_Shutdown();

// For tests: the playback clock, in microseconds, read instead of the
// runtime's clock when set (null restores it).
void Video_SetClock(int64_t (*clock)());
