// Uniform values on the current shader: how many components and elements
// reach the device for each uniform shape, and the calls that send nothing.
// The device's program table is a recorder here.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "data/Buffer.h"
#include "data/BufferTable.h"
#include "gfx/GraphicsMatrices.h"
#include "gfx/Shader.h"
#include "gfx/ShaderPrograms.h"
#include "support/BuiltinCaller.h"
#include "vm/FunctionRegistrars.h"
#include "vm/FunctionTable.h"

namespace {

// handle: location, components, dimension, floats, array size
const ShaderUniformInfo kUniforms[] = {
    {10, 4, 1, 4, 1},   // vec4
    {11, 1, 1, 1, 1},   // float
    {12, 2, 1, 2, 8},   // vec2[8]
    {13, 4, 4, 16, 1},  // mat4
    {14, 3, 3, 9, 1},   // mat3
};

// One line per upload, in the order sent. The recorder's lambdas capture nothing, so they reach
// the tests through this global, and each table-driven case clears it first.
std::vector<std::string> g_sent;

// Writes one upload as "kind location shapexcount: values", for example "f 10 2x1: 1 2" for two
// components in one element at location 10. perElement is the number of values in an element: the
// components of a vector, or the dimension squared for a matrix.
template <typename T>
void Record(const char* kind, int location, int shape, int count, const T* values, int perElement)
{
    std::string line = std::string(kind) + " " + std::to_string(location) + " " + std::to_string(shape) + "x" +
                       std::to_string(count) + ":";
    // Reads count * perElement values, so the caller's data must really be that long. Values are
    // cut to int, which loses nothing here because the tests send whole numbers.
    for (int i = 0; i < count * perElement; ++i) line += " " + std::to_string(int(values[i]));
    g_sent.push_back(line);
}

// The entries are matched by position, so their order must follow the members of
// ShaderProgramBackend. Nothing is compiled: the first entry just returns 0, and Shader_Setup is
// expected to succeed with that.
const ShaderProgramBackend kRecorder = {
    [](const char*, const char*, std::string*, bool*, int, const char* const*) { return 0; },
    [](int, const char*) { return -1; },
    [](int, const char*) { return -1; },
    [](int) {},
    nullptr,
    [](int, int handle, ShaderUniformInfo* out) {
        // A handle is an index into kUniforms, so -1 and 5 are both refused here.
        if (handle < 0 || handle >= int(std::size(kUniforms))) return false;
        *out = kUniforms[handle];
        return true;
    },
    [](int location, int components, int count, const float* v) { Record("f", location, components, count, v, components); },
    [](int location, int components, int count, const int* v) { Record("i", location, components, count, v, components); },
    [](int location, int dimension, int count, const float* v) {
        // A mat4 element holds 16 values, a mat3 element 9.
        Record("m", location, dimension, count, v, dimension * dimension);
    },
};

// Gives each test a current shader in slot 0, with the recorder standing in for the device.
class ShaderUniforms : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Installed before Shader_Setup, which has to build its program through the recorder.
        ShaderPrograms_SetBackend(&kRecorder);
        auto* shader = new Shader();
        // The index has to agree with the shader's place in g_Shaders, here the first.
        shader->index = 0;
        g_Shaders.push_back(shader);
        ASSERT_TRUE(Shader_Setup(shader));
        Shader_Set(shader);
        FlushShader();
        // Drops whatever setting up may have recorded, so tests see just their own uploads.
        g_sent.clear();
    }
    void TearDown() override
    {
        // Runs while the recorder is still installed, so that releasing programs has a backend to
        // go to. The shaders made with new are not deleted anywhere else in these tests.
        Shader_FreeAll();
        ShaderPrograms_SetBackend(nullptr);
    }
};

// Counts from 1 to n: the values differ, so a wrong order shows, and none is 0, so a padded
// component stands out.
std::vector<float> Floats(int n)
{
    std::vector<float> v;
    for (int i = 1; i <= n; ++i) v.push_back(float(i));
    return v;
}

std::vector<int> Ints(int n)
{
    std::vector<int> v;
    for (int i = 1; i <= n; ++i) v.push_back(i);
    return v;
}

TEST_F(ShaderUniforms, ShapesDecideWhatIsSent)
{
    // 32 values in a mat4 make two matrices in one upload. The integers arrive as a float matrix,
    // hence the "m".
    const std::string mat4x2 = [] {
        std::string s = "m 13 4x2:";
        for (int i = 1; i <= 32; ++i) s += " " + std::to_string(i);
        return s;
    }();
    struct Case {
        const char* what;
        std::function<bool()> call;
        // The setter's return value, which is not the same as an upload having happened: fifteen
        // floats on a mat4 return true and send nothing.
        bool sent;
        std::vector<std::string> expected;
    };
    // Single-value setters send the smaller of the values given and the uniform's components, so
    // two values on a vec4 go as 2 and six on a float as 1. Vector arrays round up to whole
    // elements: seven floats in pairs make four elements, with a 0 filling the eighth place.
    // Matrices round down: 32 / 16 is two, 15 / 16 is none.
    const std::vector<Case> cases = {
        {"two values on a vec4", [] { return Shader_Set_Uniform_F(0, 2, 1.5, 2, 9, 9); }, true, {"f 10 2x1: 1 2"}},
        {"six values on a float", [] { return Shader_Set_Uniform_F(1, 6, 3, 4, 5, 6); }, true, {"f 11 1x1: 3"}},
        {"integers truncate", [] { return Shader_Set_Uniform_I(0, 4, 1.9, -1.9, 2, 3); }, true, {"i 10 4x1: 1 -1 2 3"}},
        {"seven floats on a vec2[8]: four elements, the last padded",
         [] { const auto v = Floats(7); return Shader_Set_Uniform_FA(2, 7, v.data()); }, true,
         {"f 12 2x4: 1 2 3 4 5 6 7 0"}},
        {"sixteen floats on a vec2[8]", [] { const auto v = Floats(16); return Shader_Set_Uniform_FA(2, 16, v.data()); },
         true, {"f 12 2x8: 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16"}},
        {"32 integers on a mat4: two matrices", [] { const auto v = Ints(32); return Shader_Set_Uniform_IA(3, 32, v.data()); },
         true, {mat4x2}},
        {"fifteen floats on a mat4: no whole matrix",
         [] { const auto v = Floats(15); return Shader_Set_Uniform_FA(3, 15, v.data()); }, true, {}},
        {"matrices only to four-component uniforms",
         [] { const auto v = Floats(16); return Shader_Set_Uniform_Matrix_N(4, 1, v.data()); }, false, {}},
        {"negative handle", [] { return Shader_Set_Uniform_F(-1, 1, 1, 0, 0, 0); }, false, {}},
        {"handle beyond the uniforms", [] { return Shader_Set_Uniform_I(5, 1, 1, 0, 0, 0); }, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_sent.clear();
        EXPECT_EQ(c.call(), c.sent);
        EXPECT_EQ(g_sent, c.expected);
    }
}

TEST_F(ShaderUniforms, NothingIsSentWithoutACurrentProgram)
{
    // First way to have no program: no shader is current at all.
    Shader_Set(nullptr);
    FlushShader();
    EXPECT_FALSE(Shader_Set_Uniform_F(0, 1, 1, 0, 0, 0));
    // A shader that failed to build is current with no program.
    auto* failed = new Shader();
    // Added to the table without Shader_Setup, so it has no program although it can be made
    // current.
    failed->index = 1;
    g_Shaders.push_back(failed);
    Shader_Set(failed);
    FlushShader();
    EXPECT_EQ(Shader_Current(), failed);
    EXPECT_FALSE(Shader_Set_Uniform_F(0, 1, 1, 0, 0, 0));
    // With no program to ask, the base texture's stage falls back to 0.
    EXPECT_EQ(Shader_BaseTextureStage(), 0);
    EXPECT_TRUE(g_sent.empty());
}

// The same shader and recorder, now reached through the script functions by name, plus a buffer
// holding the floats 1 to 4.
class ShaderScript : public ShaderUniforms, protected testsupport::BuiltinCaller {
protected:
    void SetUp() override
    {
        // The shader must be current before any script call, so the base fixture goes first.
        // TearDown undoes the steps in reverse.
        ShaderUniforms::SetUp();
        InitShaderFunctions();
        // 16 bytes, exactly the four floats copied in below, so the bounds cases can work against
        // a known end.
        m_buffer = CreateBuffer(16, eBuffer_Format_Fixed, 1);
        const float values[4] = {1, 2, 3, 4};
        std::memcpy(GetIBuffer(m_buffer)->Data(), values, sizeof values);
    }
    void TearDown() override
    {
        FreeIBuffer(m_buffer);
        FINALIZE_Code_Function();
        ShaderUniforms::TearDown();
    }
    int32_t m_buffer = -1;
};

TEST_F(ShaderScript, ArraysAndSelectionFromGameCode)
{
    using testsupport::ArrayOf;
    using testsupport::Num;
    const auto numbers = [](int n) {
        std::vector<RValue> items;
        for (int i = 1; i <= n; ++i) items.push_back(Num(i));
        return ArrayOf(items);
    };
    struct Case {
        const char* what;
        const char* name;
        // A function, so that a case's arguments are built when it runs and arrays are made
        // afresh.
        std::function<std::vector<RValue>()> args;
        std::vector<std::string> errors;
        // Counts uploads without looking at their content, since the shapes are covered by
        // ShapesDecideWhatIsSent.
        size_t uploads;
        std::string result;
    };
    // The order matters at the end: the failed shader_set(7) must leave shader 0 current, which
    // the next case reads, and shader_reset must then turn that into -1. For the buffer, two
    // floats from offset 8 end at 8 + 2 * 4 = 16, the last byte allowed, while offset 9 ends at 17
    // and is refused. Twenty matrix values send one matrix and drop four; fifteen raise an error
    // here, whereas Shader_Set_Uniform_FA just sends nothing.
    const std::vector<Case> cases = {
        {"array setter without an array", "shader_set_uniform_f_array", [] { return std::vector<RValue>{Num(0), Num(5)}; },
         {"Illegal argument type"}, 0, "undefined undefined"},
        {"empty array", "shader_set_uniform_i_array", [&] { return std::vector<RValue>{Num(0), numbers(0)}; },
         {"Illegal array count"}, 0, "undefined undefined"},
        {"fifteen matrix values", "shader_set_uniform_matrix_array", [&] { return std::vector<RValue>{Num(3), numbers(15)}; },
         {"Illegal array count"}, 0, "undefined undefined"},
        {"twenty matrix values: one matrix", "shader_set_uniform_matrix_array",
         [&] { return std::vector<RValue>{Num(3), numbers(20)}; }, {}, 1, "undefined undefined"},
        {"single values", "shader_set_uniform_f", [] { return std::vector<RValue>{Num(0), Num(1), Num(2)}; }, {}, 1,
         "undefined undefined"},
        {"floats from a buffer, ending at its end", "shader_set_uniform_f_buffer",
         [this] { return std::vector<RValue>{Num(2), Num(m_buffer), Num(8), Num(2)}; }, {}, 1, "undefined undefined"},
        {"one byte past the buffer", "shader_set_uniform_f_buffer",
         [this] { return std::vector<RValue>{Num(2), Num(m_buffer), Num(9), Num(2)}; },
         {"Illegal Buffer Count 2. Trying to read outside of the buffer."}, 0, "undefined undefined"},
        {"negative offset", "shader_set_uniform_f_buffer",
         [this] { return std::vector<RValue>{Num(2), Num(m_buffer), Num(-4), Num(1)}; }, {"Illegal Buffer Offset -4"}, 0,
         "undefined undefined"},
        {"no such buffer", "shader_set_uniform_f_buffer",
         [this] { return std::vector<RValue>{Num(2), Num(m_buffer + 1), Num(0), Num(1)}; },
         {"Illegal Buffer Index " + std::to_string(m_buffer + 1)}, 0, "undefined undefined"},
        {"shader outside the table", "shader_set", [] { return std::vector<RValue>{Num(7)}; }, {"Illegal shader handle"}, 0,
         "undefined undefined"},
        {"current shader", "shader_current", [] { return std::vector<RValue>{}; }, {}, 0, "ref ref shader 0"},
        {"reset", "shader_reset", [] { return std::vector<RValue>{Num(0)}; }, {}, 0, "undefined undefined"},
        {"none current after reset", "shader_current", [] { return std::vector<RValue>{}; }, {}, 0, "number -1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_sent.clear();
        RValue result = Call(c.name, c.args());
        EXPECT_EQ(Errors(), c.errors);
        EXPECT_EQ(g_sent.size(), c.uploads);
        EXPECT_EQ(testsupport::Shown(result), c.result);
        RELEASE_RValue(&result);
    }
}

// The world matrix in force goes as one matrix, and only to a
// four-component uniform.
TEST_F(ShaderScript, UniformMatrixSendsTheWorldMatrix)
{
    // g_Matrices is global, so the world matrix is put back at the end for whatever test runs
    // next.
    const qxMatrix saved = g_Matrices[MATRIX_WORLD];
    std::string expected = "m 13 4x1:";
    for (int i = 0; i < 16; ++i) {
        // Sixteen different values, so a transposed or shifted matrix would not match the expected
        // line.
        g_Matrices[MATRIX_WORLD].m[i] = float(i + 1);
        expected += " " + std::to_string(i + 1);
    }
    // The mat3, the float and the invalid handle all send nothing, and they do so without raising
    // an error, unlike bad arguments to the array setters.
    const struct {
        int handle;
        std::vector<std::string> sent;
    } cases[] = {{3, {expected}}, {4, {}}, {1, {}}, {-1, {}}};
    for (const auto& c : cases) {
        g_sent.clear();
        RValue result = Call("shader_set_uniform_matrix", {testsupport::Num(c.handle)});
        EXPECT_EQ(Errors(), std::vector<std::string>{});
        EXPECT_EQ(g_sent, c.sent) << c.handle;
        RELEASE_RValue(&result);
    }
    g_Matrices[MATRIX_WORLD] = saved;
}

} // namespace
