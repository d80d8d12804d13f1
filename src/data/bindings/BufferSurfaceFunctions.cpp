// Surface pixels into and out of buffers: buffer_get_surface writes the
// colour texture's rows at the cursor, buffer_set_surface uploads a whole
// surface from an offset. Depth cannot be read or written on this device,
// so the depth forms answer false and change nothing.
#include <cstdint>

#include "core/MemoryManager.h"
#include "data/Buffer.h"
#include "data/bindings/BufferArguments.h"
#include "gfx/Surface.h"
#include "gfx/TexturePage.h"

namespace {

constexpr int32_t kBufferU8 = 1;
constexpr int32_t kSeekStart = 0;

int SurfaceArg(RValue* args, int i) { return QXGetRef(args, i, REF_SURFACE, nullptr, true, true); }

// The surface's colour texture, or null when the surface does not exist.
Texture* ColourTexture(int surface, const SurfaceRecord** record)
{
    const SurfaceRecord* s = GR_Surface_Get(surface);
    *record = s;
    return s ? GR_Texture_Get_Surface(s->texture) : nullptr;
}

void BufferGetSurface(IBuffer* buffer, int surface)
{
    const SurfaceRecord* s = nullptr;
    Texture* t = ColourTexture(surface, &s);
    if (!t) return;
    const int64_t row = int64_t(s->width) * BytesPerPixel(t->format);
    uint8_t* pixels = Graphics::Surface_GrabRect(t, 0, 0, s->width, s->height);
    if (!pixels) return;
    // A row that does not fit a fixed buffer is dropped; later rows are still tried.
    for (int y = 0; y < s->height; ++y) buffer->WriteArray(kBufferU8, pixels + y * row, int32_t(row));
    MemoryManager::Free(pixels);
}

void BufferSetSurface(IBuffer* buffer, int surface, int32_t offset)
{
    const SurfaceRecord* s = nullptr;
    Texture* t = ColourTexture(surface, &s);
    if (!t) return;
    const int64_t need = int64_t(s->width) * s->height * BytesPerPixel(t->format);
    // A negative offset would read before the buffer's data.
    if (offset < 0 || int64_t(buffer->Size()) < int64_t(offset) + need) return;
    Graphics::Surface_SetRect(buffer->Data() + offset, t, 0, 0, s->width, s->height);
}

void F_BufferGetSurface(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) return;
    const int surface = SurfaceArg(args, 1);
    buffer->Seek(kSeekStart, QXGetInt32(args, 2));
    BufferGetSurface(buffer, surface);
}

void F_BufferSetSurface(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) return;
    const int surface = SurfaceArg(args, 1);
    BufferSetSurface(buffer, surface, QXGetInt32(args, 2));
}

void F_BufferSurfaceDepth(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetBool(&result, false);
    if (!BufferArg(args, 0)) return;
    SurfaceArg(args, 1);
    QXGetInt32(args, 2);
}

} // namespace

void RegisterBufferSurfaceFunctions()
{
    Function_Add("buffer_get_surface", F_BufferGetSurface, 3, true);
    Function_Add("buffer_get_surface_depth", F_BufferSurfaceDepth, 3, true);
    Function_Add("buffer_set_surface", F_BufferSetSurface, 3, true);
    Function_Add("buffer_set_surface_depth", F_BufferSurfaceDepth, 3, true);
}
