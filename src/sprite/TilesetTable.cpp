// The tileset table. A tileset loaded from the game data stays owned by the
// record of originals until the table is emptied: deleting it only empties
// its current slot, so restoring a slot to its original never finds a freed
// tileset.
#include "sprite/TilesetTable.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/ByteOrder.h"
#include "core/ChunkWalker.h"
#include "core/WadView.h"
#include "sprite/Tileset.h"

namespace {

std::vector<CTileset*> g_Tilesets;          // current
std::vector<CTileset*> g_OriginalTilesets;  // as loaded from the game data
// Heap copies made with strdup, so they are released with std::free and never delete. The vector
// has the same length as the two tileset lists, and that lets InRange guard all three. A slot is
// null when it was empty in the data or its tileset was deleted.
std::vector<char*> g_TilesetNames;

bool InRange(int index) { return index >= 0 && index < int(g_Tilesets.size()); }

bool IsHeld(const CTileset* t)
{
    return std::find(g_OriginalTilesets.begin(), g_OriginalTilesets.end(), t) != g_OriginalTilesets.end() ||
           std::find(g_Tilesets.begin(), g_Tilesets.end(), t) != g_Tilesets.end();
}

// The caller must first take t out of the slot it is leaving. While either list still holds the
// pointer, IsHeld finds it and nothing is deleted.
void Release(CTileset* t)
{
    if (t && !IsHeld(t)) delete t;
}

void DeleteAll()
{
    std::vector<CTileset*> all(g_Tilesets);
    // After a load the same pointer stands in both lists, so deleting list by list would free it
    // twice. Sorting and unique leave each pointer once; the null slots shrink to a single null,
    // which delete ignores.
    all.insert(all.end(), g_OriginalTilesets.begin(), g_OriginalTilesets.end());
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    g_Tilesets.clear();
    g_OriginalTilesets.clear();
    for (CTileset* t : all) delete t;
    for (char* n : g_TilesetNames) std::free(n);
    g_TilesetNames.clear();
}

// The record at offset at, its name, page entry and tile ids inside the file.
bool CheckRecord(const WadView& file, uint32_t index, uint32_t at)
{
    // The version field is the last of these 24 bytes, so they must be inside the file before the
    // version can tell whether the longer record follows.
    if (!file.Has(at, kTilesetRecordV1Size))
        return ChunkLoadRefused("Tileset %u: its record at offset %u lies outside the game file", index, at);
    QXBackground r{};
    std::memcpy(&r, file.At(at), kTilesetRecordV1Size);
    if (r.name != 0 && !file.Text(r.name))
        return ChunkLoadRefused("Tileset %u: its name at offset %u lies outside the game file", index, r.name);
    // The sign is tested before the cast, as a negative offset would otherwise turn into a large
    // unsigned one.
    if (r.pageEntry != 0 && (r.pageEntry < 0 || !file.Has(uint32_t(r.pageEntry), sizeof(QXTPageEntry))))
        return ChunkLoadRefused("Tileset %u: its texture-page entry at offset %d lies outside the game file", index,
                                r.pageEntry);
    if (r.version < 2) return true;
    if (!file.Has(at, sizeof(QXBackground)))
        return ChunkLoadRefused("Tileset %u: its record at offset %u lies outside the game file", index, at);
    std::memcpy(&r, file.At(at), sizeof r);
    // Negative counts must go before the size check below, where a cast to 64 bits would make them
    // huge.
    if (r.frameCount < 0 || r.tileCount < 0 || r.columns < 0)
        return ChunkLoadRefused("Tileset %u: it claims %d tiles of %d frames in %d columns", index, r.tileCount,
                                r.frameCount, r.columns);
    // The product is taken in 64 bits: 70000 tiles of 70000 frames need 19.6 billion bytes, which
    // would wrap in 32 bits and could pass. Two counts at the int32_t maximum, times 4, still stay
    // below 2^64.
    if (!file.Has(uint64_t(at) + sizeof(QXBackground), uint64_t(r.tileCount) * uint64_t(r.frameCount) * 4))
        return ChunkLoadRefused("Tileset %u: its %d x %d tile ids run past the end of the game file", index,
                                r.tileCount, r.frameCount);
    return true;
}

} // namespace

void Tileset_Init() { DeleteAll(); }

bool Tileset_Load(const uint8_t* data, uint32_t length, const uint8_t* base)
{
    (void)base;  // offsets are checked against the loaded game file itself
    const WadView file;
    uint32_t count = 0;
    if (!ChunkOffsetCount(data, length, "tileset", "tilesets", count)) return false;
    // Every record is checked before DeleteAll runs, because the loop that builds the tilesets has
    // no way to refuse and the old table would be gone by then.
    for (uint32_t i = 0; i < count; ++i) {
        // The offsets follow the 4-byte count, so slot 2 has its offset at byte 12 of the chunk.
        const uint32_t at = ReadU32(data + 4 + 4 * i);
        if (at != 0 && !CheckRecord(file, i, at)) return false;
    }
    DeleteAll();
    g_Tilesets.assign(count, nullptr);
    g_OriginalTilesets.assign(count, nullptr);
    g_TilesetNames.assign(count, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32(data + 4 + 4 * i);
        if (at == 0) continue;
        auto* t = new CTileset();
        // A version 1 record is shorter than the struct: only its first
        // fields are read, from a copy.
        QXBackground head{};
        std::memcpy(&head, file.At(at), kTilesetRecordV1Size);
        if (head.version >= 2) t->LoadFromChunk(reinterpret_cast<const QXBackground*>(file.At(at)), file.Base());
        else t->LoadFromChunk(&head, file.Base());
        // The name offset is the first field of a record, whatever its version. An offset of 0
        // gives an empty name, not a null one.
        const uint32_t nameAt = ReadU32(file.At(at));
        g_TilesetNames[i] = strdup(nameAt ? file.Text(nameAt) : "");
        g_Tilesets[i] = g_OriginalTilesets[i] = t;
    }
    return true;
}

void Tileset_InitTextures()
{
    for (CTileset* t : g_Tilesets) {
        if (!t) continue;
        t->InitTexture();
        t->InitLocalTPE();
    }
}

void FINALIZE_Tileset()
{
    for (CTileset* t : g_Tilesets)
        if (t) t->FreeTexture();
    DeleteAll();
}

int Tileset_Number() { return int(g_Tilesets.size()); }
int Tileset_Original_Number() { return int(g_OriginalTilesets.size()); }

// The original goes into the slot before the old tileset is released. If the slot already held its
// original, Release still finds it in the lists and leaves it alone; a replacement held nowhere
// else is deleted.
void Tileset_Reset_to_Original(int index)
{
    if (index < 0 || index >= int(g_OriginalTilesets.size()) || !InRange(index)) return;
    CTileset* old = g_Tilesets[size_t(index)];
    g_Tilesets[size_t(index)] = g_OriginalTilesets[size_t(index)];
    Release(old);
}

bool Tileset_Exists(int index) { return InRange(index) && g_Tilesets[size_t(index)] != nullptr; }
CTileset* Tileset_Data(int index) { return InRange(index) ? g_Tilesets[size_t(index)] : nullptr; }

// The returned text belongs to the table and is freed when the slot is deleted or the table is
// emptied, so a caller that keeps it longer needs a copy.
const char* Tileset_Name(int index)
{
    if (!Tileset_Exists(index) || !g_TilesetNames[size_t(index)]) return "<undefined>";
    return g_TilesetNames[size_t(index)];
}

// Compares case-sensitively from slot 0 up, so the lowest index wins when two tilesets share a
// name.
int Tileset_Find(const char* name)
{
    if (!name) return -1;
    for (size_t i = 0; i < g_Tilesets.size(); ++i)
        if (g_Tilesets[i] && g_TilesetNames[i] && std::strcmp(g_TilesetNames[i], name) == 0) return int(i);
    return -1;
}

// Appends the indices in rising order and keeps what out already holds.
void Tileset_List(std::vector<int>& out)
{
    for (size_t i = 0; i < g_Tilesets.size(); ++i)
        if (g_Tilesets[i]) out.push_back(int(i));
}

// The slot is emptied but not removed, so other indices stay valid. It must be null before
// Release, which then deletes only a tileset that no other slot and no original refers to.
bool Tileset_Delete(int index)
{
    if (!Tileset_Exists(index)) return false;
    CTileset* t = g_Tilesets[size_t(index)];
    g_Tilesets[size_t(index)] = nullptr;
    std::free(g_TilesetNames[size_t(index)]);
    g_TilesetNames[size_t(index)] = nullptr;
    Release(t);
    return true;
}
