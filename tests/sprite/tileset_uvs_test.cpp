// tileset_get_uvs: where a tileset's image lies on its texture page, as game
// code reads it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TilesetFixture.h"
#include "draw/TextureCoordinateFunctions.h"
#include "gfx/GfxFixture.h"
#include "gfx/TexturePage.h"
#include "support/BuiltinCaller.h"
#include "vm/FunctionTable.h"

using testsupport::Num;

namespace {

// Runs tileset_get_uvs against three loaded tilesets and one empty slot. The file loads when the
// fixture is constructed, before SetUp creates a texture, so SetUp then points the page entries at
// a live texture or an absent one. Uvs() calls the handler through the function table and flattens
// its array into doubles for the tests to compare.
class TilesetUvs : public GfxTest, protected testsupport::BuiltinCaller {
protected:
    static void SetUpTestSuite() { AddTilesetTextureCoordinateFunctions(); }
    // The table is the process's: left filled, a later suite or game would
    // register these names a second time.
    static void TearDownTestSuite() { FINALIZE_Code_Function(); }
    void SetUp() override
    {
        GfxTest::SetUp();
        ASSERT_TRUE(file_.loaded) << file_.log;
        const int page = GR_Texture_Create_Empty(256, 128, false, false, eTextureFormat_A8R8G8B8);
        ASSERT_GE(page, 0);
        Tileset_Data(0)->pageEntry->tp = int16_t(page);
        Tileset_Data(1)->pageEntry->tp = 9999;  // a texture that is gone
    }
    void TearDown() override
    {
        // Textures end before the base fixture is torn down, the reverse of SetUp.
        GR_Texture_End();
        GfxTest::TearDown();
    }
    std::vector<double> Uvs(double tileset)
    {
        RValue args[1] = {Num(tileset)};
        RValue r = testsupport::Undef();
        std::vector<double> out;
        try {
            // Called directly rather than through Call(), so a thrown error is dropped here and
            // Errors() reports just what the script error log holds.
            g_pFunctions[Function_Find("tileset_get_uvs")].f_routine(r, nullptr, nullptr, 1, args);
        } catch (...) {
        }
        // Any result other than an array leaves the list empty, which is how the missing tilesets
        // are told apart.
        if (r.Kind() == VALUE_ARRAY)
            for (int i = 0; i < r.pRefArray->m_length; ++i) out.push_back(r.pRefArray->m_pItems[i].val);
        RELEASE_RValue(&r);
        return out;
    }

    tilesettest::LoadedTilesets file_{R"(
texture_pages {
  page 0 64 32 32 16 offset 4 2 crop 32 16 frame 40 32 label trimmed
  page 0 0 0 8 8 label gone
}
backgrounds {
  tileset "t" { page trimmed }
  tileset "g" { page gone }
  tileset "n" { }
  empty
}
)"};
};

TEST_F(TilesetUvs, TheEntrysRectangleOffsetsAndCrop)
{
    // On the 256x128 page, the entry at 64,32 sized 32x16 gives 64/256, 32/128, 96/256, 48/128;
    // offsets 4,2 stay in pixels; crop over frame gives 32/40 and 16/32.
    const struct {
        double tileset;
        std::vector<double> uvs;
    } cases[] = {
        {0, {0.25, 0.25, 0.375, 0.375, 4, 2, 0.8, 0.5}},
        {1, {0, 0, 1, 1, 0, 0, 1, 1}},   // the texture is gone
        {2, {0, 0, 1, 1, 0, 0, 1, 1}},   // no page entry
    };
    for (const auto& c : cases) {
        const std::vector<double> got = Uvs(c.tileset);
        EXPECT_TRUE(Errors().empty()) << c.tileset;
        ASSERT_EQ(got.size(), 8u) << c.tileset;
        for (size_t i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(got[i], c.uvs[i]) << c.tileset << " item " << i;
    }
    // The empty slot, one past the end, and a negative index.
    for (double missing : {3.0, 4.0, -1.0}) {
        EXPECT_TRUE(Uvs(missing).empty()) << missing;
        const std::vector<std::string> errors = Errors();
        ASSERT_EQ(errors.size(), 1u) << missing;
        EXPECT_NE(errors[0].find("Trying to get texture from non-existing tileset."), std::string::npos) << errors[0];
    }
}

}  // namespace
