// Texture groups: the "TGIN" records, groups added at run time, and the
// status of a group derived from its textures.
#include "gfx/TextureGroup.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include "core/Console.h"
#include "core/GameFile.h"
#include "core/WadView.h"
#include "data/Buffer.h"
#include "gfx/TexturePage.h"
#include "gfx/VertexBatch.h"

namespace {

// A group's id is its index in records, so deleted groups leave their slot behind and freeList
// keeps the ids that can be reused. Growing the vector may move the records: a pointer to one
// holds only until the next load or growth.
struct GroupTable {
    std::vector<STextureGroupInfo> records;
    std::vector<int> freeList;
    int inUse = 0;
    int fromFile = 0;
} g_groups;

char* Copy(const char* text) { return text ? strdup(text) : nullptr; }

// textureCount must still match the length of fileNames here. The final reset nulls the pointers,
// so freeing an emptied record again does nothing.
void FreeRecord(STextureGroupInfo& g)
{
    std::free(g.name);
    std::free(g.directory);
    std::free(g.extension);
    std::free(g.textures);
    if (g.fileNames) {
        for (int i = 0; i < g.textureCount; ++i) std::free(g.fileNames[i]);
        std::free(g.fileNames);
    }
    std::free(g.buffers);
    // A group added at run time owns its sprite list; the file's groups
    // point into the game data.
    if (g.loadType == 3) std::free(const_cast<int32_t*>(g.sprites));
    g = STextureGroupInfo{};
}

} // namespace

STextureGroupInfo* TextureGroupInfo_Get(int group)
{
    if (group < 0 || group >= static_cast<int>(g_groups.records.size())) return nullptr;
    STextureGroupInfo& g = g_groups.records[size_t(group)];
    return g.inUse ? &g : nullptr;
}

// Counts free slots too, so a loop up to this number must expect null from TextureGroupInfo_Get.
int TextureGroupInfo_Count() { return static_cast<int>(g_groups.records.size()); }

// The data holds a version, a count and then one offset per group, each measured from base rather
// than from data. The old table goes first, so a refused chunk leaves no groups at all.
bool TextureGroupInfo_Load(const uint8_t* data, uint32_t length, const uint8_t* base)
{
    for (STextureGroupInfo& g : g_groups.records) FreeRecord(g);
    g_groups = GroupTable{};
    if (length < 8) return false;
    uint32_t version, count;
    std::memcpy(&version, data, 4);
    std::memcpy(&count, data + 4, 4);
    if (version > 1) return false;
    const WadView file(const_cast<uint8_t*>(base), g_WADLength);
    // Dividing the length avoids overflow in 4 * count: with length 40, (40 - 8) / 4 allows at
    // most 8 groups.
    if (count > (length - 8) / 4) {
        DebugConsoleOutput("Error on load\nTexture groups: %u groups do not fit in %u bytes\n", count, length);
        return false;
    }
    g_groups.records.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t at;
        std::memcpy(&at, data + 8 + 4 * i, 4);
        STextureGroupInfo& g = g_groups.records[i];
        g.inUse = 1;
        // A record is eight 32-bit values: three text offsets, the load type and four list
        // offsets. A bad one keeps its slot, so the groups after it keep their ids, but its name
        // stays null.
        if (!file.Has(at, 32)) {
            DebugConsoleOutput("Error on load\nTexture group %u: its record lies outside the game file\n", i);
            continue;
        }
        const uint32_t nameAt = file.U32(at), dirAt = file.U32(at + 4), extAt = file.U32(at + 8);
        g.name = Copy(nameAt ? file.Text(nameAt) : "");
        g.directory = Copy(dirAt ? file.Text(dirAt) : nullptr);
        g.extension = Copy(extAt ? file.Text(extAt) : "");
        if (!g.name) g.name = Copy("");
        if (!g.extension) g.extension = Copy("");
        g.loadType = static_cast<int32_t>(file.U32(at + 12));
        g.loaded = g.loadType == 0;
        const uint32_t lists[4] = {file.U32(at + 16), file.U32(at + 20), file.U32(at + 24), file.U32(at + 28)};
        int32_t* counts[4] = {&g.textureCount, &g.spriteCount, &g.fontCount, &g.tilesetCount};
        const int32_t** arrays[3] = {&g.sprites, &g.fonts, &g.tilesets};
        for (int k = 0; k < 4; ++k) {
            uint32_t n = 0;
            // A zero offset or a refused list leaves the count and pointer at their defaults.
            if (!lists[k] || !file.List(lists[k], 4, n)) continue;
            *counts[k] = static_cast<int32_t>(n);
            const auto* items = reinterpret_cast<const int32_t*>(file.At(lists[k] + 4));
            if (k == 0) {
                // The texture list is copied because TextureGroupInfo_RemapIndices rewrites it.
                // The other three lists point into the game data, which must outlive the table.
                g.textures = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * (n ? n : 1)));
                std::memcpy(g.textures, items, sizeof(int32_t) * n);
            } else {
                *arrays[k - 1] = items;
            }
        }
    }
    // Every slot counts as used, even one whose record was skipped, so the first
    // TextureGroupInfo_Create has to grow the table.
    g_groups.inUse = g_groups.fromFile = static_cast<int>(count);
    return true;
}

// Replaces page indices by texture ids: with pageIds {10, 11, 12}, a list {0, 2} becomes {10, 12}.
// Run it once per load, since a second pass would translate ids as if they were indices.
void TextureGroupInfo_RemapIndices(const int32_t* pageIds, int pageCount)
{
    for (STextureGroupInfo& g : g_groups.records) {
        if (!g.inUse || g.loadType == 3) continue;
        for (int i = 0; i < g.textureCount; ++i)
            if (g.textures[i] >= 0 && g.textures[i] < pageCount) g.textures[i] = pageIds[g.textures[i]];
    }
}

// A texture listed in groups 1 and 4 ends up with group 4, as later groups overwrite earlier ones;
// TextureGroupInfo_FindTex would return group 1.
void TextureGroupInfo_UpdateTextureGroupIDs()
{
    for (size_t k = 0; k < g_groups.records.size(); ++k) {
        STextureGroupInfo& g = g_groups.records[k];
        if (!g.inUse) continue;
        const bool engine = g.name && std::strncmp(g.name, "__QX__", 6) == 0;
        for (int i = 0; i < g.textureCount; ++i) {
            if (RTexture* s = GR_Texture_Get_NoLoad(g.textures[i])) {
                s->group = static_cast<int32_t>(k);
                s->engineGroup = engine ? 1 : 0;
            }
        }
    }
}

// Ignores case and returns the first match; index is written only on success.
STextureGroupInfo* TextureGroupInfo_Find(const char* name, int* index)
{
    if (!name) return nullptr;
    for (size_t k = 0; k < g_groups.records.size(); ++k) {
        STextureGroupInfo& g = g_groups.records[k];
        if (g.inUse && g.name && strcasecmp(g.name, name) == 0) {
            if (index) *index = static_cast<int>(k);
            return &g;
        }
    }
    return nullptr;
}

STextureGroupInfo* TextureGroupInfo_FindTex(int texture)
{
    for (STextureGroupInfo& g : g_groups.records) {
        if (!g.inUse) continue;
        for (int i = 0; i < g.textureCount; ++i)
            if (g.textures[i] == texture) return &g;
    }
    return nullptr;
}

void TextureGroupInfo_RefreshTextureState(int group)
{
    STextureGroupInfo* g = TextureGroupInfo_Get(group);
    if (!g) return;
    // Both flags start set and the loop takes them back, so a group without textures counts as
    // loaded and fetched.
    g->loaded = g->fetched = 1;
    g->failed = 0;
    for (int i = 0; i < g->textureCount; ++i) {
        RTexture* s = GR_Texture_Get_NoLoad(g->textures[i]);
        if (!s) {
            g->loaded = g->fetched = 0;
            break;
        }
        if (s->loadFailed) g->failed = 1;
        if (!s->texture || s->borrowed) {
            g->loaded = g->fetched = 0;
            break;
        }
        // No break here: a later texture may still lack its object and clear loaded as well. Two
        // textures with objects, one of them not resident, give loaded 1 and fetched 0.
        if (!(s->texture->flags & kTexResident)) g->fetched = 0;
    }
}

void TextureGroup_NoteResidency(int texture)
{
    // A group counts as fetched only while every texture of it is on the
    // GPU: a flush from anywhere takes that back; an upload leaves the
    // group to the next refresh of its state.
    const RTexture* s = GR_Texture_Get_NoLoad(texture);
    if (!s || !s->texture || (s->texture->flags & kTexResident)) return;
    if (STextureGroupInfo* g = TextureGroupInfo_Get(s->group)) g->fetched = 0;
}

// The order of the tests matters: a loaded group with a pending request reports 1, not 2, while a
// fetched one reports 3 regardless of requests.
int TextureGroupInfo_GetStatus(int group)
{
    STextureGroupInfo* g = TextureGroupInfo_Get(group);
    if (!g) return -1;
    if (g->fetched) return 3;
    if (g_TextureLoadManager.HasGroupRequest(group)) return 1;
    return g->loaded ? 2 : 0;
}

STextureGroupInfo* TextureGroupInfo_Create(int* index)
{
    // Grows only when no slot is free: with 3 groups in use out of 3, records becomes 8, ids 3 to
    // 7 join freeList and 3 is handed out.
    if (g_groups.inUse == static_cast<int>(g_groups.records.size())) {
        const size_t from = g_groups.records.size();
        g_groups.records.resize(from + 5);
        for (size_t i = from; i < from + 5; ++i) g_groups.freeList.push_back(static_cast<int>(i));
    }
    if (g_groups.freeList.empty()) return nullptr;
    const int k = g_groups.freeList.front();
    STextureGroupInfo& g = g_groups.records[size_t(k)];
    if (g.inUse) {
        // Reusing it would corrupt a live group: refuse instead.
        DebugConsoleOutput("Trying to reuse texture group ID %d which is still in use!\n", k);
        return nullptr;
    }
    g_groups.freeList.erase(g_groups.freeList.begin());
    FreeRecord(g);
    g.inUse = 1;
    ++g_groups.inUse;
    if (index) *index = k;
    return &g;
}

// Only groups of load type 3 can go, a type that TextureGroupInfo_Create leaves to its caller to
// set.
bool TextureGroupInfo_Delete(int group)
{
    STextureGroupInfo* g = TextureGroupInfo_Get(group);
    if (!g || g->loadType != 3) return false;
    // Requests are aborted and the batch flushed before the loop frees the textures they may refer
    // to.
    g_TextureLoadManager.AbortTextureGroupLoadRequests(group, true);
    Graphics::Flush();
    for (int i = 0; i < g->textureCount; ++i) {
        GR_Texture_Free(g->textures[i]);
        if (RTexture* slot = GR_Texture_Get_NoLoad(g->textures[i])) slot->inUse = 0;
    }
    // The buffers the textures came from may be deleted again.
    for (int i = 0; g->buffers && i < g->textureCount; ++i) {
        IBuffer* b = g->buffers[i];
        if (!b) continue;
        if (b->m_InUse <= 0) DebugConsoleOutput("Decrementing buffer ref count to less than zero\n");
        else --b->m_InUse;
        g->buffers[i] = nullptr;
    }
    TextureGroupInfo_RefreshTextureState(group);
    g_TextureLoadManager.mutex->Lock();
    // The id joins the back of the list while TextureGroupInfo_Create takes from the front, so it
    // is reused after those already waiting.
    g_groups.freeList.push_back(group);
    --g_groups.inUse;
    // Comes last because it resets textureCount and loadType, which the steps above and the
    // freeing itself read.
    FreeRecord(*g);
    g_TextureLoadManager.mutex->Unlock();
    return true;
}

void TextureGroups_Free()
{
    for (STextureGroupInfo& g : g_groups.records) FreeRecord(g);
    g_groups = GroupTable{};
}

void TextureDebugReport(const char* what, int texture, int width, int height)
{
    // Tested first, so quiet mode skips the search through every group's list.
    if (g_TextureDebugLevel == 0 || texture < 0) return;
    if (const STextureGroupInfo* g = TextureGroupInfo_FindTex(texture))
        DebugConsoleOutput("Texture %s - Group: \"%s\", Texture ID: %d, Width: %d, Height %d\n", what, g->name, texture,
                           width, height);
    else if (g_TextureDebugLevel >= 2)
        DebugConsoleOutput("Texture %s - Group: None, Texture ID: %d, Width: %d, Height %d\n", what, texture, width,
                           height);
}
