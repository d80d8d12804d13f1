// Video playback through the platform's player (platform/VideoPlayback):
// video_draw keeps one RGBA surface and one fixed buffer of the frame's
// size, copies the frame due into the buffer and uploads it to the surface.
#include <string>

#include "core/Console.h"
#include "core/LoadSave.h"
#include "core/RValue.h"
#include "core/ResultArrays.h"
#include "data/Buffer.h"
#include "data/BufferTable.h"
#include "gfx/Surface.h"
#include "gfx/TexturePage.h"
#include "lib/TamloFunctions.h"
#include "platform/VideoPlayback.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

// Backs the video script functions: most of them pass straight to the platform player, while
// video_draw turns its frames into a surface that scripts can draw. The surface and the pixel
// buffer live in one shared s_target, made on demand, rebuilt when the video's size changes, and
// freed when the player reports not ready or the video functions shut down. Each video_draw call
// asks the player for its state, makes the target fit, lets the player fill the buffer, uploads it
// when a frame was delivered, and returns a three-element array.
constexpr int kVideoPathMax = 1024;

// The frame's surface and buffer, -1 while they do not exist.
struct VideoTarget {
    // Width and height also start at -1, so a real frame size never matches a target that does not
    // exist.
    int surface = -1;
    int32_t buffer = -1;
    int width = -1;
    int height = -1;
};
VideoTarget s_target;

// Can be called at any time, also with nothing allocated. Each id is looked up before it is freed,
// because the surface or buffer may already be gone by another route, and the reset to -1 keeps a
// second call from freeing it again.
void FreeTarget()
{
    if (s_target.surface >= 0 && GR_Surface_Get(s_target.surface)) GR_Surface_Free(s_target.surface, true);
    if (s_target.buffer >= 0 && GetIBuffer(s_target.buffer)) FreeIBuffer(s_target.buffer);
    s_target = VideoTarget{};
}

// A surface of the size with no depth buffer, and its fixed buffer.
void MakeTarget(int width, int height)
{
    FreeTarget();
    // The depth setting is shared by the whole program, so it is switched off for this one surface
    // and then put back to what it was.
    const bool depth = g_SurfaceDepthBuffers;
    g_SurfaceDepthBuffers = false;
    s_target.surface = GR_Surface_Create(width, height, -1, eTextureFormat_A8R8G8B8);
    g_SurfaceDepthBuffers = depth;
    // Four bytes per pixel without row padding: a 1920 by 1080 frame needs 8294400 bytes.
    s_target.buffer = CreateBuffer(int32_t(int64_t(width) * height * 4), eBuffer_Format_Fixed, 1);
    s_target.width = width;
    s_target.height = height;
}

// Builds the answer of video_draw: a state number, a surface reference and a second surface
// reference that is always -1. Scripts index this array, so all three are present on failure too.
void Result(RValue& result, double ready, int surface)
{
    CreateArray(&result, 1, ready);
    RValue ref;
    SetRef(&ref, REF_SURFACE, surface);
    AddRValueToArray(&result, &ref);
    SetRef(&ref, REF_SURFACE, -1);
    AddRValueToArray(&result, &ref);
}

void F_VideoOpen(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(&result, 0);
    const char* name = QXGetString(args, 0);
    if (!name) name = "";
    // The bundle first, then the save area.
    char path[kVideoPathMax];
    std::string file;
    // The tests run in order, so path is looked at only after it was filled. If the bundle has the
    // file but gives no path, the save area is still tried.
    if (LoadSave::BundleFileExists(name) && LoadSave::_GetBundleFileName(path, sizeof path, name) == 0 && path[0])
        file = path;
    else if (LoadSave::SaveFileExists(name) && LoadSave::_GetSaveFileName(path, sizeof path, name) == 0 && path[0])
        file = path;
    if (file.empty()) {
        DebugConsoleOutput("Unable to find file in bundle or save area, passing to video open as-is (%s)\n", name);
        // The name may be something other than a local file, so it goes to the player unchanged
        // and no error is raised here.
        file = name;
    }
    QXVideoOpen(file.c_str());
}

void F_VideoClose(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // s_target is left alone. Its surface stays until a later video_draw finds the player not
    // ready, or until shutdown.
    QXVideoClose();
    SetReal(&result, 0);
}

void F_VideoDraw(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // While paused no frame is fetched: the surface with the last picture is returned as it is, or
    // -1 if it no longer exists.
    if (QXVideoGetStatus() == double(kVideoPaused)) {
        Result(result, QXVideoReady(), GR_Surface_Get(s_target.surface) ? s_target.surface : -1);
        return;
    }
    const double ready = QXVideoReady();
    // Zero means ready. Any other value is passed on to the script, and the target is freed since
    // it has no current frame to show.
    if (ready != 0) {
        FreeTarget();
        Result(result, ready, -1);
        return;
    }
    // A one-pixel target stands in while the video's size is still unknown, so the player has a
    // buffer to be called with. It also replaces a surface or buffer that has gone missing.
    if (s_target.surface < 0 || !GR_Surface_Get(s_target.surface) || !GetIBuffer(s_target.buffer)) MakeTarget(1, 1);
    const int w = int(QXVideoW()), h = int(QXVideoH());
    // A size of 0 is ignored, so the present target stays in place. MakeTarget frees the old pair
    // first, which gives the surface a new id.
    if (w != 0 && h != 0 && (w != s_target.width || h != s_target.height)) MakeTarget(w, h);
    // Both pointers are fetched after the last possible MakeTarget, because that call frees what
    // earlier pointers would refer to.
    IBuffer* buffer = GetIBuffer(s_target.buffer);
    const SurfaceRecord* surface = GR_Surface_Get(s_target.surface);
    const int32_t drawn = buffer ? QXVideoDraw(buffer->Data(), buffer->Size()) : 0;
    if (drawn == 0 || !surface) {
        Result(result, -1, -1);
        return;
    }
    // Only 1 leads to an upload. Another non-zero answer leaves the surface as it was, and the
    // script gets the previous picture again.
    if (drawn == 1) {
        Texture* texture = GR_Texture_Get_Surface(surface->texture);
        if (texture) Graphics::Surface_SetRect(buffer->Data(), texture, 0, 0, surface->width, surface->height);
    }
    Result(result, ready, s_target.surface);
}

void F_VideoSetVolume(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The setters and controls answer 0 whatever the player does with the request, so a script
    // cannot read success from it.
    QXVideoSetVolume(QXGetReal(args, 0));
    SetReal(&result, 0);
}

void F_VideoPause(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    QXVideoPause();
    SetReal(&result, 0);
}

void F_VideoResume(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    QXVideoResume();
    SetReal(&result, 0);
}

void F_VideoEnableLoop(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    QXVideoEnableLoop(QXGetReal(args, 0));
    SetReal(&result, 0);
}

void F_VideoSeekTo(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    QXVideoSeekTo(QXGetReal(args, 0));
    SetReal(&result, 0);
}

void F_VideoGetDuration(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(&result, QXVideoGetDuration()); }
void F_VideoGetPosition(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(&result, QXVideoGetPosition()); }
void F_VideoGetStatus(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(&result, QXVideoGetStatus()); }
void F_VideoGetFormat(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(&result, QXVideoGetFormat()); }
void F_VideoIsLooping(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(&result, QXVideoIsLooping()); }
void F_VideoGetVolume(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(&result, QXVideoGetVolume()); }

} // namespace

void AddVideoFunctions()
{
    Function_Add("video_open", F_VideoOpen, 1, true);
    Function_Add("video_close", F_VideoClose, 0, true);
    Function_Add("video_draw", F_VideoDraw, 0, true);
    Function_Add("video_set_volume", F_VideoSetVolume, 1, true);
    Function_Add("video_pause", F_VideoPause, 0, true);
    Function_Add("video_resume", F_VideoResume, 0, true);
    Function_Add("video_enable_loop", F_VideoEnableLoop, 1, true);
    Function_Add("video_seek_to", F_VideoSeekTo, 1, true);
    Function_Add("video_get_duration", F_VideoGetDuration, 0, true);
    Function_Add("video_get_position", F_VideoGetPosition, 0, true);
    Function_Add("video_get_status", F_VideoGetStatus, 0, true);
    Function_Add("video_get_format", F_VideoGetFormat, 0, true);
    Function_Add("video_is_looping", F_VideoIsLooping, 0, true);
    Function_Add("video_get_volume", F_VideoGetVolume, 0, true);
}

void QuitVideoFunctions()
{
    // The player is shut down before its target is released. FreeTarget leaves the ids at -1, so
    // calling this again finds nothing to free.
    Video_Shutdown();
    FreeTarget();
}
