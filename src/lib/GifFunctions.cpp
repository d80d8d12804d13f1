// Animated GIFs recorded from surfaces: gif_open, gif_add_surface, gif_save
// and gif_save_buffer. giflib builds the document; its bytes go into a
// buffer of the buffer table as giflib writes them out.
#include <gif_lib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/Console.h"
#include "core/Error.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "data/BufferTable.h"
#include "gfx/ImageDecode.h"
#include "gfx/Surface.h"
#include "lib/GifFunctions.h"
#include "lib/GifQuantiser.h"
#include "lib/MiscFamilies.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

// Only the starting size of a recording's buffer, which is created in the growing format.
constexpr int kGifBufferSize = 16384;

// One recording between gif_open and its save. The file is giflib's handle and gathers the frames
// in memory; the buffer is the table id that the finished bytes go to. The background is an index
// into the fixed palette, not a colour.
struct OpenGif {
    GifFileType* file = nullptr;
    int32_t buffer = -1;
    int width = 0, height = 0;
    uint8_t background = 0;
};

// Slot i is GIF i; an empty slot is free for the next gif_open.
std::vector<OpenGif*>& Gifs()
{
    // Allocated once and never deleted, so no destructor runs on it at exit; Gif_FreeAll releases
    // what it holds.
    static auto* gifs = new std::vector<OpenGif*>;
    return *gifs;
}

// Entry R·32 + G·4 + B: eight levels of red and green, four of blue, each
// the middle of its range.
const GifColorType* FixedPalette()
{
    static GifColorType palette[256];
    static bool made = false;
    if (!made) {
        for (int i = 0; i < 256; ++i) {
            const int r = i >> 5, g = (i >> 2) & 7, b = i & 3;
            // The half step picks the middle of a level: red level 7 gives 7.5 * 255 / 8 = 239,
            // and blue level 0 gives 0.5 * 255 / 4 = 31.
            palette[i] = {GifByteType((r + 0.5) * 255 / 8), GifByteType((g + 0.5) * 255 / 8),
                          GifByteType((b + 0.5) * 255 / 4)};
        }
        made = true;
    }
    return palette;
}

// The palette entry whose range holds the colour, with red in the low byte. Pure red, 0x0000FF,
// has level 255 * 8 / 256 = 7 and so index 7 * 32 = 224; white gives 224 + 28 + 3 = 255. The
// layout must stay in step with FixedPalette.
uint8_t FixedIndex(uint32_t rgb)
{
    const uint32_t r = rgb & 0xFF, g = (rgb >> 8) & 0xFF, b = (rgb >> 16) & 0xFF;
    return uint8_t((r * 8 / 256) * 32 + (g * 8 / 256) * 4 + b * 4 / 256);
}

// giflib's output callback. It finds the recording through the user data given to EGifOpen; a
// failed buffer write returns 0, a short count that giflib takes as a write error.
int WriteGif(GifFileType* file, const GifByteType* bytes, int length)
{
    const auto* gif = static_cast<const OpenGif*>(file->UserData);
    return Buffer_Write_Array(gif->buffer, bytes, length) < 0 ? 0 : length;
}

// Null for an id out of range and for a slot already saved, so callers need one check for both.
OpenGif* GifArg(RValue* args)
{
    const int32_t id = QXGetInt32(args, 0);
    auto& gifs = Gifs();
    return id >= 0 && size_t(id) < gifs.size() ? gifs[size_t(id)] : nullptr;
}

void F_GifOpen(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Set first, so that each early return below reports failure.
    SetReal(&result, -1);
    if (argc < 2) {
        QXError("gif_open: must specify dimensions for gif");
        return;
    }
    const int32_t width = QXGetInt32(args, 0), height = QXGetInt32(args, 1);
    // A GIF's sides are 16-bit, and each frame holds a byte per pixel.
    if (width < 1 || height < 1 || width > 65535 || height > 65535 || !ImageSizeAllowed(width, height)) {
        DebugConsoleOutput("gif_open: cannot make a gif of %d x %d\n", width, height);
        return;
    }
    auto& gifs = Gifs();
    size_t slot = 0;
    while (slot < gifs.size() && gifs[slot]) ++slot;
    // Growing by doubling (0, 1, 2, 4 slots) keeps the ids of open GIFs, and slot is then the
    // first of the new empty entries.
    if (slot == gifs.size()) gifs.resize(gifs.empty() ? 1 : gifs.size() * 2, nullptr);

    auto* gif = new OpenGif;
    gif->width = width, gif->height = height;
    gif->buffer = CreateBuffer(kGifBufferSize, eBuffer_Format_Grow, 1);
    int error = 0;
    gif->file = gif->buffer < 0 ? nullptr : EGifOpen(gif, WriteGif, &error);
    if (!gif->file) {
        if (gif->buffer >= 0) FreeIBuffer(gif->buffer);
        delete gif;
        return;
    }
    // Without the third argument the background stays at entry 0, the darkest of the fixed
    // palette.
    if (argc >= 3) gif->background = FixedIndex(uint32_t(QXGetInt32(args, 2)));
    gif->file->SWidth = width;
    gif->file->SHeight = height;
    gif->file->SColorResolution = 8;
    gif->file->SBackGroundColor = gif->background;
    // giflib copies the colours into its own map, so the static palette stays ours. This global
    // table gives the background index its meaning; frames bring their own tables.
    gif->file->SColorMap = GifMakeMapObject(256, FixedPalette());
    gifs[slot] = gif;
    SetReal(&result, double(slot));
}

// Gives a frame its looping blocks and its delay. giflib copies the bytes of each block, so the
// local array may go out of scope and the const_casts lead to no writes. The continuation block
// must directly follow the application block it belongs to.
void AddExtensions(SavedImage* image, int delay)
{
    static const GifByteType kApplication[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    static const GifByteType kLoopForever[] = {0x01, 0x00, 0x00};
    GifAddExtensionBlock(&image->ExtensionBlockCount, &image->ExtensionBlocks, APPLICATION_EXT_FUNC_CODE,
                         sizeof kApplication, const_cast<GifByteType*>(kApplication));
    GifAddExtensionBlock(&image->ExtensionBlockCount, &image->ExtensionBlocks, CONTINUE_EXT_FUNC_CODE,
                         sizeof kLoopForever, const_cast<GifByteType*>(kLoopForever));
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSAL_UNSPECIFIED;
    control.UserInputFlag = false;
    control.DelayTime = delay;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType bytes[4];
    const size_t length = EGifGCBToExtension(&control, bytes);
    GifAddExtensionBlock(&image->ExtensionBlockCount, &image->ExtensionBlocks, GRAPHICS_EXT_FUNC_CODE,
                         unsigned(length), bytes);
}

void F_GifAddSurface(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1);
    OpenGif* gif = GifArg(args);
    const int surface = QXGetRef(args, 1, REF_SURFACE, nullptr, true, true);
    const int delay = QXGetInt32(args, 2);
    // The offset counts only when both parts are passed. It is the surface position shown at the
    // frame's top left: with x = 10, frame column 0 shows surface column 10.
    const int x = argc >= 5 ? QXGetInt32(args, 3) : 0, y = argc >= 5 ? QXGetInt32(args, 4) : 0;
    const bool quantise = argc >= 6 ? QXGetInt32(args, 5) != 0 : true;
    if (!gif) return;
    if (!GR_Surface_Exists(surface)) {
        // A surface freed while the capture runs ends the frame, not the GIF.
        DebugConsoleOutput("gif_add_surface - surface %d does not exist, no frame added\n", surface);
        return;
    }
    const int format = GR_Surface_Get_Format(surface);
    // The pixel reads below take four bytes per pixel, so other formats are turned away here.
    if (format != eTextureFormat_A8R8G8B8) {
        DebugConsoleOutput("gif_add_surface - can't add surface with format %s, must be %s\n",
                           GetSurfaceFormatName(format), GetSurfaceFormatName(eTextureFormat_A8R8G8B8));
        return;
    }
    const int64_t pixels = int64_t(gif->width) * gif->height;
    // Trained on before anything is built, so the error leaves no frame.
    if (quantise && pixels <= kGifQuantiseMinPixels) {
        QXError("Gif too small");
        return;
    }

    const int sw = GR_Surface_Get_Width(surface), sh = GR_Surface_Get_Height(surface);
    uint8_t* grabbed = GR_Surface_Screenshot_Part(surface, 0, 0, sw, sh);
    SetReal(&result, 0);
    if (!grabbed) return;
    // Reads the surface pixel under a frame position, dropping its fourth byte. Sums are 64-bit so
    // that a huge offset cannot wrap back into range; outside the surface rgb is left as it was.
    const auto inside = [&](int c, int r, uint32_t& rgb) {
        const int64_t sx = int64_t(x) + c, sy = int64_t(y) + r;
        if (sx < 0 || sy < 0 || sx >= sw || sy >= sh) return false;
        const uint8_t* p = grabbed + (size_t(sy) * size_t(sw) + size_t(sx)) * 4;
        rgb = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
        return true;
    };

    // Taken with malloc because giflib later releases the raster with free.
    auto* raster = static_cast<GifByteType*>(malloc(size_t(pixels)));
    if (!raster) {
        MemoryManager::Free(grabbed);
        return;
    }
    // This fill shows only on the fixed-palette path, where pixels outside the surface are
    // skipped; the quantised path overwrites the whole raster.
    memset(raster, gif->background, size_t(pixels));
    ColorMapObject* colours = nullptr;
    if (quantise) {
        // Pixels the surface does not cover stay 0, so they are quantised as black.
        std::vector<uint32_t> words(size_t(pixels), 0u);
        for (int r = 0; r < gif->height; ++r)
            for (int c = 0; c < gif->width; ++c) inside(c, r, words[size_t(r) * size_t(gif->width) + size_t(c)]);
        GifQuantised q;
        GifQuantise(words.data(), pixels, q);
        GifColorType table[256];
        for (int i = 0; i < 256; ++i) table[i] = {q.palette[i][0], q.palette[i][1], q.palette[i][2]};
        colours = GifMakeMapObject(256, table);
        memcpy(raster, q.indices.data(), size_t(pixels));
    } else {
        colours = GifMakeMapObject(256, FixedPalette());
        for (int r = 0; r < gif->height; ++r)
            for (int c = 0; c < gif->width; ++c) {
                uint32_t rgb;
                if (inside(c, r, rgb)) raster[size_t(r) * size_t(gif->width) + size_t(c)] = FixedIndex(rgb);
            }
    }
    // Both branches are done with the pixels here; inside must not be called after this.
    MemoryManager::Free(grabbed);

    // Appends an empty frame to the file. Until this succeeds, raster and colours belong to this
    // function and are freed here on failure.
    SavedImage* image = colours ? GifMakeSavedImage(gif->file, nullptr) : nullptr;
    if (!image) {
        free(raster);
        GifFreeMapObject(colours);
        return;
    }
    image->ImageDesc.Left = 0;
    image->ImageDesc.Top = 0;
    image->ImageDesc.Width = gif->width;
    image->ImageDesc.Height = gif->height;
    image->ImageDesc.Interlace = false;
    // From here the frame owns its table and raster, and GifFreeSavedImages releases both.
    image->ImageDesc.ColorMap = colours;
    image->RasterBits = raster;
    AddExtensions(image, delay);
}

// Writes the whole document into its buffer and frees the slot; the
// buffer's id, or -1 for an unknown gif.
int32_t Finish(RValue* args)
{
    OpenGif* gif = GifArg(args);
    if (!gif) return -1;
    // The id is in range, as GifArg found a GIF there. Once emptied, the slot can be given out
    // again by gif_open.
    Gifs()[size_t(QXGetInt32(args, 0))] = nullptr;
    // giflib's writer copies the global table and leaves the frames and the
    // original table to the caller, so they are freed here after it.
    GifFileType frames{};
    // Taken before the write, because a successful EGifSpew also closes the file and frees its
    // handle.
    frames.SavedImages = gif->file->SavedImages;
    frames.ImageCount = gif->file->ImageCount;
    ColorMapObject* global = gif->file->SColorMap;
    if (EGifSpew(gif->file) != GIF_OK) {
        DebugConsoleOutput("gif: giflib could not write the gif (%s)\n", GifErrorString(gif->file->Error));
        // If the writer stopped before putting its copy in place, the handle still holds the
        // original table; clearing our pointer avoids freeing it twice.
        if (gif->file->SColorMap == global) global = nullptr;  // closing frees it
        int error = 0;
        EGifCloseFile(gif->file, &error);
    }
    GifFreeMapObject(global);
    GifFreeSavedImages(&frames);
    const int32_t buffer = gif->buffer;
    delete gif;
    return buffer;
}

void F_GifSave(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t buffer = Finish(args);
    SetReal(&result, buffer < 0 ? -1 : 0);
    if (buffer < 0) return;
    if (IBuffer* b = GetIBuffer(buffer)) b->Save(QXGetString(args, 1), 0, -1);
    FreeIBuffer(buffer);
}

// The buffer is not freed here: it passes to game code along with its id.
void F_GifSaveBuffer(RValue& result, CInstance*, CInstance*, int, RValue* args) { SetReal(&result, Finish(args)); }

} // namespace

// Drops recordings that were never saved, without writing them. The frames go first, since closing
// frees the handle that lists them but not the frames themselves. Afterwards ids start again from
// 0.
void Gif_FreeAll()
{
    for (OpenGif*& gif : Gifs()) {
        if (!gif) continue;
        GifFreeSavedImages(gif->file);
        int error = 0;
        EGifCloseFile(gif->file, &error);
        FreeIBuffer(gif->buffer);
        delete gif;
        gif = nullptr;
    }
    Gifs().clear();
}

void AddGifFunctions()
{
    Function_Add("gif_add_surface", F_GifAddSurface, 3, true);
    Function_Add("gif_save", F_GifSave, 2, true);
    Function_Add("gif_save_buffer", F_GifSaveBuffer, 1, true);
    // Registered with -1 because the background is optional; the handler itself checks for the two
    // dimensions.
    Function_Add("gif_open", F_GifOpen, -1, true);
}
