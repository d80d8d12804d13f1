/*
 * Creates textures and keeps their GL copies in step with the CPU buffer or image file they are
 * made from. The GL copy of an image is mostly made late, when Graphics::SetTexture or a prefetch
 * finds it missing or with the wrong mips. Stage records remember what each unit should have
 * bound, so repeated binds are skipped; code that binds directly must mark the active stage stale.
 * FlushTexture drops the GL copy alone, while FreeTexture also clears references, frees memory and
 * unlinks the texture. FreeTextureResources forgets GL ids whose context has gone.
 */
#include "gfx/Texture.h"

#include <GLES3/gl3.h>
#include <GLES2/gl2ext.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "gfx/GraphicsCapabilities.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/RenderStates.h"
#include "gfx/TextureGroup.h"
#include "gfx/TextureUpload.h"
#include "gfx/VertexBatch.h"

Texture* Texture::ms_pFirst = nullptr;
int g_TextureDebugLevel = 0;
int numTextureSwaps = 0;

namespace {

// Takes the level, width, height and pixels of a generated mip level; null when nobody listens.
void (*g_mipHook)(int, int, int, const uint8_t*) = nullptr;
// Takes a texture id, both when the texture becomes resident and when it stops being so.
void (*g_residencyHook)(int) = nullptr;

// The blank texture: white, bound where no texture is.
Texture* g_blank = nullptr;

struct StageRecord {
    // The texture asked for, which is not the one bound when its image failed and the blank stands
    // in.
    Texture* texture = nullptr;
    // While set, the next SetTexture on this stage binds again even if the texture is the same.
    bool stale = true;
};
StageRecord g_stages[kTextureStages];
// Follows glActiveTexture, so that code binding without a stage number knows which record it has
// made wrong.
int g_activeStage = 0;

// Walks the links themselves and not the textures, so the head needs no case of its own. A texture
// that never joined the list, such as one without a size, changes nothing.
void Unlink(Texture* t)
{
    for (Texture** p = &Texture::ms_pFirst; *p; p = &(*p)->next) {
        if (*p == t) {
            *p = t->next;
            return;
        }
    }
}

// The value 0xFFFFFFFF stands for no object. Without a working device the ids are forgotten and no
// GL call is made.
void DeleteGL(Texture* t)
{
    if (Graphics::Initialised()) {
        if (t->HasGL()) glDeleteTextures(1, &t->glTexture);
        if (t->glFramebuffer != 0xFFFFFFFFu) glDeleteFramebuffers(1, &t->glFramebuffer);
        if (t->glDepth != 0xFFFFFFFFu) glDeleteRenderbuffers(1, &t->glDepth);
        if (t->glStencil != 0xFFFFFFFFu) glDeleteRenderbuffers(1, &t->glStencil);
    }
    t->glTexture = t->glFramebuffer = t->glDepth = t->glStencil = 0xFFFFFFFFu;
}

// Makes the blank texture and its GL copy on demand. Before the device is ready the result has no
// GL copy yet.
Texture* Blank()
{
    if (!g_blank) InitTextureResources();
    if (!g_blank->HasGL() && Graphics::Initialised()) _CreateTexture(g_blank, false, eMipEnable_Off, nullptr, 0, 0);
    return g_blank;
}

// Sends the stage's sampler settings that differ from what the texture on
// the active unit last had (all of them while it is dirty).
void ApplySettings(Texture* t, int stage)
{
    // A clean texture that last saw this version of the parameters has nothing to send.
    const int generation = g_GLMirror.textureParameterVersion;
    if (!t->settingsDirty && t->settingsGeneration == generation) return;
    const GLStateMirror::Stage& s = g_GLMirror.stages[stage];
    const bool all = t->settingsDirty != 0;
    // GL keeps these parameters in the texture object and not in the unit, so the last values sent
    // are cached in the Texture.
    auto set = [&](int32_t& cached, GLenum name, int value) {
        if (all || cached != value) {
            glTexParameteri(GL_TEXTURE_2D, name, value);
            cached = value;
        }
    };
    set(t->magFilter, GL_TEXTURE_MAG_FILTER, s.magFilter == 1 ? GL_LINEAR : GL_NEAREST);
    // A texture without mip levels must get a filter that uses none: GL treats it as incomplete
    // otherwise and does not sample its image.
    if (t->flags & kTexHasMips) {
        const bool linear = s.minFilter == 1 || s.minFilter == 2;
        const int filter = s.mipFilter == 0 ? (linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST)
                                            : (linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR);
        set(t->minFilter, GL_TEXTURE_MIN_FILTER, filter);
        if (SupportAniso) {
            // Anisotropy applies with mip filter 2 alone: a setting of 16 on a device limit of 8
            // gives 8, and the other mip filters give 1.
            const int aniso = s.mipFilter == 2 ? std::min(s.maxAniso, MaxAniso) : 1;
            if (all || t->maxAniso != aniso) {
                glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, static_cast<float>(aniso));
                t->maxAniso = aniso;
            }
        }
    } else {
        set(t->minFilter, GL_TEXTURE_MIN_FILTER, s.minFilter == 1 ? GL_LINEAR : GL_NEAREST);
    }
    // Basic GLES 2 cannot repeat a texture whose sides are not powers of two, so the stage's wrap
    // setting is overruled.
    const bool clamp = (t->flags & kTexNonPow2) != 0;
    set(t->wrapU, GL_TEXTURE_WRAP_S, clamp || s.wrapU == 1 ? GL_CLAMP_TO_EDGE : GL_REPEAT);
    set(t->wrapV, GL_TEXTURE_WRAP_T, clamp || s.wrapV == 1 ? GL_CLAMP_TO_EDGE : GL_REPEAT);
    t->settingsDirty = 0;
    t->settingsGeneration = generation;
}

// Whether the stage's mip mode wants the GPU copy made again.
bool RemakeDue(const Texture* t, int mode)
{
    // Without a GL copy a remake is due in any mode, which is how a new or flushed texture gets
    // uploaded at its first bind.
    if (!t->HasGL()) return true;
    switch (mode) {
    // A file's own levels come back with every upload: no remake for them.
    case eMipEnable_Off: return (t->flags & (kTexHasMips | kTexOwnMips)) == kTexHasMips;
    // Due for a texture made from an image that has no levels yet; others, such as render targets,
    // are left alone.
    case eMipEnable_On: return (t->flags & (kTexHasMips | kTexFromImage)) == kTexFromImage;
    // Due when the levels and the wish for them disagree: kTexHasMips alone means they must go,
    // kTexWantsMips alone that they must be made, and both together need no work.
    case eMipEnable_Marked:
        return (t->flags & (kTexHasMips | kTexWantsMips | kTexOwnMips)) == kTexHasMips ||
               (t->flags & (kTexHasMips | kTexWantsMips)) == kTexWantsMips;
    default: return false;
    }
}

// The old GL copy goes first, which also clears the mip flag and the stage records, so
// _CreateTexture starts from a texture without GL objects.
void Remake(Texture* t, int mode, const uint8_t* pixels, int width, int height)
{
    Graphics::FlushTexture(t);
    _CreateTexture(t, true, mode, pixels, width, height);
}

// A power of two shares no bit with the number below it: 64 & 63 is 0, but 96 & 95 is 64.
bool IsPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

} // namespace

void Texture_SetMipHook(void (*hook)(int, int, int, const uint8_t*)) { g_mipHook = hook; }
void Texture_SetResidencyHook(void (*hook)(int)) { g_residencyHook = hook; }

// Formats without a case of their own, 12 among them, count as one byte.
int BytesPerPixel(int format)
{
    switch (format) {
    case 6: case 8: case 10: return 4;
    case 9: case 11: case 13: return 2;
    case 14: return 8;
    case 15: return 16;
    default: return 1;
    }
}

// Caps a side at the device limit: 5000 becomes 4096 when that is the limit. A limit of 0 or less
// means none is known, and the size passes through.
int GetSize(int size) { return g_MaxTextureSize > 0 && size > g_MaxTextureSize ? g_MaxTextureSize : size; }

bool Graphics::IsTextureFormatSupported(int format)
{
    switch (format) {
    case 6: case 11: return true;
    // One channel of half floats needs both half-float support and support for fewer than four
    // channels; format 14 has all four and needs just the first.
    case 9: return SupportHalfFloatSurfs && SupportSubFourChannelHalfFloatSurfs;
    case 10: return SupportFloatSurfs && SupportSubFourChannelFloatSurfs;
    case 12: case 13: return SupportSubFourChannelIntSurfs;
    case 14: return SupportHalfFloatSurfs;
    case 15: return SupportFloatSurfs;
    default: return false;
    }
}

bool ConvertTexFormat(int format, int& internal, unsigned& fmt, unsigned& type)
{
    // Filled in as RGBA8 before the support check, so the outputs are set even when the answer is
    // false.
    internal = GL_RGBA, fmt = GL_RGBA, type = GL_UNSIGNED_BYTE;
    if (format != 6 && !Graphics::IsTextureFormatSupported(format)) return format == 6;
    switch (format) {
    // The half-float type differs between GLES 3 and the GLES 2 extension, so it changes together
    // with the internal format.
    case 9: internal = HalfFloatSurfsUseSizedFormats ? GL_R16F : GL_RED, fmt = GL_RED, type = HalfFloatSurfsUseSizedFormats ? GL_HALF_FLOAT : GL_HALF_FLOAT_OES; break;
    case 10: internal = FloatSurfsUseSizedFormats ? GL_R32F : GL_RED, fmt = GL_RED, type = GL_FLOAT; break;
    case 11: internal = GL_RGBA, fmt = GL_RGBA, type = GL_UNSIGNED_SHORT_4_4_4_4; break;
    case 12: internal = IntSurfsUseSizedFormats ? GL_R8 : GL_RED, fmt = GL_RED; break;
    case 13: internal = IntSurfsUseSizedFormats ? GL_RG8 : GL_RG, fmt = GL_RG; break;
    case 14: internal = HalfFloatSurfsUseSizedFormats ? GL_RGBA16F : GL_RGBA, type = HalfFloatSurfsUseSizedFormats ? GL_HALF_FLOAT : GL_HALF_FLOAT_OES; break;
    case 15: internal = FloatSurfsUseSizedFormats ? GL_RGBA32F : GL_RGBA, type = GL_FLOAT; break;
    default: break;
    }
    return true;
}

// Makes one of four kinds, tested in this order: depth buffer, compressed file data, render
// target, or plain image with a CPU buffer. Only the plain image keeps pixels of its own to be
// uploaded from again.
Texture* Graphics::CreateTexture(int width, int height, int mipLevels, int32_t flags, eTextureFormat format,
                                 const uint8_t* data)
{
    auto* t = new Texture;
    t->format = format;
    // A texture without a size is still returned, but it gets no buffer and does not join the
    // list.
    if (width <= 0 || height <= 0) return t;
    // Without support for sides of any length each side is capped and then halved above 2048: 4096
    // under a limit of 4096 becomes 2048.
    if (!SupportNPOT) {
        width = GetSize(width), height = GetSize(height);
        if (width > 2048) width /= 2;
        if (height > 2048) height /= 2;
    }
    t->width = width, t->height = height, t->mipLevels = mipLevels;
    t->next = Texture::ms_pFirst;
    Texture::ms_pFirst = t;
    if (flags & eTextureFlags_Depth) {
        t->flags = kTexDepth;
        if (!Graphics::Initialised()) return t;
        // A depth texture is preferred; failing that, renderbuffers are made, with a separate
        // stencil buffer where the device has one.
        if (SupportPackedDepthStencil || SupportDepthTexture) {
            glGenTextures(1, &t->glTexture);
            glBindTexture(GL_TEXTURE_2D, t->glTexture);
            // The bind above went round SetTexture, so the record of the active unit no longer
            // matches GL.
            Texture_MarkActiveStageStale();
            if (SupportPackedDepthStencil)
                glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, width, height, 0, GL_DEPTH_STENCIL,
                             GL_UNSIGNED_INT_24_8, nullptr);
            else
                glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, width, height, 0, GL_DEPTH_COMPONENT,
                             GL_UNSIGNED_INT, nullptr);
        } else {
            glGenRenderbuffers(1, &t->glDepth);
            glBindRenderbuffer(GL_RENDERBUFFER, t->glDepth);
            glRenderbufferStorage(GL_RENDERBUFFER, Support24bitDepth ? GL_DEPTH_COMPONENT24 : GL_DEPTH_COMPONENT16,
                                  width, height);
            if (SupportSeparate8bitStencil) {
                glGenRenderbuffers(1, &t->glStencil);
                glBindRenderbuffer(GL_RENDERBUFFER, t->glStencil);
                glRenderbufferStorage(GL_RENDERBUFFER, GL_STENCIL_INDEX8, width, height);
            }
        }
        return t;
    }
    if ((flags & eTextureFlags_ASTCData) && data) {
        // Keeps the pointer and copies nothing, so the data must outlive the texture.
        t->fileData = data;
        t->fileLength = 16 + 16;  // header and at least one block; the reader checks the rest
        return t;
    }
    if (flags & eTextureFlags_RenderTarget) {
        if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height)) t->flags |= kTexNonPow2;
        // A render target gets no CPU buffer, so what was drawn into it is lost when its GL copy
        // is dropped.
        if (Graphics::Initialised()) _CreateTexture(t, true, eMipEnable_Off, nullptr, 0, 0);
        return t;
    }
    const size_t bytes = static_cast<size_t>(width) * height * BytesPerPixel(format);
    // The image starts as all zero bytes. Its GL copy is not made here but by CopySurface, a
    // prefetch or the first bind.
    t->cpuBuffer = static_cast<uint8_t*>(std::calloc(bytes, 1));
    t->pixels = t->cpuBuffer;
    return t;
}

// Keeps the file data and has _SetTextureInfo fill in the texture's details from it; the GL copy
// waits for a prefetch or the first bind. The data must stay in place as long as the texture does.
Texture* Graphics::CreateTextureFromFile(const uint8_t* data, uint32_t length, ImageInfo* info, eTextureFormat format,
                                         bool scalable, bool ownData)
{
    auto* t = new Texture;
    t->format = format;
    t->fileData = data;
    t->fileLength = static_cast<int32_t>(length);
    // When set, FreeTexture releases the data through MemoryManager, so it has to be a
    // MemoryManager block.
    t->ownsFile = ownData;
    if (!scalable) t->flags |= kTexFullSize;
    t->next = Texture::ms_pFirst;
    Texture::ms_pFirst = t;
    _SetTextureInfo(t);
    if (info) {
        *info = ImageInfo{};
        info->width = t->width, info->height = t->height;
        info->bitsPerPixel = t->format == 6 ? 32 : 16;
        info->format2 = t->format;
    }
    return t;
}

Texture* Graphics::CreateTextureFromData(const uint8_t* pixels, uint32_t length, int width, int height,
                                         ImageInfo* info, eTextureFormat format, int32_t flags)
{
    if (info) {
        *info = ImageInfo{};
        info->width = SupportNPOT ? width : GetSize(width);
        info->height = SupportNPOT ? height : GetSize(height);
        static constexpr int kBits[] = {32, 8, 32, 16, 32, 16, 8, 16, 64, 128};
        // The table starts at format 6: format 9 takes entry 3, 16 bits, and format 14 takes entry
        // 8, 64 bits. A format outside 6 to 15 reports 8.
        info->bitsPerPixel = format >= 6 && format <= 15 ? kBits[format - 6] : 8;
        info->format = format, info->minusOne = -1, info->format2 = format;
    }
    Texture* t = Graphics::CreateTexture(width, height, 0, flags, format, pixels);
    // CreateTexture has already kept the pointer to compressed data, and such a texture has no CPU
    // buffer to copy into.
    if (!(flags & eTextureFlags_ASTCData))
        Graphics::CopySurface(t, 0, width, height, pixels, static_cast<int>(length), format);
    return t;
}

// The flag lets the report and the hook run once per stay in memory, until FlushTexture clears it.
void Texture_MarkResident(Texture* t)
{
    if (t->flags & kTexResident) return;
    t->flags |= kTexResident;
    TextureDebugReport("unpacked", t->textureId, t->width, t->height);
    if (g_residencyHook && t->textureId >= 0) g_residencyHook(t->textureId);
}

// Drops the GL objects but keeps the Texture with its buffer or file, so that the next bind or
// prefetch can make them again.
void Graphics::FlushTexture(void* texture)
{
    auto* t = static_cast<Texture*>(texture);
    if (!t) return;
    if (t->flags & kTexResident) {
        t->flags &= ~kTexResident;
        TextureDebugReport("flushed", t->textureId, t->width, t->height);
        if (g_residencyHook && t->textureId >= 0) g_residencyHook(t->textureId);
    }
    // The levels go with the GL object, and RemakeDue would otherwise believe they are still
    // there.
    t->flags &= ~kTexHasMips;
    // A record that still matched this texture after a remake would make SetTexture skip the bind
    // of the new GL object.
    Texture_ForgetInStages(t);
    DeleteGL(t);
    // A new GL object starts with GL's default parameters, so the cached values no longer hold and
    // all of them must be sent.
    t->settingsDirty = 1;
    t->settingsGeneration = -1;
}

// Render states, the vertex batch and the target records let go of the texture first, as a pointer
// left in any of them would dangle after the delete.
void Graphics::FreeTexture(void* texture)
{
    auto* t = static_cast<Texture*>(texture);
    if (!t) return;
    g_States.ClearTexture(t);
    Graphics_ForgetBatchTexture(t);
    Texture_ForgetTarget(t);
    Graphics::FlushTexture(t);
    // The two buffers come from different allocators: file data from MemoryManager, the CPU buffer
    // from calloc.
    if (t->ownsFile) MemoryManager::Free(const_cast<uint8_t*>(t->fileData));
    std::free(t->cpuBuffer);
    Unlink(t);
    // Lets Blank make a new one when it is next needed.
    if (t == g_blank) g_blank = nullptr;
    delete t;
}

void Graphics::TextureFlush(bool)
{
    // The queued vertices may still draw with these textures, so they go out first.
    Graphics::Flush();
    for (Texture* t = Texture::ms_pFirst; t; t = t->next)
        if (t != g_blank) Graphics::FlushTexture(t);
}

// Copies pixels into the top left of the CPU buffer. A texture or source without a size counts as
// done and returns true.
bool Graphics::CopySurface(void* texture, int, int w, int h, const void* pixels, int length, eTextureFormat format)
{
    auto* t = static_cast<Texture*>(texture);
    if (!t || t->width == 0 || t->height == 0 || w <= 0 || h <= 0) return true;
    if (format != t->format) {
        DebugConsoleOutput("Graphics::CopySurface - source buffer does not match format of destination texture\n");
        return false;
    }
    const int bpp = BytesPerPixel(format);
    const int rows = std::min(t->height, h), cols = std::min(t->width, w);
    // Asks just for the rows that will be copied: a source 100 pixels wide and 80 high with 4
    // bytes a pixel needs 20000 bytes when the texture is 50 high.
    if (!pixels || length < static_cast<int64_t>(w) * bpp * rows || !t->cpuBuffer) {
        DebugConsoleOutput("Graphics::CopySurface - source buffer does not have enough data for specified width/height\n");
        return false;
    }
    // A source smaller than the texture either way leaves a border, which is cleared so that no
    // old pixels show in it.
    if (w < t->width || h < t->height)
        std::memset(t->cpuBuffer, 0, static_cast<size_t>(t->width) * t->height * bpp);
    const auto* src = static_cast<const uint8_t*>(pixels);
    // Source rows are w pixels apart and buffer rows the texture's width apart, so the block
    // cannot be copied in one go.
    for (int y = 0; y < rows; ++y)
        std::memcpy(t->cpuBuffer + static_cast<size_t>(y) * t->width * bpp, src + static_cast<size_t>(y) * w * bpp,
                    static_cast<size_t>(cols) * bpp);
    // Makes a missing GL copy and leaves an existing one as it is; UpdateRegion is what sends
    // buffer changes to that.
    if (!t->HasGL() && Graphics::Initialised()) Remake(t, eMipEnable_Off, nullptr, 0, 0);
    return true;
}

// Sends a rectangle of the CPU buffer to the GL copy, so the buffer must hold the new pixels
// before the call.
bool Graphics::UpdateRegion(void* texture, int x, int y, int w, int h)
{
    auto* t = static_cast<Texture*>(texture);
    if (!t || !t->cpuBuffer) return false;
    // With no GL copy there is nothing to update: the texture is uploaded when it is next bound,
    // so this counts as success.
    if (!t->HasGL() || !Graphics::Initialised()) return true;
    // The far edges are worked out before x and y are raised to 0: x -5 with width 20 gives
    // columns 0 to 15, where the other order would give 0 to 20.
    int x1 = std::min(x + w, t->width), y1 = std::min(y + h, t->height);
    x = std::max(x, 0), y = std::max(y, 0);
    if (x >= t->width || y >= t->height || x1 <= x || y1 <= y) return true;
    const int bpp = BytesPerPixel(t->format), cw = x1 - x, ch = y1 - y;
    // The rectangle's rows lie a whole texture width apart in the buffer, so they are gathered
    // without gaps for a single upload.
    std::vector<uint8_t> rect(static_cast<size_t>(cw) * ch * bpp);
    for (int r = 0; r < ch; ++r)
        std::memcpy(rect.data() + static_cast<size_t>(r) * cw * bpp,
                    t->cpuBuffer + (static_cast<size_t>(y + r) * t->width + x) * bpp, static_cast<size_t>(cw) * bpp);
    Texture_BindBlankOnActiveStage();
    glBindTexture(GL_TEXTURE_2D, t->glTexture);
    // The next SetTexture on this unit must bind again, as its record does not name the texture
    // bound here.
    Texture_MarkActiveStageStale();
    int internal;
    unsigned fmt, type;
    ConvertTexFormat(t->format, internal, fmt, type);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, cw, ch, fmt, type, rect.data());
    return true;
}

// Does the upload ahead of the first draw, following the mip mode of stage 0, whatever stage the
// texture is later used on.
void Graphics::PrefetchTexture(void* texture)
{
    auto* t = static_cast<Texture*>(texture);
    if (!t || !Graphics::Initialised()) return;
    const int mode = static_cast<int>(g_States.GetCurrentSamplerState(0, 9));
    if (RemakeDue(t, mode)) Remake(t, mode, nullptr, 0, 0);
}

// As PrefetchTexture, but hands the caller's pixels on to _CreateTexture. They are not used when
// no remake is due.
void Graphics::PrefetchTextureWithData(void* texture, const uint8_t* pixels, int width, int height)
{
    auto* t = static_cast<Texture*>(texture);
    if (!t || !Graphics::Initialised()) return;
    const int mode = static_cast<int>(g_States.GetCurrentSamplerState(0, 9));
    if (RemakeDue(t, mode)) Remake(t, mode, pixels, width, height);
}

// Makes each level from the one before, down to 1 x 1: 8 x 2 gives 4 x 1, 2 x 1 and 1 x 1. The
// texture must be bound on the active unit, as the uploads go to whatever is bound there. Pixels
// that are not 4 bytes get no levels and no flag.
void GenerateMips(Texture* t, int w, int h, int bpp, const uint8_t* pixels)
{
    if (bpp != 4) return;
    std::vector<uint8_t> from(pixels, pixels + static_cast<size_t>(w) * h * 4), to;
    for (int level = 1; w > 1 || h > 1; ++level) {
        // Sides are halved rounding down: a level 5 wide gives one 2 wide, made from columns 0 to
        // 3.
        const int nw = std::max(w / 2, 1), nh = std::max(h / 2, 1);
        to.assign(static_cast<size_t>(nw) * nh * 4, 0);
        for (int y = 0; y < nh; ++y) {
            for (int x = 0; x < nw; ++x) {
                uint8_t* out = &to[(static_cast<size_t>(y) * nw + x) * 4];
                if (w > 1 && h > 1) {
                    const uint8_t* a = &from[(static_cast<size_t>(2 * y) * w + 2 * x) * 4];
                    const uint8_t* c = a + static_cast<size_t>(w) * 4;
                    // The mean of a 2 x 2 block, rounded down in each channel: 10, 20, 30 and 41
                    // add up to 101 and give 25.
                    for (int k = 0; k < 4; ++k) out[k] = static_cast<uint8_t>((a[k] + a[4 + k] + c[k] + c[4 + k]) >> 2);
                } else {
                    // One side is 1: pairs of neighbours along the other.
                    const size_t i = static_cast<size_t>(w > 1 ? 2 * x : 2 * y);
                    const uint8_t* a = &from[i * 4];
                    const uint8_t* b = &from[std::min(i + 1, static_cast<size_t>(w > 1 ? w : h) - 1) * 4];
                    for (int k = 0; k < 4; ++k) out[k] = static_cast<uint8_t>((a[k] + b[k]) >> 1);
                }
            }
        }
        if (Graphics::Initialised())
            glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA, nw, nh, 0, GL_RGBA, GL_UNSIGNED_BYTE, to.data());
        if (g_mipHook) g_mipHook(level, nw, nh, to.data());
        // The level just made becomes the source of the next, and the old buffer is used again for
        // the output.
        from.swap(to);
        w = nw, h = nh;
    }
    // From here on ApplySettings picks filters that use the levels.
    t->flags |= kTexHasMips;
}

// Stage records.

int Texture_ActiveStage() { return g_activeStage; }
void Texture_MarkActiveStageStale() { g_stages[g_activeStage].stale = true; }

void Texture_ForgetInStages(const Texture* t)
{
    for (StageRecord& s : g_stages) {
        if (s.texture == t) {
            s.texture = nullptr;
            s.stale = true;
        }
    }
}

// Takes whatever was bound off the active unit. Sampler settings are not sent here; the next
// SetTexture sees to them.
void Texture_BindBlankOnActiveStage()
{
    Texture* blank = Blank();
    glBindTexture(GL_TEXTURE_2D, blank->glTexture);
    g_stages[g_activeStage].texture = blank;
    g_stages[g_activeStage].stale = false;
}

// Binds a texture, or the blank one for null, making its GL copy first if needed. It does as
// little as it can: nothing at all when the stage already has the texture with the right mips and
// settings.
bool Graphics::SetTexture(int stage, void* texture)
{
    if (stage < 0 || stage >= kTextureStages) {
        // A stage number from game code never indexes the stage tables.
        DebugConsoleOutput("Texture stage %d is outside 0-%d: not bound\n", stage, kTextureStages - 1);
        return false;
    }
    // Recorded before the device is checked, so the render states know the texture even when
    // nothing can be bound yet.
    g_States.SetTexture(stage, texture);
    if (!Graphics::Initialised()) return true;
    auto* t = static_cast<Texture*>(texture);
    StageRecord& rec = g_stages[stage];
    Texture* want = t ? t : Blank();
    const int mode = static_cast<int>(g_States.GetCurrentSamplerState(stage, 9));
    if (!rec.stale && rec.texture == want && want->HasGL() && (!t || !RemakeDue(t, mode))) {
        if (want->settingsDirty || want->settingsGeneration != g_GLMirror.textureParameterVersion) {
            // The parameters go to the texture on the active unit, so this stage's unit has to be
            // made active even though no bind is needed.
            glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(stage));
            g_activeStage = stage;
            ApplySettings(want, stage);
        }
        return true;
    }
    // Comes before the remake below, so that a bind made there falls on this stage, whose record
    // is written afterwards.
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(stage));
    g_activeStage = stage;
    if (t) {
        // Sampling a texture while drawing into it has no defined result in GL, so the bind is
        // refused and the stage record stays as it was.
        if (Graphics_TextureIsCurrentTarget(t)) {
            DebugConsoleOutput("Trying to set texture that is also bound as surface2 - bailing...%p\n", texture);
            return false;
        }
        if (RemakeDue(t, mode)) Remake(t, mode, nullptr, 0, 0);
    }
    // A texture whose image failed shows the blank one, and tries again at
    // its next bind.
    Texture* bound = want->HasGL() ? want : Blank();
    glBindTexture(GL_TEXTURE_2D, bound->glTexture);
    rec.texture = want;
    rec.stale = !want->HasGL();
    ++numTextureSwaps;
    // The settings go to the texture really bound, which may be the blank one.
    ApplySettings(bound, stage);
    return true;
}

// For use when GL's bindings may no longer match the records. All stages are marked to bind again,
// but just the active unit is given the blank texture now.
void _InvalidateTextureState()
{
    if (!Graphics::Initialised()) return;
    for (StageRecord& s : g_stages) s.stale = true;
    Texture* blank = Blank();
    glBindTexture(GL_TEXTURE_2D, blank->glTexture);
    g_stages[g_activeStage].texture = blank;
    g_stages[g_activeStage].stale = false;
    ApplySettings(blank, g_activeStage);
}

void InitTextureResources()
{
    if (g_blank) return;
    int side = 16;
    // The blank is normally 16 x 16. A device that needs powers of two and has a limit of 8 gets 8
    // x 8.
    if (g_MaxTextureSize > 0 && g_MaxTextureSize < 16 && !SupportNPOT) side = g_MaxTextureSize;
    g_blank = Graphics::CreateTexture(side, side, 0, 0, eTextureFormat_A8R8G8B8, nullptr);
    // Fills the CPU buffer alone; Blank makes the GL copy once the device is ready.
    std::memset(g_blank->cpuBuffer, 0xFF, static_cast<size_t>(side) * side * 4);
}

void FreeTextureResources()
{
    // Cleared first, so no record points at a texture while the blank one is freed.
    for (StageRecord& s : g_stages) s = StageRecord{};
    g_activeStage = 0;
    if (g_blank) Graphics::FreeTexture(g_blank);
    g_blank = nullptr;
    // The GL objects went with the context: every texture comes back from
    // what it keeps.
    for (Texture* t = Texture::ms_pFirst; t; t = t->next) {
        // Forgotten and not deleted: in a new context the same numbers could belong to other
        // objects.
        t->glTexture = t->glFramebuffer = t->glDepth = t->glStencil = 0xFFFFFFFFu;
        // Cleared directly and not through FlushTexture, so the residency hook does not run for
        // these textures.
        t->flags &= ~(kTexResident | kTexHasMips);
        t->settingsDirty = 1;
        t->settingsGeneration = -1;
    }
    Texture_ResetTargets();
}
