// The texture-sampling setters and getters: filtering, repeat, mip filter,
// bias and range, anisotropy and mip mode, for all eight stages at once or
// for one stage (the _ext forms). A stage outside 0..7 is ignored quietly.
#include <cstring>

#include "3DFamilies.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/RValue.h"
#include "gfx/RenderStates.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

// Says how a script value becomes the stored 32-bit word and how it is turned back. ReadValue
// needs a case for each kind; Answer handles Int and Aniso in its default branch.
enum class Kind { Filter, Repeat, Int, Real, Aniso };

// What sets one sampling setting apart from the others, so that four templates can serve them all.
// The strings are the errors raised for a wrong argument count, one for each of the four forms.
struct SamplerFamily {
    // The state number given to g_States. Filter and Repeat also use the number after it, so they
    // take up 0 and 1, and 2 and 3; another family must not reuse those.
    int sampler;
    Kind kind;
    const char* setCount;
    const char* setExtCount;
    const char* getRefusal;
    const char* getExtCount;
};

// Rows are picked by position through the Family names, so both lists have to keep the same order:
// kMipBias is 3, and row 3 is the mip bias with sampler 7. The sampler numbers themselves do not
// follow the row order.
constexpr SamplerFamily kFamilies[] = {
    {0, Kind::Filter, "gpu_set_texfilter() - should be passed a single parameter",
     "gpu_set_texfilter_ext() - incorrect number of parameters, should be (stage,linear)",
     "gpu_get_texfilter() - shouldn't take any arguments",
     "gpu_get_texfilter_ext() - wrong number of arguments - should take stage index"},
    {2, Kind::Repeat, "gpu_set_texrepeat() - should be passed a single parameter",
     "gpu_set_texrepeat_ext() - incorrect number of parameters, should be (stage,repeat)",
     "gpu_get_texrepeat() - shouldn't take any arguments",
     "gpu_get_texrepeat_ext() - wrong number of arguments - should take stage index"},
    {4, Kind::Int, "gpu_set_texmipfilter() - should be passed a single parameter",
     "gpu_set_texmipfilter_ext() - incorrect number of parameters, should be (stage,filter)",
     "gpu_get_texmipfilter() - shouldn't take any arguments",
     "gpu_get_texmipfilter_ext() - incorrect number of parameters, should take stage index"},
    {7, Kind::Real, "gpu_set_texmipbias() - should be passed a single parameter",
     "gpu_set_texmipbias_ext() - incorrect number of parameters, should be (stage,bias)",
     "gpu_get_texmipbias() - shouldn't take any parameters",
     "gpu_get_texmipbias_ext() - incorrect number of parameters, should take stage index"},
    {5, Kind::Real, "gpu_set_texminmip() - should be passed a single parameter",
     "gpu_set_texminmip_ext() - incorrect number of parameters, should be (stage,minmip)",
     "gpu_get_texminmip() - shouldn't take any parameters",
     "gpu_get_texminmip_ext() - incorrect number of parameters, should take stage index"},
    {6, Kind::Real, "gpu_set_texmaxmip() - should be passed a single parameter",
     "gpu_set_texmaxmip_ext() - incorrect number of parameters, should be (stage,maxmip)",
     "gpu_get_texmaxmip() - shouldn't take any parameters", "gpu_get_texmaxmip_ext() - should take stage index"},
    {8, Kind::Aniso, "gpu_set_texmaxaniso() - should be passed a single parameter",
     "gpu_set_texmaxaniso_ext() - incorrect number of parameters, should be (stage,maxaniso)",
     "gpu_get_texmaxaniso() - shouldn't take any parameters", "gpu_get_texmaxaniso_ext() - should take stage index"},
    {9, Kind::Int, "gpu_set_texmipenable() - should be passed a single parameter",
     "gpu_set_texmipenable_ext() - incorrect number of parameters, should be (stage,mipenable)",
     "gpu_get_texmipenable() - shouldn't take any parameters", "gpu_get_texmipenable_ext() - should take stage index"},
};
// Row numbers of kFamilies, used as template arguments. A name added in the middle shifts those
// behind it, so its row must go in at the same place.
enum Family { kFilter, kRepeat, kMipFilter, kMipBias, kMinMip, kMaxMip, kMaxAniso, kMipEnable };

// The stored word for the family's value argument; false when nothing is to
// be stored.
bool ReadValue(const SamplerFamily& f, RValue* args, int index, uint32_t* out)
{
    switch (f.kind) {
    case Kind::Filter: *out = QXGetBool(args, index) ? 1 : 0; return true;
    // Stored the other way round: repeat on is 0 and off is 1. Answer undoes this by testing for
    // 0.
    case Kind::Repeat: *out = QXGetBool(args, index) ? 0 : 1; return true;
    case Kind::Int: *out = static_cast<uint32_t>(QXGetInt32(args, index)); return true;
    case Kind::Real: {
        const float v = QXGetFloat(args, index);
        // Reals are kept as their raw float bits, so 1.0 is stored as 0x3F800000. A plain cast to
        // an integer would drop the fraction: a bias of 0.5 would become 0.
        std::memcpy(out, &v, sizeof v);
        return true;
    }
    case Kind::Aniso: {
        const int32_t v = QXGetInt32(args, index);
        // Both 1 and 16 are accepted. Other values are reported on the console and leave the
        // stored setting as it was, without a script error.
        if (v < 1 || v > 16) {
            DebugConsoleOutput("gpu_set_tex_max_aniso() - value must be between 1 and 16\n");
            return false;
        }
        *out = static_cast<uint32_t>(v);
        return true;
    }
    }
    // Reached only if kind holds none of the listed values, since each case above returns.
    return false;
}

void Store(const SamplerFamily& f, int stage, uint32_t value)
{
    g_States.SetSamplerState(stage, f.sampler, value);
    // Filtering and repeat go by pairs: min with mag, v with u.
    if (f.kind == Kind::Filter || f.kind == Kind::Repeat) g_States.SetSamplerState(stage, f.sampler + 1, value);
}

// Each family gets its own instance, with the row fixed at compile time. That gives every script
// name a plain function of the signature Function_Add takes, with no need to pass the family
// along.
template <int F>
void F_SetAll(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const SamplerFamily& f = kFamilies[F];
    // Set before the checks and not replaced later, so the setter answers -1 after a success as
    // well as after a refusal.
    SetReal(&result, -1.0);
    if (argc != 1) return QXErrorC(f.setCount);
    uint32_t value;
    // The value is read and checked once, ahead of the loop, so a refused one changes no stage at
    // all instead of some of them.
    if (!ReadValue(f, args, 0, &value)) return;
    for (int stage = 0; stage < kTextureStages; ++stage) Store(f, stage, value);
}

template <int F>
void F_SetStage(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const SamplerFamily& f = kFamilies[F];
    SetReal(&result, -1.0);
    if (argc != 2) return QXErrorC(f.setExtCount);
    const int32_t stage = QXGetInt32(args, 0);
    // The stage is tested before the value is read, so with a bad stage an anisotropy out of range
    // is not reported either.
    if (stage < 0 || stage >= kTextureStages) return;
    uint32_t value;
    if (ReadValue(f, args, 1, &value)) Store(f, stage, value);
}

// Undoes ReadValue for the same kind and answers a real in each case. A change to how one of them
// encodes a value has to be matched in the other.
void Answer(const SamplerFamily& f, RValue& result, int stage)
{
    // For Filter and Repeat only the first state of the pair is read. Store writes the same word
    // to both, so it speaks for the pair as long as nothing else sets them apart.
    const uint32_t v = g_States.GetSamplerState(stage, f.sampler);
    switch (f.kind) {
    case Kind::Filter: SetReal(&result, v == 1 ? 1.0 : 0.0); break;
    case Kind::Repeat: SetReal(&result, v == 0 ? 1.0 : 0.0); break;
    case Kind::Real: {
        float real;
        std::memcpy(&real, &v, sizeof real);
        SetReal(&result, real);
        break;
    }
    // Int and Aniso words are read as unsigned numbers; a double holds any 32-bit value exactly.
    default: SetReal(&result, static_cast<double>(v)); break;
    }
}

template <int F>
void F_GetAll(RValue& result, CInstance*, CInstance*, int argc, RValue*)
{
    const SamplerFamily& f = kFamilies[F];
    if (argc != 0) return QXErrorC(f.getRefusal);
    // Stage 0 speaks for all eight. That holds after F_SetAll, but once an _ext setter has changed
    // stage 3 alone, this still reports stage 0.
    Answer(f, result, 0);
}

template <int F>
void F_GetStage(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const SamplerFamily& f = kFamilies[F];
    // A wrong count leaves the result unwritten here, while the setters have put -1 there before
    // they check.
    if (argc != 1) return QXErrorC(f.getExtCount);
    const int32_t stage = QXGetInt32(args, 0);
    if (stage >= 0 && stage < kTextureStages) return Answer(f, result, stage);
    // For a stage out of range the number families answer -1, and filter and repeat answer 0, the
    // same as when they are off. A mip bias of -1 also reads back as -1, so that answer alone does
    // not prove a bad stage.
    const bool numeric = f.kind != Kind::Filter && f.kind != Kind::Repeat;
    SetReal(&result, numeric ? -1.0 : 0.0);
}

} // namespace

// Registers the setters only; the getters have their own function below, and both must run for
// scripts to have the full set.
void AddGpuSamplerSetters()
{
    // Filter and repeat are registered under two spellings, tex_filter and texfilter, which share
    // one instance. The other families have only the spelling with underscores, although their
    // error texts use the joined one.
    Function_Add("gpu_set_tex_filter", F_SetAll<kFilter>, 1, true);
    Function_Add("gpu_set_texfilter", F_SetAll<kFilter>, 1, true);
    Function_Add("gpu_set_tex_filter_ext", F_SetStage<kFilter>, 2, true);
    Function_Add("gpu_set_texfilter_ext", F_SetStage<kFilter>, 2, true);
    Function_Add("gpu_set_tex_repeat", F_SetAll<kRepeat>, 1, true);
    Function_Add("gpu_set_texrepeat", F_SetAll<kRepeat>, 1, true);
    Function_Add("gpu_set_tex_repeat_ext", F_SetStage<kRepeat>, 2, true);
    Function_Add("gpu_set_texrepeat_ext", F_SetStage<kRepeat>, 2, true);
    Function_Add("gpu_set_tex_mip_filter", F_SetAll<kMipFilter>, 1, true);
    Function_Add("gpu_set_tex_mip_filter_ext", F_SetStage<kMipFilter>, 2, true);
    Function_Add("gpu_set_tex_mip_bias", F_SetAll<kMipBias>, 1, true);
    Function_Add("gpu_set_tex_mip_bias_ext", F_SetStage<kMipBias>, 2, true);
    Function_Add("gpu_set_tex_min_mip", F_SetAll<kMinMip>, 1, true);
    Function_Add("gpu_set_tex_min_mip_ext", F_SetStage<kMinMip>, 2, true);
    Function_Add("gpu_set_tex_max_mip", F_SetAll<kMaxMip>, 1, true);
    Function_Add("gpu_set_tex_max_mip_ext", F_SetStage<kMaxMip>, 2, true);
    Function_Add("gpu_set_tex_max_aniso", F_SetAll<kMaxAniso>, 1, true);
    Function_Add("gpu_set_tex_max_aniso_ext", F_SetStage<kMaxAniso>, 2, true);
    Function_Add("gpu_set_tex_mip_enable", F_SetAll<kMipEnable>, 1, true);
    Function_Add("gpu_set_tex_mip_enable_ext", F_SetStage<kMipEnable>, 2, true);
}

// Apart from the anisotropy pair, the counts given here equal the ones the handlers test: 0 for
// the plain form and 1, the stage, for the _ext form.
void AddGpuSamplerGetters()
{
    Function_Add("gpu_get_tex_filter", F_GetAll<kFilter>, 0, true);
    Function_Add("gpu_get_texfilter", F_GetAll<kFilter>, 0, true);
    Function_Add("gpu_get_tex_filter_ext", F_GetStage<kFilter>, 1, true);
    Function_Add("gpu_get_texfilter_ext", F_GetStage<kFilter>, 1, true);
    Function_Add("gpu_get_tex_repeat", F_GetAll<kRepeat>, 0, true);
    Function_Add("gpu_get_texrepeat", F_GetAll<kRepeat>, 0, true);
    Function_Add("gpu_get_tex_repeat_ext", F_GetStage<kRepeat>, 1, true);
    Function_Add("gpu_get_texrepeat_ext", F_GetStage<kRepeat>, 1, true);
    Function_Add("gpu_get_tex_mip_filter", F_GetAll<kMipFilter>, 0, true);
    Function_Add("gpu_get_tex_mip_filter_ext", F_GetStage<kMipFilter>, 1, true);
    Function_Add("gpu_get_tex_mip_bias", F_GetAll<kMipBias>, 0, true);
    Function_Add("gpu_get_tex_mip_bias_ext", F_GetStage<kMipBias>, 1, true);
    Function_Add("gpu_get_tex_min_mip", F_GetAll<kMinMip>, 0, true);
    Function_Add("gpu_get_tex_min_mip_ext", F_GetStage<kMinMip>, 1, true);
    Function_Add("gpu_get_tex_max_mip", F_GetAll<kMaxMip>, 0, true);
    Function_Add("gpu_get_tex_max_mip_ext", F_GetStage<kMaxMip>, 1, true);
    // Registered with one and two arguments, yet they take none and one.
    Function_Add("gpu_get_tex_max_aniso", F_GetAll<kMaxAniso>, 1, true);
    Function_Add("gpu_get_tex_max_aniso_ext", F_GetStage<kMaxAniso>, 2, true);
    Function_Add("gpu_get_tex_mip_enable", F_GetAll<kMipEnable>, 0, true);
    Function_Add("gpu_get_tex_mip_enable_ext", F_GetStage<kMipEnable>, 1, true);
}
