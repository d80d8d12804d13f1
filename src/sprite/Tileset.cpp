/*
 * Loads a tileset's record from chunk data, makes a texture from its bitmap, looks up tile ids by
 * frame and draws parts of the image. Drawing goes through a page entry when there is one, else
 * through the texture index. The entry either lies in the chunk or is built and owned here.
 * InitTexture must run before InitLocalTPE, which copies the texture index into the entry it
 * builds.
 */
#include "sprite/Tileset.h"

#include <cstring>

#include "gfx/Bitmap32.h"
#include "gfx/TexturePage.h"

CTileset::~CTileset()
{
    FreeTexture();
    Reset();
}

// Does not free the texture but leaves its index as it is, so callers run FreeTexture first.
void CTileset::Reset()
{
    delete bitmap;
    bitmap = nullptr;
    // An entry inside the chunk is not ours to delete.
    if (ownsPageEntry) delete pageEntry;
    pageEntry = nullptr;
    ownsPageEntry = false;
    width = height = 0;
    transparent = smooth = preload = false;
    tileWidth = tileHeight = 0;
    tileHorizontalSeparator = tileVerticalSeparator = 0;
    tileBorderX = tileBorderY = 0;
    tileColumns = frameCount = tileCount = 0;
    spriteIndex = -1;
    frameLength = 0;
    tileIds = nullptr;
}

bool CTileset::LoadFromChunk(const QXBackground* r, const uint8_t* base)
{
    FreeTexture();
    Reset();
    transparent = r->transparent != 0;
    smooth = r->smooth != 0;
    preload = r->preload != 0;
    if (r->pageEntry != 0) {
        // The record stores an offset from base. The entry is used in place, so the chunk must
        // outlive this object.
        pageEntry = reinterpret_cast<QXTPageEntry*>(const_cast<uint8_t*>(base) + r->pageEntry);
        width = pageEntry->ow;
        height = pageEntry->oh;
    }
    // Older records stop here; the tile fields keep the zeros from Reset.
    if (r->version < 2) return true;
    tileWidth = r->tileWidth;
    tileHeight = r->tileHeight;
    tileHorizontalSeparator = r->separatorX;
    tileVerticalSeparator = r->separatorY;
    tileBorderX = r->borderX;
    tileBorderY = r->borderY;
    tileColumns = r->columns;
    frameCount = r->frameCount;
    tileCount = r->tileCount;
    spriteIndex = r->spriteIndex;
    frameLength = r->frameLength;
    // The tile ids directly follow the record and are not copied either.
    tileIds = reinterpret_cast<const uint32_t*>(r + 1);
    return true;
}

void CTileset::InitTexture()
{
    FreeTexture();
    if (!bitmap || !bitmap->IsValid()) return;
    const CBitmap32::PixelArray& pixels = bitmap->GetData();
    texture = GR_Texture_Create_And_Fill(bitmap->GetWidth(), bitmap->GetHeight(),
                                         reinterpret_cast<const uint8_t*>(pixels.pixels), pixels.length,
                                         eTextureFormat_A8R8G8B8, 0);
    if (texture >= 0 && preload) GR_Texture_Preload(texture);
}

void CTileset::InitLocalTPE()
{
    // An entry from the chunk is kept; one built here earlier is replaced.
    if (pageEntry && !ownsPageEntry) return;
    if (ownsPageEntry) delete pageEntry;
    pageEntry = nullptr;
    ownsPageEntry = false;
    if (!bitmap) return;
    auto* e = new QXTPageEntry{};
    e->w = e->CropWidth = e->ow = int16_t(bitmap->GetWidth());
    e->h = e->CropHeight = e->oh = int16_t(bitmap->GetHeight());
    e->tp = int16_t(texture);
    pageEntry = e;
    ownsPageEntry = true;
}

void CTileset::FreeTexture()
{
    if (texture >= 0) GR_Texture_Free(texture);
    texture = -1;
}

intptr_t CTileset::GetTexture() const
{
    // The value is either a pointer or a plain index, depending on whether an entry exists.
    return pageEntry ? reinterpret_cast<intptr_t>(pageEntry) : intptr_t(texture);
}

uint32_t CTileset::TileAt(uint32_t index, int32_t frame) const
{
    if (!HasTile(index) || frame < 0 || frame >= frameCount) return 0;
    uint32_t id;
    // Ids are grouped by tile: with 4 frames, tile 3 at frame 2 is entry 14. The copy works for
    // unaligned data too.
    std::memcpy(&id, tileIds + (uint64_t(index) * uint64_t(frameCount) + uint64_t(frame)), 4);
    return id;
}

void CTileset::DrawGeneral(float left, float top, float w, float h, float x, float y, float xscale, float yscale,
                           float angle, int c1, int c2, int c3, int c4, float alpha) const
{
    const float radians = angle * 3.1415927f / 180.0f;
    if (pageEntry)
        GR_Texture_Draw_Part_Color(pageEntry, left, top, w, h, x, y, xscale, yscale, radians, c1, c2, c3, c4, alpha);
    else
        GR_Texture_Draw_Part_Color(texture, left, top, w, h, x, y, xscale, yscale, radians, c1, c2, c3, c4, alpha);
}
