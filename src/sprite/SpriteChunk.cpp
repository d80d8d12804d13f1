// The "SPRT" chunk: a slot count, one record offset per slot, the records.
// Records are read in place; page entries and masks stay in the file image.
// Every offset and count is checked before it is followed, so a damaged
// chunk is refused instead of read past its end.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/ByteOrder.h"
#include "core/ChunkWalker.h"
#include "core/Console.h"
#include "core/GameFile.h"
#include "sprite/NineSlice.h"
#include "core/PageEntry.h"
#include "sprite/SkeletonSprite.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteChunkView.h"
#include "sprite/SpriteModule.h"
#include "sprite/SpriteTable.h"
#include "sprite/SwfSprite.h"
#include "sprite/VectorShape.h"

namespace {

constexpr uint32_t kHeadSize = 60;          // common head up to the word at 56
constexpr uint32_t kPageEntrySize = 22;
constexpr uint32_t kNineSliceSize = 40;     // ten words
constexpr int kSwfPageEntryVersion = 8;     // SWF data lists page entries from this version
constexpr int kVectorPageEntryVersion = 1;

// Reads words from the chunk, refusing to step outside it.
class RecordCursor {
public:
    // The view is held by reference and must outlive the cursor. The name is used only in
    // messages.
    RecordCursor(const SpriteChunkView& view, uint64_t at, const char* name) : m_view(view), m_at(at), m_name(name) {}

    uint64_t At() const { return m_at; }
    bool Word(int32_t& value, const char* what)
    {
        // A refused read leaves both the value and the position as they were.
        if (!m_view.InChunk(m_at, 4))
            return ChunkLoadRefused("Sprite %s: its %s lies outside the sprite chunk", m_name, what);
        value = ReadS32(m_view.base + m_at);
        m_at += 4;
        return true;
    }
    // A count that may not be negative.
    bool Count(int32_t& value, const char* what)
    {
        if (!Word(value, what)) return false;
        if (value < 0) return ChunkLoadRefused("Sprite %s: its %s is negative (%d)", m_name, what, value);
        return true;
    }
    // Unchecked: use it only to step back over bytes already read.
    void Retreat(uint64_t bytes) { m_at -= bytes; }
    // Checks the whole span before moving, so after a success the caller may read those bytes
    // without further tests. The 64-bit length lets callers pass products and sums of 32-bit
    // counts without wrapping.
    bool Skip(uint64_t bytes, const char* what)
    {
        if (!m_view.InChunk(m_at, bytes))
            return ChunkLoadRefused("Sprite %s: its %s (%llu bytes) runs past the end of the sprite chunk", m_name,
                                     what, static_cast<unsigned long long>(bytes));
        m_at += bytes;
        return true;
    }

private:
    const SpriteChunkView& m_view;
    uint64_t m_at;
    const char* m_name;
};

// count page-entry offsets at the cursor, each 0 or a 22-byte entry in the file.
bool ReadPageEntries(RecordCursor& cursor, const SpriteChunkView& view, int32_t count, const char* name,
                     QXTPageEntry**& out)
{
    out = nullptr;
    // Remembered because Skip moves the cursor behind the list. Three entries at 100 are checked
    // as 12 bytes, then read at 100, 104 and 108, and the cursor stands at 112. The count must not
    // be negative, which callers ensure by reading it with Count.
    const uint64_t first = cursor.At();
    if (!cursor.Skip(uint64_t(count) * 4, "page-entry list")) return false;
    if (count == 0) return true;
    // Only the pointer array is allocated; its elements point into the file image, which must stay
    // loaded as long as the sprite uses them. The array starts zeroed, so a zero offset leaves a
    // null entry.
    out = new QXTPageEntry*[size_t(count)]();
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t offset = ReadU32(view.base + first + 4ull * uint32_t(i));
        if (offset == 0) continue;
        if (!view.InFile(offset, kPageEntrySize)) {
            // out refers to the sprite's own field, so it is set back to null before the refusal
            // makes the caller clear the sprite.
            delete[] out;
            out = nullptr;
            return ChunkLoadRefused("Sprite %s: the page entry of frame %d (offset %u) lies outside the game file",
                                     name, i, offset);
        }
        // The entry is only ever read through its packed type.
        out[i] = reinterpret_cast<QXTPageEntry*>(const_cast<uint8_t*>(view.base + offset));
    }
    return true;
}

void ReportSkeletonError(const char* name)
{
    char message[1024];
    // The text is built in a local buffer because it quotes the last error, which the next call
    // replaces.
    std::snprintf(message, sizeof message, "Spine Error Detected: %s - %s\n", name, Skeleton_LastError());
    Skeleton_SetLastError(message);
    ++g_SpineErrorCount;
    // Read back from the runtime rather than taken from message, which ends with this function.
    g_SpineLastError = Skeleton_LastError();
    static const char kBangs[] = "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!";
    // 77 marks and the terminating zero.
    static_assert(sizeof kBangs == 78, "77 marks");
    DebugConsoleOutput("%s\n", kBangs);
    DebugConsoleOutput("%s\n", kBangs);
    DebugConsoleOutput("%s", message);
    DebugConsoleOutput("%s\n", kBangs);
    DebugConsoleOutput("%s\n", kBangs);
}

}  // namespace

namespace {

// Frame count, page entries, mask count and masks of a bitmap sprite.
bool ReadBitmapBlock(CSprite& sprite, RecordCursor& cursor, const SpriteChunkView& view, int32_t frames,
                     const char* name)
{
    if (!ReadPageEntries(cursor, view, frames, name, sprite.m_pageEntries)) return false;
    // The flag covers the pointer array alone; the entries belong to the file image. An empty list
    // allocates nothing and leaves it false.
    sprite.m_ownsPageArray = sprite.m_pageEntries != nullptr;
    sprite.m_numFrames = frames;
    int32_t masks = 0;
    if (!cursor.Count(masks, "mask count")) return false;
    const uint64_t first = cursor.At();
    // MaskSize works from m_bbox, so the box must have been read from the record before this
    // point. A box of 0..9 by 0..4 needs 2 bytes a row and 5 rows, so three masks take 30 bytes.
    if (!cursor.Skip(uint64_t(masks) * sprite.MaskSize(), "mask data")) return false;
    sprite.m_numDataMasks = masks;
    if (masks > 0) {
        sprite.m_dataMasks = view.base + first;
        sprite.m_dataMaskBox = sprite.m_bbox;
        // One mask per frame means separate masks; any other count, such as one mask for four
        // frames, means they are shared.
        sprite.m_separateMasks = masks == frames;
    } else {
        sprite.m_dataMasks = nullptr;
    }
    sprite.ComputeCullRadius();
    return true;
}

// The page entries an SWF or vector sprite lists before its shape data.
bool ReadShapeBlock(CSprite& sprite, RecordCursor& cursor, const SpriteChunkView& view, int pageEntryVersion,
                    const char* name)
{
    int32_t version = 0;
    if (!cursor.Word(version, "shape data version")) return false;
    // Older data has no page-entry list, so the cursor stays right behind the version word, where
    // the caller takes the shape data to begin.
    if (version < pageEntryVersion) return true;
    int32_t pages = 0;
    if (!cursor.Count(pages, "page-entry count")) return false;
    if (!ReadPageEntries(cursor, view, pages, name, sprite.m_pageEntries)) return false;
    sprite.m_ownsPageArray = sprite.m_pageEntries != nullptr;
    sprite.m_numShapePageEntries = pages;
    return true;
}

// The SWF data runs from the cursor to the end of the chunk at most.
bool ReadSwfBlock(CSprite& sprite, RecordCursor& cursor, const SpriteChunkView& view, const char* name)
{
    if (!ReadShapeBlock(sprite, cursor, view, kSwfPageEntryVersion, name)) return false;
    const uint64_t at = cursor.At();
    // A cursor at or past the chunk's end gives length 0; a plain subtraction could wrap to a huge
    // value.
    const uint64_t length = view.chunkEnd > at ? view.chunkEnd - at : 0;
    // This text is reported if the reader fails without writing a reason of its own.
    char reason[160] = "no SWF data";
    if (!Swf_ReadData(sprite, view.base + at, length, true, sprite.m_xOrigin, sprite.m_yOrigin, reason, sizeof reason))
        return ChunkLoadRefused("Sprite %s: its SWF data is damaged: %s", name, reason);
    return true;
}

// The vector data runs from the cursor to the end of the chunk at most.
bool ReadVectorBlock(CSprite& sprite, RecordCursor& cursor, const SpriteChunkView& view, const char* name)
{
    int32_t version = 0;
    if (!cursor.Word(version, "vector data version")) return false;
    // The version is needed here for Vector_ReadShapes and again by ReadShapeBlock, so the cursor
    // goes back and the same word is read twice.
    cursor.Retreat(4);
    if (!ReadShapeBlock(sprite, cursor, view, kVectorPageEntryVersion, name)) return false;
    const uint64_t at = cursor.At();
    const uint64_t length = view.chunkEnd > at ? view.chunkEnd - at : 0;
    char reason[160] = "no vector data";
    if (!Vector_ReadShapes(sprite, view.base + at, length, version, reason, sizeof reason))
        return ChunkLoadRefused("Sprite %s: its vector data is damaged: %s", name, reason);
    return true;
}

// The skeleton block: its texts go to the skeleton runtime, which reads the
// atlas (its pages take the sprite's frames as textures) and the skeleton.
bool ReadSkeletonBlock(CSprite& sprite, RecordCursor& cursor, const SpriteChunkView& view, const char* name)
{
    int32_t pages = 0;
    if (!cursor.Count(pages, "atlas page count")) return false;
    if (!ReadPageEntries(cursor, view, pages, name, sprite.m_pageEntries)) return false;
    sprite.m_ownsPageArray = sprite.m_pageEntries != nullptr;
    int32_t version = 0, reserved = 0, jsonLength = 0, atlasLength = 0;
    // The reserved word is read only to step over it with a bounds check.
    if (!cursor.Word(version, "skeleton version") || !cursor.Word(reserved, "skeleton head")) return false;
    if (!cursor.Count(jsonLength, "skeleton text length") || !cursor.Count(atlasLength, "atlas text length"))
        return false;
    const char* texts = nullptr;
    int32_t size = 0, width = 0, height = 0, textures = 0;
    // Versions 0 and 1 carry one block of texture data with its size, width and height behind the
    // two texts. Versions 2 and 3 carry a texture count here and 12 bytes per texture behind the
    // texts.
    if (version == 0 || version == 1) {
        if (!cursor.Count(size, "atlas texture size") || !cursor.Word(width, "atlas texture width") ||
            !cursor.Word(height, "atlas texture height"))
            return false;
        texts = reinterpret_cast<const char*>(view.base + cursor.At());
        if (!cursor.Skip(uint64_t(jsonLength) + uint64_t(atlasLength) + uint64_t(size), "skeleton data"))
            return false;
    } else if (version == 2 || version == 3) {
        if (!cursor.Count(textures, "atlas texture count")) return false;
        // Taken before the skip because the cursor then moves on, and used only once the skip has
        // proved the span. Texts of 1000 and 200 bytes with 2 textures need 1000 + 200 + 24 = 1224
        // bytes.
        texts = reinterpret_cast<const char*>(view.base + cursor.At());
        if (!cursor.Skip(uint64_t(jsonLength) + uint64_t(atlasLength) + 12ull * uint64_t(textures), "skeleton data"))
            return false;
    }
    // Later versions carry data this reader does not know: no skeleton is
    // made and nothing asks for one.
    sprite.m_numFrames = pages;
    if (version == 0 || version == 1) {
        sprite.m_skeleton = new CSkeletonSprite(texts, uint32_t(jsonLength), uint32_t(atlasLength), uint32_t(size),
                                                uint32_t(width), uint32_t(height));
    } else if (version == 2 || version == 3) {
        sprite.m_skeleton = new CSkeletonSprite(texts, uint32_t(jsonLength), uint32_t(atlasLength),
                                                uint32_t(textures), &sprite);
    } else {
        char reason[64];
        std::snprintf(reason, sizeof reason, "unknown skeleton version %d", version);
        // Becomes the reason that ReportSkeletonError prints below, as m_skeleton stays null for
        // such a version.
        Skeleton_SetLastError(reason);
    }
    // Must wait until the skeleton is built: the version 2 and 3 constructor is handed the sprite
    // while m_numFrames still holds the page count.
    sprite.m_numFrames = kSkeletonFrameCount;
    // Missing or unreadable skeleton data is reported but does not refuse the record, so the rest
    // of the chunk still loads.
    if (!sprite.m_skeleton || !sprite.m_skeleton->HasData()) ReportSkeletonError(name);
    return true;
}

}  // namespace

bool CSprite::LoadFromChunk(uint32_t at, const SpriteChunkView& view)
{
    Clear();
    // This one check covers the plain reads from r up to the word at 56; everything behind that
    // goes through a RecordCursor.
    if (!view.InChunk(at, kHeadSize))
        return ChunkLoadRefused("The sprite record at offset %u lies outside the sprite chunk", at);
    const uint8_t* r = view.base + at;
    const uint32_t nameOffset = ReadU32(r);
    const char* name = nullptr;
    // The offset is tested first, which also keeps the length passed to memchr from wrapping. The
    // terminator must lie inside the file too, so that later uses of the name as a string end
    // there.
    if (view.InFile(nameOffset, 1) && nameOffset != 0) {
        const char* text = reinterpret_cast<const char*>(view.base + nameOffset);
        if (memchr(text, '\0', view.fileLength - nameOffset)) name = text;
    }
    if (!name) return ChunkLoadRefused("The sprite record at offset %u has no name inside the game file", at);

    m_width = ReadS32(r + 4);
    m_height = ReadS32(r + 8);
    // The record stores the edges as left, right, bottom, top, which is not the order of the
    // rectangle's fields.
    m_bbox.left = float(ReadS32(r + 12));
    m_bbox.right = float(ReadS32(r + 16));
    m_bbox.bottom = float(ReadS32(r + 20));
    m_bbox.top = float(ReadS32(r + 24));
    m_transparent = ReadS32(r + 28) != 0;
    m_smooth = ReadS32(r + 32) != 0;
    m_preload = ReadS32(r + 36) != 0;
    m_bboxMode = ReadS32(r + 40);
    m_collisionKind = ReadS32(r + 44);
    m_xOrigin = ReadS32(r + 48);
    m_yOrigin = ReadS32(r + 52);
    // -1 marks the extended record with a version and a kind. Any other value belongs to the short
    // bitmap record: 4 is itself the frame count and is read again at 56, while -2 is refused
    // there as a negative count.
    const int32_t layoutWord = ReadS32(r + 56);
    m_numFrames = layoutWord;
    m_loadedFromData = true;

    bool ok = true;
    uint32_t sequenceOffset = 0;
    uint32_t nineSliceOffset = 0;
    if (layoutWord != -1) {
        m_type = SPRITE_BITMAP;
        // A zero word at 56 moves the frame count to 60.
        RecordCursor cursor(view, uint64_t(at) + (layoutWord == 0 ? 60 : 56), name);
        int32_t frames = 0;
        ok = cursor.Count(frames, "frame count") && ReadBitmapBlock(*this, cursor, view, frames, name);
    } else {
        // The words run from 60: version, kind, playback speed, speed type, then the sequence
        // offset from version 2 and the nine-slice offset from version 3. The kind's own data
        // therefore starts at 76 in version 1, at 80 in version 2 and at 84 in version 3.
        RecordCursor cursor(view, uint64_t(at) + 60, name);
        int32_t version = 0, kind = 0, speedType = 0, word = 0;
        ok = cursor.Word(version, "record version") && cursor.Word(kind, "sprite kind") &&
             cursor.Word(word, "playback speed") && cursor.Word(speedType, "playback speed type");
        if (ok && version >= 2) {
            ok = cursor.Word(word, "sequence offset");
            sequenceOffset = uint32_t(word);
        }
        if (ok && version >= 3) {
            ok = cursor.Word(word, "nine-slice offset");
            nineSliceOffset = uint32_t(word);
        }
        if (ok) {
            m_type = kind;
            // The speed is a float, so its bits are copied instead of converting the integer. The
            // cursor has already passed this word, which proves that it lies in the chunk.
            std::memcpy(&m_playbackSpeed, r + 68, 4);
            m_playbackSpeedType = speedType;
            // Replaces the -1 taken from the layout word; the bitmap and skeleton readers set
            // their own count.
            m_numFrames = 0;
            switch (kind) {
            case SPRITE_BITMAP: {
                int32_t frames = 0;
                ok = cursor.Count(frames, "frame count") && ReadBitmapBlock(*this, cursor, view, frames, name);
                break;
            }
            case SPRITE_SWF: ok = ReadSwfBlock(*this, cursor, view, name); break;
            case SPRITE_VECTOR: ok = ReadVectorBlock(*this, cursor, view, name); break;
            case SPRITE_SKELETON: ok = ReadSkeletonBlock(*this, cursor, view, name); break;
            // An unknown kind is accepted and leaves a sprite without frames.
            default: break;
            }
        }
    }
    // The sequence record is the sequence module's; only its place is checked.
    if (ok && sequenceOffset != 0 && !view.InFile(uint64_t(sequenceOffset) + 4, 4))
        ok = ChunkLoadRefused("Sprite %s: its sequence (offset %u) lies outside the game file", name, sequenceOffset);
    if (ok && nineSliceOffset != 0) {
        if (!view.InFile(nineSliceOffset, kNineSliceSize)) {
            ok = ChunkLoadRefused("Sprite %s: its nine-slice record (offset %u) lies outside the game file", name,
                                   nineSliceOffset);
        } else {
            // Ten words: four insets, the enabled flag and five tile modes, the last one at 20 + 4
            // * 4 = 36, which fills the 40 bytes checked above.
            const uint8_t* n = view.base + nineSliceOffset;
            auto* nineSlice = new CNineSliceData();
            nineSlice->m_left = ReadS32(n);
            nineSlice->m_top = ReadS32(n + 4);
            nineSlice->m_right = ReadS32(n + 8);
            nineSlice->m_bottom = ReadS32(n + 12);
            nineSlice->m_enabled = ReadS32(n + 16) != 0;
            for (int i = 0; i < 5; ++i) nineSlice->m_tileMode[i] = ReadS32(n + 20 + 4 * i);
            // Hands over the reference made by new, so nothing is released here.
            Set_NineSliceData(nineSlice);
        }
    }
    // A reader may have failed halfway, after page entries or masks were already attached.
    // Clearing drops them, and the mask fields are reset so that a refused sprite holds no pointer
    // into the file.
    if (!ok) {
        Clear();
        m_dataMasks = nullptr;
        m_numDataMasks = 0;
        m_loadedFromData = false;
    }
    return ok;
}

bool Sprite_LoadChunk(const SpriteChunkView& view)
{
    if (!view.InChunk(view.chunkBegin, 4)) return ChunkLoadRefused("The sprite chunk has no slot count");
    const uint32_t count = ReadU32(view.base + view.chunkBegin);
    // Tested before the table is sized, so a damaged count cannot ask for more slots than the
    // chunk has offsets for: 1000 slots need 4000 bytes behind the count. The upper limit keeps
    // the count within the table's int32_t index.
    if (!view.InChunk(view.chunkBegin + 4, uint64_t(count) * 4) || count > 0x7FFFFFFFu)
        return ChunkLoadRefused("The sprite chunk claims %u sprites but holds only %llu bytes", count,
                                 static_cast<unsigned long long>(view.chunkEnd - view.chunkBegin));
    SpriteTable_Reset(int32_t(count));
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32(view.base + view.chunkBegin + 4 + 4ull * i);
        // A zero offset is an empty slot. It is skipped without closing the gap, so later sprites
        // keep their indices.
        if (at == 0) continue;
        auto* sprite = new CSprite();
        // One damaged record gives up the whole table. The sprite at hand is deleted separately
        // because it has not been entered in the table yet.
        if (!sprite->LoadFromChunk(at, view)) {
            delete sprite;
            SpriteTable_Free();
            return false;
        }
        // The record's first word is its name offset, which LoadFromChunk has just verified, so it
        // is followed here without a test.
        const char* name = reinterpret_cast<const char*>(view.base + ReadU32(view.base + at));
        SpriteTable_Set(int32_t(i), sprite, name);
    }
    return true;
}

bool Sprite_Load(const uint8_t* data, uint32_t length, const uint8_t* base)
{
    SpriteChunkView view;
    view.base = base;
    // Turns the chunk's address into an offset from base, the form all record offsets use, so data
    // must point into the image that starts at base. A chunk 4096 bytes in with length 1000 runs
    // from 4096 to 5096.
    view.chunkBegin = uint64_t(data - base);
    view.chunkEnd = view.chunkBegin + length;
    // Records point at names and page entries anywhere in the loaded file.
    view.fileLength = base == g_pWADBaseAddress ? g_WADLength : view.chunkEnd;
    // For a base other than the loaded game file, the file is taken to end with the chunk, so a
    // record pointing behind the chunk is refused.
    return Sprite_LoadChunk(view);
}
