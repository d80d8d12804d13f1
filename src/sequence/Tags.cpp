/*
 * Keeps asset tags in two maps: one from a text to its stored pointer, the other from a packed
 * type-and-index key to the asset's tag list. Loading checks the whole chunk first, then fills
 * both maps through Intern and NewList. Queries and edits pass the caller's texts through
 * GetTagPtrs2, which overwrites that array with stored pointers, and then compare by address. The
 * maps borrow from m_ownedTexts and m_lists, so pointers handed out earlier die at Clear, which a
 * load and Tags_Quit both run.
 */
#include "sequence/Tags.h"

#include <cstring>

#include "core/AssetKinds.h"
#include "core/ByteOrder.h"
#include "core/ChunkWalker.h"
#include "core/Console.h"
#include "core/WadView.h"
#include "vm/FunctionTable.h"
#include "vm/Script.h"

CTagManager g_TagManager;

namespace {

constexpr uint32_t kTagsVersion = 1;
constexpr int kTagMapSlots = 8;

// Scripts are named both by their call index and by their index in the
// script table: both forms key the same asset.
int TagAssetKey(int32_t index, int32_t type)
{
    if (type == ASSET_SCRIPT && index >= kScriptCallIndexBase) index -= kScriptCallIndexBase;
    // The type takes the top 8 bits and the index the low 24, so type 2, index 5 gives 0x02000005.
    // A negative index would be masked into another asset's key, which is why the public methods
    // turn those away first.
    return int(uint32_t(type) << 24 | (uint32_t(index) & 0xFFFFFF));
}
int32_t TagKeyType(int key) { return int32_t(uint32_t(key) >> 24); }
int32_t TagKeyIndex(int key) { return int32_t(uint32_t(key) & 0xFFFFFF); }

// The name of the script at a script table index; null when there is none.
const char* ScriptTagName(int32_t index)
{
    return Script_Exists(kScriptCallIndexBase + index) ? Script_Id_Name(kScriptCallIndexBase + index) : nullptr;
}

bool TagListHolds(const CTagList& list, const char* tag)
{
    // Compares addresses, so tag must come from Intern or GetTagPtrs2; equal text stored elsewhere
    // does not match.
    for (const char* t : list.tags)
        if (t == tag) return true;
    return false;
}

bool TagListHoldsAny(const CTagList& list, const char* const* tags, int count)
{
    for (int i = 0; i < count; ++i)
        if (TagListHolds(list, tags[i])) return true;
    return false;
}

// The offset list of the chunk from word at (a count and count offsets):
// false, with the load error, when it runs past the chunk.
bool TagsOffsetList(const uint8_t* data, uint32_t length, uint32_t at, const char* things, uint32_t& count)
{
    if (!FileRangeInside(length, at, 4)) return ChunkLoadRefused("The tags chunk is too short to hold its %s count", things);
    count = ReadU32(data + at);
    // Widened to 64 bits before multiplying: a count of 0x40000000 times 4 would wrap to 0 in 32
    // bits.
    if (!FileRangeInside(length, uint64_t(at) + 4, uint64_t(count) * 4))
        return ChunkLoadRefused("The tags chunk claims %u %s beyond its end", count, things);
    return true;
}

// A tag string named by a file offset: inside the file and terminated there.
bool TagTextInFile(const WadView& file, uint32_t at, const char* where, uint32_t index)
{
    if (at == 0 || file.Text(at)) return true;
    return ChunkLoadRefused("Tags: %s %u names a string at offset %u outside the game file", where, index, at);
}

} // namespace

CTagManager::CTagManager() { Clear(); }

CTagManager::~CTagManager() = default;

void CTagManager::Clear()
{
    // The maps are replaced first, as the old ones point into the texts and lists freed below.
    m_tags = std::make_unique<TagSet>(kTagMapSlots);
    m_assets = std::make_unique<AssetMap>(kTagMapSlots);
    m_ownedTexts.clear();
    m_lists.clear();
}

const char* CTagManager::Intern(const char* text)
{
    if (const char* const* stored = m_tags->Find(text)) return *stored;
    const size_t size = std::strlen(text) + 1;
    auto copy = std::make_unique<char[]>(size);
    std::memcpy(copy.get(), text, size);
    const char* tag = copy.get();
    // Neither this move nor later growth of the vector moves the characters, so tag stays valid as
    // key and value until Clear.
    m_ownedTexts.push_back(std::move(copy));
    m_tags->Insert(tag, tag);
    return tag;
}

CTagList* CTagManager::NewList(int key)
{
    m_lists.push_back(std::make_unique<CTagList>());
    CTagList* list = m_lists.back().get();
    m_assets->Insert(key, list);
    return list;
}

CTagList* CTagManager::ListOf(int32_t index, int32_t type)
{
    CTagList** found = m_assets->Find(TagAssetKey(index, type));
    return found ? *found : nullptr;
}

bool CTagManager::LoadFromChunk(const uint8_t* data, uint32_t length, bool* understood)
{
    // Runs before the checks, so a refused or unknown chunk also leaves no tags behind.
    Clear();
    *understood = true;
    if (length < 4) return ChunkLoadRefused("The tags chunk is too short to hold its version");
    const uint32_t version = ReadU32(data);
    // An unknown version returns true with *understood set to false, so Tags_Load does not report
    // it as a failure.
    if (version != kTagsVersion) {
        DebugConsoleOutput("unknown TAGS_VERSION:%d expected:%d\n", int(version), int(kTagsVersion));
        *understood = false;
        return true;
    }
    // Every count and offset is checked before anything is kept.
    const WadView file;
    uint32_t tagCount = 0, assetCount = 0;
    if (!TagsOffsetList(data, length, 4, "tags", tagCount)) return false;
    // Cannot wrap, since the check above found the tag offsets inside the chunk. With 3 tags their
    // offsets fill bytes 8 to 19, the asset count stands at 20 and the asset offsets start at 24.
    const uint32_t assetsAt = 8 + 4 * tagCount;
    if (!TagsOffsetList(data, length, assetsAt, "tagged assets", assetCount)) return false;
    for (uint32_t i = 0; i < tagCount; ++i)
        if (!TagTextInFile(file, ReadU32(data + 8 + 4 * i), "tag", i)) return false;
    for (uint32_t j = 0; j < assetCount; ++j) {
        const uint32_t at = ReadU32(data + assetsAt + 4 + 4 * j);
        if (at == 0) continue;
        uint32_t count = 0;
        if (!file.Has(at, 8) || !file.List(at + 4, 4, count))
            return ChunkLoadRefused("Tags: the record of tagged asset %u at offset %u runs past the end of the game file", j, at);
        for (uint32_t t = 0; t < count; ++t)
            if (!TagTextInFile(file, file.U32(at + 8 + 4 * t), "tagged asset", j)) return false;
    }
    for (uint32_t i = 0; i < tagCount; ++i)
        if (const uint32_t at = ReadU32(data + 8 + 4 * i)) Intern(file.Text(at));
    for (uint32_t j = 0; j < assetCount; ++j) {
        const uint32_t at = ReadU32(data + assetsAt + 4 + 4 * j);
        if (at == 0) continue;
        // The record's first word becomes the key as it stands, so it must already have the layout
        // TagAssetKey builds for ListOf to find it.
        CTagList* list = NewList(int(file.U32(at)));
        const uint32_t count = file.U32(at + 4);
        for (uint32_t t = 0; t < count; ++t) {
            // Entries are the tag set's strings, whichever copy the record names.
            const uint32_t textAt = file.U32(at + 8 + 4 * t);
            if (textAt == 0) continue;
            const char* tag = Intern(file.Text(textAt));
            // A tag named twice in one record is kept once; RemoveTags relies on that when it
            // stops at the first match.
            if (!TagListHolds(*list, tag)) list->tags.push_back(tag);
        }
    }
    return true;
}

int CTagManager::GetTagPtrs2(const char** texts, int count, bool add)
{
    int written = 0;
    for (int i = 0; i < count; ++i) {
        const char* text = texts[i];
        if (!text) continue;
        const char* const* stored = m_tags->Find(text);
        // written never passes i, so no text is overwritten before it is read. With "x" and "y"
        // stored, {"x", null, "y"} gets their pointers in slots 0 and 1, while slot 2 keeps its
        // old value.
        if (stored) texts[written++] = *stored;
        else if (add && *text) texts[written++] = Intern(text);
    }
    return written;
}

std::vector<int32_t> CTagManager::FindAssetsIds(const char** texts, int count, int32_t type, std::vector<int32_t>* types)
{
    std::vector<int32_t> found;
    const int resolved = GetTagPtrs2(texts, count, false);
    // With add false, unknown texts drop out without joining the set; when none is left, no asset
    // can match.
    if (resolved == 0) return found;
    for (const auto& entry : *m_assets) {
        const int32_t entryType = TagKeyType(entry.k);
        if (type != -1 && entryType != type) continue;
        if (!TagListHoldsAny(*entry.v, texts, resolved)) continue;
        int32_t index = TagKeyIndex(entry.k);
        if (entryType == ASSET_SCRIPT) {
            // Scripts are called by their call index, found by name.
            const int32_t call = Asset_Find(ASSET_SCRIPT, ScriptTagName(index));
            if (call >= 0) index = call;
        }
        found.push_back(index);
        if (types) types->push_back(entryType);
    }
    return found;
}

std::vector<const char*> CTagManager::FindAssetNames(const char** texts, int count)
{
    std::vector<const char*> names;
    const int resolved = GetTagPtrs2(texts, count, false);
    if (resolved == 0) return names;
    for (const auto& entry : *m_assets) {
        if (!TagListHoldsAny(*entry.v, texts, resolved)) continue;
        const int32_t type = TagKeyType(entry.k), index = TagKeyIndex(entry.k);
        const char* name = type == ASSET_SCRIPT ? ScriptTagName(index) : ResourceGetName(index, type);
        if (name) names.push_back(name);
    }
    return names;
}

const CTagList* CTagManager::GetTags(int32_t index, int32_t type) { return index < 0 ? nullptr : ListOf(index, type); }

bool CTagManager::AssetHasTags(int32_t index, int32_t type, const char** texts, int count, bool all)
{
    const CTagList* list = GetTags(index, type);
    if (!list) return false;
    // An asset without a list has already failed, even for an empty request; with a list, an empty
    // request succeeds just when all is set.
    if (count <= 0) return all;
    const int resolved = GetTagPtrs2(texts, count, false);
    // A text that did not resolve is a tag no asset holds, so 2 found out of 3 already decides it.
    // Null texts count as unresolved too.
    if (all && resolved < count) return false;
    if (resolved == 0) return all;
    if (list->tags.empty()) return false;
    for (int i = 0; i < resolved; ++i) {
        const bool held = TagListHolds(*list, texts[i]);
        if (all && !held) return false;
        if (!all && held) return true;
    }
    // Reached with all set when no tag was missing, and without it when none was held, so all is
    // the right answer in both cases.
    return all;
}

bool CTagManager::AddTags(int32_t index, int32_t type, const char** texts, int count)
{
    if (index < 0) return false;
    CTagList* list = ListOf(index, type);
    if (!list) list = NewList(TagAssetKey(index, type));
    const size_t before = list->tags.size();
    const int resolved = GetTagPtrs2(texts, count, true);
    for (int i = 0; i < resolved; ++i)
        if (!TagListHolds(*list, texts[i])) list->tags.push_back(texts[i]);
    return list->tags.size() > before;
}

bool CTagManager::RemoveTags(int32_t index, int32_t type, const char** texts, int count)
{
    if (index < 0 || count <= 0) return false;
    CTagList* list = ListOf(index, type);
    if (!list) return false;
    const int resolved = GetTagPtrs2(texts, count, false);
    bool removed = false;
    for (int i = 0; i < resolved; ++i) {
        std::vector<const char*>& tags = list->tags;
        for (size_t t = 0; t < tags.size(); ++t) {
            if (tags[t] != texts[i]) continue;
            // Avoids shifting the rest: taking a from {a, b, c} leaves {c, b}.
            tags[t] = tags.back();
            tags.pop_back();
            removed = true;
            break;
        }
    }
    return removed;
}

bool CTagManager::RemoveAllTags(int32_t index, int32_t type)
{
    CTagList* list = index < 0 ? nullptr : ListOf(index, type);
    if (!list) return false;
    // The emptied list stays in the map, so a second call also returns true and a later AddTags
    // fills the same list.
    list->tags.clear();
    return true;
}

bool Tags_Load(const uint8_t* data, uint32_t length, const uint8_t*)
{
    bool understood = true;
    return g_TagManager.LoadFromChunk(data, length, &understood);
}

void Tags_Quit() { g_TagManager.Clear(); }
