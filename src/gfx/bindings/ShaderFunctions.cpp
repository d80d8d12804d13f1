// The shader script functions over the shader table: selection, names,
// uniform and sampler handles, uniform values, and whether a shader compiled.
#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

#include "core/Array.h"
#include "core/Error.h"
#include "data/Buffer.h"
#include "data/BufferTable.h"
#include "core/RValue.h"
#include "gfx/GraphicsMatrices.h"
#include "gfx/Shader.h"
#include "gfx/ShaderPrograms.h"
#include "gfx/TexturePage.h"
#include "gfx/VertexBatch.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionRegistrars.h"
#include "vm/FunctionTable.h"
#include "vm/StringResult.h"

namespace {

// The shift binds tighter than the bitwise or, so the category lands at bit 24 and above and the 8
// stays in the low bits.
constexpr uint32_t REF_SHADER = REFCAT_ASSET << 24 | 8;

// A shader argument: the index, range-checked with the reference reader's report.
int32_t ShaderArg(RValue* args, int index)
{
    // Callers hand the result straight to GetShader and test the pointer for null, so an index
    // that names no shader has to come out of that lookup as null.
    return QXGetRef(args, index, REF_SHADER, Shader_Count(), static_cast<Shader* const*>(nullptr), false, false);
}

// Selects a shader by index for shader_set. The selection goes into the pending shader first, and
// FlushShader applies it when it is marked dirty. An illegal index raises an error and leaves the
// current selection alone.
void QXQBL_shader_set(int32_t index)
{
    // -1 means no shader and has to be tested before the range check, which would otherwise report
    // it as an illegal handle.
    if (index == -1) {
        Shader_Set(nullptr);
    } else if (index < 0 || index >= Shader_Count()) {
        QXError("Illegal shader handle");
        return;
    } else {
        Shader* shader = GetShader(index);
        // An empty slot is ignored without an error, and choosing the shader that is already
        // pending does nothing. Both leave before the flush below.
        if (!shader || shader == Shader_Pending()) return;
        Shader_Set(shader);
    }
    if (Shader_Dirty()) FlushShader();
}

// Reads its argument here rather than through ShaderArg because the sixth argument of QXGetRef
// differs: true here, false there.
void F_ShaderSet(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    QXQBL_shader_set(QXGetRef(args, 0, REF_SHADER, Shader_Count(), static_cast<Shader* const*>(nullptr), true, false));
}

// A shader without a name gives an empty string, while an empty slot leaves the result as the
// caller passed it in.
void F_ShaderGetName(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const Shader* shader = GetShader(ShaderArg(args, 0));
    if (shader) QXCreateString(&result, shader->name ? shader->name : "");
}

void F_ShaderReset(RValue&, CInstance*, CInstance*, int, RValue*)
{
    Shader_Set(nullptr);
    if (Shader_Dirty()) FlushShader();
}

// Finds the index by comparing the pending pointer with the table slot by slot, since a Shader
// pointer is what the selection holds. It therefore reports what was selected last, and gives -1
// when nothing is selected or the pending shader is not in the table.
void F_ShaderCurrent(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    const Shader* pending = Shader_Pending();
    // Testing pending in the loop condition keeps a null selection from matching an empty slot,
    // which GetShader also returns as null.
    for (int32_t i = 0; pending && i < Shader_Count(); ++i) {
        if (GetShader(i) == pending) {
            SetRef(&result, REF_SHADER, i);
            return;
        }
    }
    SetReal(&result, -1.0);
}

// The handle returned here is what the shader_set_uniform functions take as their first argument.
// An empty shader slot or a null name gives -1 without a lookup.
void F_ShaderGetUniform(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const Shader* shader = GetShader(ShaderArg(args, 0));
    const char* name = QXGetString(args, 1);
    SetReal(&result, shader && name ? Shader_Get_Uniform_Handle(shader, name) : -1);
}

void F_ShaderGetSamplerIndex(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const Shader* shader = GetShader(ShaderArg(args, 0));
    const char* name = QXGetString(args, 1);
    SetReal(&result, shader && name ? Shader_Get_Sampler_Index(shader, name) : -1);
}

// Uniform setters draw what is batched first and apply a pending selection.
void BeforeUniform()
{
    const ShaderProgramBackend* programs = ShaderPrograms_Backend();
    // The batch goes out before the selection is applied and before the caller changes a value,
    // because its vertices were queued under the old state and would otherwise be drawn with the
    // new one. The backend and its hook may each be null.
    if (programs && programs->flushBatch) programs->flushBatch();
    if (Shader_Dirty()) FlushShader();
}

// Shared body of the int and float setters, which differ in the function passed as set. With a
// handle and the numbers 1 and 2, argc is 3, count is 2 and v becomes 1, 2, 0, 0.
void SetSingle(bool (*set)(int, int, double, double, double, double), int argc, RValue* args)
{
    BeforeUniform();
    double v[4] = {};
    const int count = std::max(0, argc - 1);
    // At most four numbers are read, which is what v holds; missing ones stay 0. The setter is
    // still given the uncapped count.
    for (int i = 0; i < std::min(count, 4); ++i) v[i] = QXGetReal(args, i + 1);
    set(QXGetInt32(args, 0), count, v[0], v[1], v[2], v[3]);
}

void F_ShaderSetUniformI(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    SetSingle(Shader_Set_Uniform_I, argc, args);
}

void F_ShaderSetUniformF(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    SetSingle(Shader_Set_Uniform_F, argc, args);
}

// The array argument; null with the script error raised.
RefDynamicArrayOfRValue* ArrayArg(RValue* args, int minimum)
{
    // The kind is tested first because pRefArray means something only when the value holds an
    // array.
    if (args[1].Kind() != VALUE_ARRAY || !args[1].pRefArray) {
        QXError("Illegal argument type");
        return nullptr;
    }
    RefDynamicArrayOfRValue* array = args[1].pRefArray;
    // The plain array setters ask for one element and the matrix setter for sixteen, so an empty
    // array is refused here and ArrayValues is not asked for zero items.
    if (array->m_length < minimum) {
        QXError("Illegal array count");
        return nullptr;
    }
    return array;
}

// Copies script values into contiguous numbers that a uniform setter can take by pointer. The
// caller must keep count within the array's length, as it is not checked here.
template <typename T>
std::vector<T> ArrayValues(RefDynamicArrayOfRValue* array, int count)
{
    std::vector<T> values(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        // The argument readers take a list and an index, so each element is treated as a list of
        // one and read at index 0.
        RValue* item = &array->m_pItems[i];
        if constexpr (std::is_same_v<T, float>)
            values[size_t(i)] = QXGetFloat(item, 0);
        else
            values[size_t(i)] = QXGetInt32(item, 0);
    }
    return values;
}

// The batch is drawn and the selection applied before the array is checked, so a refused call has
// still done both. The whole array is sent, with its length as the count.
void F_ShaderSetUniformIArray(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    BeforeUniform();
    RefDynamicArrayOfRValue* array = ArrayArg(args, 1);
    if (!array) return;
    const std::vector<int> values = ArrayValues<int>(array, array->m_length);
    Shader_Set_Uniform_IA(QXGetInt32(args, 0), array->m_length, values.data());
}

void F_ShaderSetUniformFArray(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    BeforeUniform();
    RefDynamicArrayOfRValue* array = ArrayArg(args, 1);
    if (!array) return;
    const std::vector<float> values = ArrayValues<float>(array, array->m_length);
    Shader_Set_Uniform_FA(QXGetInt32(args, 0), array->m_length, values.data());
}

// Takes a uniform handle, a buffer, a byte offset and a number of floats. The offset counts from
// the start of the buffer's data.
void F_ShaderSetUniformFBuffer(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    BeforeUniform();
    const int32_t index = QXGetRef(args, 1, kBufferRefType, g_BufferCapacity, static_cast<IBuffer* const*>(nullptr), true, false);
    IBuffer* buffer = GetIBuffer(index);
    if (!buffer) {
        QXError("Illegal Buffer Index %d", index);
        return;
    }
    const int32_t offset = QXGetInt32(args, 2);
    if (offset < 0) {
        QXError("Illegal Buffer Offset %d", offset);
        return;
    }
    const int32_t count = QXGetInt32(args, 3);
    // The sum is done in 64 bits because four times a large count does not fit in 32. Offset 8
    // with count 4 needs 24 bytes, so a 20-byte buffer is refused. Zero and negative counts are
    // refused too.
    if (count <= 0 || int64_t(offset) + 4 * int64_t(count) > int64_t(buffer->Size())) {
        QXError("Illegal Buffer Count %d. Trying to read outside of the buffer.", count);
        return;
    }
    std::vector<float> values(static_cast<size_t>(count));
    // Copied with memcpy because the offset need not be a multiple of four, and reading floats in
    // place from such an address would be misaligned.
    std::memcpy(values.data(), buffer->Data() + offset, values.size() * sizeof(float));
    Shader_Set_Uniform_FA(QXGetInt32(args, 0), count, values.data());
}

// The world matrix in force, as one matrix.
void F_ShaderSetUniformMatrix(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    BeforeUniform();
    Shader_Set_Uniform_Matrix_N(QXGetInt32(args, 0), 1, g_Matrices[MATRIX_WORLD].m);
}

void F_ShaderSetUniformMatrixArray(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    BeforeUniform();
    RefDynamicArrayOfRValue* array = ArrayArg(args, 16);
    if (!array) return;
    // Whole matrices are sent and a remainder is dropped: 40 elements give 2 matrices, 32 values
    // are converted and the last 8 are ignored. ArrayArg's minimum of 16 guarantees at least one.
    const int matrices = array->m_length / 16;
    const std::vector<float> values = ArrayValues<float>(array, matrices * 16);
    Shader_Set_Uniform_Matrix_N(QXGetInt32(args, 0), matrices, values.data());
}

// An empty slot reports 0 just as a shader with its error flag set does.
void F_ShaderIsCompiled(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const Shader* shader = GetShader(ShaderArg(args, 0));
    SetReal(&result, shader && !shader->error ? 1.0 : 0.0);
}

void F_ShadersAreSupported(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(&result, 1.0); }

// A texture value from game code: an id inside the table, or a number that
// must name a registered texture-page entry. unbind: -1 or an id that names
// no texture.
RTexture* TextureValue(int64_t value, const char* function, bool& unbind)
{
    unbind = false;
    // The lookup that does not load is used here, so asking whether a slot is empty cannot itself
    // start a load.
    if (value == -1 || (value >= 0 && value < GR_Texture_Count() && !GR_Texture_Get_NoLoad(int(value)))) {
        unbind = true;
        return nullptr;
    }
    // Past this point a null result with unbind false means the value named nothing usable, which
    // callers must tell apart from a request to unbind.
    if (value >= 0 && value < GR_Texture_Count()) return GR_Texture_Get(int(value), false, false, false, true);
    const QXTPageEntry* entry = TPE_FromValue(value, function);
    return entry ? GR_Texture_Get(entry->tp, false, false, false, true) : nullptr;
}

void F_TextureSetStage(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(&result, 0);
    // The mask drops the top byte of kind before the comparison. References are refused before
    // QXGetPtrOrInt gets to read them.
    if ((args[1].kind & 0xFFFFFF) == VALUE_REF) {
        QXError("texture_set_stage argument 2 incorrect type (ref) expecting a Number or Pointer");
        return;
    }
    const int32_t stage = QXGetInt32(args, 0);
    const int64_t value = QXGetPtrOrInt(args, 1);
    // Queued vertices must be drawn before the stage changes, or they would be drawn with the new
    // texture.
    Graphics::Flush();
    bool unbind;
    RTexture* slot = TextureValue(value, "texture_set_stage", unbind);
    // There are three outcomes: unbind clears the stage, a slot with a texture binds it, and a
    // slot without one or an unknown value leaves the stage as it was.
    if (unbind) Graphics::SetTexture(stage, nullptr);
    else if (slot && slot->texture) Graphics::SetTexture(stage, slot->texture);
}

// One body serves both texel functions, with Width choosing the field and the name used in
// reports. A value without a slot gives 1.0, so unbind is filled in but not needed.
template <bool Width>
void F_TextureGetTexel(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    bool unbind;
    const RTexture* slot = TextureValue(QXGetPtrOrInt(args, 0), Width ? "texture_get_texel_width" : "texture_get_texel_height", unbind);
    SetReal(&result, slot ? (Width ? slot->texelWidth : slot->texelHeight) : 1.0);
}

} // namespace

// The number is the argument count a script passes, handle included. The two setters that work
// from argc are registered with -1.
void InitShaderFunctions()
{
    Function_Add("shader_set", F_ShaderSet, 1, true);
    Function_Add("shader_get_name", F_ShaderGetName, 1, true);
    Function_Add("shader_reset", F_ShaderReset, 1, true);
    Function_Add("shader_current", F_ShaderCurrent, 0, true);
    Function_Add("shader_get_uniform", F_ShaderGetUniform, 2, true);
    Function_Add("shader_get_sampler_index", F_ShaderGetSamplerIndex, 2, true);
    Function_Add("shader_set_uniform_i", F_ShaderSetUniformI, -1, true);
    Function_Add("shader_set_uniform_i_array", F_ShaderSetUniformIArray, 2, true);
    Function_Add("shader_set_uniform_f", F_ShaderSetUniformF, -1, true);
    Function_Add("shader_set_uniform_f_array", F_ShaderSetUniformFArray, 2, true);
    Function_Add("shader_set_uniform_f_buffer", F_ShaderSetUniformFBuffer, 4, true);
    Function_Add("shader_set_uniform_matrix", F_ShaderSetUniformMatrix, 1, true);
    Function_Add("shader_set_uniform_matrix_array", F_ShaderSetUniformMatrixArray, 2, true);
    Function_Add("shader_is_compiled", F_ShaderIsCompiled, 1, true);
    Function_Add("shaders_are_supported", F_ShadersAreSupported, 0, true);
    Function_Add("texture_set_stage", F_TextureSetStage, 2, true);
    Function_Add("texture_get_texel_width", F_TextureGetTexel<true>, 1, true);
    Function_Add("texture_get_texel_height", F_TextureGetTexel<false>, 1, true);
}
