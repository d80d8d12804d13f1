// A sprite frame's texture-page entry and texture coordinates as game code
// reads them.
#include "GfxFixture.h"

#include "core/PageEntry.h"
#include "core/GCArrayThing.h"
#include "draw/TextureCoordinateFunctions.h"
#include "gfx/TexturePage.h"
#include "object/Instance.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteTable.h"
#include "support/BuiltinCaller.h"

using testsupport::Num;

namespace {

class TextureCoordinates : public GfxTest, protected testsupport::BuiltinCaller {
protected:
    static void SetUpTestSuite() { AddTextureCoordinateFunctions(); }
    // The table is the process's: left filled, a later suite or game would
    // register these names a second time.
    static void TearDownTestSuite() { FINALIZE_Code_Function(); }
    void SetUp() override
    {
        GfxTest::SetUp();
        SpriteTable_Reset(0);
        page = GR_Texture_Create_Empty(256, 256, false, false, eTextureFormat_A8R8G8B8);
        ASSERT_GE(page, 0);
        // Frame 0 untrimmed at (64, 0); frame 1 trimmed to half its width;
        // frame 2 on a texture that is gone; frame 3 without an entry.
        entries[0] = {64, 0, 32, 32, 0, 0, 32, 32, 32, 32, int16_t(page)};
        entries[1] = {0, 128, 16, 32, 8, 0, 16, 32, 32, 32, int16_t(page)};
        entries[2] = {0, 0, 8, 8, 0, 0, 8, 8, 8, 8, 9999};
        frames[0] = &entries[0], frames[1] = &entries[1], frames[2] = &entries[2], frames[3] = nullptr;
        sprite = Sprite_AddEmpty("spr");
        CSprite* s = Sprite_Data(sprite);
        s->m_numFrames = 4;
        s->m_pageEntries = frames;
    }
    void TearDown() override
    {
        if (CSprite* s = Sprite_Data(sprite)) s->m_pageEntries = nullptr;
        SpriteTable_Free();
        GR_Texture_End();
        GfxTest::TearDown();
    }
    std::vector<double> Uvs(double subimage, CInstance* self = nullptr)
    {
        const int index = Function_Find("sprite_get_uvs");
        RValue args[2] = {Num(sprite), Num(subimage)};
        RValue r = testsupport::Undef();
        std::vector<double> out;
        try {
            g_pFunctions[index].f_routine(r, self, nullptr, 2, args);
        } catch (...) {
            out.push_back(-999);
        }
        if (r.Kind() == VALUE_ARRAY)
            for (int i = 0; i < r.pRefArray->m_length; ++i) out.push_back(r.pRefArray->m_pItems[i].val);
        RELEASE_RValue(&r);
        return out;
    }

    int page = -1, sprite = -1;
    QXTPageEntry entries[3];
    QXTPageEntry* frames[4];
};

TEST_F(TextureCoordinates, UvsOfFramesWrappedIntoRange)
{
    const struct {
        double subimage;
        std::vector<double> uvs;
    } cases[] = {
        {0, {0.25, 0, 0.375, 0.125, 0, 0, 1, 1}},
        {5, {0, 0.5, 0.0625, 0.625, 8, 0, 0.5, 1}},   // 5 of 4 frames is frame 1
        {-3, {}},                                     // negative outside an instance: refused
        {2, {0, 0, 1, 1, 0, 0, 1, 1}},                // the texture is gone
        {3.9, {0, 0, 1, 1, 0, 0, 1, 1}},              // no entry
    };
    for (const auto& c : cases) {
        std::vector<double> got = Uvs(c.subimage);
        const std::vector<std::string> errors = Errors();
        if (c.uvs.empty()) {
            EXPECT_TRUE(got.empty() || got == std::vector<double>{-999}) << c.subimage;
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors[0].find("sprite_get_uvs() can only be called with a negative index from an instance"),
                      std::string::npos);
            continue;
        }
        EXPECT_TRUE(errors.empty()) << c.subimage;
        ASSERT_EQ(got.size(), 8u) << c.subimage;
        for (size_t i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(got[i], c.uvs[i]) << c.subimage << " item " << i;
    }
    // In an instance a negative subimage uses its image index, rounded down.
    auto* instance = new CInstance(0, 0, 100001, -1, false);
    instance->SetImageIndex(1.7f);
    EXPECT_FLOAT_EQ(Uvs(-1, instance).at(4), 8);
    delete instance;
}

TEST_F(TextureCoordinates, AFramesTextureIsItsEntry)
{
    TPE_Register(&entries[0]);
    RValue r = Call("sprite_get_texture", {Num(sprite), Num(4)});
    ASSERT_EQ(r.Kind(), uint32_t(VALUE_PTR));
    EXPECT_EQ(r.ptr, static_cast<void*>(&entries[0]));
    RELEASE_RValue(&r);
    const std::vector<std::string> none = Errors();
    EXPECT_TRUE(none.empty());
    Call("sprite_get_texture", {Num(sprite + 7), Num(0)});
    const std::vector<std::string> errors = Errors();
    ASSERT_FALSE(errors.empty());
}

} // namespace
