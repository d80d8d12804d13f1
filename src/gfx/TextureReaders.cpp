// Turning a texture object's source into its GL texture: the pixels given,
// its CPU copy, or its image file by the file's first word.
#include <GLES3/gl3.h>
#include <GLES2/gl2ext.h>

#include <cstdlib>
#include <cstring>

#include "core/Console.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/RenderStates.h"
#include "gfx/TextureImages.h"
#include "gfx/TextureUpload.h"

namespace {

// Gives a Texture its GL object from the first source that applies: pixels passed in, then the
// image file, then the CPU copy, and with none of these an empty render target of the recorded
// size. _SetTextureInfo reads the file's header alone and records size, format and mip facts
// without touching GL; _CreateTexture does the upload. The sources meet in shared state on the
// Texture: the flags decide whether mips are built, and a nonzero GL name is what marks success. A
// reader that refuses its file therefore returns before binding a new name.
constexpr uint32_t kASTC = 0x5CA1AB13u;

// Goes through memcpy because file data may sit at any address, and a cast to uint32_t* would need
// alignment.
uint32_t Word(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
// Low byte first, as ASTC headers store sizes: bytes 00 04 00 give 4 << 8 = 1024.
uint32_t U24(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16; }

// The v > 0 test keeps zero out, since 0 & -1 is 0 and would pass the bit test.
bool IsPow2(int v) { return v > 0 && (v & (v - 1)) == 0; }

// A texture without a file yields Unknown, which both switches below send to their default branch.
ImageFileFormat FormatOf(const Texture* t)
{
    return t->fileData ? IdentifyImageFile(t->fileData, static_cast<uint32_t>(t->fileLength)) : ImageFileFormat::Unknown;
}

// With eMipEnable_On a file that brings its own mips is left alone. With eMipEnable_Marked only
// kTexWantsMips counts, and kTexOwnMips is not looked at.
bool WantsMips(const Texture* t, int mips)
{
    return (mips == eMipEnable_On && !(t->flags & kTexOwnMips)) || (mips == eMipEnable_Marked && (t->flags & kTexWantsMips));
}

// The KHR ASTC format of a block size; 12x12 (logged) for any other.
GLenum AstcFormat(int bx, int by)
{
    // The order is the order of the consecutive KHR enum values, so an entry's index is its offset
    // from 0x93B0: 6x6 at index 4 gives 0x93B4, and 12x12 at index 13 gives 0x93BD. Reordering or
    // inserting entries would select wrong formats.
    static constexpr int kSizes[][2] = {{4, 4}, {5, 4}, {5, 5}, {6, 5}, {6, 6}, {8, 5}, {8, 6},
                                        {8, 8}, {10, 5}, {10, 6}, {10, 8}, {10, 10}, {12, 10}, {12, 12}};
    for (int i = 0; i < 14; ++i)
        if (kSizes[i][0] == bx && kSizes[i][1] == by) return 0x93B0u + static_cast<GLenum>(i);
    DebugConsoleOutput("Unknown astc format found\n");
    return 0x93BDu;
}

// An ASTC file: a 16-byte header, then the blocks. False (nothing made) when
// the blocks the header promises are not all there.
bool UploadASTC(Texture* t, const uint8_t* data, int64_t length)
{
    // The length test comes first: the header reads below reach up to byte 15.
    if (length < 16 || Word(data) != kASTC) return false;
    const int bx = data[4], by = data[5], bz = data[6];
    const int w = static_cast<int>(U24(data + 7)), h = static_cast<int>(U24(data + 10)), d = static_cast<int>(U24(data + 13));
    if (bx == 0 || by == 0 || bz == 0 || w == 0 || h == 0) return false;
    // Partly filled blocks at the edges count as whole ones, and each block takes 16 bytes. For
    // 100x50 in 8x8x1 blocks with depth 1 that is 13 * 7 * 1 * 16 = 1456 bytes. The product is
    // 64-bit because 24-bit sizes can exceed an int.
    const int64_t size = int64_t{(w + bx - 1) / bx} * ((h + by - 1) / by) * ((d + bz - 1) / bz) * 16;
    if (size > length - 16) {
        DebugConsoleOutput("LoadTextureFromASTC :: the file holds fewer blocks than its size needs\n");
        return false;
    }
    // Bound only after the size check, as GL will read size bytes from data + 16 and a refused
    // file must leave no GL name behind. Surplus bytes after the blocks are ignored.
    Texture_BindNewGL(t);
    glCompressedTexImage2D(GL_TEXTURE_2D, 0, AstcFormat(bx, by), w, h, 0, static_cast<GLsizei>(size), data + 16);
    t->width = w, t->height = h, t->format = eTextureFormat_A8R8G8B8;
    return true;
}

// "RAW ": size and pixel format in the header, the pixels after it.
bool UploadRaw(Texture* t, int mips)
{
    int w = 0, h = 0, format = 0;
    if (!ReadRAWFileHeader(t->fileData, static_cast<uint32_t>(t->fileLength), &w, &h, &format)) {
        DebugConsoleOutput("LoadTextureFromRAW :: the file holds fewer pixels than its size needs\n");
        return false;
    }
    const uint8_t* pixels = t->fileData + 16;
    t->width = w, t->height = h;
    // 4-bit pixels are uploaded as 16-bit words and skip Texture_UploadRGBA, so they get neither
    // mips nor kTexFromImage.
    if (format == eTextureFormat_A4R4G4B4) {
        Texture_BindNewGL(t);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, pixels);
        t->format = eTextureFormat_A4R4G4B4;
        return true;
    }
    Texture_UploadRGBA(t, mips, pixels, w, h);
    return true;
}

// Legacy PVRTC has no GL support here: its header reader logged the
// refusal; a magenta placeholder stands in for the page.
void UploadPVRPlaceholder(Texture* t)
{
    // A single pixel covers the whole page, since texture coordinates are normalised. Width and
    // height are left as they are, so layout that uses the page's size still works.
    const uint8_t magenta[4] = {255, 0, 255, 255};
    Texture_BindNewGL(t);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, magenta);
    t->format = eTextureFormat_A8R8G8B8;
}

bool LoadTextureFromImage(Texture* t, int mips, ImageFileFormat kind)
{
    int w = 0, h = 0;
    // Decoding comes before any GL work, so a failure leaves the texture without a name. The size
    // uploaded is the one the decoder returns in w and h.
    ImagePixels decoded = DecodeImage(kind, t->fileData, static_cast<uint32_t>(t->fileLength),
                                      (t->flags & kTexFullSize) == 0, w, h);
    if (!decoded.rgba) {
        DebugConsoleOutput("%s\n", kind == ImageFileFormat::PNG    ? "LoadTextureFromPNG :: a PNG error occured"
                                  : kind == ImageFileFormat::QOIF ? "LoadTextureFromQOIF :: a QOIF error occured"
                                  : kind == ImageFileFormat::GIF  ? "LoadTextureFromGIF :: a GIF error occured"
                                                                  : "LoadTextureFromJPEG :: a JPEG error occured");
        return false;
    }
    Texture_BindBlankOnActiveStage();
    Texture_UploadRGBA(t, mips, decoded.rgba, w, h);
    // The pixels can go at once: glTexImage2D has taken its copy by the time it returns.
    FreeImage(decoded);
    return true;
}

} // namespace

// Leaves the new object bound on the active unit, so the caller's upload must follow directly. The
// old name in glTexture is overwritten, not deleted. The unit now holds something other than what
// was set for its stage, hence the stale mark.
void Texture_BindNewGL(Texture* t)
{
    glGenTextures(1, &t->glTexture);
    glBindTexture(GL_TEXTURE_2D, t->glTexture);
    Texture_MarkActiveStageStale();
}

void Texture_UploadRGBA(Texture* t, int mips, const uint8_t* pixels, int w, int h)
{
    Texture_BindNewGL(t);
    t->width = w, t->height = h, t->format = eTextureFormat_A8R8G8B8;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    t->flags |= kTexFromImage;
    // Level 0 must be in place first; the same pixels then serve as the source for the smaller
    // levels.
    if (WantsMips(t, mips)) GenerateMips(t, w, h, 4, pixels);
}

// Pixels passed in win over a file the texture holds, and width and height matter only with them.
// Before the graphics device is up the call changes nothing, so it can be repeated later.
void _CreateTexture(Texture* t, bool rebindBlank, int mips, const uint8_t* pixels, int width, int height)
{
    if (!Graphics::Initialised()) return;
    if (rebindBlank) Texture_BindBlankOnActiveStage();
    if (!t->fileData && !pixels) {
        if (t->cpuBuffer) {
            Texture_BindNewGL(t);
            int internal;
            unsigned fmt, type;
            ConvertTexFormat(t->format, internal, fmt, type);
            glTexImage2D(GL_TEXTURE_2D, 0, internal, t->width, t->height, 0, fmt, type, t->cpuBuffer);
            // Mips are built from four bytes per pixel, so other formats in the CPU copy get level
            // 0 alone.
            if (t->format == eTextureFormat_A8R8G8B8) {
                t->flags |= kTexFromImage;
                if (WantsMips(t, mips)) GenerateMips(t, t->width, t->height, 4, t->cpuBuffer);
            }
        } else if (t->width > 0 && t->height > 0) {
            // With a size but no image the texture becomes a render target. The null pointer
            // reserves storage with undefined contents, which _SetupRenderTargetFBO then clears.
            Texture_BindNewGL(t);
            int internal;
            unsigned fmt, type;
            ConvertTexFormat(t->format, internal, fmt, type);
            glTexImage2D(GL_TEXTURE_2D, 0, internal, t->width, t->height, 0, fmt, type, nullptr);
            _SetupRenderTargetFBO(t, t->width, t->height);
        }
    } else if (pixels) {
        Texture_UploadRGBA(t, mips, pixels, width, height);
    } else {
        switch (const ImageFileFormat kind = FormatOf(t)) {
        case ImageFileFormat::PNG:
        case ImageFileFormat::GIF:
        case ImageFileFormat::QOIF:
        case ImageFileFormat::JPEG: LoadTextureFromImage(t, mips, kind); break;
        case ImageFileFormat::DDS: LoadTextureFromDDS(t); break;
        case ImageFileFormat::ASTC:
            if (!UploadASTC(t, t->fileData, t->fileLength)) DebugConsoleOutput("LoadTextureFromASTC :: an ASTC error occured\n");
            break;
        case ImageFileFormat::RAW: UploadRaw(t, mips); break;
        case ImageFileFormat::PVR: UploadPVRPlaceholder(t); break;
        default:
            DebugConsoleOutput("FAILED: Unknown texture format. %08x\n",
                               ImageFileFirstWord(t->fileData, static_cast<uint32_t>(t->fileLength)));
            break;
        }
    }
    // Only a texture that got its image counts as resident: one whose data
    // failed stays unloaded and tries again at its next bind.
    if (t->HasGL()) Texture_MarkResident(t);
    // One odd side is enough: 256x100 is flagged because 100 & 99 is 96. The flag is only ever set
    // here, not cleared.
    if (!IsPow2(t->width) || !IsPow2(t->height)) t->flags |= kTexNonPow2;
    // A new GL object starts with GL's default filter and wrap parameters, so settings applied to
    // an earlier one must be sent again.
    t->settingsDirty = 1;
    t->settingsGeneration = -1;
}

// Fills in what can be known before an upload, so a page's size is available while it has no GL
// texture. A header that cannot be read leaves the size as it was.
void _SetTextureInfo(Texture* t)
{
    if (!t->fileData || t->fileLength < 4) return;
    const uint8_t* d = t->fileData;
    const auto length = static_cast<uint32_t>(t->fileLength);
    int w = 0, h = 0, format = eTextureFormat_A8R8G8B8, mips = 0;
    switch (const ImageFileFormat kind = FormatOf(t)) {
    case ImageFileFormat::PNG:
    case ImageFileFormat::GIF:
    case ImageFileFormat::QOIF:
    case ImageFileFormat::JPEG:
        if (ReadImageHeader(kind, d, length, w, h)) t->width = w, t->height = h;
        t->format = eTextureFormat_A8R8G8B8;
        break;
    case ImageFileFormat::RAW:
    case ImageFileFormat::ASTC:
    case ImageFileFormat::PVR:
        // The PVR reader can refuse a file and still report its size; a positive width is then
        // accepted, so the placeholder page keeps the real dimensions.
        if ((kind == ImageFileFormat::RAW ? ReadRAWFileHeader(d, length, &w, &h, &format)
             : kind == ImageFileFormat::ASTC ? ReadASTCFileHeader(d, length, &w, &h, &format)
                                             : ReadPVRFileHeader(d, length, &w, &h, &format)) ||
            (kind == ImageFileFormat::PVR && w > 0)) {
            t->width = w, t->height = h, t->format = format;
        }
        break;
    case ImageFileFormat::DDS:
        if (ReadDDSInfo(d, length, w, h, mips, format)) {
            t->width = w, t->height = h, t->format = format;
            // A count of 0 or 1 both mean the base level alone, so mipLevels is at least 1. A
            // longer chain sets kTexOwnMips, which makes WantsMips decline under eMipEnable_On.
            t->mipLevels = mips > 1 ? mips : 1;
            if (mips > 1) t->flags |= kTexOwnMips;
        }
        break;
    default: break;
    }
}
