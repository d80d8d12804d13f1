/*
 * Keeps the slots behind the texture ids and settles what a lookup gives when a slot's own image
 * is not ready. The create functions take a slot from NewSlot and bind an object to it, in most
 * cases through Own. GR_Texture_Exists tests or requests a load, and GR_Texture_Get builds on it,
 * lending the slot another slot's object when its own is missing. Registered entries, embedded
 * images and the fallback are file-wide state beside the table, and GR_Texture_End clears them
 * together with it.
 */
#include "gfx/TexturePage.h"

#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "gfx/Surface.h"
#include "gfx/TextureGroup.h"

namespace {

// Slots are allocated singly, so an RTexture pointer survives the vector's growth. A released slot
// stays in place, marked by a clear bit 0 in inUse.
std::vector<RTexture*> g_table;
std::unordered_set<const QXTPageEntry*> g_entries;

struct EmbeddedImage {
    const char* name;
    const QXTPageEntry* entry;
};
std::vector<EmbeddedImage> g_embedded;
const QXTPageEntry* g_fallback = nullptr;

// Takes the lowest free slot before growing the table, so a released id can come back for a
// different texture. With slots 0 to 2 and slot 1 free the result is 1; with none free it is 3.
int NewSlot()
{
    for (size_t i = 0; i < g_table.size(); ++i) {
        if (!(g_table[i]->inUse & 1)) {
            *g_table[i] = RTexture{};
            // The reset above also clears inUse, so the slot has to be marked after it.
            g_table[i]->inUse = 1;
            return static_cast<int>(i);
        }
    }
    g_table.push_back(new RTexture);
    g_table.back()->inUse = 1;
    return static_cast<int>(g_table.size() - 1);
}

// The slot takes its own object: sizes from the object's GPU size.
void Own(int id, Texture* t, int width, int height)
{
    RTexture* s = g_table[size_t(id)];
    s->texture = t;
    s->borrowed = 0;
    if (t) t->textureId = id;
    s->width = static_cast<int16_t>(width), s->height = static_cast<int16_t>(height);
    // The used area stays as requested while the texel size follows the object: 100 pixels asked
    // for on an object 128 wide end at u = 100/128 = 0.78125. Without an object size the requested
    // one stands in.
    const int tw = t && t->width > 0 ? t->width : width, th = t && t->height > 0 ? t->height : height;
    s->textureWidth = static_cast<int16_t>(tw), s->textureHeight = static_cast<int16_t>(th);
    s->texelWidth = tw > 0 ? 1.0f / static_cast<float>(tw) : 1.0f;
    s->texelHeight = th > 0 ? 1.0f / static_cast<float>(th) : 1.0f;
}

// The first frame's texture of the placeholder sprite, through the hook
// the sprite table provides.
int (*g_spriteFirstTexture)(int sprite) = nullptr;

} // namespace

bool g_MarkVerts = false;

void TextureLoad_SetSpriteTextureHook(int (*hook)(int sprite)) { g_spriteFirstTexture = hook; }

int GR_Texture_Count() { return static_cast<int>(g_table.size()); }

RTexture* GR_Texture_Get_NoLoad(int id)
{
    if (id < 0 || id >= GR_Texture_Count() || !(g_table[size_t(id)]->inUse & 1)) return nullptr;
    return g_table[size_t(id)];
}

Texture* GR_Texture_Get_Surface(int id)
{
    RTexture* s = GR_Texture_Get_NoLoad(id);
    // A borrowed object belongs to another slot, so it is not handed out as this one's.
    return s && !s->borrowed ? s->texture : nullptr;
}

int GR_Texture_Create_Empty(int width, int height, bool renderTarget, bool second, eTextureFormat format)
{
    int32_t flags = renderTarget ? (second ? 10 : 2) : 0;
    if (format == eTextureFormat_Depth16 || format == eTextureFormat_Depth24) flags |= eTextureFlags_Depth;
    Texture* t = Graphics::CreateTexture(width, height, 0, flags, format, nullptr);
    const int id = NewSlot();
    Own(id, t, width, height);
    return id;
}

int GR_Texture_Create_From_File(const uint8_t* data, uint32_t length, bool ownData)
{
    ImageInfo info;
    Texture* t = Graphics::CreateTextureFromFile(data, length, &info, eTextureFormat_A8R8G8B8, false, ownData);
    const int id = NewSlot();
    Own(id, t, info.width, info.height);
    return id;
}

int GR_Texture_Create_And_Fill(int width, int height, const uint8_t* data, uint32_t length, eTextureFormat format,
                               int32_t flags)
{
    ImageInfo info;
    Texture* t;
    // A length equal to the pixel count times the pixel size means raw pixels, and other lengths
    // an image file, unless the ASTC flag settles it. At 4 bytes a pixel, 64 x 64 is raw at 16384
    // bytes. The product is 64-bit so that large sizes do not overflow.
    if ((flags & eTextureFlags_ASTCData) ||
        int64_t{width} * height * BytesPerPixel(format) == static_cast<int64_t>(length))
        t = Graphics::CreateTextureFromData(data, length, width, height, &info, format, flags);
    else
        t = Graphics::CreateTextureFromFile(data, length, &info, eTextureFormat_A8R8G8B8, false);
    const int id = NewSlot();
    Own(id, t, width, height);
    RTexture* s = g_table[size_t(id)];
    s->textureWidth = static_cast<int16_t>(info.width), s->textureHeight = static_cast<int16_t>(info.height);
    s->texelWidth = info.width > 0 ? 1.0f / static_cast<float>(info.width) : 1.0f;
    s->texelHeight = info.height > 0 ? 1.0f / static_cast<float>(info.height) : 1.0f;
    return id;
}

int GR_Texture_Create(const void* data, uint32_t length, bool, bool scalable)
{
    const int id = NewSlot();
    if (data) {
        ImageInfo info;
        Texture* t = Graphics::CreateTextureFromFile(static_cast<const uint8_t*>(data), length, &info,
                                                     eTextureFormat_A8R8G8B8, scalable);
        Own(id, t, info.width, info.height);
    } else {
        // The slot has no object yet; the 1 x 1 size holds until GR_Texture_SetPageInfo records
        // the page's own.
        RTexture* s = g_table[size_t(id)];
        s->width = s->height = 1;
        s->texelWidth = s->texelHeight = 1.0f;
        s->textureWidth = s->textureHeight = 1;
    }
    return id;
}

void GR_Texture_SetPageInfo(int id, int pageNumber, int fileNumber, int mipLevels, int width, int height)
{
    RTexture* s = GR_Texture_Get_NoLoad(id);
    if (!s) return;
    s->pageNumber = pageNumber, s->fileNumber = fileNumber, s->mipLevels = mipLevels;
    if (s->texture && mipLevels > 0) {
        s->texture->flags |= kTexWantsMips;
        s->texture->mipLevels = mipLevels;
    }
    // Entry rectangles are in page pixels: the texel size follows the size
    // recorded in the game file, whatever size the image decodes to.
    if (width > 0 && height > 0) {
        // A page recorded as 2048 wide but decoded to 1024 gets texelWidth 1/2048, so an entry at
        // x = 1024 still starts at u = 0.5.
        s->width = static_cast<int16_t>(width), s->height = static_cast<int16_t>(height);
        s->textureWidth = static_cast<int16_t>(width), s->textureHeight = static_cast<int16_t>(height);
        s->texelWidth = 1.0f / static_cast<float>(width), s->texelHeight = 1.0f / static_cast<float>(height);
    }
}

int GR_Texture_Create_Bytes(int width, int height, const uint8_t* bytes)
{
    // Negative sizes count as 0 here, which avoids a huge allocation. A byte of 0x80 becomes the
    // pixel 0x80FFFFFF.
    std::vector<uint32_t> pixels(static_cast<size_t>(width > 0 ? width : 0) * (height > 0 ? height : 0));
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0x00FFFFFFu | uint32_t{bytes[i]} << 24;
    const int id = GR_Texture_Create_Empty(width, height, false, false, eTextureFormat_A8R8G8B8);
    RTexture* s = GR_Texture_Get(id, false, true, true, true);
    if (s && s->texture)
        Graphics::CopySurface(s->texture, 0, s->width, s->height, pixels.data(), width * height * 4,
                              eTextureFormat_A8R8G8B8);
    return id;
}

bool GR_Texture_Exists(int id, bool existsIfInUse, bool forceLoad, bool synchronous, bool viaGroup)
{
    RTexture* s = GR_Texture_Get_NoLoad(id);
    if (!s) return false;
    // A borrowed object does not count as loaded, so a slot showing another's image can still ask
    // for its own.
    bool loaded = s->texture && !s->borrowed;
    if (!loaded && (forceLoad || s->engineGroup || g_TextureLoadManager.autoLoad)) {
        const STextureGroupInfo* group = TextureGroupInfo_Get(s->group);
        // For loadType 1 the group's loaded flag answers for the page, and the request goes out
        // for the whole group.
        if (viaGroup && group && group->loadType == 1) {
            loaded = group->loaded || g_TextureLoadManager.RequestGroupFor(s->group, synchronous, id);
        } else {
            loaded = g_TextureLoadManager.RequestTexture(id, synchronous);
        }
    }
    // With existsIfInUse the result is true even after a failed load, so true does not promise an
    // object.
    return loaded || existsIfInUse;
}

RTexture* GR_Texture_Get(int id, bool a, bool b, bool c, bool d)
{
    // Tries the slot's own image, then the placeholder sprite, then the fallback image. Borrowing
    // leaves the slot's sizes alone, so coordinates still follow its own page's texel size.
    RTexture* s = GR_Texture_Get_NoLoad(id);
    if (!s) return nullptr;
    if (GR_Texture_Exists(id, a, b, c, d)) return s;
    if (g_TextureLoadManager.placeholderSprite >= 0 && g_spriteFirstTexture) {
        const int other = g_spriteFirstTexture(g_TextureLoadManager.placeholderSprite);
        RTexture* p = GR_Texture_Get_NoLoad(other);
        // Exists is asked with existsIfInUse and is true for a slot without an object, hence the
        // further tests. A slot must not borrow from itself or from another borrower, so that a
        // lent object has one owner.
        if (other != id && GR_Texture_Exists(other, true, true, false, false) && p && p->texture && !p->borrowed) {
            s->texture = p->texture;
            s->borrowed = 1;
            return s;
        }
    }
    if (g_fallback) {
        const int other = g_fallback->tp;
        RTexture* f = GR_Texture_Get_NoLoad(other);
        if (other == id || !GR_Texture_Exists(other, false, true, false, false) || !f || f->borrowed || !f->texture)
            return nullptr;
        s->texture = f->texture;
        s->borrowed = 1;
        return s;
    }
    return nullptr;
}

namespace {
// Values from 0 up to the table size are ids and others are looked up as entries, so the border
// moves as the table grows. A used width of 300 at texelWidth 1/512 gives 0.5859375.
float UsedArea(int64_t value, bool width)
{
    if (value == -1) return 1.0f;
    int id;
    if (value >= 0 && value < GR_Texture_Count()) {
        if (!GR_Texture_Get_NoLoad(static_cast<int>(value))) return 1.0f;
        id = static_cast<int>(value);
    } else {
        const QXTPageEntry* e = TPE_FromValue(value, width ? "texture_get_width" : "texture_get_height");
        if (!e) return 1.0f;
        id = e->tp;
    }
    if (!GR_Texture_Exists(id, true, false, false, true)) return 1.0f;
    RTexture* s = GR_Texture_Get(id, true, false, false, true);
    if (!s) return 1.0f;
    return width ? s->width * s->texelWidth : s->height * s->texelHeight;
}
} // namespace

float GR_Texture_Get_Width(int64_t v) { return UsedArea(v, true); }
float GR_Texture_Get_Height(int64_t v) { return UsedArea(v, false); }

void GR_Texture_Preload(int id)
{
    if (GR_Texture_Exists(id, false, false, false, true)) GR_Texture_Get(id, false, true, false, true);
}

void GR_Texture_Set_Priority(int, int) {}

void GR_Texture_Free(int id)
{
    if (id < 0 || id >= GR_Texture_Count()) return;
    RTexture* s = g_table[size_t(id)];
    // A borrowed object is let go without being freed. The pointer is cleared next, so a second
    // call for the same id frees nothing.
    if (s->texture && !s->borrowed) Graphics::FreeTexture(s->texture);
    s->texture = nullptr;
    s->borrowed = 0;
    if (STextureGroupInfo* g = TextureGroupInfo_Get(s->group)) g->loaded = 0;
    // A page of a group added at run time keeps its slot while the group
    // lives (its sprites' entries name it): the group's deletion frees it.
    if (s->pageNumber == -1 && s->fileNumber != -2) s->inUse = 0;
}

void GR_Refresh_Texture_Status(int id)
{
    if (RTexture* s = GR_Texture_Get_NoLoad(id)) TextureGroupInfo_RefreshTextureState(s->group);
}

void GR_Texture_Init()
{
    // Deletes the slots but not their texture objects, which GR_Texture_End frees beforehand. New
    // ids start at 0 again.
    for (RTexture* s : g_table) delete s;
    g_table.clear();
}

void GR_Texture_End()
{
    // Surfaces hold texture ids: they go first, so none outlives its textures.
    GR_Surface_FreeAll();
    for (int i = 0; i < GR_Texture_Count(); ++i) {
        RTexture* s = g_table[size_t(i)];
        // Skipping borrowers frees a shared object once, through its owner.
        if (s->texture && !s->borrowed) Graphics::FreeTexture(s->texture);
        s->texture = nullptr;
    }
    GR_Texture_Init();
    TPE_Clear();
    g_embedded.clear();
    g_fallback = nullptr;
}

// Entries.

void TPE_Register(const QXTPageEntry* e)
{
    if (e) g_entries.insert(e);
}
void TPE_Unregister(const QXTPageEntry* e) { g_entries.erase(e); }
bool TPE_IsRegistered(const QXTPageEntry* e) { return e && g_entries.count(e) != 0; }
void TPE_Clear() { g_entries.clear(); }

const QXTPageEntry* TPE_FromValue(int64_t value, const char* function)
{
    // The pointer is not followed until the set knows its address, so an arbitrary number costs a
    // console line and not a bad read.
    const auto* e = reinterpret_cast<const QXTPageEntry*>(static_cast<uintptr_t>(value));
    if (TPE_IsRegistered(e)) return e;
    DebugConsoleOutput("%s: %lld is neither a texture nor a texture-page entry\n", function,
                       static_cast<long long>(value));
    return nullptr;
}

int64_t TPE_ToValue(const QXTPageEntry* e) { return static_cast<int64_t>(reinterpret_cast<uintptr_t>(e)); }

// Embedded images.

bool EmbeddedImages_Load(const uint8_t* data, uint32_t length, const uint8_t* base)
{
    g_embedded.clear();
    uint32_t version, count;
    if (length < 8) return false;
    std::memcpy(&version, data, 4);
    std::memcpy(&count, data + 4, 4);
    if (version != 1) return false;
    // Dividing the remaining length avoids an overflow in 8 * count: with length 24, (24 - 8) / 8
    // = 2 records fit.
    if (count > (length - 8) / 8) {
        DebugConsoleOutput("Error on load\nEmbedded images: %u images do not fit in %u bytes\n", count, length);
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t nameAt, entryAt;
        // A record is two offsets from base, 0 meaning none. The list stores pointers into base,
        // which must therefore outlive it.
        std::memcpy(&nameAt, data + 8 + 8 * i, 4);
        std::memcpy(&entryAt, data + 12 + 8 * i, 4);
        const char* name = nameAt ? reinterpret_cast<const char*>(base + nameAt) : nullptr;
        const auto* entry = entryAt ? reinterpret_cast<const QXTPageEntry*>(base + entryAt) : nullptr;
        g_embedded.push_back({name, entry});
        TPE_Register(entry);
    }
    return true;
}

const QXTPageEntry* EmbeddedImage_Find(const char* name, bool partial)
{
    if (!name) return nullptr;
    for (const EmbeddedImage& im : g_embedded) {
        if (!im.name) continue;
        if (partial ? std::strstr(im.name, name) != nullptr : std::strcmp(im.name, name) == 0) return im.entry;
    }
    return nullptr;
}

// Has to follow EmbeddedImages_Load; without a match GR_Texture_Get is left with the placeholder
// sprite alone.
void SetupFallbackTexture() { g_fallback = EmbeddedImage_Find("fallbacktexture", true); }

void FINALIZE_Graphics_Texture()
{
    g_TextureLoadManager.Reset();
    GR_Texture_End();
    // A restarted game starts with its texture reports off again.
    g_TextureDebugLevel = 0;
}
