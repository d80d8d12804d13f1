// The texture script functions: coordinates of plain ids and of entries,
// used sizes of nothing, and the global texture scale's power-of-two check.
#include <gtest/gtest.h>

#include "SurfaceFixture.h"
#include "core/PageEntry.h"
#include "gfx/ImageDecode.h"

using testsupport::Int64;
using testsupport::Num;
using testsupport::Shown;

TEST_F(SurfaceScript, TextureCoordinatesSizesAndGlobalScale)
{
    const int id = GR_Texture_Create_Empty(64, 32, false, false, eTextureFormat_A8R8G8B8);
    // On the 64 by 32 texture the edges come to 16/64, 8/32, 48/64 and 24/32. The offsets 2 and 3
    // pass through unchanged, and the last two values are 28/32, shown rounded as 0.88, and 12/16.
    QXTPageEntry entry{16, 8, 32, 16, 2, 3, 28, 12, 32, 16, int16_t(id)};
    TPE_Register(&entry);
    const struct {
        RValue arg;
        std::string uvs;
    } cases[] = {
        {Num(id), "array [ 0,0,1,1,0,0,1,1 ]"},
        {Num(-1), "array [ 0,0,1,1,0,0,1,1 ]"},
        {Int64(TPE_ToValue(&entry)), "array [ 0.25,0.25,0.75,0.75,2,3,0.88,0.75 ]"},
    };
    for (const auto& c : cases) {
        RValue r = Call("texture_get_uvs", {c.arg});
        EXPECT_EQ(Shown(r), c.uvs);
        // The result is an array, so each round releases it.
        RELEASE_RValue(&r);
    }
    EXPECT_EQ(CallNumber("texture_get_width", {Num(-1)}), 1);
    EXPECT_EQ(CallNumber("texture_get_height", {Num(-1)}), 1);

    const std::string scaleError =
        "texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)";
    for (const double bad : {3.0, 0.0, -2.0, 6.0}) {
        Call("texture_global_scale", {Num(bad)});
        EXPECT_EQ(Errors(), std::vector<std::string>{scaleError}) << bad;
        // A refused scale must leave the previous value of 1 in place.
        EXPECT_EQ(g_TextureScale, 1);
    }
    Call("texture_global_scale", {Num(4)});
    EXPECT_EQ(g_TextureScale, 4);
    // The scale is a global, so it is put back for later tests.
    g_TextureScale = 1;
    // The entry is a local variable and must leave the register before the function returns.
    TPE_Unregister(&entry);
    EXPECT_TRUE(Errors().empty());
}
