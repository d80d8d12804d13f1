// Vertex buffers as game code builds them: written element by element in a
// vertex format, submitted as every primitive kind with and without a
// texture, frozen into GL buffers, and read back through the binary-buffer
// functions. Expected pixels and bytes come from the values written, not
// from the code under test.
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <string>

#include "GameShaderFixture.h"
#include "support/BuiltinCaller.h"

#include "data/BufferTable.h"
#include "gfx/TexturePage.h"
#include "gfx/VertexBufferTable.h"
#include "gfx/VertexFormat.h"
#include "gfx/bindings/VertexBufferFunctions.h"
#include "vm/FunctionRegistrars.h"

namespace {

using testsupport::Num;
using testsupport::Ref;

// Drives the vertex-buffer functions by their script names, as game code would, on top of the
// device and shader helpers of the base fixture. Tests build a format with Format, fill a buffer
// with Write, then submit it and read pixels, or copy its bytes out and compare them.
class VertexScript : public GfxGameShaderTest, protected testsupport::BuiltinCaller {
protected:
    void SetUp() override
    {
        // The base fixture comes first; the functions are then registered, since every Call in the
        // tests names one of them.
        GfxGameShaderTest::SetUp();
        InitBufferFunctions();
        InitBufferVertexFunctions();
        InitVertexFormats();
    }
    void TearDown() override
    {
        // Puts the checked writers back. FastWritersStayInsideEachVertex switches to the fast
        // ones, and without this line the tests that run after it would keep using them.
        Setup_VertexBufferFunctions(true);
        // Vertex buffers, frozen ones with their GL buffers included, go before the formats they
        // were written in and before the base fixture takes down its own part.
        FINALIZE_VertexBuffers();
        VertexFormats_Clear();
        FreeAllBuffers();
        GR_Texture_End();
        FINALIZE_Code_Function();
        GfxGameShaderTest::TearDown();
    }
    // Script functions take a vertex buffer as a typed reference, so a bare slot number is wrapped
    // here before it is passed on.
    static RValue VB(int slot) { return Ref(kVertexBufferRefType, slot); }
    // The low 32 bits of a reference hold the slot. A result that is no reference becomes -100,
    // which cannot be mistaken for a slot number.
    static int Index(RValue r) { return r.Kind() == VALUE_REF ? int(r.v64 & 0xFFFFFFFF) : -100; }
    int NewBuffer() { return Index(Call("vertex_create_buffer", {})); }
    // A format built through the script functions.
    RValue Format(const std::function<void()>& adds)
    {
        // Whatever adds calls between begin and end becomes the format, in that order. The caller
        // owns the returned value and gives it back with RELEASE_RValue.
        Call("vertex_format_begin", {});
        adds();
        return Call("vertex_format_end", {});
    }
    void Write(const char* writer, int vb, std::vector<double> values)
    {
        // The buffer goes first, as the writers expect, followed by one number for each component.
        std::vector<RValue> args{VB(vb)};
        for (double v : values) args.push_back(Num(v));
        Call(writer, std::move(args));
    }
    void Clear() { Graphics::Clear(Rgba(0, 0, 0), 1.0f, 0, 7); }
    // Source texts live as long as the shaders made from them.
    static const char* Keep(std::string text)
    {
        // A deque does not move its elements when it grows at the end, so pointers handed out
        // earlier stay valid. In a vector, a short string would move together with its characters.
        static std::deque<std::string> kept;
        return kept.emplace_back(std::move(text)).c_str();
    }
};

// The little-endian bytes of what a writer stores.
void PutFloat(std::vector<uint8_t>& out, float f)
{
    // Copying the bits into an integer and shifting them out gives the same byte order on any
    // machine. For example, 1.0f is 0x3F800000 and is stored as 00 00 80 3F.
    uint32_t u;
    std::memcpy(&u, &f, 4);
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(u >> (8 * i)));
}
// Used for packed colours: 0xFF000001 becomes 01 00 00 FF, which is red 1 and alpha 255.
void PutU32(std::vector<uint8_t>& out, uint32_t u)
{
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(u >> (8 * i)));
}

// Compares two packed colours channel by channel and allows a difference of one, because a value
// such as 0.6 passes through floats and may round either way on its return to 8 bits.
bool Near(uint32_t a, uint32_t b)
{
    for (int s = 0; s < 32; s += 8)
        if (std::abs(int(a >> s & 0xFF) - int(b >> s & 0xFF)) > 1) return false;
    return true;
}

// Each element type, fed to a game shader by the attribute name it is given
// and shown as the colour of a rectangle.
TEST_F(VertexScript, EveryElementTypeReachesTheShaderFromMemoryAndFrozen)
{
    // Each row writes one element after a 2D position, and expects both its stored bytes and the
    // colour it gives when the shader shows it. Types 1 to 4 are that many floats, 5 is a packed
    // colour and 6 is four separate bytes.
    const struct {
        const char* what;
        int type, usage;       // the element after the 2D position
        const char* writer;
        // Colours given to vertex_colour carry red in the low byte: 0x996633 is red 0x33, green
        // 0x66, blue 0x99. vertex_argb has red above green and blue instead, so 0x80336699 names
        // the same colour. The ubyte4 row passes 153 + 256 to show that only the low byte is kept.
        std::vector<double> values;
        const char* attribute;
        double scale;          // ubyte4 arrives unnormalised
        uint32_t expected;
        // Left empty for float elements, whose bytes are then worked out from values. Half alpha
        // is stored as 127, since 0.5 * 255 = 127.5 is cut down.
        std::vector<uint8_t> bytes;  // the element's bytes
    } cases[] = {
        {"float1", 1, 4, "vertex_float1", {0.2}, "in_X", 1, Rgba(51, 0, 0), {}},
        {"float2", 2, 4, "vertex_float2", {0.2, 0.4}, "in_X", 1, Rgba(51, 102, 0), {}},
        {"float3", 3, 4, "vertex_float3", {0.2, 0.4, 0.6}, "in_X", 1, Rgba(51, 102, 153), {}},
        {"float4", 4, 4, "vertex_float4", {0.6, 0.4, 0.2, 1}, "in_X", 1, Rgba(153, 102, 51), {}},
        {"colour", 5, 2, "vertex_colour", {double(0x996633), 1}, "in_Colour", 1, Rgba(51, 102, 153), {0x33, 0x66, 0x99, 0xFF}},
        {"colour at half alpha", 5, 2, "vertex_color", {double(0x996633), 0.5}, "in_Colour", 1, Rgba(51, 102, 153), {0x33, 0x66, 0x99, 127}},
        {"argb", 5, 2, "vertex_argb", {double(0x80336699u)}, "in_Colour", 1, Rgba(51, 102, 153), {0x33, 0x66, 0x99, 0x80}},
        {"ubyte4", 6, 4, "vertex_ubyte4", {51, 102, 153 + 256, 255}, "in_X", 1.0 / 255, Rgba(51, 102, 153), {51, 102, 153, 255}},
        {"normal", 3, 3, "vertex_normal", {0.2, 0.4, 0.6}, "in_Normal", 1, Rgba(51, 102, 153), {}},
        {"texcoord", 2, 4, "vertex_texcoord", {0.6, 0.2}, "in_TextureCoord", 1, Rgba(153, 51, 0), {}},
    };
    for (const auto& c : cases) {
        // The attribute is a vec4 whatever the element's size. GL fills missing components with 0,
        // 0 and 1, so float1 shows as red alone: 0.2 * 255 = 51.
        const std::string vertex = std::string("attribute vec2 in_Position; attribute vec4 ") + c.attribute +
                                   "; uniform mat4 qb_Matrices[5]; varying vec4 v;"
                                   " void main() { gl_Position = qb_Matrices[4] * vec4(in_Position, 0.0, 1.0); v = " +
                                   c.attribute + " * " + std::to_string(c.scale) + "; }";
        // The fragment shader sets alpha to 1 itself, so the rows with half alpha still expect the
        // plain colour; their alpha is checked through the stored bytes.
        Select(Make(Keep(vertex), "precision mediump float; varying vec4 v; void main() { gl_FragColor = vec4(v.rgb, 1.0); }",
                    {"in_Position", c.attribute}));
        RValue format = Format([&] {
            Call("vertex_format_add_position", {});
            Call("vertex_format_add_custom", {Num(c.type), Num(c.usage)});
        });
        const int vb = NewBuffer();
        Call("vertex_begin", {VB(vb), format});
        // Two triangles cover x 8 to 40 and y 8 to 32. Pixel (24, 20) is in the middle, and (50,
        // 40) lies outside and must stay black.
        const float xs[6] = {8, 40, 40, 40, 8, 8}, ys[6] = {8, 8, 32, 32, 32, 8};
        std::vector<uint8_t> expectedBytes;
        for (int i = 0; i < 6; ++i) {
            // The position comes before the element because the format lists them in that order.
            // The expected bytes are gathered alongside, from the inputs alone.
            Write("vertex_position", vb, {xs[i], ys[i]});
            Write(c.writer, vb, c.values);
            PutFloat(expectedBytes, xs[i]);
            PutFloat(expectedBytes, ys[i]);
            if (!c.bytes.empty()) expectedBytes.insert(expectedBytes.end(), c.bytes.begin(), c.bytes.end());
            else for (double v : c.values) PutFloat(expectedBytes, float(v));
        }
        Call("vertex_end", {VB(vb)});
        EXPECT_EQ(CallNumber("vertex_get_number", {VB(vb)}), 6) << c.what;

        // Copies the vertices into a binary buffer with alignment 1, so no padding gets in. It has
        // to happen before the freeze below, as a frozen vertex buffer refuses to be read back.
        const int copy = Index(Call("buffer_create_from_vertex_buffer", {VB(vb), Num(0), Num(1)}));
        const IBuffer* bytes = GetIBuffer(copy);
        ASSERT_NE(bytes, nullptr) << c.what;
        EXPECT_EQ(std::vector<uint8_t>(bytes->Data(), bytes->Data() + bytes->Size()), expectedBytes) << c.what;

        Clear();
        // A texture of -1 means none. The six vertices may wait in the batch, hence the flush
        // before the pixels are read.
        Call("vertex_submit", {VB(vb), Num(PT_TRIANGLELIST), Num(-1)});
        Graphics::Flush();
        EXPECT_TRUE(Near(Pixel(24, 20), c.expected)) << c.what << " from memory: " << Hex(Pixel(24, 20));
        EXPECT_EQ(Hex(Pixel(50, 40)), Hex(Rgba(0, 0, 0))) << c.what;

        EXPECT_EQ(CallNumber("vertex_freeze", {VB(vb)}), 0) << c.what;
        // Wipes the result of the first submit, so the pixel below can only come from the frozen
        // buffer.
        Clear();
        Call("vertex_submit", {VB(vb), Num(PT_TRIANGLELIST), Num(-1)});
        Graphics::Flush();
        EXPECT_TRUE(Near(Pixel(24, 20), c.expected)) << c.what << " frozen: " << Hex(Pixel(24, 20));
        EXPECT_EQ(Hex(Pixel(50, 40)), Hex(Rgba(0, 0, 0))) << c.what;
        // Every pass makes its own format, so every pass releases it.
        RELEASE_RValue(&format);
    }
    EXPECT_TRUE(Errors().empty());
}

// Every primitive kind through the built-in programs, untextured in the
// vertices' colour and textured with a page whose left half is green and
// right half blue: the texture coordinates place each colour.
TEST_F(VertexScript, EveryPrimitiveKindDrawsWithAndWithoutATexture)
{
    // Four texels in one row: two green, then two blue.
    const uint8_t texels[16] = {0, 255, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255};
    const int texture = GR_Texture_Create_And_Fill(4, 1, texels, sizeof texels, eTextureFormat_A8R8G8B8, 0);
    ASSERT_GE(texture, 0);
    RValue format = Format([&] {
        Call("vertex_format_add_position_3d", {});
        Call("vertex_format_add_colour", {});
        Call("vertex_format_add_texcoord", {});
    });
    using Points = std::vector<std::array<float, 2>>;
    // All shapes cover pixels (17, 20) and (30, 20), so one pair of checks serves every kind.
    // Points and lines sit at .5 to pass through pixel centres.
    const struct {
        const char* what;
        int prim;
        Points points;
    } kinds[] = {
        {"point list", PT_POINTLIST, {{17.5f, 20.5f}, {30.5f, 20.5f}}},
        {"line list", PT_LINELIST, {{4, 20.5f}, {24, 20.5f}, {24, 20.5f}, {60, 20.5f}}},
        {"line strip", PT_LINESTRIP, {{4, 20.5f}, {24, 20.5f}, {60, 20.5f}}},
        {"triangle list", PT_TRIANGLELIST, {{8, 8}, {40, 8}, {40, 32}, {40, 32}, {8, 32}, {8, 8}}},
        {"triangle strip", PT_TRIANGLESTRIP, {{8, 8}, {40, 8}, {8, 32}, {40, 32}}},
        {"triangle fan", PT_TRIANGLEFAN, {{8, 8}, {40, 8}, {40, 32}, {8, 32}}},
    };
    const uint32_t vertexColour = Rgba(200, 100, 50), green = Rgba(0, 255, 0), blue = Rgba(0, 0, 255);
    for (const auto& k : kinds) {
        for (const bool textured : {false, true}) {
            const std::string what = std::string(k.what) + (textured ? ", textured" : "");
            // The textured runs use white vertices so that the texture's colours come through
            // untinted. The mask drops alpha, which vertex_colour takes as a separate argument.
            const uint32_t colour = textured ? 0xFFFFFF : (vertexColour & 0xFFFFFF);
            // Built twice: one stays in memory, one is frozen.
            int vbs[2];
            for (int& vb : vbs) {
                vb = NewBuffer();
                Call("vertex_begin", {VB(vb), format});
                for (const auto& [x, y] : k.points) {
                    Write("vertex_position_3d", vb, {x, y, 0});
                    Write("vertex_colour", vb, {double(colour), 1});
                    // Maps x from 8 to 40 onto u from 0 to 1. The centre of pixel 17 gets (17.5 -
                    // 8) / 32, about 0.30, which is the second texel and green; pixel 30 gets
                    // about 0.70, the third texel and blue. Line ends outside that range do not
                    // matter, as u runs evenly along the line.
                    Write("vertex_texcoord", vb, {(x - 8) / 32, 0.5});
                }
                Call("vertex_end", {VB(vb)});
            }
            // Fans are drawn only from memory here; the refusal of a frozen one is checked after
            // the loop.
            const bool canFreeze = k.prim != PT_TRIANGLEFAN;
            if (canFreeze) { EXPECT_EQ(CallNumber("vertex_freeze", {VB(vbs[1])}), 0) << what; }
            const uint32_t left = textured ? green : vertexColour, right = textured ? blue : vertexColour;
            for (int which = 0; which < (canFreeze ? 2 : 1); ++which) {
                Clear();
                // The index picks the copy: 0 is the buffer kept in memory, 1 the frozen one.
                Call("vertex_submit", {VB(vbs[which]), Num(k.prim), Num(textured ? texture : -1)});
                Graphics::Flush();
                const char* how = which ? " frozen" : " in memory";
                EXPECT_EQ(Hex(Pixel(17, 20)), Hex(left)) << what << how;
                EXPECT_EQ(Hex(Pixel(30, 20)), Hex(right)) << what << how;
                // Row 40 lies below every shape.
                EXPECT_EQ(Hex(Pixel(17, 40)), Hex(Rgba(0, 0, 0))) << what << how;
            }
        }
    }
    // A GL buffer draws no fans.
    const int fan = NewBuffer();
    Call("vertex_begin", {VB(fan), format});
    Write("vertex_position_3d", fan, {0, 0, 0});
    Write("vertex_colour", fan, {0, 1});
    Write("vertex_texcoord", fan, {0, 0});
    Call("vertex_end", {VB(fan)});
    Call("vertex_freeze", {VB(fan)});
    // Freezing a fan's vertices is no error in itself, since a buffer does not know its primitive
    // kind. Checking here pins the error that follows on the submit.
    EXPECT_TRUE(Errors().empty());
    Call("vertex_submit", {VB(fan), Num(PT_TRIANGLEFAN), Num(-1)});
    EXPECT_EQ(Errors(), std::vector<std::string>{"vertex_submit: Primitive type error."});
    RELEASE_RValue(&format);
}

// A 2D position and a colour per vertex, six vertices of two triangles.
class VertexRanges : public VertexScript {
protected:
    // Fills a buffer in memory with six vertices and hands the format back through the reference,
    // which the test must release. Vertex i is at (i, 10 * i) with colour i + 1, so no two
    // vertices have the same bytes and a copy from the wrong start shows.
    int Filled(RValue& format)
    {
        format = Format([&] {
            Call("vertex_format_add_position", {});
            Call("vertex_format_add_colour", {});
        });
        const int vb = NewBuffer();
        Call("vertex_begin", {VB(vb), format});
        for (int i = 0; i < 6; ++i) {
            Write("vertex_position", vb, {double(i), double(10 * i)});
            Write("vertex_colour", vb, {double(i + 1), 1});
        }
        Call("vertex_end", {VB(vb)});
        return vb;
    }
    // Vertex i's bytes as written.
    static std::vector<uint8_t> Vertices(int first, int count)
    {
        // Rebuilds what Filled wrote without reading the vertex buffer: 12 bytes for each vertex,
        // two floats and a packed colour. Vertex 2 is 2.0, 20.0 and 0xFF000003.
        std::vector<uint8_t> out;
        for (int i = first; i < first + count; ++i) {
            PutFloat(out, float(i));
            PutFloat(out, float(10 * i));
            PutU32(out, 0xFF000000u | uint32_t(i + 1));
        }
        return out;
    }
    static std::vector<uint8_t> Bytes(int index, int from = 0)
    {
        // A missing buffer gives an empty vector, so a failed create ends in a plain mismatch and
        // not in a null access. The from offset must not exceed the buffer's size.
        const IBuffer* b = GetIBuffer(index);
        return b ? std::vector<uint8_t>(b->Data() + from, b->Data() + b->Size()) : std::vector<uint8_t>{};
    }
};

TEST_F(VertexRanges, BufferFunctionsCopyTheVerticesAsked)
{
    RValue format;
    const int vb = Filled(format);
    // From vertex 2, three vertices.
    const int ext = Index(Call("buffer_create_from_vertex_buffer_ext", {VB(vb), Num(0), Num(1), Num(2), Num(3)}));
    EXPECT_EQ(Bytes(ext), Vertices(2, 3));
    // A count past the end is cut to the vertices there are.
    const int cut = Index(Call("buffer_create_from_vertex_buffer_ext", {VB(vb), Num(0), Num(1), Num(4), Num(100)}));
    // Of the 100 vertices asked for from vertex 4, only 4 and 5 exist, so 24 bytes come back.
    EXPECT_EQ(Bytes(cut), Vertices(4, 2));
    // Into a grow buffer at offset 5, which grows to hold them.
    const int grow = Index(Call("buffer_create", {Num(1), Num(1), Num(1)}));
    // Starting at vertex 1 leaves five vertices, or 60 bytes. Behind the offset of 5 they need 65
    // bytes, so the one-byte buffer has to grow.
    Call("buffer_copy_from_vertex_buffer", {VB(vb), Num(1), Num(100), Ref(kBufferRefType, grow), Num(5)});
    ASSERT_EQ(GetIBuffer(grow)->Size(), 5u + 5 * 12);
    EXPECT_EQ(Bytes(grow, 5), Vertices(1, 5));
    EXPECT_TRUE(Errors().empty());

    // The limits are probed at their edges: six vertices make 6 the first start out of range. A
    // count of 0 is refused, whereas a count that is too large is merely cut, as above.
    const struct {
        const char* function;
        std::vector<double> args;  // after the vertex buffer
        const char* error;
    } refusals[] = {
        {"buffer_create_from_vertex_buffer", {0, 0}, "buffer_create_from_vertex_buffer: Illegal alignment size"},
        {"buffer_create_from_vertex_buffer_ext", {0, 1, 6, 1}, "buffer_create_from_vertex_buffer_ext: Specified start vertex out of range."},
        {"buffer_create_from_vertex_buffer_ext", {0, 1, 0, 0}, "buffer_create_from_vertex_buffer_ext: Specified number of verts invalid."},
        {"buffer_copy_from_vertex_buffer", {-1, 2, double(grow), 0}, "buffer_copy_from_vertex_buffer: Specified start vertex out of range."},
        {"buffer_copy_from_vertex_buffer", {0, 2, 77, 0}, "buffer_copy_from_vertex_buffer: Illegal Destination Buffer Index"},
    };
    for (const auto& r : refusals) {
        std::vector<RValue> args{VB(vb)};
        for (double v : r.args) args.push_back(Num(v));
        Call(r.function, std::move(args));
        // Each pass expects exactly one message, so reading Errors must also empty it; otherwise
        // the second pass would see two.
        EXPECT_EQ(Errors(), std::vector<std::string>{r.error}) << r.function;
    }
    // Freezing comes last because the reads above need the vertices in memory.
    Call("vertex_freeze", {VB(vb)});
    Call("buffer_create_from_vertex_buffer", {VB(vb), Num(0), Num(1)});
    EXPECT_EQ(Errors(), std::vector<std::string>{"buffer_create_from_vertex_buffer: Can't create buffer from frozen vertex buffer."});
    RELEASE_RValue(&format);
}

TEST_F(VertexRanges, UpdatesFromBinaryBuffersAndOtherVertexBuffers)
{
    RValue format;
    const int vb = Filled(format);
    // Vertex 1's bytes into a fresh buffer at vertex 3.
    const int empty = NewBuffer();
    // The arguments are destination, destination vertex, source, source vertex and count.
    Call("vertex_update_buffer_from_vertex", {VB(empty), Num(3), VB(vb), Num(1), Num(1)});
    // Writing one vertex at position 3 of an empty buffer makes it 3 + 1 = 4 vertices long.
    EXPECT_EQ(CallNumber("vertex_get_number", {VB(empty)}), 4);
    const int out = Index(Call("buffer_create_from_vertex_buffer_ext", {VB(empty), Num(0), Num(1), Num(3), Num(1)}));
    EXPECT_EQ(Bytes(out), Vertices(1, 1));
    // A binary buffer's bytes land on a component boundary, or are refused.
    const int source = Index(Call("buffer_create", {Num(8), Num(0), Num(1)}));
    // Eight bytes, the position (7, 70), which is one whole element and smaller than a vertex.
    std::vector<uint8_t> two;
    PutFloat(two, 7);
    PutFloat(two, 70);
    std::memcpy(GetIBuffer(source)->Data(), two.data(), 8);
    // The offset counts bytes. Byte 2 falls inside the first float of the position, so the write
    // is refused.
    Call("vertex_update_buffer_from_buffer", {VB(vb), Num(2), Ref(kBufferRefType, source)});
    EXPECT_EQ(Errors(), std::vector<std::string>{
                            "vertex_update_buffer_from_buffer: destination offset must be aligned to a vertex element"});
    // Byte 60 is where vertex 5 starts, at 5 * 12. Its position is replaced and the buffer keeps
    // its length.
    Call("vertex_update_buffer_from_buffer", {VB(vb), Num(12 * 5), Ref(kBufferRefType, source)});
    const int back = Index(Call("buffer_create_from_vertex_buffer_ext", {VB(vb), Num(0), Num(1), Num(5), Num(1)}));
    std::vector<uint8_t> expected = two;
    // The colour behind the new position must survive: vertex 5 was written with colour 6.
    PutU32(expected, 0xFF000006u);
    EXPECT_EQ(Bytes(back), expected);
    EXPECT_TRUE(Errors().empty());
    RELEASE_RValue(&format);
}

// Refusals that keep every read and write inside the buffer's bytes.
TEST_F(VertexRanges, MisuseIsRefusedAndTouchesNoBytes)
{
    RValue format;
    const int vb = Filled(format);
    // Every case in the table works on a buffer that is already frozen, and each must be refused
    // with its own message.
    Call("vertex_freeze", {VB(vb)});
    const struct {
        const char* function;
        std::vector<RValue> args;
        const char* error;
    } cases[] = {
        {"vertex_begin", {VB(vb), format}, "Illegal vertex buffer specified"},
        {"vertex_position", {VB(vb), Num(1), Num(2)}, "VERTEX BUILDER: Illegal vertex buffer specified."},
        {"vertex_end", {VB(vb)}, "Illegal vertex buffer specified."},
        {"vertex_update_buffer_from_vertex", {VB(vb), Num(0), VB(NewBuffer())}, "vertex_update_buffer_from_vertex: destination vertex buffer cannot be frozen"},
        {"vertex_freeze", {VB(vb)}, "vertex_freeze: Illegal vertex buffer specified."},
    };
    for (const auto& c : cases) {
        std::vector<RValue> args;
        for (const RValue& a : c.args) {
            // Call takes over the arguments it is given, so it gets a copy and the table keeps its
            // own. The copy is set to undefined first so that ASSIGN_RValue does not meet an
            // uninitialised value.
            RValue copy;
            SetUndefined(&copy);
            ASSIGN_RValue(&copy, &a);
            args.push_back(copy);
        }
        Call(c.function, std::move(args));
        EXPECT_EQ(Errors(), std::vector<std::string>{c.error}) << c.function;
    }
    for (const auto& c : cases)
        for (const RValue& a : c.args) RELEASE_RValue(const_cast<RValue*>(&a));
    // None of the refused calls changed the vertex count.
    EXPECT_EQ(CallNumber("vertex_get_number", {VB(vb)}), 6);

    // A format deleted while a buffer is being written is no longer read.
    RValue other = Format([&] { Call("vertex_format_add_position", {}); });
    const int open = NewBuffer();
    Call("vertex_begin", {VB(open), other});
    // The buffer still names this format while it is being written, so the next writer has to
    // notice that it is gone.
    Call("vertex_format_delete", {other});
    Call("vertex_position", {VB(open), Num(1), Num(2)});
    EXPECT_EQ(Errors(), std::vector<std::string>{"VERTEX BUILDER: vertex format invalid"});
    RELEASE_RValue(&format);
}

// The fast writers store elements in sequence with no format checks, but an
// element that would run past the end of the vertex is refused, and a vertex
// of elements smaller than the format's still takes a whole stride.
TEST_F(VertexRanges, FastWritersStayInsideEachVertex)
{
    RValue format = Format([&] {
        Call("vertex_format_add_position", {});
        Call("vertex_format_add_colour", {});
    });
    // False selects the fast writers. TearDown switches back to the checked ones.
    Setup_VertexBufferFunctions(false);
    const int vb = NewBuffer();
    Call("vertex_begin", {VB(vb), format});
    // Two ordinary vertices come first, to show that well-formed data is stored just as the
    // checked writers store it.
    for (int i = 0; i < 2; ++i) {
        Write("vertex_position", vb, {double(i), double(10 * i)});
        Write("vertex_colour", vb, {double(i + 1), 1});
    }
    // A vertex whose first element is 4 bytes (float1) then a float4 that
    // would end 8 bytes past the 12-byte vertex.
    Write("vertex_float1", vb, {7});
    // The float1 used bytes 0 to 3, so a float4 would reach byte 20 of a 12-byte vertex. Being
    // refused, it leaves the write position where it was.
    Write("vertex_float4", vb, {1, 2, 3, 4});
    EXPECT_EQ(Errors(), std::vector<std::string>{"VERTEX BUILDER: vertex_float4 writes past the end of the vertex format"});
    // Takes bytes 4 to 7, straight after the float1, and leaves the last four bytes of the vertex
    // unwritten.
    Write("vertex_argb", vb, {double(0xFF000003u)});
    Call("vertex_end", {VB(vb)});
    // The third vertex counts as whole although only 8 of its 12 bytes were written.
    EXPECT_EQ(CallNumber("vertex_get_number", {VB(vb)}), 3);
    const int out = Index(Call("buffer_create_from_vertex_buffer", {VB(vb), Num(0), Num(1)}));
    std::vector<uint8_t> expected = Vertices(0, 2);
    PutFloat(expected, 7);
    // The argb value 0xFF000003 has 3 in blue. Stored as red, green, blue, alpha it is 00 00 03
    // FF, which reads as 0xFF030000.
    PutU32(expected, 0xFF030000u);
    PutU32(expected, 0);  // the gap the small element left
    EXPECT_EQ(Bytes(out), expected);
    // Even without format checks, the fast writers refuse a frozen buffer.
    Call("vertex_freeze", {VB(vb)});
    Call("vertex_position", {VB(vb), Num(1), Num(2)});
    EXPECT_EQ(Errors(), std::vector<std::string>{"VERTEX BUILDER: Illegal vertex buffer specified."});
    RELEASE_RValue(&format);
}

// Four vertices of a triangle list leave a part triangle: submitted, the
// stray vertex would be paired with the next triangles batched.
TEST_F(VertexRanges, APartPrimitiveIsRefusedAndLaterDrawsKeepInStep)
{
    // This refusal is reported on the console and not as a script error, which is why Errors is
    // still empty at the end.
    ConsoleLines console;
    RValue format = Format([&] {
        Call("vertex_format_add_position", {});
        Call("vertex_format_add_colour", {});
    });
    const int vb = NewBuffer();
    Call("vertex_begin", {VB(vb), format});
    // The first three points form a small triangle over pixel (1, 1); the fourth is the stray.
    for (const auto& [x, y] : std::vector<std::array<float, 2>>{{0, 0}, {4, 0}, {0, 4}, {60, 44}}) {
        Write("vertex_position", vb, {x, y});
        Write("vertex_colour", vb, {double(0x0000FF), 1});
    }
    Call("vertex_end", {VB(vb)});
    Clear();
    Call("vertex_submit", {VB(vb), Num(PT_TRIANGLELIST), Num(-1)});
    // Drawn straight after the refused submit. Had the stray vertex entered the batch, the
    // rectangle's corners would be grouped one vertex out of step and its middle would not be
    // plain green.
    Rect(8, 8, 40, 32, Rgba(0, 255, 0));
    Graphics::Flush();
    EXPECT_TRUE(console.Has("vertex_submit: 4 vertices do not make whole primitives of type 4"));
    EXPECT_EQ(Hex(Pixel(24, 20)), Hex(Rgba(0, 255, 0)));
    // The submit is refused as a whole: even its one complete triangle is not drawn.
    EXPECT_EQ(Hex(Pixel(1, 1)), Hex(Rgba(0, 0, 0)));
    // Three of them make a whole triangle.
    Call("vertex_submit_ext", {VB(vb), Num(PT_TRIANGLELIST), Num(-1), Num(0), Num(3)});
    Graphics::Flush();
    // The colour 0x0000FF is red, because red sits in the low byte.
    EXPECT_EQ(Hex(Pixel(1, 1)), Hex(Rgba(255, 0, 0)));
    EXPECT_TRUE(Errors().empty());
    RELEASE_RValue(&format);
}

// A frozen buffer drawn right after the game's shader is reset draws with
// the built-in programs, though the batch is empty when the reset is applied.
TEST_F(VertexRanges, AFrozenBufferDrawsWithTheShaderJustChosen)
{
    RValue format = Format([&] {
        Call("vertex_format_add_position", {});
        Call("vertex_format_add_colour", {});
    });
    const int vb = NewBuffer();
    Call("vertex_begin", {VB(vb), format});
    // Corners in strip order: top left, top right, bottom left, bottom right.
    for (const auto& [x, y] : std::vector<std::array<float, 2>>{{8, 8}, {40, 8}, {8, 32}, {40, 32}}) {
        Write("vertex_position", vb, {x, y});
        Write("vertex_colour", vb, {double(0x0000FF), 1});
    }
    Call("vertex_end", {VB(vb)});
    ASSERT_EQ(CallNumber("vertex_freeze", {VB(vb)}), 0);
    // This shader paints magenta and ignores the vertex colour, so the pixel tells which program
    // drew: magenta for the game's shader, red for the built-in one.
    Select(Make("attribute vec2 in_Position; attribute vec4 in_Colour; uniform mat4 qb_Matrices[5];"
                " void main() { gl_Position = qb_Matrices[4] * vec4(in_Position, 0.0, 1.0); }",
                "precision mediump float; void main() { gl_FragColor = vec4(1.0, 0.0, 1.0, 1.0); }",
                {"in_Position", "in_Colour"}));
    Call("vertex_submit", {VB(vb), Num(PT_TRIANGLESTRIP), Num(-1)});
    // Read without a flush, as a frozen buffer is drawn at once and does not wait in the batch.
    EXPECT_EQ(Hex(Pixel(24, 20)), Hex(Rgba(255, 0, 255)));
    // Null goes back to the built-in programs. The change must take effect by the next submit,
    // even though no batched vertices are there to push it through.
    Select(nullptr);
    Clear();
    Call("vertex_submit", {VB(vb), Num(PT_TRIANGLESTRIP), Num(-1)});
    EXPECT_EQ(Hex(Pixel(24, 20)), Hex(Rgba(255, 0, 0)));
    RELEASE_RValue(&format);
}

} // namespace
