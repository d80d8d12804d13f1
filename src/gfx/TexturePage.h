// The texture table: every texture the game can draw with has an id, the
// index of its slot. Texture-page entries name a rectangle of a texture by
// id; the draw functions here turn textures and entries into quads in the
// vertex batch. Entries reach game code as numbers, so every entry the
// runtime hands out is registered, and a number is only taken as an entry
// when it names a registered one.
#pragma once

#include <cstdint>
#include <vector>

#include "core/PageEntry.h"
#include "gfx/Texture.h"

struct RTexture {
    Texture* texture = nullptr;  // null while not loaded; another slot's while borrowed
    int16_t width = 0, height = 0;  // the used area
    float texelWidth = 0, texelHeight = 0;
    int16_t textureWidth = 0, textureHeight = 0;
    int32_t mipLevels = 0;
    int32_t pageNumber = -1;  // index in the game file's pages; -1 for run-time textures
    int32_t fileNumber = 0;   // the page's external file within its group
    int32_t group = -1;
    int32_t loadFailed = 0;   // -1 when the page's data could not be read
    uint8_t inUse = 0;
    uint8_t borrowed = 0;
    uint8_t engineGroup = 0;
};

int GR_Texture_Count();
RTexture* GR_Texture_Get_NoLoad(int id);
Texture* GR_Texture_Get_Surface(int id);

int GR_Texture_Create_Empty(int width, int height, bool renderTarget, bool second, eTextureFormat format);
// A texture over image-file bytes, decoded when first used; ownData: the
// texture frees them (MemoryManager) with itself, else they must outlive it.
int GR_Texture_Create_From_File(const uint8_t* data, uint32_t length, bool ownData = false);
int GR_Texture_Create_And_Fill(int width, int height, const uint8_t* data, uint32_t length, eTextureFormat format,
                               int32_t flags);
// A game-file page (data null: it lives in an external file).
int GR_Texture_Create(const void* data, uint32_t length, bool unused, bool scalable);
// White with the bytes as alpha (glyphs).
int GR_Texture_Create_Bytes(int width, int height, const uint8_t* bytes);

bool GR_Texture_Exists(int id, bool existsIfInUse, bool forceLoad, bool synchronous, bool viaGroup);
RTexture* GR_Texture_Get(int id, bool existsIfInUse, bool forceLoad, bool synchronous, bool viaGroup);
// The used area in texture coordinates of an id or a registered entry; 1
// for -1, unknown ids and numbers that name no entry.
float GR_Texture_Get_Width(int64_t idOrEntry);
float GR_Texture_Get_Height(int64_t idOrEntry);
void GR_Texture_Preload(int id);
// The 32-bit pixels (rows from the top, red in the low byte) of a
// rectangle of a texture, in the page's pixels as the game file records
// them: from the kept CPU copy, else the page's image file decoded anew,
// else the GL copy. False when none of them can give the rectangle or it
// leaves the page.
bool GR_Texture_ReadRect(int id, int x, int y, int width, int height, std::vector<uint32_t>& out);
// While one lives, rectangles read from the same texture in a row share one
// read of its whole image (main thread; no texture may change meanwhile).
class TextureReadBatch {
public:
    TextureReadBatch();
    ~TextureReadBatch();
    TextureReadBatch(const TextureReadBatch&) = delete;
    TextureReadBatch& operator=(const TextureReadBatch&) = delete;
};
// A new texture holding what the texture holds (a copy of its file, else
// its pixels), or -1.
int GR_Texture_Duplicate(int id);
void GR_Texture_Set_Priority(int id, int priority);
void GR_Texture_Free(int id);
void GR_Refresh_Texture_Status(int id);
void GR_Texture_Init();
void GR_Texture_End();
// The game file's page number of each id made for a page (the texture-page
// reader records them).
void GR_Texture_SetPageInfo(int id, int pageNumber, int fileNumber, int mipLevels, int width, int height);

// Entries handed to game code.
void TPE_Register(const QXTPageEntry* entry);
void TPE_Unregister(const QXTPageEntry* entry);
bool TPE_IsRegistered(const QXTPageEntry* entry);
void TPE_Clear();
// A number from game code that is neither -1..16384 (an id) must name a
// registered entry: that entry, or null with a console line naming the
// function.
const QXTPageEntry* TPE_FromValue(int64_t value, const char* function);
// The number game code sees for an entry.
int64_t TPE_ToValue(const QXTPageEntry* entry);

// Drawing. Colours are 24-bit; alpha 0..1; angles in radians.
void GR_Texture_Draw_Simple(int id, float x, float y);
void GR_Texture_Draw_Simple(QXTPageEntry* entry, float x, float y);
void GR_Texture_Draw_Pos(QXTPageEntry* entry, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                         float y4, int colour, float alpha);
void GR_Texture_Draw(int id, float xo, float yo, float x, float y, float sx, float sy, float angle, int colour,
                     float alpha);
void GR_Texture_Draw(QXTPageEntry* entry, float xo, float yo, float x, float y, float sx, float sy, float angle,
                     int colour, float alpha);
void GR_Texture_Draw_Part(int id, float left, float top, float w, float h, float x, float y, float sx, float sy,
                          float angle, int colour, float alpha);
void GR_Texture_Draw_Part(QXTPageEntry* entry, float left, float top, float w, float h, float x, float y, float sx,
                          float sy, float angle, int colour, float alpha);
void GR_Texture_Draw_Part_Color(int id, float left, float top, float w, float h, float x, float y, float sx, float sy,
                                float angle, int c1, int c2, int c3, int c4, float alpha);
void GR_Texture_Draw_Part_Color(QXTPageEntry* entry, float left, float top, float w, float h, float x, float y,
                                float sx, float sy, float angle, int c1, int c2, int c3, int c4, float alpha);
void GR_Texture_Draw_Tiled(int id, float xo, float yo, float x, float y, float sx, float sy, bool htiled,
                           bool vtiled, float left, float top, float width, float height, int colour, float alpha);
void GR_Texture_Draw_Tiled(QXTPageEntry* entry, float xo, float yo, float x, float y, float sx, float sy,
                           bool htiled, bool vtiled, float left, float top, float width, float height, int colour,
                           float alpha);
void DrawIt_Color(Texture* texture, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                  float u0, float v0, float u1, float v1, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4);

// Corner-ID mode: bits 0 and 16 of each corner's colour mark the corner.
extern bool g_MarkVerts;

// Embedded images ("EMBI").
bool EmbeddedImages_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
const QXTPageEntry* EmbeddedImage_Find(const char* name, bool partial);
void SetupFallbackTexture();

// Frees every texture and request at the game's end.
void FINALIZE_Graphics_Texture();
// Whether the active camera draws in 3D (tiled entries then do not tile),
// through the room's hook.
void GR_Texture_SetCameraQuery(bool (*activeCameraIs3D)());
