// part_type_*: making, clearing and setting up particle types.
#include "core/RValue.h"
#include "physics/bindings/ParticleArguments.h"
#include "physics/bindings/ParticleFunctionFamilies.h"
#include "physics/particles/ParticleTypes.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

using Args = RValue*;
// Short readers for the setters below, where one call may take six values. They index the script's
// arguments directly, so a[0] is the particle type and the settings start at 1.
float PartF(Args a, int i) { return QXGetFloat(a, i); }
int32_t PartI(Args a, int i) { return QXGetInt32(a, i); }
// Colours are read as signed integers and reinterpreted as unsigned, which keeps the bit pattern:
// -1 becomes 0xFFFFFFFF.
uint32_t PartC(Args a, int i) { return uint32_t(QXGetInt32(a, i)); }

// Registered with no arguments, so the argument array is left unnamed and must not be read. The
// new index goes back as a particle-type reference, the form the info structs use as well.
void F_PartTypeCreate(RValue& r, CInstance*, CInstance*, int, Args)
{
    SetRef(&r, kParticleTypeRef, ParticleType_Create());
}
void F_PartTypeDestroy(RValue&, CInstance*, CInstance*, int, Args a) { ParticleType_Destroy(PartTypeArg(a, 0)); }
// There is no separate existence call: the lenient reader gives a negative index when the type is
// not there, so the sign alone is the answer. Index 0 is a valid type, hence >= and not >.
void F_PartTypeExists(RValue& r, CInstance*, CInstance*, int, Args a)
{
    SetReal(&r, PartTypeArgLenient(a, 0) >= 0 ? 1 : 0);
}
void F_PartTypeClear(RValue&, CInstance*, CInstance*, int, Args a) { ParticleType_Clear(PartTypeArg(a, 0)); }
void F_PartTypeShape(RValue&, CInstance*, CInstance*, int, Args a) { ParticleType_Shape(PartTypeArg(a, 0), PartI(a, 1)); }
// The type and the sprite are read in separate statements, which fixes the order of their checks:
// a bad type is met before a bad sprite. Inside a single call C++ would leave that order open.
void F_PartTypeSprite(RValue&, CInstance*, CInstance*, int, Args a)
{
    const int32_t t = PartTypeArg(a, 0);
    const int32_t sprite = PartSpriteArg(a, 1);
    ParticleType_Sprite(t, sprite, QXGetBool(a, 2), QXGetBool(a, 3), QXGetBool(a, 4));
}
void F_PartTypeSubimage(RValue&, CInstance*, CInstance*, int, Args a)
{
    ParticleType_Subimage(PartTypeArg(a, 0), PartI(a, 1));
}
// Takes one set of four floats for the size as a whole. The x and y handlers below take the same
// four for one axis, matching the separate x and y values a type shows in its info struct.
void F_PartTypeSize(RValue&, CInstance*, CInstance*, int, Args a)
{
    ParticleType_Size(PartTypeArg(a, 0), PartF(a, 1), PartF(a, 2), PartF(a, 3), PartF(a, 4));
}
void F_PartTypeSizeX(RValue&, CInstance*, CInstance*, int, Args a)
{
    ParticleType_Size_X(PartTypeArg(a, 0), PartF(a, 1), PartF(a, 2), PartF(a, 3), PartF(a, 4));
}
void F_PartTypeSizeY(RValue&, CInstance*, CInstance*, int, Args a)
{
    ParticleType_Size_Y(PartTypeArg(a, 0), PartF(a, 1), PartF(a, 2), PartF(a, 3), PartF(a, 4));
}
void F_PartTypeScale(RValue&, CInstance*, CInstance*, int, Args a)
{
    ParticleType_Scale(PartTypeArg(a, 0), PartF(a, 1), PartF(a, 2));
}
// Lifetimes are whole numbers, so these go through the integer reader, unlike the sizes and
// speeds.
void F_PartTypeLife(RValue&, CInstance*, CInstance*, int, Args a)
{
    ParticleType_Life(PartTypeArg(a, 0), PartI(a, 1), PartI(a, 2));
}
// The spawned type is read leniently: a bad one spawns nothing.
void F_PartTypeStep(RValue&, CInstance*, CInstance*, int, Args a)
{
    // The type being set up is read leniently too, unlike in most setters here, so
    // ParticleType_Step may be handed a negative index in either place and has to cope with both.
    ParticleType_Step(PartTypeArgLenient(a, 0), PartI(a, 1), PartTypeArgLenient(a, 2));
}
// Works as the step handler does, with the same argument order: type, number, spawned type. The
// number sits between the two types, so they are arguments 0 and 2.
void F_PartTypeDeath(RValue&, CInstance*, CInstance*, int, Args a)
{
    ParticleType_Death(PartTypeArgLenient(a, 0), PartI(a, 1), PartTypeArgLenient(a, 2));
}
void F_PartTypeSpeed(RValue&, CInstance*, CInstance*, int, Args a)
{
    ParticleType_Speed(PartTypeArg(a, 0), PartF(a, 1), PartF(a, 2), PartF(a, 3), PartF(a, 4));
}
void F_PartTypeDirection(RValue&, CInstance*, CInstance*, int, Args a)
{
    ParticleType_Direction(PartTypeArg(a, 0), PartF(a, 1), PartF(a, 2), PartF(a, 3), PartF(a, 4));
}
// Has one argument more than the speed and direction handlers: a bool after the four floats, which
// makes six in all.
void F_PartTypeOrientation(RValue&, CInstance*, CInstance*, int, Args a)
{
    ParticleType_Orientation(PartTypeArg(a, 0), PartF(a, 1), PartF(a, 2), PartF(a, 3), PartF(a, 4), QXGetBool(a, 5));
}
void F_PartTypeGravity(RValue&, CInstance*, CInstance*, int, Args a)
{
    ParticleType_Gravity(PartTypeArg(a, 0), PartF(a, 1), PartF(a, 2));
}
// Passes two colours on whole. How they are blended is decided in ParticleType_Color_Mix, not
// here.
void F_PartTypeColorMix(RValue&, CInstance*, CInstance*, int, Args a)
{
    ParticleType_Color_Mix(PartTypeArg(a, 0), PartC(a, 1), PartC(a, 2));
}
// The six values use the same reader as whole colours, and nothing is clamped or range-checked
// here. This handler and the HSV one differ only in the function they call, which is what gives
// the numbers their meaning.
void F_PartTypeColorRGB(RValue&, CInstance*, CInstance*, int, Args a)
{
    ParticleType_Color_RGB(PartTypeArg(a, 0), PartC(a, 1), PartC(a, 2), PartC(a, 3), PartC(a, 4), PartC(a, 5), PartC(a, 6));
}
void F_PartTypeColorHSV(RValue&, CInstance*, CInstance*, int, Args a)
{
    ParticleType_Color_HSV(PartTypeArg(a, 0), PartC(a, 1), PartC(a, 2), PartC(a, 3), PartC(a, 4), PartC(a, 5), PartC(a, 6));
}
// The one-, two- and three-colour forms are separate script functions with fixed counts, not one
// function with optional arguments. Each handler may therefore read all its colours without
// testing argc.
void F_PartTypeColor1(RValue&, CInstance*, CInstance*, int, Args a) { ParticleType_Color1(PartTypeArg(a, 0), PartC(a, 1)); }
void F_PartTypeColor2(RValue&, CInstance*, CInstance*, int, Args a)
{
    ParticleType_Color2(PartTypeArg(a, 0), PartC(a, 1), PartC(a, 2));
}
void F_PartTypeColor3(RValue&, CInstance*, CInstance*, int, Args a)
{
    ParticleType_Color3(PartTypeArg(a, 0), PartC(a, 1), PartC(a, 2), PartC(a, 3));
}
// The alpha forms follow the pattern of the colour forms but read floats, so fractions are kept.
void F_PartTypeAlpha1(RValue&, CInstance*, CInstance*, int, Args a) { ParticleType_Alpha1(PartTypeArg(a, 0), PartF(a, 1)); }
void F_PartTypeAlpha2(RValue&, CInstance*, CInstance*, int, Args a)
{
    ParticleType_Alpha2(PartTypeArg(a, 0), PartF(a, 1), PartF(a, 2));
}
void F_PartTypeAlpha3(RValue&, CInstance*, CInstance*, int, Args a)
{
    ParticleType_Alpha3(PartTypeArg(a, 0), PartF(a, 1), PartF(a, 2), PartF(a, 3));
}
// Any value that QXGetBool accepts will do; the setting itself is a plain on or off.
void F_PartTypeBlend(RValue&, CInstance*, CInstance*, int, Args a)
{
    ParticleType_Blend(PartTypeArg(a, 0), QXGetBool(a, 1));
}

} // namespace

// Each count includes the type in a[0], so it is one more than the number of settings: the RGB
// handler reads a[1] to a[6] and is registered with 7. The handlers ignore argc, so a count that
// is too low would let them read past what the script passed. Names with color and colour share a
// handler and must keep the same count. As this family is registered first, a name inserted here
// moves the built-in index of the particle functions in all the later families.
void AddParticleTypeFunctions()
{
    Function_Add("part_type_create", F_PartTypeCreate, 0, true);
    Function_Add("part_type_destroy", F_PartTypeDestroy, 1, true);
    Function_Add("part_type_exists", F_PartTypeExists, 1, true);
    Function_Add("part_type_clear", F_PartTypeClear, 1, true);
    Function_Add("part_type_shape", F_PartTypeShape, 2, true);
    Function_Add("part_type_sprite", F_PartTypeSprite, 5, true);
    Function_Add("part_type_subimage", F_PartTypeSubimage, 2, true);
    Function_Add("part_type_size", F_PartTypeSize, 5, true);
    Function_Add("part_type_size_x", F_PartTypeSizeX, 5, true);
    Function_Add("part_type_size_y", F_PartTypeSizeY, 5, true);
    Function_Add("part_type_scale", F_PartTypeScale, 3, true);
    Function_Add("part_type_life", F_PartTypeLife, 3, true);
    Function_Add("part_type_step", F_PartTypeStep, 3, true);
    Function_Add("part_type_death", F_PartTypeDeath, 3, true);
    Function_Add("part_type_speed", F_PartTypeSpeed, 5, true);
    Function_Add("part_type_direction", F_PartTypeDirection, 5, true);
    Function_Add("part_type_orientation", F_PartTypeOrientation, 6, true);
    Function_Add("part_type_gravity", F_PartTypeGravity, 3, true);
    Function_Add("part_type_color_mix", F_PartTypeColorMix, 3, true);
    Function_Add("part_type_colour_mix", F_PartTypeColorMix, 3, true);
    Function_Add("part_type_color_rgb", F_PartTypeColorRGB, 7, true);
    Function_Add("part_type_colour_rgb", F_PartTypeColorRGB, 7, true);
    Function_Add("part_type_color_hsv", F_PartTypeColorHSV, 7, true);
    Function_Add("part_type_colour_hsv", F_PartTypeColorHSV, 7, true);
    Function_Add("part_type_color1", F_PartTypeColor1, 2, true);
    Function_Add("part_type_color2", F_PartTypeColor2, 3, true);
    Function_Add("part_type_color3", F_PartTypeColor3, 4, true);
    Function_Add("part_type_colour1", F_PartTypeColor1, 2, true);
    Function_Add("part_type_colour2", F_PartTypeColor2, 3, true);
    Function_Add("part_type_colour3", F_PartTypeColor3, 4, true);
    Function_Add("part_type_alpha1", F_PartTypeAlpha1, 2, true);
    Function_Add("part_type_alpha2", F_PartTypeAlpha2, 3, true);
    Function_Add("part_type_alpha3", F_PartTypeAlpha3, 4, true);
    Function_Add("part_type_blend", F_PartTypeBlend, 2, true);
}
