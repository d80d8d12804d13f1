// The input recorder as game code drives it, and release mode: the fast,
// unchecked handlers of the grid and vertex functions.
#include "core/RValue.h"
#include "core/RunSwitches.h"
#include "data/DsGridFunctions.h"
#include "gfx/VertexBufferTable.h"
#include "lib/TamloFunctions.h"
#include "platform/InputSink.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

void F_DebugInputRecord(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    pInputSink->StartRecording(QXGetInt32(args, 0));
}

void F_DebugInputSave(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    pInputSink->SaveRecording(QXGetString(args, 0));
}

// A recording that did not load leaves nothing to play.
void F_DebugInputPlayback(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (pInputSink->LoadPlaybackBuffer(QXGetString(args, 0))) pInputSink->StartPlayback();
}

// A live wallpaper keeps its checks.
void F_QblReleaseMode(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (!g_Switches.wallpaper) SetDebugMode(QXGetReal(args, 0) < 0.5);
}

} // namespace

void SetDebugMode(bool on)
{
    Setup_SetupDataStructureFunctions(on);
    g_VertexWritersChecked = on;
}

void AddDebugInputFunctions()
{
    Function_Add("debug_input_record", F_DebugInputRecord, 1, true);
    Function_Add("debug_input_save", F_DebugInputSave, 1, true);
    Function_Add("debug_input_playback", F_DebugInputPlayback, 1, true);
    Function_Add("qbl_release_mode", F_QblReleaseMode, 1, true);
}
