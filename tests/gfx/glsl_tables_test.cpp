// What the program table decides without a context: which vertex element
// feeds an attribute the game names, and the shape of each uniform type.
#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include "gfx/VertexFormat.h"
#include "gfx/GlslShaders.h"

namespace {

// A colour name counts only with no suffix or a plain number: 0 and 16 pass, while 17, a sign or
// trailing letters fall back to texture coordinate, as do unknown and empty names.
TEST(GlslTables, AttributeNamesMapToUsages)
{
    const struct {
        const char* name;
        int32_t usage;
    } cases[] = {
        {"in_Position", VERTEX_USAGE_POSITION}, {"in_Normal", VERTEX_USAGE_NORMAL},
        {"in_TextureCoord", VERTEX_USAGE_TEXCOORD}, {"in_Colour", VERTEX_USAGE_COLOUR},
        {"in_Colour0", VERTEX_USAGE_COLOUR}, {"in_Color16", VERTEX_USAGE_COLOUR},
        {"in_Colour17", VERTEX_USAGE_TEXCOORD}, {"in_Colour-1", VERTEX_USAGE_TEXCOORD},
        {"in_Colourful", VERTEX_USAGE_TEXCOORD}, {"in_Colour+1", VERTEX_USAGE_TEXCOORD},
        {"in_Tangent", VERTEX_USAGE_TEXCOORD}, {"", VERTEX_USAGE_TEXCOORD},
    };
    for (const auto& c : cases) EXPECT_EQ(GlslAttributeUsage(c.name), c.usage) << c.name;
}

TEST(GlslTables, UniformShapes)
{
    // Dimension is the side of a square matrix and 1 for everything else. The last two rows pin
    // the fallback of 4 and 1 for types without a shape of their own.
    const struct {
        int32_t type, components, dimension;
    } cases[] = {
        {GL_FLOAT, 1, 1},      {GL_INT, 1, 1},        {GL_BOOL, 1, 1},       {GL_FLOAT_VEC2, 2, 1},
        {GL_BOOL_VEC3, 3, 1},  {GL_INT_VEC4, 4, 1},   {GL_FLOAT_MAT2, 2, 2}, {GL_FLOAT_MAT3, 3, 3},
        {GL_FLOAT_MAT4, 4, 4}, {GL_FLOAT_MAT2x3, 4, 1}, {GL_UNSIGNED_INT, 4, 1},
    };
    for (const auto& c : cases) {
        // No row expects zero, so an output left unwritten shows up as a mismatch.
        int32_t components = 0, dimension = 0;
        GlslUniformShape(c.type, components, dimension);
        EXPECT_EQ(components, c.components) << std::hex << c.type;
        EXPECT_EQ(dimension, c.dimension) << std::hex << c.type;
    }
}

} // namespace
