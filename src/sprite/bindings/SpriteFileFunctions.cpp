// Sprites made, copied, merged, deleted and saved by game code: from image
// files and data URLs, from surfaces and from other sprites.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "core/Console.h"
#include "core/Error.h"
#include "core/MemoryManager.h"
#include "core/FileAreaAccess.h"
#include "gfx/Bitmap32.h"
#include "gfx/ImageWrite.h"
#include "gfx/Surface.h"
#include "core/SavePaths.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteFiles.h"
#include "sprite/SpriteTable.h"
#include "sprite/bindings/ResourceFunctionFamilies.h"
#include "sprite/bindings/SpriteWebLoads.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

// Carries out script calls that add, replace, copy, merge, delete and save sprites. The handlers
// read their arguments by position, refuse sprite kinds they can't work on, and pass the work to
// the sprite table or to the sprite itself. Surface pixels go through Grab into a CBitmap32, and
// saved images go from a CBitmap32 to the path WritablePath prepares. Once an existing sprite's
// image has been changed in place, MarkSpriteUsers flags the instances that use it. LoadArgs takes
// argument positions because sprite_replace has its options one place later than sprite_add.
SpriteFileLoad LoadArgs(RValue* args, int frames, int removeBack, int smooth, int xorig, int yorig)
{
    SpriteFileLoad load;
    load.frames = QXGetInt32(args, frames);
    // The switches are read as reals and tested against zero, so 0.25 turns one on while 0 and
    // negative values leave it off.
    load.removeBackground = QXGetReal(args, removeBack) > 0;
    load.smooth = QXGetReal(args, smooth) > 0;
    load.xOrigin = QXGetInt32(args, xorig);
    load.yOrigin = QXGetInt32(args, yorig);
    return load;
}

void F_SpriteAdd(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const char* name = QXGetString(args, 0);
    const SpriteFileLoad load = LoadArgs(args, 1, 2, 3, 4, 5);
    // The name alone decides the route: a web name goes to the web loader, any other to the file
    // loader. Both get the same options and yield the value stored as the result.
    SetSpriteResult(result, Sprite_IsWebName(name) ? Sprite_AddFromWeb(name, load, false) : Sprite_Add(name, load));
}

void F_SpriteAddExt(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const char* name = QXGetString(args, 0);
    // Both loaders must keep the same signature, since one pointer stands for either and the call
    // below passes the same five arguments.
    const auto add = Sprite_IsWebName(name) ? Sprite_AddAsyncFromWeb : Sprite_Add_Async;
    SetSpriteResult(result, add(name, QXGetInt32(args, 1), QXGetInt32(args, 2), QXGetInt32(args, 3), QXGetBool(args, 4)));
}

void F_SpriteReplace(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CSprite* s = CheckedSprite(args, 0);
    if (!s) return SetSpriteResult(result, -1);
    // From here on the sprite is addressed by its index; the pointer isn't used again after the
    // replacement.
    const int32_t index = s->m_index;
    const char* name = QXGetString(args, 1);
    if (Sprite_IsWebName(name)) {
        // The image comes later, with the image-load event.
        Sprite_ReplaceFromWeb(index, name, LoadArgs(args, 2, 3, 4, 5, 6));
        // A web replacement answers -1 even when the request is under way, the same value as a
        // failed file load. Users aren't marked here because the image hasn't changed yet.
        return SetSpriteResult(result, -1);
    }
    const bool loaded = Sprite_Replace(index, name, LoadArgs(args, 2, 3, 4, 5, 6));
    // Instances are marked only after a successful load, since a failed one reports -1 and has no
    // new image to account for.
    if (loaded) MarkSpriteUsers(index);
    SetSpriteResult(result, loaded ? index : -1);
}

// The region of a surface as an image, or null (logged by the grab).
std::unique_ptr<CBitmap32> Grab(RValue* args, int at, int w, int h)
{
    // The surface and the region's x and y sit in three consecutive arguments starting at the
    // given position: 0, 1, 2 for sprite_create_from_surface and 1, 2, 3 for
    // sprite_add_from_surface. The callers read the width and height themselves and must pass them
    // positive.
    const int surface = QXGetRef(args, at, REF_SURFACE, nullptr, true, true);
    uint8_t* pixels = GR_Surface_Screenshot_Part(surface, QXGetInt32(args, at + 1), QXGetInt32(args, at + 2), w, h);
    if (!pixels) return nullptr;
    auto image = std::make_unique<CBitmap32>(w, h);
    // The sizes are widened before multiplying: 40000 by 40000 pixels at 4 bytes is 6,400,000,000,
    // too large for a 32-bit int.
    if (image->IsValid()) std::memcpy(image->Pixels(), pixels, size_t(w) * size_t(h) * 4u);
    // The grabbed buffer belongs to this function, so it is released on both outcomes, before the
    // bitmap's validity decides what is returned.
    MemoryManager::Free(pixels);
    return image->IsValid() ? std::move(image) : nullptr;
}

void F_SpriteCreateFromSurface(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int w = QXGetInt32(args, 3), h = QXGetInt32(args, 4);
    // The result is set to -1 first so that an empty or negative size returns it without adding a
    // sprite to the table.
    SetSpriteResult(result, -1);
    if (w <= 0 || h <= 0) return;
    const int32_t index = Sprite_AddEmpty(nullptr);
    SetSpriteResult(result, index);
    std::unique_ptr<CBitmap32> image = Grab(args, 0, w, h);
    if (!image) return;
    const bool removeBack = QXGetReal(args, 5) > 0;
    Sprite_Data(index)->CreateFromBitmap(*image, true, removeBack, QXGetReal(args, 6) > 0, QXGetInt32(args, 7),
                                         QXGetInt32(args, 8));
}

void F_SpriteAddFromSurface(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CSprite* s = CheckedSprite(args, 0);
    if (!s) return;
    if (s->m_type != SPRITE_BITMAP) return QXError("sprite_add_from_surface: not supported with vector sprites");
    // Appending needs a bitmap for each existing frame and a sprite that didn't come from the game
    // data. The error points the script to duplicating the sprite first.
    if (!s->m_bitmaps || s->m_numBitmaps < s->m_numFrames || s->m_loadedFromData)
        return QXError("sprite_add_from_surface() requires the destination sprite to have been duplicated");
    const int w = QXGetInt32(args, 4), h = QXGetInt32(args, 5);
    if (w <= 0 || h <= 0) return;
    std::unique_ptr<CBitmap32> image = Grab(args, 1, w, h);
    if (!image) return;
    if (s->AddFromBitmap(*image, QXGetReal(args, 6) > 0, QXGetReal(args, 7) > 0)) MarkSpriteUsers(s->m_index);
}

// Resolves a script's file name to a path that can be written, in a zero-filled buffer of 4096
// bytes. Use the path only when this returns true; a null or empty name, or one that can't be
// resolved, gives false.
bool WritablePath(const char* name, std::vector<char>& path)
{
    path.assign(4096, '\0');
    if (!name || !name[0] || !GameFile_WritablePath(name, path.data(), path.size())) return false;
    // Parent directories are made only once the path has been accepted, so a refused name creates
    // nothing on disk.
    SavePaths::CreateParentDirectories(path.data());
    return true;
}

void F_SpriteSave(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const CSprite* s = CheckedSprite(args, 0);
    if (!s) return;
    if (s->m_type != SPRITE_BITMAP) return QXError("sprite_save: not supported for vector sprites");
    // GetBitmap32 hands over a bitmap the caller must delete, so it goes straight into a
    // unique_ptr.
    std::unique_ptr<CBitmap32> frame(s->GetBitmap32(QXGetInt32(args, 1)));
    if (!frame || !frame->IsValid()) {
        DebugConsoleOutput("sprite_save() failed - no bitmap data available\n");
        return;
    }
    std::vector<char> path;
    if (WritablePath(QXGetString(args, 2), path)) WritePNG32(path.data(), frame->Pixels(), frame->Width(), frame->Height());
}

void F_SpriteSaveStrip(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const CSprite* s = CheckedSprite(args, 0);
    if (!s) return;
    // The name is checked before the strip is built, so an empty one costs no allocation or
    // copying.
    const char* name = QXGetString(args, 1);
    if (!name || !name[0]) return;
    if (s->m_type != SPRITE_BITMAP) return QXError("sprite_save_strip: not supported for vector sprites");
    if (s->m_numFrames <= 0) return;
    // The frames lie side by side in one row: 4 frames of 32 by 48 make a strip of 128 by 48.
    CBitmap32 strip(s->m_numFrames * s->m_width, s->m_height, 0xFF000000u);
    if (!strip.IsValid()) return;
    for (int i = 0; i < s->m_numFrames; ++i) {
        const std::unique_ptr<const CBitmap32> b(s->GetBitmap32(i));
        // One missing frame abandons the whole strip. Nothing has been written by then, because
        // the file is saved only after the loop.
        if (!b || !b->IsValid()) {
            DebugConsoleOutput("sprite_save_strip() failed - Missing bitmap data\n");
            return;
        }
        // Clipping to the sprite's size keeps a larger frame from spilling into its neighbour or
        // past the strip's end. A smaller frame leaves the rest of its cell as the strip was
        // created.
        const int w = std::min(b->Width(), s->m_width), h = std::min(b->Height(), s->m_height);
        // Rows are copied one at a time because strip and frame differ in row length. With 4
        // frames 32 wide, row 3 of frame 2 starts at pixel 3 * 128 + 2 * 32 = 448 in the strip,
        // but at 3 * 32 = 96 in a frame of that width.
        for (int y = 0; y < h; ++y)
            std::memcpy(strip.Pixels() + size_t(y) * size_t(strip.Width()) + size_t(i) * size_t(s->m_width),
                        b->Pixels() + size_t(y) * size_t(b->Width()), size_t(w) * 4u);
    }
    std::vector<char> path;
    if (WritablePath(name, path)) WritePNG32(path.data(), strip.Pixels(), strip.Width(), strip.Height());
}

void F_SpriteDelete(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The script can tell three outcomes apart: -1 when there is no such sprite or it belongs to
    // the game data, 0 when the deletion fails, 1 when it succeeds.
    SetReal(&result, -1);
    const CSprite* s = CheckedSprite(args, 0);
    if (!s) return;
    // Sprites of the game data stay.
    if (s->m_index < g_OriginalNumberOfSprites) return;
    SetReal(&result, Sprite_Delete(s->m_index) ? 1 : 0);
}

void F_SpriteDuplicate(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // This -1 stands for each refusal below; only Sprite_Duplicate's own return value replaces it.
    SetSpriteResult(result, -1);
    const CSprite* s = CheckedSprite(args, 0);
    if (!s) return;
    if (IsVectorSprite(s)) return QXError("sprite_duplicate: not supported for vector sprites");
    if (s->m_type == SPRITE_SKELETON) return QXError("sprite_duplicate: not supported for skeleton based sprites");
    SetSpriteResult(result, Sprite_Duplicate(s->m_index));
}

// The four refusals sprite_assign and sprite_merge share, in their order.
bool RefusePair(const char* function, const CSprite* destination, const CSprite* source)
{
    // The else-if chain raises at most one error per call. Two vector sprites, for instance, are
    // reported only for the destination.
    if (IsVectorSprite(destination))
        QXError("%s: not supported for vector sprites - destination sprite is a vector sprite", function);
    else if (IsVectorSprite(source))
        QXError("%s: not supported for vector sprites - source sprite is a vector sprite", function);
    else if (destination->m_type == SPRITE_SKELETON)
        QXError("%s: not supported for skeleton based sprites - destination sprite is a skeleton sprite", function);
    else if (source->m_type == SPRITE_SKELETON)
        QXError("%s: not supported for skeleton based sprites - source sprite is a skeleton sprite", function);
    else
        return false;
    // True means the error has already been raised, so the caller just returns.
    return true;
}

void F_SpriteAssign(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const CSprite* destination = CheckedSprite(args, 0);
    if (!destination) return;
    const CSprite* source = CheckedSprite(args, 1);
    if (!source || RefusePair("sprite_assign", destination, source)) return;
    const int32_t index = destination->m_index;
    // Assigning goes through the table by index, unlike sprite_merge, which adds the source's
    // frames to the destination object directly.
    if (!Sprite_Assign(index, source->m_index)) return QXError("Error assigning a sprite.");
    MarkSpriteUsers(index);
}

void F_SpriteMerge(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CSprite* destination = CheckedSprite(args, 0);
    if (!destination) return;
    const CSprite* source = CheckedSprite(args, 1);
    if (!source || RefusePair("sprite_merge", destination, source)) return;
    if (destination->AddFromSprite(source)) MarkSpriteUsers(destination->m_index);
}

} // namespace

// The number after each handler is its argument count and must cover the highest position the
// handler reads: sprite_replace reads up to position 6, so it is entered with 7.
void AddSpriteFileFunctions()
{
    Function_Add("sprite_add", F_SpriteAdd, 6, true);
    Function_Add("sprite_add_ext", F_SpriteAddExt, 5, true);
    Function_Add("sprite_create_from_surface", F_SpriteCreateFromSurface, 9, true);
    Function_Add("sprite_add_from_surface", F_SpriteAddFromSurface, 8, true);
    Function_Add("sprite_replace", F_SpriteReplace, 7, true);
    Function_Add("sprite_save_strip", F_SpriteSaveStrip, 2, true);
    Function_Add("sprite_delete", F_SpriteDelete, 1, true);
    Function_Add("sprite_duplicate", F_SpriteDuplicate, 1, true);
    Function_Add("sprite_assign", F_SpriteAssign, 2, true);
    Function_Add("sprite_merge", F_SpriteMerge, 2, true);
    Function_Add("sprite_save", F_SpriteSave, 3, true);
}
