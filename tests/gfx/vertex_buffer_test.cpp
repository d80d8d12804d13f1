// Vertices kept in a GL buffer object and drawn from it in place, after
// whatever the batch holds.
#include "GfxFixture.h"

#include "gfx/VertexBuffer.h"
#include "gfx/VertexFormat.h"

namespace {

// Two rectangles, red over [0, 32) and green over [32, 64), in layout 16.
std::vector<Vertex16> TwoRects()
{
    std::vector<Vertex16> v;
    for (const auto& [x0, colour] : {std::pair{0.0f, Rgba(255, 0, 0)}, std::pair{32.0f, Rgba(0, 255, 0)}}) {
        const float x1 = x0 + 32;
        // Each rectangle is two triangles of three vertices, so the vector holds 12 and the green
        // rectangle begins at vertex 6.
        for (const auto& [x, y] : {std::pair{x0, 0.0f}, {x1, 0.0f}, {x1, 48.0f}, {x1, 48.0f}, {x0, 48.0f}, {x0, 0.0f}})
            v.push_back({x, y, 0, colour});
    }
    return v;
}

TEST_F(GfxTest, VerticesDrawFromTheirBufferFromTheOffsetGiven)
{
    const std::vector<Vertex16> vertices = TwoRects();
    const int bytes = static_cast<int>(vertices.size() * sizeof(Vertex16));
    // The same bytes described by a vertex format of the game.
    VertexFormat_Begin();
    // Three floats and a four-byte colour make 16 bytes, the stride of Vertex16, so one vertex
    // array serves both kLayoutColour and this format.
    VertexFormat_AddElement(VERTEX_TYPE_FLOAT3, VERTEX_USAGE_POSITION);
    VertexFormat_AddElement(VERTEX_TYPE_COLOUR, VERTEX_USAGE_COLOUR);
    int32_t format = 0;
    ASSERT_EQ(VertexFormat_End(format), VertexFormatStatus::Ok);
    const uint32_t red = Rgba(255, 0, 0), green = Rgba(0, 255, 0), black = Rgba(0, 0, 0), blue = Rgba(0, 0, 255);
    const struct {
        const char* what;
        // The count is in vertices but the offset is in bytes: 6 * 16 = 96 steps over the red
        // rectangle, leaving only green to draw.
        int layout, count, offset;
        uint32_t left, right;
    } cases[] = {
        {"both rectangles", kLayoutColour, 12, 0, red, green},
        {"from the second", kLayoutColour, 6, 6 * 16, black, green},
        {"by the game's format", format, 6, 0, red, black},
        {"no vertices", kLayoutColour, 0, 0, black, black},
    };
    for (const auto& c : cases) {
        VertexBuffer buffer;
        ASSERT_TRUE(buffer.Init(c.layout, 12, 0));
        ASSERT_TRUE(buffer.IsValid());
        EXPECT_EQ(buffer.stride(), 16);
        buffer.UpdateFromBuffer(vertices.data(), bytes);
        Graphics::Clear(black, 1.0f, 0, 7);
        // What was batched before is drawn first, under the buffer's.
        Rect(0, 40, 64, 48, blue);
        Graphics::DrawArrayFromVB(PT_TRIANGLELIST, c.count, c.offset, c.layout, nullptr, &buffer);
        Graphics::Flush();
        EXPECT_EQ(Hex(Pixel(10, 10)), Hex(c.left)) << c.what;
        EXPECT_EQ(Hex(Pixel(50, 10)), Hex(c.right)) << c.what;
        // This pixel lies inside the blue strip (y 40 to 48) as well as the left rectangle. Red
        // here proves the buffer was drawn over the batch; where the left stays black, blue proves
        // the batch was still drawn, even with a count of 0.
        EXPECT_EQ(Hex(Pixel(10, 45)), Hex(c.left == black ? blue : c.left)) << c.what;
    }
    EXPECT_TRUE(VertexFormat_Delete(format));
}

TEST_F(GfxTest, ABufferOfAnUnknownFormatIsReportedAndDrawsNothing)
{
    ConsoleLines console;
    VertexBuffer buffer;
    // Init succeeds even though the format is unknown; the failure shows in the console line and
    // in the stride of 1.
    ASSERT_TRUE(buffer.Init(0x1000777, 3, 2));
    EXPECT_TRUE(console.Has("Invalid vertex format: 0x1000777\n"));
    EXPECT_EQ(buffer.stride(), 1);
    const std::vector<Vertex16> vertices = TwoRects();
    buffer.UpdateFromBuffer(vertices.data(), 48);
    Graphics::Clear(Rgba(0, 0, 0), 1.0f, 0, 7);
    Graphics::DrawArrayFromVB(PT_TRIANGLELIST, 3, 0, 0x1000777, nullptr, &buffer);
    // The first triangle, (0, 0) (32, 0) (32, 48), covers this pixel, so it would be red if
    // anything had been drawn.
    EXPECT_EQ(Hex(Pixel(10, 10)), Hex(Rgba(0, 0, 0)));
    // A null buffer must be tolerated. Nothing is compared afterwards; getting past the call is
    // the check.
    Graphics::DrawArrayFromVB(PT_TRIANGLELIST, 3, 0, kLayoutColour, nullptr, nullptr);
}

} // namespace
