// Vertices of a game's vertex format drawn through the batch: the format's
// elements feed the built-in program its kinds choose, or the game's shader
// by the attribute names the game gave it.
#include "GameShaderFixture.h"

#include <utility>

#include "gfx/VertexFormat.h"

namespace {

using Elements = std::vector<std::pair<int32_t, int32_t>>;  // (type, usage)

// Elements are added in the order listed, which is the order FormatRect later walks. The caller
// owns the returned id and deletes it once the vertices are drawn.
int32_t MakeFormat(const Elements& elements)
{
    EXPECT_EQ(VertexFormat_Begin(), VertexFormatStatus::Ok);
    for (const auto& [type, usage] : elements) EXPECT_EQ(VertexFormat_AddElement(type, usage), VertexFormatStatus::Ok);
    int32_t id = 0;
    EXPECT_EQ(VertexFormat_End(id), VertexFormatStatus::Ok);
    return id;
}

// A rectangle over [8, 40) x [8, 32) in the format: positions where the
// format has them, its colour elements taking the given colours in turn, a
// normal facing the eye, every other value 0.
void FormatRect(int32_t id, const std::vector<uint32_t>& colours)
{
    const VertexFormat* format = GetVertexFormat(id);
    // A fatal assertion returns from this helper only; the caller carries on after it.
    ASSERT_NE(format, nullptr);
    // Two triangles sharing the diagonal from (8, 8) to (40, 32): the first covers the upper right
    // half, the second the lower left.
    const float xs[6] = {8, 40, 40, 40, 8, 8}, ys[6] = {8, 8, 32, 32, 32, 8};
    auto* store = static_cast<uint8_t*>(Graphics::AllocVerts(PT_TRIANGLELIST, nullptr, id, 6));
    for (int i = 0; i < 6; ++i) {
        uint8_t* v = store + static_cast<size_t>(i) * format->stride;
        // Starts again for each vertex, so all six corners get the same colours and the rectangle
        // is flat: with red and green given, the first colour element is red and the second green
        // at every corner.
        size_t colour = 0;
        for (int32_t e = 0; e < format->element_count; ++e) {
            const VertexElement& el = format->elements[e];
            const int32_t size = VertexFormat::GetTypeSize(el.type);
            // Cleared first because the branches below fill only some elements; texture
            // coordinates, usages of the game's own and colour elements beyond the given list stay
            // 0.
            std::memset(v + el.offset, 0, static_cast<size_t>(size));
            if (el.usage == VERTEX_USAGE_POSITION) {
                // Two floats serve both position types: a FLOAT3 position keeps the z of 0 from
                // the clearing above.
                const float xy[2] = {xs[i], ys[i]};
                std::memcpy(v + el.offset, xy, sizeof xy);
            } else if (el.usage == VERTEX_USAGE_COLOUR && el.type == VERTEX_TYPE_COLOUR && colour < colours.size()) {
                std::memcpy(v + el.offset, &colours[colour++], 4);
            } else if (el.usage == VERTEX_USAGE_NORMAL) {
                // Three floats are written whatever the element's type, so a normal has to be
                // declared FLOAT3, as the table below does.
                const float n[3] = {0, 0, -1};
                std::memcpy(v + el.offset, n, sizeof n);
            }
        }
    }
    // Draws the batch now, while the format still exists; Drawn deletes it right after.
    Graphics::Flush();
}

// Short names so that the tables below read as (type, usage) pairs.
constexpr int32_t F1 = VERTEX_TYPE_FLOAT1, F2 = VERTEX_TYPE_FLOAT2, F3 = VERTEX_TYPE_FLOAT3, C = VERTEX_TYPE_COLOUR;
constexpr int32_t POS = VERTEX_USAGE_POSITION, COL = VERTEX_USAGE_COLOUR, NRM = VERTEX_USAGE_NORMAL,
                  TEX = VERTEX_USAGE_TEXCOORD;

class GfxFormatTest : public GfxGameShaderTest {
protected:
    // Draws one rectangle in a temporary format and returns the pixel at its centre: (8 + 40) / 2
    // is 24 and (8 + 32) / 2 is 20. The target is cleared to black first, so a draw that is
    // dropped reads back as black and nothing from the previous row shows through.
    uint32_t Drawn(const Elements& elements, const std::vector<uint32_t>& colours)
    {
        const int32_t id = MakeFormat(elements);
        Graphics::Clear(Rgba(0, 0, 0), 1.0f, 0, 7);
        FormatRect(id, colours);
        EXPECT_TRUE(VertexFormat_Delete(id));
        return Pixel(24, 20);
    }
};

const uint32_t kRed = Rgba(255, 0, 0), kGreen = Rgba(0, 255, 0), kBlack = Rgba(0, 0, 0);

TEST_F(GfxFormatTest, BuiltInProgramsDrawAFormatByTheKindsItHolds)
{
    const struct {
        const char* what;
        Elements elements;
        uint32_t expected;
    } cases[] = {
        {"2D position and colour", {{F2, POS}, {C, COL}}, kRed},
        {"colour before a 3D position", {{C, COL}, {F3, POS}}, kRed},
        {"two colours: the first feeds", {{F2, POS}, {C, COL}, {C, COL}}, kRed},
        {"a usage of the game's own feeds nothing", {{F2, POS}, {F1, 9}, {C, COL}}, kRed},
        {"textured", {{F3, POS}, {C, COL}, {F2, TEX}}, kRed},
        {"with normals", {{F3, POS}, {F3, NRM}, {C, COL}, {F2, TEX}}, kRed},
        {"no colour: no program", {{F2, POS}, {F2, TEX}}, kBlack},
    };
    // Red and green are both offered to every row, but a format with one colour element takes only
    // red. Green would appear only if the second colour element fed the program.
    for (const auto& c : cases) EXPECT_EQ(Hex(Drawn(c.elements, {kRed, kGreen})), Hex(c.expected)) << c.what;
}

TEST_F(GfxFormatTest, AFormatWithoutElementsDrawsNothing)
{
    const int32_t id = MakeFormat({});
    // Nothing is written to the returned storage, as there is no element to fill. Two requests are
    // made so that the batch also meets such a format a second time before the flush.
    Graphics::AllocVerts(PT_TRIANGLELIST, nullptr, id, 6);
    Graphics::AllocVerts(PT_TRIANGLELIST, nullptr, id, 6);
    Graphics::Flush();
    EXPECT_TRUE(VertexFormat_Delete(id));
    EXPECT_EQ(Hex(Pixel(24, 20)), Hex(kBlack));
}

// The shader shows its second colour attribute. Named by the game, it is
// fed from the format's second colour element; unnamed, only the standard
// attributes are fed and it reads the GL's default, black.
TEST_F(GfxFormatTest, GamesShaderIsFedByTheAttributeNamesItWasGiven)
{
    // Multiplying in_Colour by 0.0 keeps the attribute in use without changing the result, so the
    // pixel shows in_Colour1 alone.
    const char* const vertex =
        "attribute vec2 in_Position; attribute vec4 in_Colour; attribute vec4 in_Colour1;"
        " uniform mat4 qb_Matrices[5]; varying vec4 v_colour;"
        " void main() { gl_Position = qb_Matrices[4] * vec4(in_Position, 0.0, 1.0); v_colour = in_Colour1 + 0.0 * in_Colour; }";
    const char* const fragment = "precision mediump float; varying vec4 v_colour; void main() { gl_FragColor = v_colour; }";
    // The row with the position last checks that names are matched to elements by what they are:
    // pairing them by place would feed in_Position from a colour.
    const struct {
        const char* what;
        std::vector<const char*> names;
        Elements elements;
        uint32_t expected;
    } cases[] = {
        {"named", {"in_Position", "in_Colour", "in_Colour1"}, {{F2, POS}, {C, COL}, {C, COL}}, kGreen},
        {"named, elements in another order", {"in_Position", "in_Colour", "in_Colour1"}, {{C, COL}, {C, COL}, {F2, POS}}, kGreen},
        {"not named", {}, {{F2, POS}, {C, COL}, {C, COL}}, kBlack},
        {"named, no second colour element", {"in_Position", "in_Colour", "in_Colour1"}, {{F2, POS}, {C, COL}}, kBlack},
    };
    for (const auto& c : cases) {
        // Names are given when the shader is made, so each row makes its own from the same source.
        // It has to be selected before Drawn, which draws with the current shader.
        Select(Make(vertex, fragment, c.names));
        EXPECT_EQ(Hex(Drawn(c.elements, {kRed, kGreen})), Hex(c.expected)) << c.what;
    }
}

TEST_F(GfxFormatTest, GamesShaderDrawsFormatsTheBuiltInProgramsCannot)
{
    Select(Make(kPlainVertex, "precision mediump float; void main() { gl_FragColor = vec4(1, 0, 1, 1); }"));
    // This position and texture format leaves the pixel black with the built-in programs, which
    // need a colour. The game's shader writes a constant magenta, so the missing colour does not
    // matter and the colour list can be empty.
    EXPECT_EQ(Hex(Drawn({{F2, POS}, {F2, TEX}}, {})), Hex(Rgba(255, 0, 255)));
}

} // namespace
