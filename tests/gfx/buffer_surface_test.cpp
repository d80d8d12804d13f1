// A surface's pixels copied into a buffer row by row and uploaded back from
// one, or saved into one as a PNG; the depth forms cannot work on this
// device and say so.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "PillowReader.h"
#include "SurfaceFixture.h"

#include "data/BufferTable.h"

namespace {

using testsupport::Num;
using testsupport::Str;

class BufferSurface : public SurfaceScript {
protected:
    void SetUp() override
    {
        SurfaceScript::SetUp();
        InitBufferFunctions();
    }
    void TearDown() override
    {
        FreeAllBuffers();
        SurfaceScript::TearDown();
    }
    static RValue B(int id) { return testsupport::Ref(kBufferRefType, id); }
    int NewBuffer(int size, int type)
    {
        RValue r = Call("buffer_create", {Num(size), Num(type), Num(1)});
        return int(r.v64 & 0xFFFFFFFF);
    }
    double Byte(int buffer, int offset) { return CallNumber("buffer_peek", {B(buffer), Num(offset), Num(1)}); }
    double Pixel(int surface, int x, int y) { return CallNumber("surface_getpixel_ext", {S(surface), Num(x), Num(y)}); }
};

constexpr int kFixed = 0, kGrow = 1;

TEST_F(BufferSurface, RowsGoOutAtTheOffsetAndComeBackWhole)
{
    const int s = Create(4, 2);
    ASSERT_EQ(CallNumber("surface_set_target", {S(s)}), 1);
    Graphics::Clear(Rgba(10, 20, 30, 255), 1.0f, 0, 7);
    Call("surface_reset_target", {});

    // Out: 4 x 2 pixels of 4 bytes after 3 leading bytes; the grow buffer grows.
    const int out = NewBuffer(1, kGrow);
    Call("buffer_get_surface", {B(out), S(s), Num(3)});
    EXPECT_EQ(CallNumber("buffer_tell", {B(out)}), 3 + 32);
    for (int at : {3, 3 + 28}) {
        EXPECT_EQ(Byte(out, at), 10) << at;
        EXPECT_EQ(Byte(out, at + 1), 20) << at;
        EXPECT_EQ(Byte(out, at + 2), 30) << at;
        EXPECT_EQ(Byte(out, at + 3), 255) << at;
    }
    // A fixed buffer with room for one row and a half keeps the first row only.
    const int small = NewBuffer(24, kFixed);
    Call("buffer_get_surface", {B(small), S(s), Num(0)});
    EXPECT_EQ(CallNumber("buffer_tell", {B(small)}), 16);

    // Back: red pixels from offset 2 replace the whole surface.
    const int in = NewBuffer(2 + 32, kFixed);
    for (int i = 0; i < 8; ++i) {
        const int at = 2 + 4 * i;
        Call("buffer_poke", {B(in), Num(at), Num(1), Num(255)});
        Call("buffer_poke", {B(in), Num(at + 3), Num(1), Num(255)});
    }
    Call("buffer_set_surface", {B(in), S(s), Num(2)});
    EXPECT_EQ(CallNumber("buffer_tell", {B(in)}), 0) << "the cursor stays";
    EXPECT_EQ(Pixel(s, 0, 0), 4278190335.0);
    EXPECT_EQ(Pixel(s, 3, 1), 4278190335.0);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(BufferSurface, ShortBuffersBadOffsetsAndDepthChangeNothing)
{
    const int s = Create(4, 2);
    ASSERT_EQ(CallNumber("surface_set_target", {S(s)}), 1);
    Graphics::Clear(Rgba(0, 0, 255, 255), 1.0f, 0, 7);
    Call("surface_reset_target", {});
    const double blue = Pixel(s, 1, 1);

    const int buffer = NewBuffer(32, kFixed);
    const struct {
        const char* what;
        int offset;
    } cases[] = {{"one byte short", 1}, {"negative offset", -4}, {"offset past the end", 1 << 30}};
    for (const auto& c : cases) {
        Call("buffer_set_surface", {B(buffer), S(s), Num(c.offset)});
        EXPECT_EQ(Pixel(s, 1, 1), blue) << c.what;
    }
    Call("buffer_set_surface", {B(buffer), S(99), Num(0)});
    Call("buffer_get_surface", {B(buffer), S(99), Num(5)});
    EXPECT_EQ(CallNumber("buffer_tell", {B(buffer)}), 5) << "a missing surface writes nothing";
    EXPECT_EQ(CallNumber("buffer_get_surface_depth", {B(buffer), S(s), Num(0)}), 0);
    EXPECT_EQ(CallNumber("buffer_set_surface_depth", {B(buffer), S(s), Num(0)}), 0);
    EXPECT_TRUE(Errors().empty());

    Call("buffer_get_surface", {B(7), S(s), Num(0)});
    const std::vector<std::string> errors = Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Illegal Buffer Index 7"), std::string::npos) << errors[0];
}

// surface_save and surface_save_part given a buffer append the PNG at its
// cursor; Pillow reads what the buffer holds from there.
TEST_F(BufferSurface, SavesAppendAPngAtTheCursor)
{
    if (!HasPillow()) GTEST_SKIP() << "no Pillow for " << kPython;
    const int s = Create(16, 8);
    ASSERT_EQ(CallNumber("surface_set_target", {S(s)}), 1);
    Graphics::Clear(Rgba(0, 255, 0, 0), 1.0f, 0, 7);
    Rect(0, 0, 4, 2, Rgba(255, 255, 255));
    ASSERT_EQ(CallNumber("surface_reset_target", {}), 1);

    const struct {
        std::vector<double> part;  // x, y, width, height; empty: the whole surface
        const char* points;
        const char* want;
    } saves[] = {
        {{}, "(1, 1), (4, 2), (15, 7)", "(16, 8) (255, 255, 255, 255) (0, 255, 0, 255) (0, 255, 0, 255)"},
        {{2, 1, 4, 4}, "(0, 0), (2, 0), (0, 1)", "(4, 4) (255, 255, 255, 255) (0, 255, 0, 255) (0, 255, 0, 255)"},
    };
    for (const auto& save : saves) {
        const int buffer = NewBuffer(1, kGrow);
        Call("buffer_write", {B(buffer), Num(1), Num(7)});
        if (save.part.empty()) {
            Call("surface_save", {S(s), B(buffer)});
        } else {
            Call("surface_save_part", {S(s), B(buffer), Num(save.part[0]), Num(save.part[1]), Num(save.part[2]),
                                       Num(save.part[3])});
        }
        const IBuffer* b = GetIBuffer(buffer);
        ASSERT_TRUE(b);
        const int end = int(CallNumber("buffer_tell", {B(buffer)}));
        ASSERT_GT(end, 9) << "nothing appended";
        EXPECT_EQ(b->Data()[0], 7) << "what was before the cursor stays";
        const std::string file = m_root + "from-buffer.png";
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(b->Data()) + 1, end - 1);
        EXPECT_EQ(PillowReads(file, save.points), save.want);
    }

    // Neither a name nor a buffer: the buffer refusal, nothing written.
    Call("surface_save", {S(s), Num(20)});
    const std::vector<std::string> errors = Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Illegal Buffer Index 20"), std::string::npos) << errors[0];
}

} // namespace
