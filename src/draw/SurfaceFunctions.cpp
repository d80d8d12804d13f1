// The surface script functions: creating, resizing and freeing surfaces,
// their queries, binding them as targets, drawing them, saving them and
// reading their pixels. Ids that are missing, freed or still stacked are
// refused before the rendering core sees them.
#include "draw/SurfaceFunctions.h"

#include "core/Console.h"
#include "core/Error.h"
#include "core/GameFile.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "core/RunGlobals.h"
#include "data/Buffer.h"
#include "data/bindings/BufferArguments.h"
#include "debug/DebugCollectors.h"
#include "draw/ScreenCaptureFunctions.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/ImageWrite.h"
#include "gfx/Primitives.h"
#include "gfx/RenderStates.h"
#include "gfx/Surface.h"
#include "gfx/TexturePage.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

// Each script function here reads its ids and numbers, checks them and hands the work to the
// rendering core, mostly through the GR_Surface and QXQBL calls. Handlers that need a surface's
// colour texture usually fetch the id with Existing, which raises the script error itself and
// returns -1 to make them stop. Saving and pixel reading grab memory from the surface, convert or
// write it, and free it here. Some calls also change shared state: the stack of render targets,
// the switch for depth buffers and the wanted size of the application surface.
constexpr int kWhite = 0xFFFFFF;

// No table is passed for the reader to check against, so whether the surface exists is left to the
// code that receives the id.
int SurfaceArg(RValue* args, int index) { return QXGetRef(args, index, REF_SURFACE, nullptr, true, true); }

// The id of an existing surface with a colour texture, else the script
// error and -1.
int Existing(RValue* args, int index)
{
    const int id = SurfaceArg(args, index);
    // The test is for a colour texture, because drawing, saving, pixel reads and copies all work
    // on that texture. Texture id 0 counts as valid and only a negative one as missing.
    if (GR_Surface_Get_Texture(id) < 0) {
        QXError("Trying to use non-existing surface.");
        return -1;
    }
    return id;
}

void F_SurfaceCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Set before anything can fail, so each early return below leaves -1, which surface_free later
    // ignores.
    SetReal(&result, -1);
    // This function is registered without a fixed argument count, so it has to check argc before
    // it reads the width and height.
    if (argc < 2) return;
    const int w = QXGetInt32(args, 0), h = QXGetInt32(args, 1);
    if (w < 1 || h < 1) {
        QXError("Can't create a surface with either a width or height with a value less than or equal to zero");
        return;
    }
    // Used when the script names no format. It is also the one format that SavePart accepts, so
    // surfaces made without a format can be saved.
    int format = eTextureFormat_A8R8G8B8;
    if (argc > 2) {
        format = QXGetInt32(args, 2);
        // A format must work both as a surface and as a texture, since a surface is drawn into and
        // then drawn from. Each test has its own message, and surface_format_is_supported gives a
        // script the two answers combined.
        if (!GR_Surface_Is_Format_Supported(format)) {
            QXError("Surface can't be created with format %d\n", format);
            return;
        }
        if (!GR_Texture_Is_Format_Supported(format)) {
            QXError("Platform doesn't support surface created with format %d\n", format);
            return;
        }
    }
    const int id = GR_Surface_Create(w, h, -1, static_cast<eTextureFormat>(format));
    // On success the -1 is replaced by a typed surface reference, not a plain number.
    SetRef(&result, REF_SURFACE, id);
    if (g_Header.debugServicesOn) Debug_AddTag(4, "Create %ix%i surface (id %i)", w, h, id);
}

// Registered all the same, so a script that calls it gets a clear message and -1 as the result.
void F_SurfaceCreateExt(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetReal(&result, -1);
    QXError("surface_create_ext() not supported");
}

void F_SurfaceFormatIsSupported(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int f = QXGetInt32(args, 0);
    SetReal(&result, GR_Surface_Is_Format_Supported(f) && GR_Texture_Is_Format_Supported(f) ? 1 : 0);
}

void F_SurfaceGetFormat(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(&result, GR_Surface_Get_Format(SurfaceArg(args, 0)));
}

void F_SurfaceResize(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(&result, 0);
    const int id = SurfaceArg(args, 0);
    const int w = QXGetInt32(args, 1), h = QXGetInt32(args, 2);
    // Sizes from 1 to 8192 are accepted, both ends included: 8192 passes and 8193 is refused.
    // surface_create checks only the lower end itself.
    if (w < 1 || w > 8192 || h < 1 || h > 8192) {
        QXError("Invalid surface dimensions");
        return;
    }
    // The application surface is handled before the existence test, so a new size can be asked for
    // even while that surface has not been made. The result is 1 although the size has only been
    // noted down.
    if (id == g_Run.applicationSurface) {
        // The room drawing makes the new size at its next frame.
        g_Run.applicationSurfaceWidth = w, g_Run.applicationSurfaceHeight = h;
        SetReal(&result, 1);
        return;
    }
    if (!GR_Surface_Exists(id)) {
        QXError("Surface does not exist");
        return;
    }
    // If the core cannot resize the surface, the script gets the 0 set at the start and no error
    // is raised from here.
    if (!GR_Surface_Resize(id, w, h)) return;
    SetReal(&result, 1);
    if (g_Header.debugServicesOn) Debug_AddTag(4, "Resize surface to %ix%i (id %i)", w, h, id);
}

void F_SurfaceExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(&result, GR_Surface_Exists(SurfaceArg(args, 0)) ? 1 : 0);
}

void F_SurfaceFree(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Lets a script free a variable that never received a surface. It has to come before
    // SurfaceArg, which would read the value as a surface reference.
    if (args[0].Kind() == VALUE_UNDEFINED) return;
    const int id = SurfaceArg(args, 0);
    // A negative id, such as the -1 of a failed surface_create, is passed over without an error.
    if (id < 0) return;
    // A surface that is still a render target must stay alive, or the target stack would refer to
    // something that is gone. The script has to reset the target first.
    if (FindActiveSurface(id)) {
        QXError("Surface in use via surface_set_target(). It can not be freed until it has been removed from the "
                "surface stack.");
        return;
    }
    GR_Surface_Free(id, false);
    if (g_Header.debugServicesOn) Debug_AddTag(4, "Free surface (id %i)", id);
}

void F_SurfaceGetWidth(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(&result, GR_Surface_Get_Width(SurfaceArg(args, 0)));
}

void F_SurfaceGetHeight(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(&result, GR_Surface_Get_Height(SurfaceArg(args, 0)));
}

void F_SurfaceGetTexture(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The texture id is returned as a 64-bit integer, where width and height are returned as
    // reals. No error is raised for a surface without a texture, so the script sees the negative
    // id that Existing tests for.
    SetInt64(&result, GR_Surface_Get_Texture(SurfaceArg(args, 0)));
}

void F_SurfaceGetTextureDepth(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetInt64(&result, GR_Surface_Get_Texture_Depth(SurfaceArg(args, 0)));
}

void F_SurfaceHasDepth(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The result is false before the id is checked, so the script has a defined answer even when
    // the error below is raised.
    SetBool(&result, false);
    const int id = SurfaceArg(args, 0);
    if (!GR_Surface_Exists(id)) {
        QXError("surface_has_depth() - surface does not exist!");
        return;
    }
    SetBool(&result, GR_Surface_Has_Depth(id));
}

void F_SurfaceDepthDisable(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // The script says "disable" while the global says "enabled", hence the negation: passing true
    // stores false. The setting is one global switch and does not belong to a single surface.
    g_SurfaceDepthBuffers = !QXGetBool(args, 0);
}

void F_SurfaceGetDepthDisable(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Turned back into the script's sense: 1 when depth buffers are off, 0 when they are on.
    SetReal(&result, g_SurfaceDepthBuffers ? 0 : 1);
}

void F_SurfaceSetTarget(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int id = SurfaceArg(args, 0);
    // The second argument is optional, so argc is checked before it is read. Without it -1 is
    // passed, the same value that surface_set_target_ext and Copy give.
    const int depth = argc > 1 ? SurfaceArg(args, 1) : -1;
    SetReal(&result, QXQBL_surface_set_target_ext(0, id, depth) ? 1 : 0);
}

void F_SurfaceSetTargetExt(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Here the stage comes first and the surface moves to argument 1, while surface_set_target
    // always uses stage 0.
    const int stage = QXGetInt32(args, 0);
    SetReal(&result, QXQBL_surface_set_target_ext(stage, SurfaceArg(args, 1), -1) ? 1 : 0);
}

void F_SurfaceGetTarget(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetReal(&result, QXQBL_surface_get_target());
}

void F_SurfaceGetTargetDepth(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetReal(&result, QXQBL_surface_get_target_depth());
}

void F_SurfaceGetTargetExt(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(&result, QXQBL_surface_get_target_ext(QXGetInt32(args, 0)));
}

void F_SurfaceResetTarget(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetReal(&result, QXQBL_surface_reset_target() ? 1 : 0);
}

void F_DrawSurface(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int id = Existing(args, 0);
    // Existing has already raised the error when it returns -1, so this handler and the others
    // like it just skip the draw.
    if (id >= 0) GR_Surface_DrawSimple(id, QXGetFloat(args, 1), QXGetFloat(args, 2));
}

void F_DrawSurfaceExt(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int id = Existing(args, 0);
    if (id >= 0)
        GR_Surface_Draw(id, QXGetFloat(args, 1), QXGetFloat(args, 2), QXGetFloat(args, 3), QXGetFloat(args, 4),
                        QXGetFloat(args, 5), QXGetInt32(args, 6), QXGetFloat(args, 7));
}

void F_DrawSurfacePart(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // The id goes straight on without a call to Existing, unlike in the other draw functions.
    // After the six numbers this plain form fills in scale 1, white and the current draw alpha,
    // where the ext form reads arguments 7 to 10.
    QXQBL_draw_surface_part_ext(SurfaceArg(args, 0), QXGetFloat(args, 1), QXGetFloat(args, 2), QXGetFloat(args, 3),
                                QXGetFloat(args, 4), QXGetFloat(args, 5), QXGetFloat(args, 6), 1, 1, kWhite,
                                GR_Draw_Get_Alpha());
}

void F_DrawSurfacePartExt(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    QXQBL_draw_surface_part_ext(SurfaceArg(args, 0), QXGetFloat(args, 1), QXGetFloat(args, 2), QXGetFloat(args, 3),
                                QXGetFloat(args, 4), QXGetFloat(args, 5), QXGetFloat(args, 6), QXGetFloat(args, 7),
                                QXGetFloat(args, 8), QXGetInt32(args, 9), QXGetFloat(args, 10));
}

void F_DrawSurfaceGeneral(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Arguments 1 to 9 are numbers, 10 to 13 the four colours and 14 the alpha.
    const int id = Existing(args, 0);
    if (id >= 0)
        GR_Surface_DrawGeneral(id, QXGetFloat(args, 1), QXGetFloat(args, 2), QXGetFloat(args, 3), QXGetFloat(args, 4),
                               QXGetFloat(args, 5), QXGetFloat(args, 6), QXGetFloat(args, 7), QXGetFloat(args, 8),
                               QXGetFloat(args, 9), QXGetInt32(args, 10), QXGetInt32(args, 11),
                               QXGetInt32(args, 12), QXGetInt32(args, 13), QXGetFloat(args, 14));
}

void F_DrawSurfaceStretched(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int id = Existing(args, 0);
    if (id >= 0)
        GR_Surface_DrawStretched(id, QXGetFloat(args, 1), QXGetFloat(args, 2), QXGetFloat(args, 3),
                                 QXGetFloat(args, 4), kWhite, GR_Draw_Get_Alpha());
}

void F_DrawSurfaceStretchedExt(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // The ext form differs from the plain one only in its last two values: colour from argument 5
    // and alpha from 6, in place of white and the current draw alpha.
    const int id = Existing(args, 0);
    if (id >= 0)
        GR_Surface_DrawStretched(id, QXGetFloat(args, 1), QXGetFloat(args, 2), QXGetFloat(args, 3),
                                 QXGetFloat(args, 4), QXGetInt32(args, 5), QXGetFloat(args, 6));
}

void Tiled(int id, float x, float y, float sx, float sy, int colour, float alpha)
{
    int w = 0, h = 0;
    // The area to cover is the room: at 640 by 480 the tiles fill from 0, 0 to 640, 480. When no
    // room size can be had, nothing is drawn and no error is raised.
    if (!Graphics_GetRoomSize(w, h)) return;
    GR_Surface_DrawTiled(id, x, y, sx, sy, true, true, 0, 0, float(w), float(h), colour, alpha);
}

void F_DrawSurfaceTiled(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int id = Existing(args, 0);
    if (id >= 0) Tiled(id, QXGetFloat(args, 1), QXGetFloat(args, 2), 1, 1, kWhite, GR_Draw_Get_Alpha());
}

void F_DrawSurfaceTiledExt(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int id = Existing(args, 0);
    if (id >= 0)
        Tiled(id, QXGetFloat(args, 1), QXGetFloat(args, 2), QXGetFloat(args, 3), QXGetFloat(args, 4),
              QXGetInt32(args, 5), QXGetFloat(args, 6));
}

// Shared by surface_save and surface_save_part, which differ in the rectangle and the message. The
// message must hold two %s places, first for the surface's actual format and then for the required
// one.
void SavePart(RValue* args, int x, int y, int w, int h, int id, const char* formatMessage)
{
    const int format = GR_Surface_Get_Format(id);
    // Checked before anything is grabbed, because the code that follows treats the pixels as four
    // bytes each. Another format could have a different size or layout.
    if (format != eTextureFormat_A8R8G8B8) {
        QXError(formatMessage, GetSurfaceFormatName(format), "surface_rgba8unorm");
        return;
    }
    // A name is a file in the save area; anything else names a buffer,
    // which takes the PNG at its cursor.
    IBuffer* buffer = args[1].Kind() == VALUE_STRING ? nullptr : BufferArg(args, 1);
    // A null buffer has two meanings here. For a string it means saving to a file, and for
    // anything else that no buffer was found, which ends the call.
    if (args[1].Kind() != VALUE_STRING && !buffer) return;
    // The grabbed pixels belong to this function from here on. Both branches below lead to the one
    // Free at the end, so a new early return would have to free them too.
    uint8_t* pixels = GR_Surface_Screenshot_Part(id, x, y, w, h);
    if (!pixels) return;
    if (buffer) {
        // Only the buffer branch needs this, since SaveOpaquePNG makes the pixels opaque itself.
        MakeOpaque(pixels, w, h);
        // The lambda captures nothing and gets the buffer through the user pointer. A short write
        // counts as a failure: if 400 bytes are offered and Write returns 100, it returns false.
        WritePNG32([](void* user, const uint8_t* bytes, size_t count) {
            return static_cast<IBuffer*>(user)->Write(bytes, 1, count) == int64_t(count);
        }, buffer, pixels, w, h);
    } else {
        SaveOpaquePNG(QXGetString(args, 1), pixels, w, h);
    }
    MemoryManager::Free(pixels);
}

void F_SurfaceSave(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int id = Existing(args, 0);
    // The whole surface is the part that starts at 0, 0 and has the surface's own width and
    // height.
    if (id >= 0)
        SavePart(args, 0, 0, GR_Surface_Get_Width(id), GR_Surface_Get_Height(id), id,
                 "F_SurfaceSave: surface format is %s but must be %s");
}

void F_SurfaceSavePart(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int id = Existing(args, 0);
    // The destination stays at argument 1 as in surface_save, so the rectangle's x, y, width and
    // height start at 2.
    if (id >= 0)
        SavePart(args, QXGetInt32(args, 2), QXGetInt32(args, 3), QXGetInt32(args, 4), QXGetInt32(args, 5), id,
                 "F_SurfaceSavePart: surface format is %s but must be %s");
}

void SurfacePixel(RValue& result, RValue* args, bool withAlpha)
{
    // The answer for each early return below: a missing surface, a position outside it or a failed
    // grab all read as 0.
    SetReal(&result, 0);
    const int id = Existing(args, 0);
    if (id < 0) return;
    const int x = QXGetInt32(args, 1), y = QXGetInt32(args, 2);
    // On a surface 64 wide, x may run from 0 to 63. A position outside is not a script error and
    // just gives 0.
    if (x < 0 || y < 0 || x >= GR_Surface_Get_Width(id) || y >= GR_Surface_Get_Height(id)) return;
    Texture* t = GR_Texture_Get_Surface(GR_Surface_Get_Texture(id));
    // One pixel is grabbed, in the texture's own layout, which is why the conversion below is told
    // the texture's format. The memory is freed here after conversion.
    uint8_t* pixel = Graphics::Surface_GrabRect(t, x, y, 1, 1);
    if (!pixel) return;
    // An unsupported format raises the error but does not return, so the grabbed pixel is still
    // freed below. The result is then the number 0.
    if (!ConvertSurfColToRValue(pixel, t->format, &result))
        QXError("F_SurfaceGetPixelExt trying to get pixel from surface with unsupported format %s",
                GetSurfaceFormatName(t->format));
    MemoryManager::Free(pixel);
    // For the plain form a number such as 0xFF336699 becomes 0x336699. The ext form keeps the
    // alpha.
    if (!withAlpha) DropPixelAlpha(&result);
}

void F_SurfaceGetPixel(RValue& result, CInstance*, CInstance*, int, RValue* args) { SurfacePixel(result, args, false); }
void F_SurfaceGetPixelExt(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SurfacePixel(result, args, true);
}

void Copy(int dest, int x, int y, int source, int sx, int sy, int w, int h)
{
    // The destination becomes the render target for the length of the copy. If that fails nothing
    // has been changed yet, so there is nothing to undo.
    if (!QXQBL_surface_set_target_ext(0, dest, -1)) return;
    // The two render states set below are changed only between this save and the restore, so the
    // script's own settings are back once the copy is done.
    g_States.SaveStates();
    g_States.SetRenderState(static_cast<eRenderState>(12), 0);
    g_States.SetRenderState(static_cast<eRenderState>(1), 0);
    Graphics::SurfaceCopy(GR_Texture_Get_Surface(GR_Surface_Get_Texture(dest)), x, y,
                          GR_Texture_Get_Surface(GR_Surface_Get_Texture(source)), sx, sy, w, h);
    g_States.RestoreStates(true);
    // Pairs with the set at the top. Without it the destination would stay on the target stack,
    // later drawing would go into it, and surface_free would refuse to free it.
    QXQBL_surface_reset_target();
}

void F_SurfaceCopy(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int dest = Existing(args, 0);
    // The source is looked up only once the destination has been found, so a call with two bad
    // surfaces raises one error and not two.
    const int source = dest >= 0 ? Existing(args, 3) : -1;
    if (source >= 0)
        Copy(dest, QXGetInt32(args, 1), QXGetInt32(args, 2), source, 0, 0, GR_Surface_Get_Width(source),
             GR_Surface_Get_Height(source));
}

void F_SurfaceCopyPart(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int dest = Existing(args, 0);
    const int source = dest >= 0 ? Existing(args, 3) : -1;
    // Arguments 4 to 7 give the source rectangle as x, y, width and height, where surface_copy
    // takes the whole source from 0, 0.
    if (source >= 0)
        Copy(dest, QXGetInt32(args, 1), QXGetInt32(args, 2), source, QXGetInt32(args, 4), QXGetInt32(args, 5),
             QXGetInt32(args, 6), QXGetInt32(args, 7));
}

} // namespace

void AddSurfaceFunctions()
{
    // A count of -1 is used for surface_create and surface_set_target, the two handlers that look
    // at argc because they have optional arguments. The others read fixed positions, so their
    // counts must cover the highest index they use.
    Function_Add("surface_create", F_SurfaceCreate, -1, true);
    Function_Add("surface_create_ext", F_SurfaceCreateExt, 3, true);
    Function_Add("surface_format_is_supported", F_SurfaceFormatIsSupported, 1, true);
    Function_Add("surface_get_format", F_SurfaceGetFormat, 1, true);
    Function_Add("surface_resize", F_SurfaceResize, 3, true);
    Function_Add("surface_exists", F_SurfaceExists, 1, true);
    Function_Add("surface_free", F_SurfaceFree, 1, true);
    Function_Add("surface_get_width", F_SurfaceGetWidth, 1, true);
    Function_Add("surface_get_height", F_SurfaceGetHeight, 1, true);
    Function_Add("surface_get_texture", F_SurfaceGetTexture, 1, true);
    Function_Add("surface_get_texture_depth", F_SurfaceGetTextureDepth, 1, true);
    Function_Add("surface_has_depth", F_SurfaceHasDepth, 1, true);
    Function_Add("surface_depth_disable", F_SurfaceDepthDisable, 1, true);
    Function_Add("surface_get_depth_disable", F_SurfaceGetDepthDisable, 0, true);
    Function_Add("surface_set_target", F_SurfaceSetTarget, -1, true);
    Function_Add("surface_set_target_ext", F_SurfaceSetTargetExt, 2, true);
    Function_Add("surface_get_target", F_SurfaceGetTarget, 0, true);
    Function_Add("surface_get_target_depth", F_SurfaceGetTargetDepth, 0, true);
    Function_Add("surface_get_target_ext", F_SurfaceGetTargetExt, 1, true);
    Function_Add("surface_reset_target", F_SurfaceResetTarget, 0, true);
    Function_Add("draw_surface", F_DrawSurface, 3, true);
    Function_Add("draw_surface_ext", F_DrawSurfaceExt, 8, true);
    Function_Add("draw_surface_part", F_DrawSurfacePart, 7, true);
    Function_Add("draw_surface_part_ext", F_DrawSurfacePartExt, 11, true);
    Function_Add("draw_surface_general", F_DrawSurfaceGeneral, 15, true);
    Function_Add("draw_surface_stretched", F_DrawSurfaceStretched, 5, true);
    Function_Add("draw_surface_stretched_ext", F_DrawSurfaceStretchedExt, 7, true);
    Function_Add("draw_surface_tiled", F_DrawSurfaceTiled, 3, true);
    Function_Add("draw_surface_tiled_ext", F_DrawSurfaceTiledExt, 7, true);
    Function_Add("surface_save", F_SurfaceSave, 2, true);
    Function_Add("surface_save_part", F_SurfaceSavePart, 6, true);
    Function_Add("surface_getpixel", F_SurfaceGetPixel, 3, true);
    Function_Add("surface_getpixel_ext", F_SurfaceGetPixelExt, 3, true);
    Function_Add("surface_copy", F_SurfaceCopy, 4, true);
    Function_Add("surface_copy_part", F_SurfaceCopyPart, 8, true);
}
