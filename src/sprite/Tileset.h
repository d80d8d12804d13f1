// A tileset: an image cut into a grid of equal tiles, each with a row of
// tile ids that it shows in turn when animated. Tilesets of the game data
// read their record, page entry and tile ids in place from the loaded file.
#pragma once

#include <cstdint>

#include "core/PageEntry.h"

class CBitmap32;

#pragma pack(push, 1)
// A record of the "BGND" chunk. The tile fields exist from version 2 on;
// frameCount x tileCount tile ids follow the fixed part.
struct QXBackground {
    uint32_t name;
    uint32_t transparent;
    uint32_t smooth;
    uint32_t preload;
    int32_t pageEntry;       // 0: none
    int32_t version;
    int32_t tileWidth, tileHeight;
    int32_t separatorX, separatorY;
    int32_t borderX, borderY;
    int32_t columns;
    int32_t frameCount;
    int32_t tileCount;
    int32_t spriteIndex;
    int64_t frameLength;     // microseconds
};
#pragma pack(pop)
static_assert(sizeof(QXBackground) == 72, "a tileset record has 72 fixed bytes");
// Bytes of a record before the tile fields: all a version 1 record holds.
constexpr uint32_t kTilesetRecordV1Size = 24;

class CTileset {
public:
    CTileset() = default;
    ~CTileset();
    CTileset(const CTileset&) = delete;
    CTileset& operator=(const CTileset&) = delete;

    // Reads a record of the loaded file (checked by the table's loader).
    bool LoadFromChunk(const QXBackground* record, const uint8_t* base);
    // A texture of the tileset's own bitmap (-1 without one).
    void InitTexture();
    // Without a page entry of the game data, an entry of its own covering
    // the bitmap; a tileset with neither keeps no entry.
    void InitLocalTPE();
    void FreeTexture();
    // The page entry when there is one, else the texture id: callers tell
    // them apart by value.
    intptr_t GetTexture() const;
    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    // The tile id a cell's tile index shows in an animation frame; 0 (draw
    // nothing) when the index or frame lies outside the tile-id table, so
    // that a damaged or hand-set cell never reads past it.
    uint32_t TileAt(uint32_t index, int32_t frame) const;
    // Whether a cell's tile index has a row in the tile-id table.
    bool HasTile(uint32_t index) const { return tileIds && frameCount > 0 && index < uint32_t(tileCount); }
    // Draws a part of the image; angle in degrees, colours top-left,
    // top-right, bottom-right, bottom-left.
    void DrawGeneral(float left, float top, float w, float h, float x, float y, float xscale, float yscale,
                     float angle, int c1, int c2, int c3, int c4, float alpha) const;

    int32_t width = 0, height = 0;
    bool transparent = false, smooth = false, preload = false;
    int32_t texture = -1;
    CBitmap32* bitmap = nullptr;             // owned
    QXTPageEntry* pageEntry = nullptr;
    bool ownsPageEntry = false;
    int32_t tileWidth = 0, tileHeight = 0;
    int32_t tileHorizontalSeparator = 0, tileVerticalSeparator = 0;
    int32_t tileBorderX = 0, tileBorderY = 0;
    int32_t tileColumns = 0;
    int32_t frameCount = 0;
    int32_t tileCount = 0;
    int32_t spriteIndex = -1;
    int64_t frameLength = 0;
    const uint32_t* tileIds = nullptr;       // borrowed: in the game data

private:
    void Reset();
};
