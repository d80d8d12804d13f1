// The table of asset kinds: a name shared by assets of several kinds is
// found in the kind that comes first in the fixed search order, assets
// without a name have none, and a kind without a row has no assets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/AssetKinds.h"

namespace {

class AssetKinds : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int32_t kind = 0; kind < ASSET_KIND_COUNT; ++kind) m_saved.push_back(AssetKinds_Get(kind));
    }
    void TearDown() override
    {
        for (int32_t kind = 0; kind < ASSET_KIND_COUNT; ++kind) AssetKinds_Set(kind, m_saved[size_t(kind)]);
    }

    std::vector<AssetTable> m_saved;
};

// Every kind holds "shared" at index 7; only sprites hold "spr_only" (at 2).
int32_t FindShared(const char* name)
{
    const std::string n = name;
    return n == "shared" ? 7 : -1;
}

TEST_F(AssetKinds, ASharedNameIsFoundInTheFirstKindOfTheSearchOrder)
{
    for (int32_t kind = 0; kind < ASSET_KIND_COUNT; ++kind) AssetKinds_Set(kind, AssetTable{nullptr, nullptr, FindShared});
    // Taking away the kind found each time walks the order.
    const std::vector<int32_t> order = {ASSET_OBJECT, ASSET_SPRITE,    ASSET_SOUND,     ASSET_TILESET, ASSET_PATH,
                                        ASSET_FONT,   ASSET_TIMELINE,  ASSET_SCRIPT,    ASSET_ROOM,    ASSET_SHADER,
                                        ASSET_SEQUENCE, ASSET_ANIMCURVE, ASSET_PARTICLE_SYSTEM};
    for (const int32_t expected : order) {
        int32_t kind = -1;
        EXPECT_EQ(ResourceGetTypeIndex("shared", &kind), 7);
        EXPECT_EQ(kind, expected);
        AssetKinds_Set(expected, AssetTable{});
    }
    // Tilemaps have no names; with every other kind gone nothing is found
    // and the kind is left as it was.
    int32_t kind = 99;
    EXPECT_EQ(ResourceGetTypeIndex("shared", &kind), -1);
    EXPECT_EQ(kind, 99);
    EXPECT_EQ(Asset_Find(ASSET_TILEMAP, "shared"), 7);  // its own kind still answers
}

TEST_F(AssetKinds, NamesAndExistenceComeFromTheKindsRow)
{
    AssetTable sprites;
    sprites.exists = [](int32_t index) { return index >= 0 && index <= 3; };
    sprites.name = [](int32_t index) -> const char* {
        static const char* const kNames[] = {"spr_a", "<undefined>", "", nullptr};
        return kNames[index];
    };
    sprites.find = [](const char* name) { return std::string(name) == "spr_a" ? 0 : -1; };
    AssetKinds_Set(ASSET_SPRITE, sprites);
    AssetKinds_Set(ASSET_SOUND, AssetTable{});

    const struct {
        int32_t kind, index;
        bool exists;
        const char* name;  // null: none
    } cases[] = {
        {ASSET_SPRITE, 0, true, "spr_a"},
        {ASSET_SPRITE, 1, true, nullptr},  // the table's word for no name
        {ASSET_SPRITE, 2, true, nullptr},
        {ASSET_SPRITE, 3, true, nullptr},
        {ASSET_SPRITE, 4, false, nullptr},
        {ASSET_SPRITE, -1, false, nullptr},
        {ASSET_SOUND, 0, false, nullptr},  // a kind without a row
        {ASSET_KIND_COUNT, 0, false, nullptr},
        {-1, 0, false, nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Asset_Exists(c.kind, c.index), c.exists) << c.kind << " " << c.index;
        const char* name = ResourceGetName(c.index, c.kind);
        EXPECT_EQ(std::string(name ? name : "(none)"), std::string(c.name ? c.name : "(none)")) << c.kind << " " << c.index;
    }
    EXPECT_EQ(Asset_Find(ASSET_SPRITE, "spr_a"), 0);
    EXPECT_EQ(Asset_Find(ASSET_SPRITE, "spr_b"), -1);
    EXPECT_EQ(Asset_Find(ASSET_SPRITE, ""), -1);
    EXPECT_EQ(Asset_Find(ASSET_SPRITE, nullptr), -1);
    EXPECT_EQ(Asset_Find(ASSET_SOUND, "spr_a"), -1);
}

} // namespace
