/*
 * Implements the script properties that only text tracks have: layout numbers, effect numbers,
 * on/off switches and effect colours. Each family is a pair of templates over a field or result
 * word, and the macro at the end wraps them in named functions that the property table in
 * EvalNodeProperties.cpp can refer to. Reads from a node of another kind give a fixed default,
 * while writes to one are ignored. Writes to numbers and colours raise a bit in the node's set
 * mask.
 */
#include "sequence/EvalNodePropertiesText.h"

#include <cstdint>

#include "core/Array.h"
#include "core/Error.h"
#include "core/RValue.h"
#include "core/ResultArrays.h"
#include "core/Saturate.h"
#include "sequence/SequencePropertyRules.h"
#include "sequence/SequenceTracks.h"
#include "sequence/TrackEval.h"

namespace {

// A node without a track counts as not text.
bool EvalNodeIsText(const TrackEvalNode* node) { return node->m_track && node->m_track->m_type == kSeqTrackText; }

// The text node a write goes to and its value; null when the write is to be
// ignored, or (with the error raised) when an index was given.
TrackEvalNode* EvalNodeTextForWrite(QXObjectBase* self, int argc, RValue** args, RValue*& value)
{
    value = SeqProp_Value(argc, args);
    // The index is refused before the kind of node is looked at, so an indexed write raises its
    // error on a node that is not text too.
    if (!SeqProp_NoIndex(SeqProp_SetterIndex(argc, args))) return nullptr;
    TrackEvalNode* node = value ? EvalNodeOf(self) : nullptr;
    // Once this returns a node, value is non-null and the track is a text track, so the setters
    // need no checks of their own.
    return node && EvalNodeIsText(node) ? node : nullptr;
}

// The node a getter reads, null (with the error raised) for an index.
TrackEvalNode* EvalNodeTextForRead(QXObjectBase* self, int argc, RValue** args)
{
    // Unlike the write helper, this does not ask for a text track: the getters need the node in
    // either case to give their default for other kinds.
    if (!SeqProp_NoIndex(SeqProp_GetterIndex(argc, args))) return nullptr;
    return EvalNodeOf(self);
}

// Frame size and spacings: kept as floats in the result words; -1 on a
// node of another kind.
template <int32_t word>
RValue& EvalNodeGetLayout(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    // When no node comes back, result is left as the caller passed it, which differs from the -1
    // for a node of another kind.
    if (TrackEvalNode* node = EvalNodeTextForRead(self, argc, args))
        SetReal(&result, EvalNodeIsText(node) ? double(node->m_eval.ResultFloat(word)) : -1.0);
    return result;
}

// The word and the bit are separate arguments because parameters can share a bit: both frame sizes
// keep their own word but mark kSeqParamFrameSize, so writing one marks the pair.
template <int32_t word, int32_t bit>
RValue& EvalNodeSetLayout(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    RValue* value = nullptr;
    if (TrackEvalNode* node = EvalNodeTextForWrite(self, argc, args, value)) {
        // The result words are shared with other kinds of track, which read them as whole numbers;
        // the float goes in through SetResultFloat and must be read back with ResultFloat.
        node->m_eval.SetResultFloat(word, float(SeqProp_Number(value)));
        node->m_eval.setMask |= uint64_t(1) << bit;
    }
    return result;
}

// A text-effect number: 0 on a node of another kind.
template <float TrackEvalTextEffects::*field>
RValue& EvalNodeGetEffect(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    if (TrackEvalNode* node = EvalNodeTextForRead(self, argc, args))
        SetReal(&result, EvalNodeIsText(node) ? double(node->m_eval.text.*field) : 0.0);
    return result;
}

// Stores the number as a float without limiting its range. The bit is raised only after a write
// that went through, so a refused or ignored one leaves no mark.
template <float TrackEvalTextEffects::*field, int32_t bit>
RValue& EvalNodeSetEffect(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    RValue* value = nullptr;
    if (TrackEvalNode* node = EvalNodeTextForWrite(self, argc, args, value)) {
        node->m_eval.text.*field = float(SeqProp_Number(value));
        node->m_eval.setMask |= uint64_t(1) << bit;
    }
    return result;
}

// A text-effect switch, which marks nothing in the set mask.
template <uint8_t TrackEvalTextEffects::*field>
RValue& EvalNodeGetSwitch(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    // The kind is tested first, so a node of another kind reads as off whatever its field holds.
    if (TrackEvalNode* node = EvalNodeTextForRead(self, argc, args))
        SetReal(&result, EvalNodeIsText(node) && node->m_eval.text.*field ? 1.0 : 0.0);
    return result;
}

template <uint8_t TrackEvalTextEffects::*field>
RValue& EvalNodeSetSwitch(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    RValue* value = nullptr;
    // Any value that counts as true is stored as exactly 1, so the field never holds anything but
    // 0 or 1 after a script write.
    if (TrackEvalNode* node = EvalNodeTextForWrite(self, argc, args, value))
        node->m_eval.text.*field = BOOL_RValue(value) ? 1 : 0;
    return result;
}

// A text-effect colour: bytes red, green, blue and the word's top byte, with
// the alpha kept apart as a fraction. Game code sees [alpha, red, green, blue].
template <uint8_t (TrackEvalTextEffects::*bytes)[4], float TrackEvalTextEffects::*alpha>
RValue& EvalNodeGetEffectColour(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    TrackEvalNode* node = EvalNodeOf(self);
    if (!node) return result;
    const int64_t index = SeqProp_GetterIndex(argc, args);
    // The zeros are the answer for a node of another kind: a read without an index gives [0, 0, 0,
    // 0].
    double argb[4] = {0, 0, 0, 0};
    if (EvalNodeIsText(node)) {
        const TrackEvalTextEffects& t = node->m_eval.text;
        argb[0] = double(t.*alpha);
        // Bytes 255, 128 and 0 read as 1, about 0.502 and 0. The fourth byte is not reported,
        // since the alpha comes from its own field.
        for (int32_t i = 0; i < 3; ++i) argb[i + 1] = double((t.*bytes)[i]) / 255.0;
        // The range error belongs to text nodes only; on another kind an index of 9 falls through
        // and reads as 0.
        if (index != ARRAY_INDEX_NO_INDEX && (index < 0 || index >= 4)) {
            QXError("trying to access index %d from an array with 4 elements", int32_t(index));
            return result;
        }
    }
    // The index is tested again in the second branch because nodes of another kind arrive here
    // with an unchecked one, which must not reach argb.
    if (index == ARRAY_INDEX_NO_INDEX) CreateArray(&result, 4, argb[0], argb[1], argb[2], argb[3]);
    else SetReal(&result, index >= 0 && index < 4 ? argb[index] : 0.0);
    return result;
}

// A fraction as a colour byte: times 255, truncated toward zero, the low 8
// bits kept; a negative result gives 0 when floored.
uint8_t EvalNodeColourByte(double fraction, bool floored)
{
    // The fraction 0.5 gives 127.5 and so 127. A plain cast of a double too large for 64 bits
    // would be undefined in C++, hence the helper.
    const int64_t scaled = TruncSaturated64(fraction * 255.0);
    // Keeping the low 8 bits wraps rather than limits: 2.0 gives 510 and so 254. For -0.5 the
    // scaled number is -127, which becomes 0 when floored and 129 otherwise.
    return floored && scaled < 0 ? 0 : uint8_t(scaled & 0xFF);
}

// Takes one component by index, an array of four fractions with alpha first, or a packed number.
// The kind of node is tested before the index, so on a node that is not text even a bad index is
// ignored without an error. A refused write returns before any component or the set mask changes.
template <uint8_t (TrackEvalTextEffects::*bytes)[4], float TrackEvalTextEffects::*alpha, int32_t bit>
RValue& EvalNodeSetEffectColour(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    TrackEvalNode* node = EvalNodeOf(self);
    RValue* value = SeqProp_Value(argc, args);
    if (!node || !value || !EvalNodeIsText(node)) return result;
    TrackEvalTextEffects& t = node->m_eval.text;
    uint8_t* rgbx = t.*bytes;
    const int64_t index = SeqProp_SetterIndex(argc, args);
    if (index != ARRAY_INDEX_NO_INDEX) {
        const int32_t at = int32_t(index);
        // The unsigned comparison turns a negative index into a huge number, so it is refused
        // together with 4 and above.
        if (uint32_t(at) >= 4u) {
            QXError("Trying to access index %d from an array with 4 elements", at);
            return result;
        }
        // Script index 0 is the alpha, kept as a float fraction; indices 1 to 3 go to bytes 0 to
        // 2. This form wraps a negative fraction where the array form makes it 0, and it leaves
        // the fourth byte alone.
        if (at == 0) t.*alpha = float(SeqProp_Number(value));
        else rgbx[at - 1] = EvalNodeColourByte(SeqProp_Number(value), false);
    } else if (value->Kind() == VALUE_ARRAY) {
        RefDynamicArrayOfRValue* array = value->pRefArray;
        // The length must be exactly 4, so an array of red, green and blue without an alpha is
        // refused.
        if (!array || !array->m_pItems || Array_GetLength(array) != 4) {
            QXError("Invalid array passed to colorMultiply property");
            return result;
        }
        const RValue* items = array->m_pItems;
        t.*alpha = float(SeqProp_Number(&items[0]));
        // Element 0 was the alpha, so the colour bytes are read one place further on.
        for (int32_t i = 0; i < 3; ++i) rgbx[i] = EvalNodeColourByte(SeqProp_Number(&items[i + 1]), true);
        // A whole-colour write clears the fourth byte, so nothing from an earlier colour stays in
        // it; the alpha lives only in its float.
        rgbx[3] = 0;
    } else {
        const uint32_t word = uint32_t(INT32_RValue(value));
        // The top byte is the alpha and the lowest the red: 0x80FF4020 gives alpha 128 / 255,
        // about 0.502, red 32, green 64 and blue 255. A number without a top byte, such as
        // 0x00FF4020, therefore sets the alpha to 0.
        t.*alpha = float((word >> 24) & 0xFFu) / 255.0f;
        for (int32_t i = 0; i < 3; ++i) rgbx[i] = uint8_t(word >> (8 * i));
        rgbx[3] = 0;
    }
    // One bit covers the colour and its alpha together, even when a single component was written.
    node->m_eval.setMask |= uint64_t(1) << bit;
    return result;
}

using EvalNodeTE = TrackEvalTextEffects;

} // namespace

// Defines a getter and setter with external linkage that pass their arguments on to templates
// private to this file. A template with several arguments must come in parentheses, since the
// preprocessor would otherwise split it at its commas; a call through a parenthesised function
// name works the same.
#define SOLVANE_EVAL_NODE_TEXT_DEFINE(P, getter, setter)                                                               \
    RValue& SequenceEvalNode_prop_Get##P(QXObjectBase* self, QXObjectBase* other, RValue& result, int argc,           \
                                         RValue** args)                                                               \
    {                                                                                                                  \
        return getter(self, other, result, argc, args);                                                                \
    }                                                                                                                  \
    RValue& SequenceEvalNode_prop_Set##P(QXObjectBase* self, QXObjectBase* other, RValue& result, int argc,           \
                                         RValue** args)                                                               \
    {                                                                                                                  \
        return setter(self, other, result, argc, args);                                                                \
    }

// Each line ties a property to its storage and its set bit. FrameSizeX with FrameSizeY and
// ShadowOffsetX with ShadowOffsetY share one bit per pair, and the four switches at the end take
// none. A new property needs a line here as well as an entry in the table that names it.
SOLVANE_EVAL_NODE_TEXT_DEFINE(FrameSizeX, EvalNodeGetLayout<kTrackEvalFrameSizeX>,
                              (EvalNodeSetLayout<kTrackEvalFrameSizeX, kSeqParamFrameSize>))
SOLVANE_EVAL_NODE_TEXT_DEFINE(FrameSizeY, EvalNodeGetLayout<kTrackEvalFrameSizeY>,
                              (EvalNodeSetLayout<kTrackEvalFrameSizeY, kSeqParamFrameSize>))
SOLVANE_EVAL_NODE_TEXT_DEFINE(CharacterSpacing, EvalNodeGetLayout<kTrackEvalCharacterSpacing>,
                              (EvalNodeSetLayout<kTrackEvalCharacterSpacing, kSeqParamCharacterSpacing>))
SOLVANE_EVAL_NODE_TEXT_DEFINE(LineSpacing, EvalNodeGetLayout<kTrackEvalLineSpacing>,
                              (EvalNodeSetLayout<kTrackEvalLineSpacing, kSeqParamLineSpacing>))
SOLVANE_EVAL_NODE_TEXT_DEFINE(ParagraphSpacing, EvalNodeGetLayout<kTrackEvalParagraphSpacing>,
                              (EvalNodeSetLayout<kTrackEvalParagraphSpacing, kSeqParamParagraphSpacing>))
SOLVANE_EVAL_NODE_TEXT_DEFINE(Thickness, EvalNodeGetEffect<&EvalNodeTE::thickness>,
                              (EvalNodeSetEffect<&EvalNodeTE::thickness, kSeqParamThickness>))
SOLVANE_EVAL_NODE_TEXT_DEFINE(CoreColour, (EvalNodeGetEffectColour<&EvalNodeTE::coreColour, &EvalNodeTE::coreAlpha>),
                              (EvalNodeSetEffectColour<&EvalNodeTE::coreColour, &EvalNodeTE::coreAlpha, kSeqParamCoreColour>))
SOLVANE_EVAL_NODE_TEXT_DEFINE(GlowStart, EvalNodeGetEffect<&EvalNodeTE::glowStart>,
                              (EvalNodeSetEffect<&EvalNodeTE::glowStart, kSeqParamGlowStart>))
SOLVANE_EVAL_NODE_TEXT_DEFINE(GlowEnd, EvalNodeGetEffect<&EvalNodeTE::glowEnd>,
                              (EvalNodeSetEffect<&EvalNodeTE::glowEnd, kSeqParamGlowEnd>))
SOLVANE_EVAL_NODE_TEXT_DEFINE(GlowColour, (EvalNodeGetEffectColour<&EvalNodeTE::glowColour, &EvalNodeTE::glowAlpha>),
                              (EvalNodeSetEffectColour<&EvalNodeTE::glowColour, &EvalNodeTE::glowAlpha, kSeqParamGlowColour>))
SOLVANE_EVAL_NODE_TEXT_DEFINE(OutlineDist, EvalNodeGetEffect<&EvalNodeTE::outlineDist>,
                              (EvalNodeSetEffect<&EvalNodeTE::outlineDist, kSeqParamOutlineDistance>))
SOLVANE_EVAL_NODE_TEXT_DEFINE(OutlineColour, (EvalNodeGetEffectColour<&EvalNodeTE::outlineColour, &EvalNodeTE::outlineAlpha>),
                              (EvalNodeSetEffectColour<&EvalNodeTE::outlineColour, &EvalNodeTE::outlineAlpha, kSeqParamOutlineColour>))
SOLVANE_EVAL_NODE_TEXT_DEFINE(ShadowSoftness, EvalNodeGetEffect<&EvalNodeTE::shadowSoftness>,
                              (EvalNodeSetEffect<&EvalNodeTE::shadowSoftness, kSeqParamShadowSoftness>))
SOLVANE_EVAL_NODE_TEXT_DEFINE(ShadowOffsetX, EvalNodeGetEffect<&EvalNodeTE::shadowOffsetX>,
                              (EvalNodeSetEffect<&EvalNodeTE::shadowOffsetX, kSeqParamShadowOffset>))
SOLVANE_EVAL_NODE_TEXT_DEFINE(ShadowOffsetY, EvalNodeGetEffect<&EvalNodeTE::shadowOffsetY>,
                              (EvalNodeSetEffect<&EvalNodeTE::shadowOffsetY, kSeqParamShadowOffset>))
SOLVANE_EVAL_NODE_TEXT_DEFINE(ShadowColour, (EvalNodeGetEffectColour<&EvalNodeTE::shadowColour, &EvalNodeTE::shadowAlpha>),
                              (EvalNodeSetEffectColour<&EvalNodeTE::shadowColour, &EvalNodeTE::shadowAlpha, kSeqParamShadowColour>))
SOLVANE_EVAL_NODE_TEXT_DEFINE(EffectsEnabled, EvalNodeGetSwitch<&EvalNodeTE::effectsEnabled>,
                              EvalNodeSetSwitch<&EvalNodeTE::effectsEnabled>)
SOLVANE_EVAL_NODE_TEXT_DEFINE(GlowEnabled, EvalNodeGetSwitch<&EvalNodeTE::glowEnabled>, EvalNodeSetSwitch<&EvalNodeTE::glowEnabled>)
SOLVANE_EVAL_NODE_TEXT_DEFINE(OutlineEnabled, EvalNodeGetSwitch<&EvalNodeTE::outlineEnabled>,
                              EvalNodeSetSwitch<&EvalNodeTE::outlineEnabled>)
SOLVANE_EVAL_NODE_TEXT_DEFINE(DropShadowEnabled, EvalNodeGetSwitch<&EvalNodeTE::dropShadowEnabled>,
                              EvalNodeSetSwitch<&EvalNodeTE::dropShadowEnabled>)

#undef SOLVANE_EVAL_NODE_TEXT_DEFINE
