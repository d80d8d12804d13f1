// Skeleton sprites read from the game data: the writer's scrambled texts
// read back into a skeleton and an atlas whose pages take the sprite's
// frames and the records' sizes; a skeleton file the reader refuses leaves
// the sprite without data and reports why.
#include <gtest/gtest.h>

#include <string>

#include "SkeletonGameText.h"
#include "SkeletonModel.h"
#include "SpriteFixture.h"
#include "core/PageEntry.h"
#include "sprite/SkeletonSprite.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteTable.h"
#include "sprite/skeleton/SkeletonJson.h"

namespace {

using skeletontext::Quoted;

using spritetest::PackAndLoad;

std::string SkeletonGame(const std::string& sprite)
{
    return "texture_pages {\n page 0 10 0 16 16 label p0\n page 0 40 0 16 16 label p1\n}\nsprites {\n" + sprite + "\n}\n";
}

TEST(SkeletonSprite, RecordsReadTheirSkeletonAndGiveAtlasPagesTheirFrames)
{
    const std::string json = skeletontest::ReadFixture("pose.json");
    // Three pages: the third has no texture record and reuses the last.
    const std::string atlas = skeletontest::ReadFixture("pose.atlas") + "\nsecond.png\nsize: 8, 8\nx\nbounds: 0, 0, 1, 1\n" +
                              "\nthird.png\ny\nbounds: 0, 0, 1, 1\n";
    for (int version : {2, 3, 0}) {
        SCOPED_TRACE("version " + std::to_string(version));
        auto file = PackAndLoad(SkeletonGame("sprite \"hero\" { size 64 64; kind skeleton; frame p0 p1; skeleton_version " +
                                             std::to_string(version) + "; skeleton_json " + Quoted(json) +
                                             "; skeleton_atlas " + Quoted(atlas) +
                                             "; skeleton_textures 256 128 0 32 16 0 }"));
        ASSERT_TRUE(file.loaded) << file.log;
        EXPECT_EQ(file.log, "");
        const CSprite* s = Sprite_Data(0);
        ASSERT_NE(s, nullptr);
        ASSERT_NE(s->m_skeleton, nullptr);
        ASSERT_TRUE(s->m_skeleton->HasData()) << Skeleton_LastError();
        EXPECT_EQ(s->m_numFrames, kSkeletonFrameCount);
        const spSkeletonData* data = s->m_skeleton->Data();
        EXPECT_EQ(data->bones.size(), 11u);
        EXPECT_NE(spSkeletonData_findAnimation(data, "walk"), nullptr);
        const spAtlas* a = s->m_skeleton->Atlas();
        ASSERT_EQ(a->pages.size(), 3u);
        EXPECT_EQ(s->m_skeleton->GetNumAtlasTextures(), 3);
        const auto* page0 = static_cast<const SkeletonPageTexture*>(a->pages[0]->rendererObject);
        const auto* page2 = static_cast<const SkeletonPageTexture*>(a->pages[2]->rendererObject);
        ASSERT_TRUE(page0 && page2);
        if (version >= 2) {
            // Page i draws with frame i; sizes come from the records.
            EXPECT_EQ(page0->entry, s->m_pageEntries[0]);
            EXPECT_EQ(page2->entry, s->m_pageEntries[1]);
            EXPECT_EQ(a->pages[0]->width, 256);
            EXPECT_EQ(a->pages[0]->height, 128);
            EXPECT_EQ(a->pages[2]->width, 32);
            EXPECT_EQ(s->m_skeleton->GetAtlasTextureID(5), s->m_pageEntries[0]->tp);
        } else {
            // One embedded texture, its size for every page; no entry.
            EXPECT_EQ(page0->entry, nullptr);
            EXPECT_EQ(a->pages[1]->width, 256);
        }
        // Region texture coordinates follow the page size the record gave.
        const spAtlasRegion* arm = spAtlas_findRegion(a, "arm");
        ASSERT_NE(arm, nullptr);
        EXPECT_FLOAT_EQ(arm->v, 10.0f / float(a->pages[0]->height));
    }
}

TEST(SkeletonSprite, ARefusedSkeletonLeavesTheSpriteWithoutDataAndReportsWhy)
{
    const std::string bad = R"({"bones":[{"name":"root"}],"slots":[{"name":"s","bone":"nobody"}]})";
    auto file = PackAndLoad(SkeletonGame("sprite \"broken\" { size 8 8; kind skeleton; frame p0; skeleton_json " +
                                         Quoted(bad) + "; skeleton_atlas \"p.png\\nr\\nbounds: 0, 0, 1, 1\\n\"; "
                                         "skeleton_textures 16 16 0 }"));
    ASSERT_TRUE(file.loaded) << file.log;
    const CSprite* s = Sprite_Data(0);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->m_skeleton, nullptr);
    EXPECT_FALSE(s->m_skeleton->HasData());
    EXPECT_NE(file.log.find("Spine Error Detected: broken - Slot bone not found: nobody\n"), std::string::npos)
        << file.log;
}

}  // namespace
