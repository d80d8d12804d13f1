// Video playback. This platform has no video player: a video never opens,
// so the status stays closed and video_draw always reports "no player"
// (-2) with no surface; the volume and loop switches are kept so that game
// code reads back what it set.
#include "core/Console.h"
#include "core/ResultArrays.h"
#include "core/RValue.h"
#include "lib/TamloFunctions.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

constexpr double kNoPlayer = -2;

double g_volume = 1.0;
bool g_looping = false;

void F_VideoOpen(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DebugConsoleOutput("video_open: no video player on this platform (%s)\n", QXGetString(args, 0));
    SetReal(&result, 0);
}

void F_VideoClose(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    DebugConsoleOutput("Video Close called without mVideo being defined, aborting");
    SetReal(&result, 0);
}

void F_VideoDraw(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    CreateArray(&result, 1, kNoPlayer);
    RValue none;
    SetRef(&none, REF_SURFACE, -1);
    AddRValueToArray(&result, &none);
    AddRValueToArray(&result, &none);
}

void F_VideoSetVolume(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    g_volume = QXGetReal(args, 0);
    SetReal(&result, 0);
}

void F_VideoEnableLoop(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    g_looping = QXGetReal(args, 0) >= 0.5;
    SetReal(&result, 0);
}

void F_VideoZero(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(&result, 0); }
void F_VideoIsLooping(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(&result, g_looping ? 1 : 0); }
void F_VideoGetVolume(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(&result, g_volume); }

} // namespace

void AddVideoFunctions()
{
    Function_Add("video_open", F_VideoOpen, 1, true);
    Function_Add("video_close", F_VideoClose, 0, true);
    Function_Add("video_draw", F_VideoDraw, 0, true);
    Function_Add("video_set_volume", F_VideoSetVolume, 1, true);
    Function_Add("video_pause", F_VideoZero, 0, true);
    Function_Add("video_resume", F_VideoZero, 0, true);
    Function_Add("video_enable_loop", F_VideoEnableLoop, 1, true);
    Function_Add("video_seek_to", F_VideoZero, 1, true);
    Function_Add("video_get_duration", F_VideoZero, 0, true);
    Function_Add("video_get_position", F_VideoZero, 0, true);
    Function_Add("video_get_status", F_VideoZero, 0, true);
    Function_Add("video_get_format", F_VideoZero, 0, true);
    Function_Add("video_is_looping", F_VideoIsLooping, 0, true);
    Function_Add("video_get_volume", F_VideoGetVolume, 0, true);
}
