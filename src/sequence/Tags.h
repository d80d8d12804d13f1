// Asset tags: one set of distinct tag strings and, per tagged asset, the list
// of its tags. Filled from the game data's "TAGS" chunk and changed by the
// tag script functions. Every tag held anywhere is the set's one stored
// pointer for its text, so lists compare tags by pointer.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/HashMap.h"

// An asset's tags in insertion order (a removal moves the last one into the
// hole); each tag at most once.
struct CTagList {
    std::vector<const char*> tags;
};

class CTagManager {
public:
    CTagManager();
    ~CTagManager();
    CTagManager(const CTagManager&) = delete;
    CTagManager& operator=(const CTagManager&) = delete;

    // Drops every tag and tagged asset.
    void Clear();
    // Reads a "TAGS" chunk over any earlier tags. False with the load error
    // logged when a count or offset leaves the chunk or the file; an unknown
    // version is logged and leaves no tags (*understood stays true then).
    bool LoadFromChunk(const uint8_t* data, uint32_t length, bool* understood);

    // Replaces, packed to the front, each text by its stored tag; with add,
    // unknown non-empty texts join the set. The number written.
    int GetTagPtrs2(const char** texts, int count, bool add);
    // Indices of the assets (of type, or of any type for -1) that carry any
    // of the tags, in map order; a script's is its call index. With the
    // asset types alongside in *types when given.
    std::vector<int32_t> FindAssetsIds(const char** texts, int count, int32_t type, std::vector<int32_t>* types = nullptr);
    // Names of the existing assets that carry any of the tags, in map order.
    std::vector<const char*> FindAssetNames(const char** texts, int count);
    // The asset's tag list, or null when it never had one.
    const CTagList* GetTags(int32_t index, int32_t type);
    bool AssetHasTags(int32_t index, int32_t type, const char** texts, int count, bool all);
    bool AddTags(int32_t index, int32_t type, const char** texts, int count);
    bool RemoveTags(int32_t index, int32_t type, const char** texts, int count);
    bool RemoveAllTags(int32_t index, int32_t type);

private:
    using TagSet = CHashMap<const char*, const char*, 3>;
    using AssetMap = CHashMap<int, CTagList*, 3>;

    const char* Intern(const char* text);
    CTagList* ListOf(int32_t index, int32_t type);
    CTagList* NewList(int key);

    std::unique_ptr<TagSet> m_tags;
    std::unique_ptr<AssetMap> m_assets;
    std::vector<std::unique_ptr<char[]>> m_ownedTexts;  // tags first met at run time
    std::vector<std::unique_ptr<CTagList>> m_lists;
};

extern CTagManager g_TagManager;

// The game data loader's entry for the "TAGS" chunk: false only when the
// chunk is damaged (the load error is logged).
bool Tags_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
// The game ends: tags read from its file go with it.
void Tags_Quit();
