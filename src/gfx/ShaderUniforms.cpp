// Uniform values for the current shader: how many components and elements
// a call sends, by the shape of the uniform it names.
#include <algorithm>
#include <type_traits>
#include <vector>

#include "gfx/Shader.h"
#include "gfx/ShaderPrograms.h"

namespace {

// The uniform that a handle names in the current shader's program.
bool Target(int handle, ShaderUniformInfo& info)
{
    const ShaderProgramBackend* programs = ShaderPrograms_Backend();
    const Shader* shader = Shader_Current();
    // The backend is asked only about a program that was built. After false the caller must not
    // use info, which may still hold its defaults.
    if (handle < 0 || !programs || !shader || shader->program < 0) return false;
    return programs->uniformInfo(shader->program, handle, &info);
}

// Elements an array of n values fills: whole elements, one more for a
// part-filled last element while the array is not full.
int VectorElements(const ShaderUniformInfo& u, int n)
{
    // For an array of two four-component vectors, 6 values give 1 whole element and a remainder of
    // 2, so 2 elements; 9 values are past the 8 that fit, so the remainder is dropped and the
    // answer is again 2.
    int k = n / u.components;
    if (n < u.components * u.dimension * u.arraySize && n % u.components != 0) ++k;
    return k;
}

template <typename T>
bool SetSingle(int handle, int count, const double (&values)[4])
{
    ShaderUniformInfo u;
    if (!Target(handle, u)) return false;
    // The smaller of what the uniform holds and what the caller passed, kept within the four
    // values available: count 2 on a four-component uniform sends 2.
    const int c = std::clamp(std::min(u.components, count), 0, 4);
    T sent[4] = {};
    // For integers the cast cuts off the fraction, so 2.9 is sent as 2.
    for (int i = 0; i < c; ++i) sent[i] = static_cast<T>(values[i]);
    const ShaderProgramBackend* programs = ShaderPrograms_Backend();
    if constexpr (std::is_same_v<T, float>) {
        programs->setFloats(u.location, c, 1, sent);
    } else {
        programs->setInts(u.location, c, 1, sent);
    }
    return true;
}

} // namespace

bool Shader_Set_Uniform_F(int handle, int count, double v0, double v1, double v2, double v3)
{
    const double values[4] = {v0, v1, v2, v3};
    return SetSingle<float>(handle, count, values);
}

bool Shader_Set_Uniform_I(int handle, int count, double v0, double v1, double v2, double v3)
{
    const double values[4] = {v0, v1, v2, v3};
    return SetSingle<int>(handle, count, values);
}

bool Shader_Set_Uniform_B(int handle, int count, double v0, double v1, double v2, double v3)
{
    // Booleans travel as integers, so they share the integer rounding.
    return Shader_Set_Uniform_I(handle, count, v0, v1, v2, v3);
}

bool Shader_Set_Uniform_FA(int handle, int count, const float* values)
{
    ShaderUniformInfo u;
    if (!values || count <= 0 || !Target(handle, u)) return false;
    const ShaderProgramBackend* programs = ShaderPrograms_Backend();
    if (u.dimension >= 2) {
        // Whole matrices only: 20 floats for a 4x4 uniform send one matrix and leave the last 4
        // unsent.
        const int k = count / u.floats;
        if (k > 0) programs->setMatrices(u.location, u.dimension, k, values);
        return true;
    }
    const int k = VectorElements(u, count);
    // The backend reads k whole elements, which may be more than the caller supplied; the copy
    // makes up the difference with zeros. 5 values for an array of two four-component vectors
    // become 8, the last three 0.
    std::vector<float> padded(size_t(k) * size_t(u.components), 0.0f);
    // The limit matters when surplus values were dropped: 6 values for a single four-component
    // vector leave room for 4.
    std::copy(values, values + std::min<size_t>(size_t(count), padded.size()), padded.begin());
    programs->setFloats(u.location, u.components, k, padded.data());
    return true;
}

bool Shader_Set_Uniform_IA(int handle, int count, const int* values)
{
    ShaderUniformInfo u;
    if (!values || count <= 0 || !Target(handle, u)) return false;
    const ShaderProgramBackend* programs = ShaderPrograms_Backend();
    if (u.dimension >= 2) {
        const int k = count / u.floats;
        if (k > 0) {
            // The backend takes matrices as floats only, so the integers are converted first, and
            // just those that fill whole matrices.
            std::vector<float> converted(values, values + size_t(k) * size_t(u.floats));
            programs->setMatrices(u.location, u.dimension, k, converted.data());
        }
        return true;
    }
    const int k = VectorElements(u, count);
    // Padded with zeros in the same way as the float version.
    std::vector<int> padded(size_t(k) * size_t(u.components), 0);
    std::copy(values, values + std::min<size_t>(size_t(count), padded.size()), padded.begin());
    programs->setInts(u.location, u.components, k, padded.data());
    return true;
}

bool Shader_Set_Uniform_Matrix_N(int handle, int count, const float* values)
{
    ShaderUniformInfo u;
    // The component test comes last because Target has to fill u first.
    if (!values || count <= 0 || !Target(handle, u) || u.components != 4) return false;
    // Here count is in matrices, not floats, so values must hold 16 floats for each: the 5 sent by
    // FlushShader take 80.
    ShaderPrograms_Backend()->setMatrices(u.location, 4, count, values);
    return true;
}
