// The surface map and the surfaces' life cycle: ids, their textures, resize
// and free.
#include "gfx/Surface.h"

#include <unordered_map>

#include "core/Error.h"
#include "core/RunGlobals.h"
#include "gfx/TexturePage.h"
#include "gfx/VertexBatch.h"

// Read when a surface's textures are made, so a change leaves existing surfaces alone until a
// resize makes their textures again.
bool g_SurfaceDepthBuffers = true;

namespace {

// Records sit in map nodes that do not move when others are added, so a pointer from
// GR_Surface_Get holds until its own id is erased.
std::unordered_map<int, SurfaceRecord>& Map()
{
    static std::unordered_map<int, SurfaceRecord> map;
    return map;
}

int g_nextId = 0;

bool IsApplicationSurface(int id) { return id == g_Run.applicationSurface; }

// The counter only climbs, so the id of a freed surface is not handed out again until
// GR_Surface_FreeAll puts it back to 0.
int NewId()
{
    while (Map().count(g_nextId)) ++g_nextId;
    return g_nextId++;
}

// Pops the surface once when it is bound, so its textures never stay a
// target after they are gone.
void Unbind(int id)
{
    if (QXQBL_surface_get_target() == id || QXQBL_surface_get_target_depth() == id) QXQBL_surface_reset_target();
    for (int stage = 1; stage < 4; ++stage)
        if (QXQBL_surface_get_target_ext(stage) == id) {
            // A pop copies back all four stage ids at once, so the first hit ends the loop.
            QXQBL_surface_reset_target();
            break;
        }
}

} // namespace

SurfaceRecord* GR_Surface_Get(int id)
{
    auto it = Map().find(id);
    return it == Map().end() ? nullptr : &it->second;
}

bool GR_Surface_Exists(int id) { return GR_Surface_Get(id) != nullptr; }

int GR_Surface_Count() { return int(Map().size()); }

int GR_Surface_Get_Width(int id)
{
    const SurfaceRecord* s = GR_Surface_Get(id);
    if (!s) return -1;
    // The application surface answers with the size kept in g_Run, which can run ahead of its
    // record until GR_Surface_PrepareApplicationSurface resizes it.
    return IsApplicationSurface(id) ? g_Run.applicationSurfaceWidth : s->width;
}

int GR_Surface_Get_Height(int id)
{
    const SurfaceRecord* s = GR_Surface_Get(id);
    if (!s) return -1;
    return IsApplicationSurface(id) ? g_Run.applicationSurfaceHeight : s->height;
}

int GR_Surface_Get_Texture(int id)
{
    const SurfaceRecord* s = GR_Surface_Get(id);
    return s ? s->texture : -1;
}

int GR_Surface_Get_Texture_Depth(int id)
{
    const SurfaceRecord* s = GR_Surface_Get(id);
    return s ? s->depthTexture : -1;
}

bool GR_Surface_Has_Depth(int id) { return GR_Surface_Get_Texture_Depth(id) != -1; }

int GR_Surface_Get_Format(int id)
{
    const SurfaceRecord* s = GR_Surface_Get(id);
    const Texture* t = s ? GR_Texture_Get_Surface(s->texture) : nullptr;
    return t ? t->format : 0;
}

const char* GetSurfaceFormatName(int format)
{
    switch (format) {
    case 6: return "surface_rgba8unorm";
    case 9: return "surface_r16float";
    case 10: return "surface_r32float";
    case 11: return "surface_rgba4unorm";
    case 12: return "surface_r8unorm";
    case 13: return "surface_rg8unorm";
    case 14: return "surface_rgba16float";
    case 15: return "surface_rgba32float";
    default: return "surface_unknown";
    }
}

// Tells which numbers are surface formats at all; whether the device can make one is the question
// GR_Texture_Is_Format_Supported answers.
bool GR_Surface_Is_Format_Supported(int format) { return format == 6 || (format >= 9 && format <= 15); }

bool GR_Texture_Is_Format_Supported(int format) { return Graphics::IsTextureFormatSupported(format); }

// A negative id asks for a new surface. Any other id must already have a record, whose texture ids
// are overwritten, so its old textures have to be freed first, as GR_Surface_Resize does.
int GR_Surface_Create(int width, int height, int id, eTextureFormat format)
{
    if (id < 0) {
        id = NewId();
        Map()[id] = SurfaceRecord{id, -1, -1, 0, 0};
    }
    SurfaceRecord* s = GR_Surface_Get(id);
    if (!s) return -1;
    s->texture = GR_Texture_Create_Empty(width, height, true, false, format);
    s->depthTexture =
        g_SurfaceDepthBuffers ? GR_Texture_Create_Empty(width, height, false, false, eTextureFormat_Depth24) : -1;
    s->width = width, s->height = height;
    if (IsApplicationSurface(id)) g_Run.applicationSurfaceWidth = width, g_Run.applicationSurfaceHeight = height;
    return id;
}

bool GR_Surface_Resize(int id, int width, int height)
{
    if (FindActiveSurface(id)) {
        QXError("Surface in use via surface_set_target(). It can not be resized until it has been removed from the "
                "surface stack.");
        return false;
    }
    // Read before the free, which sets the texture id to -1 and so loses the format. A surface
    // without a texture gives 0 and is made again as format 6.
    const int format = GR_Surface_Get_Format(id);
    GR_Texture_Free_Only(id);
    return GR_Surface_Create(width, height, id, static_cast<eTextureFormat>(format ? format : 6)) >= 0;
}

// Frees the textures but keeps the record, so the id still exists and GR_Surface_Create can fill
// it again.
bool GR_Texture_Free_Only(int id)
{
    // Queued drawing may still use these textures, so it goes out before they are freed.
    Graphics::Flush();
    SurfaceRecord* s = GR_Surface_Get(id);
    if (!s) return false;
    Unbind(id);
    GR_Texture_Free(s->texture);
    GR_Texture_Free(s->depthTexture);
    s->texture = -1;
    s->width = s->height = 0;
    if (IsApplicationSurface(id)) g_Run.applicationSurfaceWidth = g_Run.applicationSurfaceHeight = 1;
    return true;
}

void GR_Surface_Free(int id, bool force)
{
    if (IsApplicationSurface(id) && !force) return;
    Graphics::Flush();
    auto it = Map().find(id);
    if (it == Map().end()) return;
    Unbind(id);
    GR_Texture_Free(it->second.texture);
    GR_Texture_Free(it->second.depthTexture);
    Map().erase(it);
}

void GR_Surface_FreeAll()
{
    while (!Map().empty()) GR_Surface_Free(Map().begin()->first, true);
    // Numbering starts again at 0, so a target or stack entry left over with an old id would match
    // a new surface.
    GR_Surface_ClearTargets();
    g_nextId = 0;
    g_Run.applicationSurface = kNoApplicationSurface;
}

int GR_Surface_PrepareApplicationSurface(int width, int height)
{
    int& id = g_Run.applicationSurface;
    // The kept size wins over the arguments: with 640 x 360 kept and 1280 x 720 passed in, the
    // surface is 640 x 360.
    if (g_Run.applicationSurfaceWidth > 0 && g_Run.applicationSurfaceHeight > 0)
        width = g_Run.applicationSurfaceWidth, height = g_Run.applicationSurfaceHeight;
    const SurfaceRecord* s = GR_Surface_Get(id);
    if (!s) {
        id = GR_Surface_Create(width, height, -1, eTextureFormat_A8R8G8B8);
        // GR_Surface_Create could not store this size itself, as the new id was not yet the
        // application surface's while it ran.
        g_Run.applicationSurfaceWidth = width, g_Run.applicationSurfaceHeight = height;
        return id;
    }
    // While the surface is in use the resize is put off; the sizes still differ at the next call,
    // which tries again.
    if ((s->width != width || s->height != height) && !FindActiveSurface(id)) GR_Surface_Resize(id, width, height);
    return id;
}
