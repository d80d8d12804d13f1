// The GPU state setters and getters over the render-state cache: blending,
// depth and alpha tests, culling, colour writes, stencil, the drawing depth
// and sprite culling. None of them talks to the GPU; the cache applies what
// changed before the next batch is drawn.
#include "3DFamilies.h"
#include "GpuStateSupport.h"
#include "core/Array.h"
#include "core/Error.h"
#include "core/RValue.h"
#include "core/ResultArrays.h"
#include "gfx/GraphicsMatrices.h"
#include "gfx/RenderStates.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

// Setters of one render state from one argument.
enum class Read { Int, Bool, IntOneToEight };
// One row per setter: the state number handed to the cache, how the argument is read, and the
// error texts. rangeMessage is read only for Read::IntOneToEight, so rows of the other two kinds
// leave it null; a row of that kind must supply it.
struct StateSetter {
    const char* name;
    int state;
    Read read;
    const char* countMessage;
    const char* rangeMessage;
};

// Shared by the rows whose argument is limited to 1 to 8, because the stencil operations and the
// comparison function are checked by the same range test in F_SetState.
constexpr const char* kCmpFunc = "Invalid argument cmp_func - should be one of the cmpfunc_* constants";
constexpr const char* kStencilOp = "Invalid argument stencil_op - should be one of the stencilop_* constants";

// Adding a row here does not register it: it also needs an ADD_SETTER line with exactly the same
// name in AddGpuStateSetters. Row order is free, since rows are found by name. Read::Int passes
// the number on unchanged, while Read::Bool folds it to 0 or 1 first.
constexpr StateSetter kSetters[] = {
    {"gpu_set_blendenable", 12, Read::Int, "gpu_set_blendenable() - wrong number of parameters (takes a single true/false parameter)", nullptr},
    {"gpu_set_ztestenable", 1, Read::Int, "gpu_set_ztestenable() - wrong number of parameters (takes a single true/false parameter)", nullptr},
    {"gpu_set_zwriteenable", 4, Read::Bool, "gpu_set_zwriteenable() - wrong number of parameters (takes a single true/false parameter)", nullptr},
    {"gpu_set_zfunc", 9, Read::Int, "gpu_set_zfunc() - should be passed a single parameter", nullptr},
    {"gpu_set_cullmode", 8, Read::Int, "gpu_set_cullmode() - should be passed a single parameter", nullptr},
    {"gpu_set_alphatestenable", 5, Read::Bool, "gpu_set_alphatestenable() - wrong number of parameters (takes a single true/false parameter)", nullptr},
    {"gpu_set_alphatestref", 10, Read::Int, "gpu_set_alphatestref() - wrong number of parameters (takes a single alpha value (0-255) parameter)", nullptr},
    {"gpu_set_stencil_enable", 25, Read::Bool, "gpu_set_stencil_enable() - should be passed a single parameter", nullptr},
    {"gpu_set_stencil_func", 29, Read::IntOneToEight, "gpu_set_stencil_func() - should be given a single parameter", kCmpFunc},
    {"gpu_set_stencil_ref", 30, Read::Int, "gpu_set_stencil_ref() - should be given a single parameter", nullptr},
    {"gpu_set_stencil_read_mask", 31, Read::Int, "gpu_set_stencil_read_mask() - should be given a single parameter", nullptr},
    {"gpu_set_stencil_write_mask", 32, Read::Int, "gpu_set_stencil_write_mask() - should be given a single parameter", nullptr},
    {"gpu_set_stencil_fail", 26, Read::IntOneToEight, "gpu_set_stencil_fail() - should be passed a single parameter", kStencilOp},
    {"gpu_set_stencil_depth_fail", 27, Read::IntOneToEight, "gpu_set_stencil_depth_fail() - should be passed a single parameter", kStencilOp},
    {"gpu_set_stencil_pass", 28, Read::IntOneToEight, "gpu_set_stencil_pass() - should be passed a single parameter", kStencilOp},
};

// Finds a row by name at compile time, so that the result can serve as a template argument. An
// unknown name gives -1, which the static_assert in F_SetState turns into a build error instead of
// a lookup at run time.
constexpr int SetterIndex(const char* name)
{
    for (int i = 0; i < static_cast<int>(sizeof kSetters / sizeof kSetters[0]); ++i) {
        const char* a = kSetters[i].name;
        const char* b = name;
        while (*a && *a == *b) ++a, ++b;
        // The loop stops at the first difference or at the end of the row's name, so equal
        // characters here mean that both strings ended together. A mere prefix fails:
        // "gpu_set_stencil" against "gpu_set_stencil_func" compares the terminator with '_'.
        if (*a == *b) return i;
    }
    return -1;
}

// One body serves the whole table. The row is a template parameter because the function table
// takes a plain function with a fixed signature; each instantiation is thus a separate function
// that already knows its row.
template <int I>
void F_SetState(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    static_assert(I >= 0);
    const StateSetter& s = kSetters[I];
    // The result is -1 whether the call succeeds or is refused, so game code cannot tell the two
    // apart from the returned value.
    SetReal(&result, -1.0);
    if (argc != 1) return QXErrorC(s.countMessage);
    uint32_t value;
    if (s.read == Read::Bool) {
        value = QXGetBool(args, 0) ? 1 : 0;
    } else {
        const int32_t v = QXGetInt32(args, 0);
        // The check is made on the signed value, before the cast, so 0, 9 and -1 are refused here
        // and leave the state as it was.
        if (s.read == Read::IntOneToEight && (v < 1 || v > 8)) return QXErrorC(s.rangeMessage);
        // Negative input wraps: -1 is passed on as 4294967295, that is, with all 32 bits set,
        // which is a handy way to give a full stencil mask.
        value = static_cast<uint32_t>(v);
    }
    g_States.SetRenderState(s.state, value);
}

// Registers under the name held in the row itself, so the registered name and the behaviour cannot
// drift apart.
template <int I>
void AddSetter()
{
    Function_Add(kSetters[I].name, F_SetState<I>, 1, true);
}
// Forces SetterIndex to run as a constant expression; the name must therefore be a string literal
// or another compile-time constant.
#define ADD_SETTER(name) AddSetter<SetterIndex(name)>()

// Getters of one render state: as a switch (1 or 0) or as its number.
struct StateGetter {
    const char* name;
    const char* refusal;
    int state;
    bool isSwitch;
};

// State numbers must agree with those in kSetters, or a getter would report something other than
// what its setter wrote. Four rows, the separate blend factors, have no single-state setter: these
// states are written by the blend mode functions below.
constexpr StateGetter kGetters[] = {
    {"gpu_get_blendenable", "gpu_get_blendenable() - shouldn't take any arguments", 12, true},
    {"gpu_get_ztestenable", "gpu_get_ztestenable() - shouldn't take any arguments", 1, true},
    {"gpu_get_zwriteenable", "gpu_get_zwriteenable() - shouldn't take any arguments", 4, true},
    {"gpu_get_zfunc", "gpu_get_zfunc() - shouldn't take any arguments", 9, false},
    {"gpu_get_cullmode", "gpu_get_cullmode() - shouldn't take any arguments", 8, false},
    {"gpu_get_alphatestenable", "gpu_get_alphatestenable() - shouldn't take any arguments", 5, true},
    {"gpu_get_alphatestref", "gpu_get_alphatestref() - shouldn't take any arguments", 10, false},
    {"gpu_get_blendmode_src", "gpu_get_blendmode_src() - shouldn't take any arguments", 6, false},
    {"gpu_get_blendmode_dest", "gpu_get_blendmode_dest() - shouldn't take any arguments", 7, false},
    {"gpu_get_blendmode_srcalpha", "gpu_get_blendmode_srcalpha() - shouldn't take any arguments", 34, false},
    {"gpu_get_blendmode_destalpha", "gpu_get_blendmode_destalpha() - shouldn't take any arguments", 35, false},
    {"gpu_get_stencil_enable", "gpu_get_stencil_enable() - shouldn't take any arguments", 25, true},
    {"gpu_get_stencil_func", "gpu_get_stencil_func() - shouldn't take any arguments", 29, false},
    {"gpu_get_stencil_ref", "gpu_get_stencil_ref() - shouldn't take any arguments", 30, false},
    {"gpu_get_stencil_read_mask", "gpu_get_stencil_read_mask() - shouldn't take any arguments", 31, false},
    {"gpu_get_stencil_write_mask", "gpu_get_stencil_write_mask() - shouldn't take any arguments", 32, false},
    {"gpu_get_stencil_fail", "gpu_get_stencil_fail() - shouldn't take any arguments", 26, false},
    {"gpu_get_stencil_depth_fail", "gpu_get_stencil_depth_fail() - shouldn't take any arguments", 27, false},
    {"gpu_get_stencil_pass", "gpu_get_stencil_pass() - shouldn't take any arguments", 28, false},
};

// The compile-time counterpart of SetterIndex for kGetters, with the same whole-name match and the
// same -1 for an unknown name, caught by the static_assert in F_GetState.
constexpr int GetterIndex(const char* name)
{
    for (int i = 0; i < static_cast<int>(sizeof kGetters / sizeof kGetters[0]); ++i) {
        const char* a = kGetters[i].name;
        const char* b = name;
        while (*a && *a == *b) ++a, ++b;
        if (*a == *b) return i;
    }
    return -1;
}

// Refuses arguments before touching the result, unlike the setters, which store -1 first. On
// success it reads the cache, so it reports the value requested there without asking the device.
template <int I>
void F_GetState(RValue& result, CInstance*, CInstance*, int argc, RValue*)
{
    static_assert(I >= 0);
    const StateGetter& g = kGetters[I];
    if (argc != 0) return QXErrorC(g.refusal);
    const uint32_t v = g_States.GetRenderState(g.state);
    // A switch counts as on for any nonzero word, which matters because gpu_set_blendenable and
    // gpu_set_ztestenable pass their number on unfolded: a stored 5 reads back as 1. The cast to
    // double is exact for every 32-bit value.
    SetReal(&result, g.isSwitch ? (v != 0 ? 1.0 : 0.0) : static_cast<double>(v));
}

template <int I>
void AddGetter()
{
    Function_Add(kGetters[I].name, F_GetState<I>, 0, true);
}
#define ADD_GETTER(name) AddGetter<GetterIndex(name)>()

// Four switches from four arguments or from one array of four.
void F_SetColourWriteEnable(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1.0);
    int32_t v[4];
    if (!ReadFourOrArray(argc, args, 4, true, v, "gpu_set_colourwriteenable() - should be passed four parameters",
                         "gpu_set_colourwriteenable() - invalid array (must be 4 values)"))
        return;
    uint32_t mask = 0;
    // Packs the switches into one word, first argument in bit 0 and fourth in bit 3. Any nonzero
    // number counts as on: 1, 0, 5, 1 gives 1 | 4 | 8 = 13.
    for (int i = 0; i < 4; ++i) mask |= (v[i] != 0 ? 1u : 0u) << i;
    g_States.SetRenderState(24, mask);
}

// Unpacks the word that F_SetColourWriteEnable builds, in the same bit order: 13 gives the array
// 1, 0, 1, 1. That array has exactly four values, so it can be passed straight back to the setter.
void F_GetColourWriteEnable(RValue& result, CInstance*, CInstance*, int argc, RValue*)
{
    if (argc != 0) return QXErrorC("gpu_get_colorwriteenable_r() - shouldn't take any arguments");
    const uint32_t v = g_States.GetRenderState(24);
    CreateArray(&result, 4, double(v & 1), double((v >> 1) & 1), double((v >> 2) & 1), double((v >> 3) & 1));
}

// Writes the four factors and the separate-alpha switch together, so no factor is left over from
// an earlier mode. The equations in states 36 and 37 are not touched: one chosen earlier stays in
// force.
void SetBlend(uint32_t src, uint32_t dest, uint32_t srcAlpha, uint32_t destAlpha, uint32_t separate)
{
    g_States.SetRenderState(6, src);
    g_States.SetRenderState(7, dest);
    g_States.SetRenderState(34, srcAlpha);
    g_States.SetRenderState(35, destAlpha);
    // State 33 is also written by the two blend equation setters, so whichever of these functions
    // ran last decides it.
    g_States.SetRenderState(33, separate);
}

// Selects a preset that fixes factors and equations at once, with alpha treated the same as
// colour. Since it writes states 36 and 37 as well, it replaces an equation set earlier, which the
// two "ext" setters do not do.
void F_SetBlendMode(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1.0);
    if (argc != 1) return QXErrorC("gpu_set_blendmode() - should be passed a single parameter");
    struct Mode {
        uint32_t src, dest, equation;
    };
    // Indexed by the mode number. The equation column holds the cache's numbering, not the one
    // game code uses: 3 in row 4 is min and 2 in row 5 is subtract, as StoredEquation lists them.
    static constexpr Mode kModes[] = {{5, 6, 0}, {5, 2, 0}, {5, 4, 0}, {1, 4, 0}, {2, 2, 3}, {5, 2, 2}};
    const int32_t mode = QXGetInt32(args, 0);
    // A mode outside 0 to 5 falls back to row 0 without an error, so 9 or -1 gives factors 5 and 6
    // with equation 0. The bounds must follow the table if rows are added.
    const Mode& m = kModes[mode >= 0 && mode <= 5 ? mode : 0];
    g_States.SetRenderState(6, m.src);
    g_States.SetRenderState(7, m.dest);
    g_States.SetRenderState(34, m.src);
    g_States.SetRenderState(35, m.dest);
    g_States.SetRenderState(36, m.equation);
    g_States.SetRenderState(37, m.equation);
    g_States.SetRenderState(33, 0);
}

// Takes two numbers or one array. The array may be longer than needed, since exact is false: [5,
// 6, 1] uses 5 and 6 and ignores the rest. The factors are passed on without a range check.
void F_SetBlendModeExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1.0);
    int32_t v[2];
    if (!ReadFourOrArray(argc, args, 2, false, v, "gpu_set_blendmode_ext() - should be passed two parameters",
                         "gpu_set_blendmode_ext() - invalid array (must be 2 values)"))
        return;
    // The same pair goes to colour and alpha, which is also what lets F_GetBlendMode recognise the
    // result as a preset.
    SetBlend(uint32_t(v[0]), uint32_t(v[1]), uint32_t(v[0]), uint32_t(v[1]), 0);
}

// Order is source, destination, source alpha, destination alpha. An array must hold exactly four
// values here, and the separate switch is turned on even if both pairs are equal.
void F_SetBlendModeExtSepAlpha(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1.0);
    int32_t v[4];
    if (!ReadFourOrArray(argc, args, 4, true, v, "gpu_set_blendmode_ext_sepalpha() - should be passed four parameters",
                         "gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)"))
        return;
    SetBlend(uint32_t(v[0]), uint32_t(v[1]), uint32_t(v[2]), uint32_t(v[3]), 1);
}

// Game code numbers equations 1 add, 2 max, 3 reverse subtract, 4 min,
// 5 subtract; the cache stores 0 add, 1 reverse subtract, 2 subtract, 3 min,
// 4 max.
uint32_t StoredEquation(int32_t game)
{
    // An unknown number becomes 0, add, instead of an error. Adding an equation means changing
    // this switch and the one in GameEquation together, as each must undo the other.
    switch (game) {
    case 2: return 4;
    case 3: return 1;
    case 4: return 3;
    case 5: return 2;
    default: return 0;
    }
}
// Inverse of StoredEquation for 1 to 5: game 3 is stored as 1 and comes back as 3. Numbers that
// were out of range do not survive: 7 is stored as 0 and reads back as 1.
double GameEquation(uint32_t stored)
{
    switch (stored) {
    case 1: return 3;
    case 2: return 5;
    case 3: return 4;
    case 4: return 2;
    default: return 1;
    }
}

// Gives colour and alpha the same equation and clears the separate switch. The factors are left
// alone, so this can be called before or after gpu_set_blendmode_ext, but must come after
// gpu_set_blendmode, which resets the equations.
void F_SetBlendEquation(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1.0);
    if (argc != 1) return QXErrorC("gpu_set_blendequation() - should be passed a single parameter");
    const uint32_t e = StoredEquation(QXGetInt32(args, 0));
    g_States.SetRenderState(36, e);
    g_States.SetRenderState(37, e);
    g_States.SetRenderState(33, 0);
}

void F_SetBlendEquationSepAlpha(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1.0);
    if (argc != 2) return QXErrorC("gpu_set_blendequation() - should be passed two parameters");
    // Both numbers are translated separately, so an unknown one falls back to add without
    // affecting the other.
    const uint32_t colour = StoredEquation(QXGetInt32(args, 0)), alpha = StoredEquation(QXGetInt32(args, 1));
    g_States.SetRenderState(36, colour);
    g_States.SetRenderState(37, alpha);
    g_States.SetRenderState(33, 1);
}

// Goes through GR_3D_Set_Depth rather than the render-state cache. The value is narrowed to float,
// so a depth such as 0.1 loses precision on the way.
void F_SetDepth(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1.0);
    if (argc != 1) return QXErrorC("gpu_set_depth() - wrong number of parameters (takes a single numeric parameter)");
    GR_3D_Set_Depth(static_cast<float>(QXGetReal(args, 0)));
}

void F_SetSpriteCull(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1.0);
    if (argc != 1) return QXErrorC("gpu_set_sprite_cull() - should be given a single parameter");
    // The global has the opposite sense to the argument: true from game code means do not ignore
    // culling. F_GetSpriteCull inverts it again, so the two must be changed together.
    g_IgnoreSpriteCull = !QXGetBool(args, 0);
}

// Works backwards from the factors to the preset number. It gives -1 when alpha factors differ
// from the colour ones or when the pair is not listed: 5 and 6 on both sides give 0, while 2 and 2
// give -1.
void F_GetBlendMode(RValue& result, CInstance*, CInstance*, int argc, RValue*)
{
    if (argc != 0) return QXErrorC("gpu_get_blendmode() - shouldn't take any arguments");
    const uint32_t src = g_States.GetRenderState(6), dest = g_States.GetRenderState(7);
    double mode = -1;
    // The equation is not consulted: only the factors tell a mode.
    if (src == g_States.GetRenderState(34) && dest == g_States.GetRenderState(35)) {
        if (src == 5 && dest == 6) mode = 0;
        else if (src == 5 && dest == 2) mode = 1;
        else if (src == 5 && dest == 4) mode = 2;
        else if (src == 1 && dest == 4) mode = 3;
    }
    SetReal(&result, mode);
}

// Returns the colour pair only. The array has the shape that gpu_set_blendmode_ext accepts, so it
// can be handed back to restore these factors when alpha uses the same pair.
void F_GetBlendModeExt(RValue& result, CInstance*, CInstance*, int argc, RValue*)
{
    if (argc != 0) return QXErrorC("gpu_get_blendmode_ext() - shouldn't take any arguments");
    CreateArray(&result, 2, double(g_States.GetRenderState(6)), double(g_States.GetRenderState(7)));
}

void F_GetBlendModeExtSepAlpha(RValue& result, CInstance*, CInstance*, int argc, RValue*)
{
    if (argc != 0) return QXErrorC("gpu_get_blendmode_ext_sepalpha() - shouldn't take any arguments");
    CreateArray(&result, 4, double(g_States.GetRenderState(6)), double(g_States.GetRenderState(7)),
                double(g_States.GetRenderState(34)), double(g_States.GetRenderState(35)));
}

// Reports the colour equation in game numbering; when alpha was given its own, only
// F_GetBlendEquationSepAlpha shows it.
void F_GetBlendEquation(RValue& result, CInstance*, CInstance*, int argc, RValue*)
{
    if (argc != 0) return QXErrorC("gpu_get_blendequation() - shouldn't take any arguments");
    SetReal(&result, GameEquation(g_States.GetRenderState(36)));
}

void F_GetBlendEquationSepAlpha(RValue& result, CInstance*, CInstance*, int argc, RValue*)
{
    if (argc != 0) return QXErrorC("gpu_get_blendequation_sepalpha() - shouldn't take any arguments");
    CreateArray(&result, 2, GameEquation(g_States.GetRenderState(36)), GameEquation(g_States.GetRenderState(37)));
}

void F_GetDepth(RValue& result, CInstance*, CInstance*, int argc, RValue*)
{
    if (argc != 0) return QXErrorC("gpu_get_depth() - shouldn't take any arguments");
    SetReal(&result, g_DrawingDepth);
}

void F_GetSpriteCull(RValue& result, CInstance*, CInstance*, int argc, RValue*)
{
    if (argc != 0) return QXErrorC("gpu_get_sprite_cull() - shouldn't take any arguments");
    SetReal(&result, g_IgnoreSpriteCull ? 0.0 : 1.0);
}

} // namespace

// Reads count integers either from separate arguments or from one array. On false the error has
// already been raised and out is unwritten, so callers simply return. The caller must provide room
// for count values. With exact set the array length must match; otherwise extra items are ignored.
bool ReadFourOrArray(int argc, RValue* args, int count, bool exact, int32_t* out, const char* countMessage,
                     const char* arrayMessage)
{
    if (argc == count) {
        for (int i = 0; i < count; ++i) out[i] = QXGetInt32(args, i);
        return true;
    }
    if (argc != 1 || args[0].Kind() != VALUE_ARRAY) {
        QXErrorC(countMessage);
        return false;
    }
    RValue* array = &args[0];
    const RefDynamicArrayOfRValue* a = array->pRefArray;
    // A missing array counts as empty. As the callers ask for 2 or 4 values, length 0 always fails
    // the test below, which keeps the copying loop from following a null pointer.
    const int length = a ? a->m_length : 0;
    if (exact ? length != count : length < count) {
        QXErrorC(arrayMessage);
        return false;
    }
    for (int i = 0; i < count; ++i) out[i] = QXGetInt32(a->m_pItems, i);
    return true;
}

// Makes the setters known to the function table. Those that accept either separate numbers or one
// array are registered with -1 instead of a count and check argc themselves in ReadFourOrArray.
void AddGpuStateSetters()
{
    ADD_SETTER("gpu_set_blendenable");
    ADD_SETTER("gpu_set_ztestenable");
    ADD_SETTER("gpu_set_zwriteenable");
    ADD_SETTER("gpu_set_zfunc");
    ADD_SETTER("gpu_set_cullmode");
    ADD_SETTER("gpu_set_alphatestenable");
    ADD_SETTER("gpu_set_alphatestref");
    // Both spellings share one handler, so they cannot differ in behaviour.
    Function_Add("gpu_set_colourwriteenable", F_SetColourWriteEnable, -1, true);
    Function_Add("gpu_set_colorwriteenable", F_SetColourWriteEnable, -1, true);
    Function_Add("gpu_set_blendmode", F_SetBlendMode, 1, true);
    Function_Add("gpu_set_blendmode_ext", F_SetBlendModeExt, -1, true);
    Function_Add("gpu_set_blendmode_ext_sepalpha", F_SetBlendModeExtSepAlpha, -1, true);
    Function_Add("gpu_set_blendequation", F_SetBlendEquation, 1, true);
    Function_Add("gpu_set_blendequation_sepalpha", F_SetBlendEquationSepAlpha, 1, true);
    ADD_SETTER("gpu_set_stencil_enable");
    ADD_SETTER("gpu_set_stencil_func");
    ADD_SETTER("gpu_set_stencil_ref");
    ADD_SETTER("gpu_set_stencil_read_mask");
    ADD_SETTER("gpu_set_stencil_write_mask");
    ADD_SETTER("gpu_set_stencil_fail");
    ADD_SETTER("gpu_set_stencil_depth_fail");
    ADD_SETTER("gpu_set_stencil_pass");
    Function_Add("gpu_set_depth", F_SetDepth, 1, true);
    Function_Add("gpu_set_sprite_cull", F_SetSpriteCull, 1, true);
}

// Makes the getters known, each with a count of 0 that the handlers check again. A new row in
// kGetters has no effect until it gets an ADD_GETTER line here.
void AddGpuStateGetters()
{
    ADD_GETTER("gpu_get_blendenable");
    ADD_GETTER("gpu_get_ztestenable");
    ADD_GETTER("gpu_get_zwriteenable");
    ADD_GETTER("gpu_get_zfunc");
    ADD_GETTER("gpu_get_cullmode");
    ADD_GETTER("gpu_get_alphatestenable");
    ADD_GETTER("gpu_get_alphatestref");
    Function_Add("gpu_get_colourwriteenable", F_GetColourWriteEnable, 0, true);
    Function_Add("gpu_get_colorwriteenable", F_GetColourWriteEnable, 0, true);
    Function_Add("gpu_get_blendmode", F_GetBlendMode, 0, true);
    Function_Add("gpu_get_blendmode_ext", F_GetBlendModeExt, 0, true);
    Function_Add("gpu_get_blendmode_ext_sepalpha", F_GetBlendModeExtSepAlpha, 0, true);
    ADD_GETTER("gpu_get_blendmode_src");
    ADD_GETTER("gpu_get_blendmode_dest");
    ADD_GETTER("gpu_get_blendmode_srcalpha");
    ADD_GETTER("gpu_get_blendmode_destalpha");
    Function_Add("gpu_get_blendequation", F_GetBlendEquation, 0, true);
    Function_Add("gpu_get_blendequation_sepalpha", F_GetBlendEquationSepAlpha, 0, true);
    ADD_GETTER("gpu_get_stencil_enable");
    ADD_GETTER("gpu_get_stencil_func");
    ADD_GETTER("gpu_get_stencil_ref");
    ADD_GETTER("gpu_get_stencil_read_mask");
    ADD_GETTER("gpu_get_stencil_write_mask");
    ADD_GETTER("gpu_get_stencil_fail");
    ADD_GETTER("gpu_get_stencil_depth_fail");
    ADD_GETTER("gpu_get_stencil_pass");
    Function_Add("gpu_get_depth", F_GetDepth, 0, true);
    Function_Add("gpu_get_sprite_cull", F_GetSpriteCull, 0, true);
}
