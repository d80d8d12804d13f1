// A font's text-effect settings to and from a script struct: one table of
// keys, each with its second spelling, kind and the range kept.
#include <algorithm>
#include <cstddef>

#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "sprite/Font.h"
#include "vm/StructRuntime.h"

namespace {

enum class Kind { Float, Colour, Flag };

// Each row describes one member of FontEffectParams by byte offset. The kind decides which type is
// read or written there, so it must match the member's real type: Float for float, Colour for
// uint32_t, Flag for bool. The compiler does not check this.
struct EffectKey {
    const char* name;
    const char* alternative;
    Kind kind;
    size_t offset;
    float low, high;  // the range a float is kept in; low > high: any value
};

// With both bounds 0, the test low < high is false and the clamp is skipped, so a
// dropShadowOffsetX of -500 is kept as given.
constexpr float kAny = 0;
#define SOLVANE_EFFECT(name, alt, kind, member, low, high) {name, alt, kind, offsetof(FontEffectParams, member), low, high}
const EffectKey kKeys[] = {
    SOLVANE_EFFECT("thickness", nullptr, Kind::Float, thickness, -32, 32),
    SOLVANE_EFFECT("coreColour", "coreColor", Kind::Colour, coreColour, kAny, kAny),
    SOLVANE_EFFECT("coreAlpha", nullptr, Kind::Float, coreAlpha, 0, 1),
    SOLVANE_EFFECT("glowEnable", nullptr, Kind::Flag, glowEnable, kAny, kAny),
    SOLVANE_EFFECT("glowStart", nullptr, Kind::Float, glowStart, 0, 64),
    SOLVANE_EFFECT("glowEnd", nullptr, Kind::Float, glowEnd, 0, 64),
    SOLVANE_EFFECT("glowColour", "glowColor", Kind::Colour, glowColour, kAny, kAny),
    SOLVANE_EFFECT("glowAlpha", nullptr, Kind::Float, glowAlpha, 0, 1),
    SOLVANE_EFFECT("outlineEnable", nullptr, Kind::Flag, outlineEnable, kAny, kAny),
    SOLVANE_EFFECT("outlineDistance", nullptr, Kind::Float, outlineDistance, 0, 64),
    SOLVANE_EFFECT("outlineColour", "outlineColor", Kind::Colour, outlineColour, kAny, kAny),
    SOLVANE_EFFECT("outlineAlpha", nullptr, Kind::Float, outlineAlpha, 0, 1),
    SOLVANE_EFFECT("dropShadowEnable", nullptr, Kind::Flag, dropShadowEnable, kAny, kAny),
    SOLVANE_EFFECT("dropShadowSoftness", nullptr, Kind::Float, dropShadowSoftness, 0, 64),
    SOLVANE_EFFECT("dropShadowOffsetX", nullptr, Kind::Float, dropShadowOffsetX, kAny, kAny),
    SOLVANE_EFFECT("dropShadowOffsetY", nullptr, Kind::Float, dropShadowOffsetY, kAny, kAny),
    SOLVANE_EFFECT("dropShadowColour", "dropShadowColor", Kind::Colour, dropShadowColour, kAny, kAny),
    SOLVANE_EFFECT("dropShadowAlpha", nullptr, Kind::Float, dropShadowAlpha, 0, 1),
};
#undef SOLVANE_EFFECT

// Views the bytes at offset as a T. Only an offset taken from kKeys, with the T its kind stands
// for, gives a valid reference.
template <typename T>
T& Field(FontEffectParams& p, size_t offset)
{
    return *reinterpret_cast<T*>(reinterpret_cast<char*>(&p) + offset);
}

template <typename T>
const T& Field(const FontEffectParams& p, size_t offset)
{
    return *reinterpret_cast<const T*>(reinterpret_cast<const char*>(&p) + offset);
}

} // namespace

// Works as a partial update: a key the struct lacks leaves its member as it was. The alternative
// spelling is looked up only when the first is absent, so "coreColour" wins if both are present.
// The member effectsEnabled has no row in the table and is not changed here.
void CFontQB::SetEffectParams(QXObjectBase* settings)
{
    if (!settings) return;
    for (const EffectKey& key : kKeys) {
        RValue* value = settings->FindValue(key.name);
        if (!value && key.alternative) value = settings->FindValue(key.alternative);
        if (!value) continue;
        switch (key.kind) {
        case Kind::Float: {
            float v = static_cast<float>(REAL_RValue_Ex(value));
            // A thickness of 50 becomes 32, and a coreAlpha of -0.5 becomes 0.
            if (key.low < key.high) v = std::clamp(v, key.low, key.high);
            Field<float>(effects, key.offset) = v;
            break;
        }
        // Narrowing from 64 bits keeps the low 32, so 0x1000000FF is stored as 0xFF.
        case Kind::Colour: Field<uint32_t>(effects, key.offset) = static_cast<uint32_t>(INT64_RValue(value)); break;
        case Kind::Flag: Field<bool>(effects, key.offset) = BOOL_RValue(value); break;
        }
    }
}

// Writes each row under its first spelling only, whichever spelling the settings came in with. The
// result can be passed back to SetEffectParams, as both walk the same table.
void CFontQB::GetEffectParams(RValue* out) const
{
    QXObjectBase* object = JS_NewPlainStruct(out);
    for (const EffectKey& key : kKeys) {
        switch (key.kind) {
        case Kind::Float: object->Add(key.name, static_cast<double>(Field<float>(effects, key.offset)), 0); break;
        // A double holds each 32-bit unsigned value exactly, so a colour with its top bit set
        // comes out positive and unrounded.
        case Kind::Colour: object->Add(key.name, static_cast<double>(Field<uint32_t>(effects, key.offset)), 0); break;
        case Kind::Flag: object->Add(key.name, Field<bool>(effects, key.offset), 0); break;
        }
    }
}
