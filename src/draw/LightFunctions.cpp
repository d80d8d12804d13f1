// Lights and fog for game code: the lighting switch, the ambient colour and
// eight directional or point lights, kept here as game code defined them
// (game shaders receive this table, and game code reads it back) and passed
// to the device's lighting for the built-in programs; fog lives in four
// render states.
#include <cmath>
#include <cstring>

#include "3DFamilies.h"
#include "core/Array.h"
#include "core/Error.h"
#include "core/RValue.h"
#include "core/ResultArrays.h"
#include "gfx/GraphicsMatrices.h"
#include "gfx/RenderStates.h"
#include "gfx/ShaderLights.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

// One over 255: a colour byte of 0 to 255 becomes 0 to 1, so 128 gives about 0.502.
constexpr float kByteToUnit = 0.003921569f;

// Writes *out even when the index is refused, so a caller must stop on false before using it on
// the eight-slot tables. F_LightGet does its own check because its message differs.
bool LightIndex(RValue* args, int32_t* out)
{
    *out = QXGetInt32(args, 0);
    if (*out >= 0 && *out <= 7) return true;
    QXErrorC("Light index out of range - must be between 0 and 7 (inclusive)");
    return false;
}

// Splits the packed colour from the lowest byte up: 0x0080FF stores 1.0, about 0.502 and 0. The
// fourth component is fixed at 1, whatever the top byte held.
void SetColour(int i, uint32_t colour)
{
    float* c = g_ShaderLights.colour[i];
    c[0] = static_cast<float>(colour & 0xFF) * kByteToUnit;
    c[1] = static_cast<float>((colour >> 8) & 0xFF) * kByteToUnit;
    c[2] = static_cast<float>((colour >> 16) & 0xFF) * kByteToUnit;
    c[3] = 1.0f;
}

// Render states are 32-bit words, so a float travels as its bit pattern, not converted to an
// integer: 1.0f becomes 0x3F800000. memcpy does this without breaking the aliasing rules.
uint32_t FloatBits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}
// The inverse of FloatBits, for distances read back from a render state.
float BitsFloat(uint32_t u)
{
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

// Table and device are both updated; changing one alone would make draw_get_lighting disagree with
// what is drawn.
void F_SetLighting(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const bool on = QXGetBool(args, 0);
    g_ShaderLights.lighting = on;
    GR_D3D_Set_Lighting(on);
}

void F_GetLighting(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetReal(&result, g_ShaderLights.lighting ? 1.0 : 0.0);
}

void F_DefineAmbient(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const uint32_t colour = static_cast<uint32_t>(QXGetInt32(args, 0));
    g_ShaderLights.ambient = colour;
    GR_3D_Set_Ambient(colour);
}

// The stored word is unsigned, so an ambient colour of -1 reads back as 4294967295.
void F_GetAmbient(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetReal(&result, static_cast<double>(g_ShaderLights.ambient));
}

// Fills slot i as a directional light. Its enabled flag is not touched, so redefining a lit light
// keeps it lit.
void F_DefineDirection(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    int32_t i;
    if (!LightIndex(args, &i)) return;
    const float dx = QXGetFloat(args, 1), dy = QXGetFloat(args, 2), dz = QXGetFloat(args, 3);
    const uint32_t colour = static_cast<uint32_t>(QXGetInt32(args, 4));
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    // A light without a direction stays without one rather than turning
    // into NaNs that would blacken every lit vertex.
    const float h = length > 0.0f ? 1.0f / length : 0.0f;
    // The table holds the unit vector pointing against the given direction, while the device call
    // below gets it unreversed. For (0, 0, 2) the length is 2 and h is 0.5: the table's z is -1
    // and the device's is 1.
    const float direction[4] = {-dx * h, -dy * h, -dz * h, 1.0f};
    std::memcpy(g_ShaderLights.direction[i], direction, sizeof direction);
    // A slot describes one kind of light at a time, so what an earlier point light left here is
    // cleared.
    std::memset(g_ShaderLights.posRange[i], 0, sizeof g_ShaderLights.posRange[i]);
    SetColour(i, colour);
    // 0 marks a directional light and 1 a point light; F_LightGet picks the array to read by it.
    g_ShaderLights.type[i] = 0;
    GR_3D_Light_Define_Direction(i, dx * h, dy * h, dz * h, colour | 0xFF000000u);
}

// The counterpart of F_DefineDirection: position and range are stored as given, and the direction
// left by an earlier directional light is cleared.
void F_DefinePoint(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    int32_t i;
    if (!LightIndex(args, &i)) return;
    const float place[4] = {QXGetFloat(args, 1), QXGetFloat(args, 2), QXGetFloat(args, 3), QXGetFloat(args, 4)};
    const uint32_t colour = static_cast<uint32_t>(QXGetInt32(args, 5));
    std::memcpy(g_ShaderLights.posRange[i], place, sizeof place);
    std::memset(g_ShaderLights.direction[i], 0, sizeof g_ShaderLights.direction[i]);
    SetColour(i, colour);
    g_ShaderLights.type[i] = 1;
    GR_3D_Light_Define_Point(i, place[0], place[1], place[2], place[3], colour | 0xFF000000u);
}

void F_LightEnable(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    int32_t i;
    if (!LightIndex(args, &i)) return;
    const bool on = QXGetBool(args, 1);
    g_ShaderLights.enabled[i] = on ? 1.0f : 0.0f;
    GR_3D_Light_Enable(i, on);
}

// Answers an array of seven: enabled, type, four numbers for the place or direction, and the
// packed colour. A refused call leaves the result untouched.
void F_LightGet(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc != 1) return QXErrorC("draw_light_get() - wrong number of arguments - should take light index");
    const int32_t i = QXGetInt32(args, 0);
    if (i < 0 || i > 7) return QXErrorC("draw_light_get() - light index out of range");
    const ShaderLightTable& t = g_ShaderLights;
    float v[4];
    if (t.type[i] == 1) {
        std::memcpy(v, t.posRange[i], sizeof v);
    } else {
        // Undoes the sign change made on storing. The length is not recovered: a light defined
        // with (0, 0, 2) reads back as (0, 0, 1).
        for (int k = 0; k < 3; ++k) v[k] = -t.direction[i][k];
        v[3] = 1.0f;
    }
    // Alpha comes from the stored colour too: a light never defined reads 0.
    uint32_t colour = 0;
    for (int k = 0; k < 4; ++k) colour |= static_cast<uint32_t>(t.colour[i][k] * 255.0f) << (8 * k);
    CreateArray(&result, 7, double(t.enabled[i]), double(t.type[i]), double(v[0]), double(v[1]), double(v[2]),
                double(v[3]), double(colour));
}

} // namespace

// Takes four arguments or one array of four, in the order F_GpuGetFog answers them. The result is
// -1 whether the call succeeds or raises.
void F_GpuSetFog(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1.0);
    RValue* values = args;
    if (argc == 1) {
        const RefDynamicArrayOfRValue* a = args[0].Kind() == VALUE_ARRAY ? args[0].pRefArray : nullptr;
        if (!a || a->m_length != 4) return QXErrorC("gpu_set_fog() - invalid array (must be 4 values)");
        values = a->m_pItems;
    } else if (argc != 4) {
        return QXErrorC("gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))");
    }
    // From here on both forms are read alike, through values.
    const int32_t enable = QXGetInt32(values, 0);
    const uint32_t colour = static_cast<uint32_t>(QXGetInt32(values, 1));
    const float start = QXGetFloat(values, 2), end = QXGetFloat(values, 3);
    // State 13 holds the switch, 15 the colour, 17 and 18 the start and end distances. F_GpuGetFog
    // reads the same four, so the numbers must stay in step.
    g_States.SetRenderState(13, static_cast<uint32_t>(enable));
    // Turning fog off keeps its colour and distances for the next time.
    if (enable == 0) return;
    g_States.SetRenderState(15, (colour & 0xFFFFFFu) | 0xFF000000u);
    g_States.SetRenderState(17, FloatBits(start));
    g_States.SetRenderState(18, FloatBits(end));
}

// Any non-zero switch value is answered as 1. The colour comes back with the opaque top byte that
// F_GpuSetFog put there.
void F_GpuGetFog(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    CreateArray(&result, 4, g_States.GetRenderState(13) != 0 ? 1.0 : 0.0, double(g_States.GetRenderState(15)),
                double(BitsFloat(g_States.GetRenderState(17))), double(BitsFloat(g_States.GetRenderState(18))));
}

// The counts must cover the highest argument index a handler reads: F_DefinePoint reads args[5],
// hence 6. The two fog functions are not bound here.
void AddLightFunctions()
{
    Function_Add("draw_set_lighting", F_SetLighting, 1, true);
    Function_Add("draw_get_lighting", F_GetLighting, 0, true);
    Function_Add("draw_light_define_ambient", F_DefineAmbient, 1, true);
    Function_Add("draw_light_get_ambient", F_GetAmbient, 0, true);
    Function_Add("draw_light_define_direction", F_DefineDirection, 5, true);
    Function_Add("draw_light_define_point", F_DefinePoint, 6, true);
    Function_Add("draw_light_enable", F_LightEnable, 2, true);
    Function_Add("draw_light_get", F_LightGet, 1, true);
}
