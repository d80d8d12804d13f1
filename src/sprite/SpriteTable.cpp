/*
 * Keeps the sprites in two parallel arrays, one of pointers and one of names, with a hash map from
 * name to index beside them. New sprites go through AppendSlot, which grows the arrays and
 * registers the name, and then Attach, which ties the sprite to its slot. The arrays own their
 * sprites and name strings, and a sprite's m_name only borrows its slot's string. Deletion empties
 * a slot without moving the others, so an index keeps its meaning until the whole table is freed.
 */
#include "sprite/SpriteTable.h"

#include <cstdio>
#include <cstring>

#include "core/HashMap.h"
#include "gfx/Bitmap32.h"
#include "gfx/TextureGroup.h"
#include "sprite/Sprite.h"

SpriteItems g_SpriteItems;
int32_t g_NumberOfSprites = 0;
char** g_SpriteNames = nullptr;
int32_t g_OriginalNumberOfSprites = 0;
CSprite** g_pOriginalSprites = nullptr;

namespace {

// Name to index. The map keeps its own copy of each key, so a name stays
// valid in the map whatever happens to the slot it came from.
using SpriteLookup = CHashMap<const char*, int32_t, 3>;

// Releases the key copies that EnterName makes with CopyText; a slot's name is a separate
// allocation and is freed separately.
void FreeKey(const char** key, SpriteLookup::Element*) { delete[] *key; }

SpriteLookup& Lookup()
{
    // Made on first use and never destroyed, so the map can still be reached while other static
    // objects are being torn down.
    static SpriteLookup* map = [] {
        auto* m = new SpriteLookup();
        m->SetRemovalCallback(FreeKey);
        return m;
    }();
    return *map;
}

char* CopyText(const char* text)
{
    // The length plus one takes the terminating zero along; text must not be null.
    const size_t n = std::strlen(text);
    char* copy = new char[n + 1];
    std::memcpy(copy, text, n + 1);
    return copy;
}

// A name goes to the first sprite that takes it: later sprites of the same
// name are found only once the earlier ones are gone.
void EnterName(const char* name, int32_t index)
{
    if (!name || Lookup().Contains(name)) return;
    Lookup().Insert(CopyText(name), index);
}

void Grow(int32_t count)
{
    // Doubles from 8, so a request for 20 slots gives 32. The trailing parentheses zero both new
    // arrays, which makes unused slots read as empty.
    if (count <= g_SpriteItems.capacity) return;
    int32_t capacity = g_SpriteItems.capacity > 0 ? g_SpriteItems.capacity : 8;
    while (capacity < count) capacity *= 2;
    auto** items = new CSprite*[size_t(capacity)]();
    auto** names = new char*[size_t(capacity)]();
    // g_NumberOfSprites must still be the old count here, as it says how much of the old arrays to
    // copy; callers raise it only after Grow. Only pointers move, so each m_name and sprite
    // pointer stays valid.
    if (g_NumberOfSprites > 0) {
        std::memcpy(items, g_SpriteItems.items, sizeof(CSprite*) * size_t(g_NumberOfSprites));
        std::memcpy(names, g_SpriteNames, sizeof(char*) * size_t(g_NumberOfSprites));
    }
    delete[] g_SpriteItems.items;
    delete[] g_SpriteNames;
    g_SpriteItems.items = items;
    g_SpriteNames = names;
    g_SpriteItems.capacity = capacity;
}

// Appends an empty slot named name (or "__newsprite%d") and answers its index.
int32_t AppendSlot(const char* name)
{
    const int32_t index = g_NumberOfSprites;
    Grow(index + 1);
    g_NumberOfSprites = index + 1;
    // Declared outside the if because name may point into it until CopyText has run. The prefix
    // and ten digits need 22 bytes with the terminator.
    char generated[32];
    if (!name) {
        std::snprintf(generated, sizeof generated, "__newsprite%d", index);
        name = generated;
    }
    g_SpriteNames[index] = CopyText(name);
    EnterName(g_SpriteNames[index], index);
    return index;
}

void Attach(int32_t index, CSprite* sprite)
{
    // The slot's name must be set first, since the sprite borrows that very string.
    g_SpriteItems.items[index] = sprite;
    sprite->m_index = index;
    sprite->m_name = g_SpriteNames[index];
}

}  // namespace

void SpriteTable_Free()
{
    // Empty slots may have a null sprite, a null name or both; deleting null does nothing.
    for (int32_t i = 0; i < g_NumberOfSprites; ++i) {
        if (g_SpriteItems.items[i]) g_SpriteItems.items[i]->FreeTexture();
        delete g_SpriteItems.items[i];
        delete[] g_SpriteNames[i];
    }
    delete[] g_SpriteItems.items;
    delete[] g_SpriteNames;
    delete[] g_pOriginalSprites;
    // Capacity returns to 0 along with the pointers, so the next Grow allocates afresh.
    g_SpriteItems = SpriteItems{};
    g_SpriteNames = nullptr;
    g_pOriginalSprites = nullptr;
    g_NumberOfSprites = 0;
    g_OriginalNumberOfSprites = 0;
    Lookup().Reset();
}

void SpriteTable_Reset(int32_t count)
{
    SpriteTable_Free();
    if (count <= 0) return;
    Grow(count);
    g_NumberOfSprites = count;
    g_OriginalNumberOfSprites = count;
    g_pOriginalSprites = new CSprite*[size_t(count)]();
}

void SpriteTable_Set(int32_t index, CSprite* sprite, const char* name)
{
    // Replaces only slots that already exist, so SpriteTable_Reset must have sized the table.
    if (index < 0 || index >= g_NumberOfSprites) return;
    delete[] g_SpriteNames[index];
    g_SpriteNames[index] = CopyText(name ? name : "");
    EnterName(g_SpriteNames[index], index);
    Attach(index, sprite);
    if (index < g_OriginalNumberOfSprites) g_pOriginalSprites[index] = sprite;
}

bool Sprite_Exists(int32_t index)
{
    return index >= 0 && index < g_NumberOfSprites && g_SpriteItems.items[index] != nullptr;
}

const char* Sprite_Name(int32_t index) { return Sprite_Exists(index) ? g_SpriteNames[index] : "<undefined>"; }

int32_t Sprite_Find(const char* name)
{
    if (!name) return -1;
    const int32_t* found = Lookup().Find(name);
    return found ? *found : -1;
}

void Sprite_List(std::vector<int32_t>& out)
{
    // Appends to out without clearing it, in ascending index order.
    for (int32_t i = 0; i < g_NumberOfSprites; ++i)
        if (g_SpriteItems.items[i]) out.push_back(i);
}

CSprite* Sprite_Data(int32_t index) { return Sprite_Exists(index) ? g_SpriteItems.items[index] : nullptr; }

int32_t CountSprites()
{
    // Counts occupied slots, which is less than g_NumberOfSprites once a sprite has been deleted.
    int32_t count = 0;
    for (int32_t i = 0; i < g_NumberOfSprites; ++i) count += g_SpriteItems.items[i] ? 1 : 0;
    return count;
}

int32_t Sprite_AddEmpty(const char* name)
{
    const int32_t index = AppendSlot(name);
    Attach(index, new CSprite());
    return index;
}

int32_t Sprite_AddLoaded(CSprite* sprite)
{
    const int32_t index = AppendSlot(nullptr);
    Attach(index, sprite);
    return index;
}

int32_t Sprite_Duplicate(int32_t index)
{
    const CSprite* source = Sprite_Data(index);
    if (!source) return -1;
    // Growing the table here moves the pointer arrays but not the sprites, so source stays valid.
    const int32_t copyIndex = AppendSlot(nullptr);
    auto* copy = new CSprite();
    copy->Assign(source);
    // Frames that live only on texture pages are read back, when the
    // graphics core can, so the copy gets images of its own.
    if (copy->m_numBitmaps == 0 && copy->m_type == SPRITE_BITMAP && copy->m_numFrames > 0 && copy->m_pageEntries &&
        !copy->m_ownsPageEntries)
        copy->TakeFramesFromPages();
    Attach(copyIndex, copy);
    return copyIndex;
}

bool Sprite_Assign(int32_t destination, int32_t source)
{
    const CSprite* from = Sprite_Data(source);
    if (!from || destination < 0 || destination >= g_NumberOfSprites) return false;
    if (destination == source) return true;
    // A reference into the array, usable to the end because nothing below grows the table.
    CSprite*& slot = g_SpriteItems.items[destination];
    if (!slot) slot = new CSprite();
    if (!g_SpriteNames[destination]) {
        // The slot's name went with the sprite deleted from it.
        char generated[32];
        std::snprintf(generated, sizeof generated, "__newsprite%d", destination);
        g_SpriteNames[destination] = CopyText(generated);
        EnterName(g_SpriteNames[destination], destination);
    }
    slot->Assign(from);
    // Set after Assign so that the destination keeps its own index and name whatever was copied.
    slot->m_index = destination;
    slot->m_name = g_SpriteNames[destination];
    return true;
}

bool Sprite_Delete(int32_t index)
{
    if (!Sprite_Exists(index)) return false;
    // A background load still on its way ends with its cancelled event.
    if (g_TextureLoadManager.initialised) g_TextureLoadManager.CancelSpriteLoadRequests(index);
    CSprite* sprite = g_SpriteItems.items[index];
    // The slot is emptied before the sprite goes, so the search below cannot find the deleted
    // sprite again.
    g_SpriteItems.items[index] = nullptr;
    sprite->Clear();
    delete sprite;
    char* name = g_SpriteNames[index];
    g_SpriteNames[index] = nullptr;
    const int32_t* owner = name ? Lookup().Find(name) : nullptr;
    // Only the sprite that holds the name in the map gives it up. If sprites 2 and 5 share a name,
    // deleting 5 leaves the entry at 2, while deleting 2 passes it to 5.
    if (owner && *owner == index) {
        Lookup().Remove(name);
        // Another sprite of the same name now answers to it.
        for (int32_t i = 0; i < g_NumberOfSprites; ++i) {
            if (g_SpriteItems.items[i] && g_SpriteNames[i] && std::strcmp(g_SpriteNames[i], name) == 0) {
                EnterName(g_SpriteNames[i], i);
                break;
            }
        }
    }
    // Freed last, because the lookup and the comparisons above still read it.
    delete[] name;
    return true;
}
