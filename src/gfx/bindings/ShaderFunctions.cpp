// The shader script functions over the shader table: selection, names,
// uniform and sampler handles, and whether a shader compiled.
#include "core/Error.h"
#include "core/RValue.h"
#include "gfx/Shader.h"
#include "gfx/ShaderPrograms.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionRegistrars.h"
#include "vm/FunctionTable.h"
#include "vm/StringResult.h"

namespace {

constexpr uint32_t REF_SHADER = REFCAT_ASSET << 24 | 8;

// A shader argument: the index, range-checked with the reference reader's report.
int32_t ShaderArg(RValue* args, int index)
{
    return QXGetRef(args, index, REF_SHADER, Shader_Count(), static_cast<Shader* const*>(nullptr), false, false);
}

void QXQBL_shader_set(int32_t index)
{
    if (index == -1) {
        Shader_Set(nullptr);
    } else if (index < 0 || index >= Shader_Count()) {
        QXError("Illegal shader handle");
        return;
    } else {
        Shader* shader = GetShader(index);
        if (!shader || shader == Shader_Pending()) return;
        Shader_Set(shader);
    }
    if (Shader_Dirty()) FlushShader();
}

void F_ShaderSet(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    QXQBL_shader_set(QXGetRef(args, 0, REF_SHADER, Shader_Count(), static_cast<Shader* const*>(nullptr), true, false));
}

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

void F_ShaderCurrent(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    const Shader* pending = Shader_Pending();
    for (int32_t i = 0; pending && i < Shader_Count(); ++i) {
        if (GetShader(i) == pending) {
            SetRef(&result, REF_SHADER, i);
            return;
        }
    }
    SetReal(&result, -1.0);
}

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

void F_ShaderIsCompiled(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const Shader* shader = GetShader(ShaderArg(args, 0));
    SetReal(&result, shader && !shader->error ? 1.0 : 0.0);
}

void F_ShadersAreSupported(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(&result, 1.0); }

} // namespace

// The uniform setters and the texture-stage functions come with the
// device's batch; until then they are not registered.
void InitShaderFunctions()
{
    Function_Add("shader_set", F_ShaderSet, 1, true);
    Function_Add("shader_get_name", F_ShaderGetName, 1, true);
    Function_Add("shader_reset", F_ShaderReset, 1, true);
    Function_Add("shader_current", F_ShaderCurrent, 0, true);
    Function_Add("shader_get_uniform", F_ShaderGetUniform, 2, true);
    Function_Add("shader_get_sampler_index", F_ShaderGetSamplerIndex, 2, true);
    Function_Add("shader_is_compiled", F_ShaderIsCompiled, 1, true);
    Function_Add("shaders_are_supported", F_ShadersAreSupported, 0, true);
}
