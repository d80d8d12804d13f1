// The font table. A font loaded from the game data stays owned by the
// table's record of originals until the table is emptied: deleting or
// replacing it only empties its current slot, so that restoring a slot to its
// original never finds a freed font.
#include "sprite/FontTable.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/ByteOrder.h"
#include "core/ChunkWalker.h"
#include "core/GameFile.h"
#include "core/Utf8.h"
#include "core/WadView.h"
#include "sprite/Font.h"
#include "sprite/FontChunk.h"
#include "sprite/FontFreeType.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteTable.h"

namespace {

// g_Fonts and g_FontNames have the same length. g_OriginalFonts can be shorter, since
// Font_AddBuilt adds only to the other two; an index means the same slot in all three.
std::vector<CFontQB*> g_Fonts;          // current fonts
std::vector<CFontQB*> g_OriginalFonts;  // as loaded from the game data
std::vector<char*> g_FontNames;

bool IsOriginal(const CFontQB* font)
{
    return font && std::find(g_OriginalFonts.begin(), g_OriginalFonts.end(), font) != g_OriginalFonts.end();
}

bool IsCurrent(const CFontQB* font)
{
    return font && std::find(g_Fonts.begin(), g_Fonts.end(), font) != g_Fonts.end();
}

// Deletes a font that has just left a current slot, unless the originals
// still hold it or another slot still shows it.
void Release(CFontQB* font)
{
    // The caller must overwrite the slot first: while it still points at the font, IsCurrent finds
    // it there and the font is not deleted.
    if (font && !IsOriginal(font) && !IsCurrent(font)) delete font;
}

// Frees the old string before copying the new one, so name must not point at the string the slot
// already holds. Null leaves the slot without a name.
void SetName(int index, const char* name)
{
    std::free(g_FontNames[size_t(index)]);
    g_FontNames[size_t(index)] = name ? strdup(name) : nullptr;
}

bool InRange(int index) { return index >= 0 && index < int(g_Fonts.size()); }

// The mapping of Font_AddSprite: first, first + 1, ..., one per frame.
std::string Mapping(int sprite, int first)
{
    // Three frames and first = 65 give "ABC". A sprite without data gives an empty mapping, and
    // the CFontQB constructor then rejects the sprite itself.
    const CSprite* s = Sprite_Data(sprite);
    const int frames = s ? s->m_numFrames : 0;
    std::string out;
    for (int i = 0; i < frames; ++i) {
        char bytes[8];
        char* cursor = bytes;
        utf8_add_char(&cursor, uint32_t(first + i));
        out.append(bytes, size_t(cursor - bytes));
    }
    return out;
}

void DeleteAll()
{
    // Each font once, whether current, original or both.
    std::vector<CFontQB*> all(g_Fonts);
    all.insert(all.end(), g_OriginalFonts.begin(), g_OriginalFonts.end());
    // std::unique drops only neighbouring duplicates, hence the sort. A font loaded and never
    // replaced is in both tables and would otherwise be deleted twice.
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    g_Fonts.clear();
    g_OriginalFonts.clear();
    for (CFontQB* f : all) delete f;
    for (char* n : g_FontNames) std::free(n);
    g_FontNames.clear();
}

// Takes ownership of font whatever the outcome: a rejected one is deleted and the slot keeps what
// it had. The slot's name and original are not touched.
bool Replace(int index, CFontQB* font)
{
    if (!InRange(index) || !font->valid) {
        delete font;
        return false;
    }
    CFontQB* old = g_Fonts[size_t(index)];
    g_Fonts[size_t(index)] = font;
    Release(old);
    return true;
}

} // namespace

// Works in two passes. Each record is checked before DeleteAll runs, so a refusal returns before
// this function has changed the table; the second pass can then read the records without further
// checks.
bool Font_Load(const uint8_t* data, uint32_t length, const uint8_t* base)
{
    (void)base;  // offsets are checked against the loaded game file itself
    const WadView file;
    uint32_t count = 0;
    if (!ChunkOffsetCount(data, length, "font", "fonts", count)) return false;
    const bool newLayout = g_Header.version > kFontRecordVersion3After;
    for (uint32_t i = 0; i < count; ++i) {
        // The offsets follow the 4-byte count, so entry 2 is read at byte 12.
        const uint32_t at = ReadU32(data + 4 + 4 * i);
        char why[160];
        if (at != 0 && !FontRecord_Check(file, at, newLayout, why, sizeof why))
            return ChunkLoadRefused("Font %u: %s", i, why);
    }
    DeleteAll();
    // Slots start out null so that an offset of 0 leaves a gap and later fonts keep the index the
    // game data gave them.
    g_Fonts.assign(count, nullptr);
    g_OriginalFonts.assign(count, nullptr);
    g_FontNames.assign(count, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32(data + 4 + 4 * i);
        if (at == 0) continue;
        auto* font = new CFontQB();
        if (newLayout) font->LoadFromChunk(reinterpret_cast<const QXFont3*>(file.At(at)), file.Base());
        else font->LoadFromChunk_Prev(reinterpret_cast<const QXFont*>(file.At(at)), file.Base());
        // In both record layouts the first word is the offset of the font's name.
        const uint32_t nameAt = ReadU32(file.At(at));
        SetName(int(i), nameAt ? file.Text(nameAt) : "");
        // Both tables share one object, which is how Release recognises a font it must not delete.
        g_Fonts[i] = g_OriginalFonts[i] = font;
    }
    return true;
}

// Counts slots, empty ones included; CountFonts counts only those that hold a font.
int Font_Number() { return int(g_Fonts.size()); }
int Font_Original_Number() { return int(g_OriginalFonts.size()); }

void Font_Reset_to_Original(int index)
{
    // Fonts added at run time lie past the end of the originals and have nothing to return to, so
    // they stay as they are.
    if (index < 0 || index >= int(g_OriginalFonts.size()) || index >= int(g_Fonts.size())) return;
    CFontQB* old = g_Fonts[size_t(index)];
    g_Fonts[size_t(index)] = g_OriginalFonts[size_t(index)];
    Release(old);
}

bool Font_Exists(int index) { return InRange(index) && g_Fonts[size_t(index)] != nullptr; }
CFontQB* Font_Data(int index) { return InRange(index) ? g_Fonts[size_t(index)] : nullptr; }

const char* Font_Name(int index)
{
    if (!Font_Exists(index) || !g_FontNames[size_t(index)]) return "<undefined>";
    return g_FontNames[size_t(index)];
}

int Font_Find(const char* name)
{
    if (!name) return -1;
    // The lowest index wins when names repeat, and case matters. Empty slots and null names are
    // skipped before strcmp, which cannot take null.
    for (size_t i = 0; i < g_Fonts.size(); ++i)
        if (g_Fonts[i] && g_FontNames[i] && std::strcmp(g_FontNames[i], name) == 0) return int(i);
    return -1;
}

void Font_List(std::vector<int>& out)
{
    // Appends to out without clearing it.
    for (size_t i = 0; i < g_Fonts.size(); ++i)
        if (g_Fonts[i]) out.push_back(int(i));
}

int CountFonts()
{
    return int(std::count_if(g_Fonts.begin(), g_Fonts.end(), [](const CFontQB* f) { return f != nullptr; }));
}

int Font_AddBuilt(CFontQB* font)
{
    if (!font || !font->valid) {
        delete font;
        return -1;
    }
    // Slots emptied by Font_Delete are not reused, so an index already handed out does not come to
    // mean another added font.
    const int index = int(g_Fonts.size());
    g_Fonts.push_back(font);
    // SetName frees what the slot holds, so the slot must exist and be null first.
    g_FontNames.push_back(nullptr);
    char name[32];
    std::snprintf(name, sizeof name, "__newfont%d", index);
    SetName(index, name);
    return index;
}

int Font_AddSprite(int sprite, int first, bool proportional, int separation)
{
    // The temporary string from Mapping lives until the whole expression ends, which covers the
    // constructor's reading of it.
    return Font_AddBuilt(new CFontQB(sprite, Mapping(sprite, first).c_str(), proportional, separation));
}

int Font_AddSpriteExt(int sprite, const char* mapping, bool proportional, int separation)
{
    return Font_AddBuilt(new CFontQB(sprite, mapping ? mapping : "", proportional, separation));
}

bool Font_ReplaceSprite(int font, int sprite, int first, bool proportional, int separation)
{
    // Tests the range, not Font_Exists, so an emptied slot can be filled again.
    if (!InRange(font)) return false;
    return Replace(font, new CFontQB(sprite, Mapping(sprite, first).c_str(), proportional, separation));
}

bool Font_ReplaceSpriteExt(int font, int sprite, const char* mapping, bool proportional, int separation)
{
    if (!InRange(font)) return false;
    return Replace(font, new CFontQB(sprite, mapping ? mapping : "", proportional, separation));
}

bool Font_Delete(int index)
{
    if (!Font_Exists(index)) return false;
    CFontQB* font = g_Fonts[size_t(index)];
    // Emptied before Release, as that requires. An original survives the call and
    // Font_Reset_to_Original can bring it back.
    g_Fonts[size_t(index)] = nullptr;
    SetName(index, nullptr);
    Release(font);
    return true;
}

void Font_Init()
{
    FreeType_Init();
    DeleteAll();
}

void FINALIZE_Font_Main()
{
    // Done while the font objects still exist, since Font_Init deletes them.
    for (CFontQB* f : g_Fonts)
        if (f) f->FreeTexture();
    Font_Init();
}
