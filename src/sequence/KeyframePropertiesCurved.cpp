/*
 * Lets scripts read and write the keys that can take their value from an animation curve: colour,
 * real and audio-effect keys. The value and curve accessors are templates over the key class,
 * while colour has its own pair that converts between fractions and a packed word. Value and curve
 * are tied together: writing a number or a whole colour drops the curve link, and setting a curve
 * rewrites the link fields but not the stored value. Getters of the value read what the key stores
 * and do not evaluate the curve.
 */
#include <cstdint>

#include "core/Array.h"
#include "core/CollectorHooks.h"
#include "core/Error.h"
#include "core/RValue.h"
#include "core/ResultArrays.h"
#include "core/Saturate.h"
#include "sequence/AnimCurve.h"
#include "sequence/KeyframePropertiesParts.h"
#include "sequence/SequenceKeys.h"
#include "vm/ArgumentReaders.h"

namespace {

// The kind tag is shared by the key classes, so it only rules out other objects; the dynamic_cast
// then makes sure that the key is of the class whose fields will be used.
template <typename Key>
Key* CurvedKeyOf(QXObjectBase* self)
{
    return self && self->m_kind == OBJECT_KIND_TRACK_KEY ? dynamic_cast<Key*>(self) : nullptr;
}

// A value written straight into the key replaces what a curve gave.
void CurvedKeyDropCurve(CCurvedTrackKey* key)
{
    key->m_curveOwned = 0;
    key->m_curveIndex = -1;
    key->m_curve = nullptr;
}

template <typename Key>
RValue& CurvedKeyGetValue(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    Key* key = CurvedKeyOf<Key>(self);
    if (SeqProp_NoIndex(SeqProp_GetterIndex(argc, args)) && key) SetReal(&result, double(key->m_value));
    return result;
}

// The curve is dropped only once a key and a value are both there, so a rejected write leaves the
// old link alone.
template <typename Key>
RValue& CurvedKeySetValue(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    RValue* value = SeqProp_Value(argc, args);
    if (!SeqProp_NoIndex(SeqProp_SetterIndex(argc, args)) || !value) return result;
    if (Key* key = CurvedKeyOf<Key>(self)) {
        key->m_value = float(SeqProp_Number(value));
        CurvedKeyDropCurve(key);
    }
    return result;
}

// A key without a curve passes null on to SeqProp_SetObjectOrNone, so the result is still set. It
// stays untouched only for a wrong object or an indexed read.
template <typename Key>
RValue& CurvedKeyGetCurve(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    Key* key = CurvedKeyOf<Key>(self);
    if (SeqProp_NoIndex(SeqProp_GetterIndex(argc, args)) && key) {
        CAnimCurve* curve = key->GetCurve();
        SeqProp_SetObjectOrNone(result, curve ? SeqObjectOf(curve) : nullptr);
    }
    return result;
}

// A curve object is linked as it is: by index when the curve table holds
// it, else as the key's own. Numbers and references name a curve of the
// table by index.
template <typename Key>
RValue& CurvedKeySetCurve(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    RValue* value = SeqProp_Value(argc, args);
    if (!SeqProp_NoIndex(SeqProp_SetterIndex(argc, args)) || !value) return result;
    Key* key = CurvedKeyOf<Key>(self);
    if (!key) return result;
    CAnimCurve* curve = nullptr;
    int32_t index = -1;
    // A curve object brings its own m_index, where -1 marks one that the table does not hold. It
    // needs no table lookup and so cannot end in the error below.
    if (QXObjectBase* object = SeqProp_StructOfKind(value, OBJECT_KIND_ANIMCURVE)) {
        curve = static_cast<CAnimCurve*>(object);
        index = curve->m_index;
    } else {
        const int32_t kind = value->Kind();
        // Values of other kinds, such as strings, skip the lookup; curve then stays null and they
        // get the same error as an index with no curve behind it.
        if (kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_REF) {
            index = QXGetInt32(value, 0);
            curve = CurveTable_At(index);
        }
        if (!curve) {
            QXError("Invalid curve passed to curve property of keyframe channel");
            return result;
        }
    }
    // The three fields change together. A table curve with index 5 gives index 5, owned 0 and a
    // null pointer; a curve outside the table gives index -1, owned 1 and the pointer itself.
    // Index -1 with owned 0 and a null pointer is the state without a curve.
    key->m_curveIndex = index;
    key->m_curveOwned = index == -1 ? 1 : 0;
    key->m_curve = index == -1 ? curve : nullptr;
    DeterminePotentialRoot(key, SeqObjectOf(curve));
    return result;
}

// Colour bytes: game code sees [alpha, red, green, blue]; the word keeps red
// in the low byte and alpha in the top one.
constexpr int32_t kColourKeyShift[4] = {24, 0, 8, 16};

// The bytes become fractions of 255. For the word 0x80FF0040 index 1 is red, the low byte 0x40,
// and gives 64 / 255, about 0.251; without an index the result is a new array of four such numbers
// in script order.
RValue& SequenceColorTrackKey_prop_GetColor(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    auto* key = CurvedKeyOf<CColorTrackKey>(self);
    if (!key) return result;
    double argb[4];
    for (int32_t i = 0; i < 4; ++i)
        argb[i] = double(float(double((key->m_colour >> kColourKeyShift[i]) & 0xFFu) / 255.0));
    const int64_t index = SeqProp_GetterIndex(argc, args);
    if (index == ARRAY_INDEX_NO_INDEX) CreateArray(&result, 4, argb[0], argb[1], argb[2], argb[3]);
    else if (index < 0 || index >= 4) QXError("trying to access index %d from an array with 4 elements", int32_t(index));
    else SetReal(&result, argb[index]);
    return result;
}

// A fraction as a byte: times 255, truncated toward zero, below 0 as 0.
int64_t ColourKeyScaled(double fraction)
{
    const int64_t scaled = TruncSaturated64(fraction * 255.0);
    return scaled < 0 ? 0 : scaled;
}

RValue& SequenceColorTrackKey_prop_SetColor(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    auto* key = CurvedKeyOf<CColorTrackKey>(self);
    RValue* value = SeqProp_Value(argc, args);
    if (!key || !value) return result;
    const int64_t index = SeqProp_SetterIndex(argc, args);
    if (index != ARRAY_INDEX_NO_INDEX) {
        if (index < 0 || index >= 4) {
            QXError("Specified array index %d out of range trying to set colour track key value", int32_t(index));
            return result;
        }
        // 255 and up (a negative whole number read as unsigned too) is full;
        // a large fraction stays full rather than wrapping.
        uint32_t byte = 255u;
        // The kind of number decides the scale: a real 1.0 is a fraction and gives 255, while a
        // whole number 1 is the byte 1.
        if (value->Kind() == VALUE_REAL) {
            const int64_t scaled = ColourKeyScaled(value->val);
            if (scaled < 255) byte = uint32_t(scaled);
        } else if (const uint32_t number = uint32_t(QXGetInt32(value, 0)); number < 255u) {
            byte = number;
        }
        // Only the chosen byte is replaced. Writing 0x80 to index 2, green with shift 8, turns
        // 0xFF112233 into 0xFF118033.
        const int32_t shift = kColourKeyShift[index];
        key->m_colour = (key->m_colour & ~(0xFFu << shift)) | byte << shift;
        return result;
    }
    if (value->Kind() == VALUE_ARRAY) {
        // The array must hold exactly four entries, alpha first. The entries are read as fractions
        // whatever kind of number they are, unlike in an indexed write.
        RefDynamicArrayOfRValue* array = value->pRefArray;
        if (!array || !array->m_pItems || Array_GetLength(array) != 4) {
            QXError("Invalid array passed to color property");
            return result;
        }
        // The word is built apart and stored once it is complete, so the key does not hold a
        // half-converted colour.
        uint32_t word = 0;
        for (int32_t i = 0; i < 4; ++i)
            word |= (uint32_t(ColourKeyScaled(SeqProp_Number(&array->m_pItems[i]))) & 0xFFu) << kColourKeyShift[i];
        key->m_colour = word;
    } else {
        // A value that is not an array is taken as the packed word itself, with red in the low
        // byte.
        key->m_colour = uint32_t(INT32_RValue(value));
    }
    CurvedKeyDropCurve(key);
    return result;
}

#define SOLVANE_CURVED_KEY_CHANNEL {"channel", SequenceKeyframeData_prop_GetChannel, SequenceKeyframeData_prop_SetChannel}
#define SOLVANE_CURVED_KEY_CURVE(K) {"curve", CurvedKeyGetCurve<K>, CurvedKeySetCurve<K>}

// Both spellings use the same accessors, so they read and write the same word.
const PropListEntry kColourKeyProps[] = {
    SOLVANE_CURVED_KEY_CHANNEL,
    {"color", SequenceColorTrackKey_prop_GetColor, SequenceColorTrackKey_prop_SetColor},
    {"colour", SequenceColorTrackKey_prop_GetColor, SequenceColorTrackKey_prop_SetColor},
    SOLVANE_CURVED_KEY_CURVE(CColorTrackKey),
};
const PropListEntry kRealKeyProps[] = {
    SOLVANE_CURVED_KEY_CHANNEL,
    {"value", CurvedKeyGetValue<CRealTrackKey>, CurvedKeySetValue<CRealTrackKey>},
    SOLVANE_CURVED_KEY_CURVE(CRealTrackKey),
};
// The rows match those of the real key, but the accessors cast to CAudioEffectTrackKey, so the two
// tables cannot be swapped.
const PropListEntry kAudioEffectKeyProps[] = {
    SOLVANE_CURVED_KEY_CHANNEL,
    {"value", CurvedKeyGetValue<CAudioEffectTrackKey>, CurvedKeySetValue<CAudioEffectTrackKey>},
    SOLVANE_CURVED_KEY_CURVE(CAudioEffectTrackKey),
};

#undef SOLVANE_CURVED_KEY_CURVE
#undef SOLVANE_CURVED_KEY_CHANNEL

} // namespace

// Null with a count of 0 tells KeyframeProps_List that the class is not a curved key and that it
// has to look further.
const PropListEntry* KeyframeCurvedProps_List(SeqScriptClass c, size_t& count)
{
    count = 0;
    switch (c) {
    case SeqScriptClass::ColourKey: return SeqPropListOf(kColourKeyProps, count);
    case SeqScriptClass::RealKey: return SeqPropListOf(kRealKeyProps, count);
    case SeqScriptClass::AudioEffectKey: return SeqPropListOf(kAudioEffectKeyProps, count);
    default: return nullptr;
    }
}
