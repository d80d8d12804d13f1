/*
 * Builds the table that ties script property names to getters and setters on an evaluation node.
 * An accessor first resolves the object with EvalNodeOf and looks at the array index, then reads
 * or writes the node's TrackEval. A successful write also raises the parameter's bit in setMask,
 * and a write to a transform parameter composes the matrix again. Most accessors are templates,
 * instantiated per field, colour or result word in the table itself. The text properties use
 * functions defined in EvalNodePropertiesText.cpp, which in turn relies on EvalNodeOf from here.
 */
#include "sequence/EvalNodeProperties.h"

#include <cstdint>
#include <vector>

#include "core/Array.h"
#include "core/Error.h"
#include "core/RValue.h"
#include "core/ResultArrays.h"
#include "sequence/EvalNodePropertiesText.h"
#include "sequence/SequenceTracks.h"
#include "sequence/TrackEval.h"
#include "sequence/TrackMatrix.h"

namespace {

// A matrix stands for rotation, position and scale together, so a write to it marks all three
// parameters.
constexpr uint64_t kEvalNodeMatrixBits =
    uint64_t(1) << kSeqParamRotation | uint64_t(1) << kSeqParamPosition | uint64_t(1) << kSeqParamScale;
// Set by the origin setters; nothing reads them, the origin's later use
// goes through the animation flags.
constexpr int32_t kEvalNodeXOriginBit = 46;
constexpr int32_t kEvalNodeYOriginBit = 47;

// The node and the value of a write to a property holding one value; null
// (with the error raised for an index) when there is nothing to write.
TrackEvalNode* EvalNodeForWrite(QXObjectBase* self, int argc, RValue** args, RValue*& value)
{
    value = SeqProp_Value(argc, args);
    // The index is checked before the value and the object, so an indexed write raises its error
    // even when there is nothing to store.
    if (!SeqProp_NoIndex(SeqProp_SetterIndex(argc, args))) return nullptr;
    return value ? EvalNodeOf(self) : nullptr;
}

// The node's local transform made again from its parameters.
void EvalNodeComposeMatrix(TrackEval& e)
{
    // Starting from identity makes the result depend on the parameters alone. Numbers written
    // through the matrix property are therefore lost at the next write to a position, scale,
    // rotation or origin property.
    qxMatrix::Identity(&e.matrix);
    MultiplyTrackMatrix(e.matrix, e.posx, e.posy, e.scalex, e.scaley, e.rotation, e.xorigin, e.yorigin);
}

// The field is a template argument, so each property gets a plain function whose address fits the
// table. With an index, or on an object that is not an evaluation node, result is left untouched.
template <float TrackEval::*field>
RValue& EvalNodeGetFloat(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    TrackEvalNode* node = EvalNodeOf(self);
    if (SeqProp_NoIndex(SeqProp_GetterIndex(argc, args)) && node) SetReal(&result, double(node->m_eval.*field));
    return result;
}

// A float parameter: stored, the flag raised, the bit set; a transform
// parameter also makes the matrix again.
template <float TrackEval::*field, int32_t bit, uint8_t flag, bool transform>
RValue& EvalNodeSetFloat(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    RValue* value = nullptr;
    // value is filled in by the call and is known to be non-null only once a node has come back.
    TrackEvalNode* node = EvalNodeForWrite(self, argc, args, value);
    if (!node) return result;
    TrackEval& e = node->m_eval;
    e.*field = float(SeqProp_Number(value));
    // Properties without a flag pass 0, which leaves animFlags as it was.
    e.animFlags |= flag;
    // Must follow the store above, since the matrix is composed from the fields and would
    // otherwise miss the new value.
    if (transform) EvalNodeComposeMatrix(e);
    // The 64-bit one is needed because bits such as the origins' 46 and 47 lie beyond a 32-bit
    // shift.
    e.setMask |= uint64_t(1) << bit;
    return result;
}

// A new array of the numbers, in order.
void EvalNodeNumberArray(QXObjectBase* self, RValue& result, const double* numbers, int32_t count)
{
    CreateArray(&result, 0);
    // Running from the last index down, the first store already brings the empty array to its full
    // length.
    for (int32_t i = count - 1; i >= 0; --i) {
        RValue element;
        SetReal(&element, numbers[i]);
        SET_RValue(&result, &element, self, i);
    }
}

// The array's elements when it has exactly count of them in storage.
RValue* EvalNodeArrayOf(RValue* value, int32_t count)
{
    // The pointer returned leads into the array's own storage, so it is good only while the array
    // lives and keeps its size. A null value, another kind of value, an array without storage or a
    // wrong length, be it shorter or longer, all give null.
    if (!value || value->Kind() != VALUE_ARRAY || !value->pRefArray || !value->pRefArray->m_pItems) return nullptr;
    if (Array_GetLength(value->pRefArray) != count) return nullptr;
    return value->pRefArray->m_pItems;
}

// Without an index the script gets a fresh array of all 16 numbers, so changing that array does
// not change the node. With an index it gets the one number, and an index outside 0 to 15 raises
// an error and leaves result alone.
RValue& SequenceEvalNode_prop_GetMatrix(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    TrackEvalNode* node = EvalNodeOf(self);
    if (!node) return result;
    const int64_t index = SeqProp_GetterIndex(argc, args);
    const float* m = node->m_eval.matrix.m;
    if (index == ARRAY_INDEX_NO_INDEX) {
        double numbers[16];
        for (int32_t i = 0; i < 16; ++i) numbers[i] = double(m[i]);
        EvalNodeNumberArray(self, result, numbers, 16);
    } else if (index < 0 || index >= 16) {
        QXError("trying to access index %d from an array with 16 elements", int32_t(index));
    } else {
        SetReal(&result, double(m[index]));
    }
    return result;
}

// Takes either one element by index or a whole array of 16. The position, scale and rotation
// fields are not updated from the matrix, so their getters go on returning what they held before.
RValue& SequenceEvalNode_prop_SetMatrix(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    TrackEvalNode* node = EvalNodeOf(self);
    RValue* value = SeqProp_Value(argc, args);
    if (!node || !value) return result;
    float* m = node->m_eval.matrix.m;
    const int64_t index = SeqProp_SetterIndex(argc, args);
    if (index != ARRAY_INDEX_NO_INDEX) {
        const int32_t at = int32_t(index);
        // As an unsigned number -1 becomes 4294967295, so this one comparison refuses negative
        // indices as well as 16 and above.
        if (uint32_t(at) >= 16u) {
            QXError("Trying to access index %d from an array with 16 elements", at);
            return result;
        }
        m[at] = float(SeqProp_Number(value));
    } else {
        // The array is checked as a whole before the first number is stored, so a refused write
        // leaves the matrix and the set mask unchanged.
        const RValue* items = EvalNodeArrayOf(value, 16);
        if (!items) {
            QXError("Invalid array passed to matrix property");
            return result;
        }
        for (int32_t i = 0; i < 16; ++i) m[i] = float(SeqProp_Number(&items[i]));
    }
    // Reached by both forms: even a single element marks rotation, position and scale.
    node->m_eval.setMask |= kEvalNodeMatrixBits;
    return result;
}

// The colours keep red, green, blue, alpha; game code sees alpha first.
constexpr int32_t kEvalNodeColourSlot[4] = {3, 0, 1, 2};

// These two select a colour as a template argument and give the accessors a pointer straight into
// the node, so writes through it take effect at once.
float* EvalNodeColourMultiply(TrackEval& e) { return e.colormultiply; }
float* EvalNodeColourAdd(TrackEval& e) { return e.coloradd; }

// Reads a colour whole or by component, in the script's order of alpha, red, green, blue. An index
// outside 0 to 3 raises an error.
template <float* (*colour)(TrackEval&)>
RValue& EvalNodeGetColour(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    TrackEvalNode* node = EvalNodeOf(self);
    if (!node) return result;
    const float* rgba = colour(node->m_eval);
    const int64_t index = SeqProp_GetterIndex(argc, args);
    if (index == ARRAY_INDEX_NO_INDEX) {
        double numbers[4];
        // The slot table turns script order into storage order: script index 0 reads rgba[3], the
        // alpha, and script index 1 reads rgba[0], the red.
        for (int32_t i = 0; i < 4; ++i) numbers[i] = double(rgba[kEvalNodeColourSlot[i]]);
        EvalNodeNumberArray(self, result, numbers, 4);
    } else if (index < 0 || index >= 4) {
        QXError("trying to access index %d from an array with 4 elements", int32_t(index));
    } else {
        SetReal(&result, double(rgba[kEvalNodeColourSlot[index]]));
    }
    return result;
}

// Named arrays are used because a string literal cannot be a template argument. Both spellings of
// a property share one name, which appears in the error text.
constexpr char kEvalNodeColorMultiply[] = "colorMultiply";
constexpr char kEvalNodeColorAdd[] = "colorAdd";

// Accepts three forms: one component by index, an array of four fractions with alpha first, or a
// single number packing four bytes. Fractions are stored as given, without clamping to 0 to 1, and
// a refused write returns before the set mask is touched.
template <float* (*colour)(TrackEval&), int32_t bit, const char* property>
RValue& EvalNodeSetColour(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    TrackEvalNode* node = EvalNodeOf(self);
    RValue* value = SeqProp_Value(argc, args);
    if (!node || !value) return result;
    float* rgba = colour(node->m_eval);
    const int64_t index = SeqProp_SetterIndex(argc, args);
    if (index != ARRAY_INDEX_NO_INDEX) {
        const int32_t at = int32_t(index);
        if (uint32_t(at) >= 4u) {
            QXError("Trying to access index %d from an array with 4 elements", at);
            return result;
        }
        rgba[kEvalNodeColourSlot[at]] = float(SeqProp_Number(value));
    } else if (value->Kind() == VALUE_ARRAY) {
        const RValue* items = EvalNodeArrayOf(value, 4);
        if (!items) {
            QXError("Invalid array passed to %s property", property);
            return result;
        }
        for (int32_t i = 0; i < 4; ++i) rgba[kEvalNodeColourSlot[i]] = float(SeqProp_Number(&items[i]));
    } else {
        // The packed word has red in its lowest byte and alpha in its highest, which is already
        // the storage order, so the slot table is not used. The word 0x80FF0000 gives red 0, green
        // 0, blue 1 and alpha 128 / 255, about 0.502.
        const uint32_t word = uint32_t(INT32_RValue(value));
        for (int32_t i = 0; i < 4; ++i) rgba[i] = float((word >> (8 * i)) & 0xFFu) / 255.0f;
    }
    node->m_eval.setMask |= uint64_t(1) << bit;
    return result;
}

// A node without a track is of no kind, so the getters that ask here fall back to their default
// answer.
bool EvalNodeIsKind(const TrackEvalNode* node, int32_t type) { return node->m_track && node->m_track->m_type == type; }

// What a track of the kind evaluated to; -1 for a node of another kind.
template <int32_t type, int32_t word>
RValue& EvalNodeGetResult(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    TrackEvalNode* node = EvalNodeOf(self);
    if (!SeqProp_NoIndex(SeqProp_GetterIndex(argc, args)) || !node) return result;
    // The kind is tested before the word is used because the same result words serve different
    // kinds of track: word 0 is read as a sprite, an emitter or a particle system.
    SetReal(&result, EvalNodeIsKind(node, type) ? double(node->m_eval.results[word]) : -1.0);
    return result;
}

constexpr int32_t kEvalNodeNoone = -4;

// The answer is an instance reference in both cases. It holds kEvalNodeNoone when the track is of
// another kind or when the stored id is negative.
RValue& SequenceEvalNode_prop_GetInstanceID(QXObjectBase* self, QXObjectBase*, RValue& result, int argc,
                                            RValue** args)
{
    TrackEvalNode* node = EvalNodeOf(self);
    if (!SeqProp_NoIndex(SeqProp_GetterIndex(argc, args)) || !node) return result;
    int32_t id = kEvalNodeNoone;
    if (EvalNodeIsKind(node, kSeqTrackInstance) && node->m_eval.results[0] >= 0) id = node->m_eval.results[0];
    SetRef(&result, REF_INSTANCE, id);
    return result;
}

// Only a sequence track's node is asked for its nested sequence; for another kind null is passed
// on instead.
RValue& SequenceEvalNode_prop_GetSequence(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    TrackEvalNode* node = EvalNodeOf(self);
    if (!SeqProp_NoIndex(SeqProp_GetterIndex(argc, args)) || !node) return result;
    SeqProp_SetObjectOrNone(result,
                            EvalNodeIsKind(node, kSeqTrackSequence) ? node->m_eval.NestedSequence() : nullptr);
    return result;
}

RValue& SequenceEvalNode_prop_GetTrack(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    TrackEvalNode* node = EvalNodeOf(self);
    if (SeqProp_NoIndex(SeqProp_GetterIndex(argc, args)) && node) SeqProp_SetObjectOrNone(result, node->m_track);
    return result;
}

RValue& SequenceEvalNode_prop_GetParent(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    TrackEvalNode* node = EvalNodeOf(self);
    if (SeqProp_NoIndex(SeqProp_GetterIndex(argc, args)) && node) SeqProp_SetObjectOrNone(result, node->m_parent);
    return result;
}

// Walks the linked list of child nodes from m_activeTracks through m_next and keeps its order. The
// index is not refused here but handed to SeqProp_ReadList along with the children.
RValue& SequenceEvalNode_prop_GetActiveTracks(QXObjectBase* self, QXObjectBase*, RValue& result, int argc,
                                              RValue** args)
{
    TrackEvalNode* node = EvalNodeOf(self);
    if (!node) return result;
    std::vector<QXObjectBase*> children;
    for (TrackEvalNode* child = node->m_activeTracks; child; child = child->m_next) children.push_back(child);
    SeqProp_ReadList(self, result, SeqProp_GetterIndex(argc, args), children);
    return result;
}

// Makes a table entry whose setter composes the matrix again after storing. Use it for the fields
// that EvalNodeComposeMatrix reads, or the matrix would go stale after a write.
template <float TrackEval::*field, int32_t bit, uint8_t flag = 0>
constexpr PropListEntry EvalNodeTransform(const char* name)
{
    return {name, EvalNodeGetFloat<field>, EvalNodeSetFloat<field, bit, flag, true>};
}

// The counterpart for fields that have no part in the matrix, whose setter leaves it alone.
template <float TrackEval::*field, int32_t bit, uint8_t flag = 0>
constexpr PropListEntry EvalNodePlain(const char* name)
{
    return {name, EvalNodeGetFloat<field>, EvalNodeSetFloat<field, bit, flag, false>};
}

// The script name and the function suffix are separate arguments, so that two spellings, such as
// coreColor and coreColour, can share one pair of functions.
#define SOLVANE_EVAL_NODE_TEXT_ENTRY(name, P) {name, SequenceEvalNode_prop_Get##P, SequenceEvalNode_prop_Set##P}

// A null setter marks a property that has no write function. Some entries share a set bit: writing
// posx also marks posy's parameter, and any of the three falloff properties marks the one falloff
// parameter.
const PropListEntry kEvalNodeProps[] = {
    EvalNodeTransform<&TrackEval::posx, kSeqParamPosition>("posx"),
    EvalNodeTransform<&TrackEval::posy, kSeqParamPosition>("posy"),
    EvalNodeTransform<&TrackEval::rotation, kSeqParamRotation>("rotation"),
    EvalNodeTransform<&TrackEval::scalex, kSeqParamScale>("scalex"),
    EvalNodeTransform<&TrackEval::scaley, kSeqParamScale>("scaley"),
    EvalNodeTransform<&TrackEval::xorigin, kEvalNodeXOriginBit, kTrackEvalXOriginByScript>("xorigin"),
    EvalNodeTransform<&TrackEval::yorigin, kEvalNodeYOriginBit, kTrackEvalYOriginByScript>("yorigin"),
    EvalNodePlain<&TrackEval::gain, kSeqParamGain>("gain"),
    EvalNodePlain<&TrackEval::pitch, kSeqParamPitch>("pitch"),
    EvalNodePlain<&TrackEval::falloffRef, kSeqParamFalloff>("falloffRef"),
    EvalNodePlain<&TrackEval::falloffMax, kSeqParamFalloff>("falloffMax"),
    EvalNodePlain<&TrackEval::falloffFactor, kSeqParamFalloff>("falloffFactor"),
    EvalNodePlain<&TrackEval::imageindex, kSeqParamImageIndex, kTrackEvalImageIndexGiven>("imageindex"),
    EvalNodePlain<&TrackEval::imagespeed, kSeqParamImageSpeed, kTrackEvalImageSpeedGiven>("imagespeed"),
    {"matrix", SequenceEvalNode_prop_GetMatrix, SequenceEvalNode_prop_SetMatrix},
    {"colormultiply", EvalNodeGetColour<EvalNodeColourMultiply>,
     EvalNodeSetColour<EvalNodeColourMultiply, kSeqParamColourMultiply, kEvalNodeColorMultiply>},
    {"colourmultiply", EvalNodeGetColour<EvalNodeColourMultiply>,
     EvalNodeSetColour<EvalNodeColourMultiply, kSeqParamColourMultiply, kEvalNodeColorMultiply>},
    {"coloradd", EvalNodeGetColour<EvalNodeColourAdd>,
     EvalNodeSetColour<EvalNodeColourAdd, kSeqParamColourAdd, kEvalNodeColorAdd>},
    {"colouradd", EvalNodeGetColour<EvalNodeColourAdd>,
     EvalNodeSetColour<EvalNodeColourAdd, kSeqParamColourAdd, kEvalNodeColorAdd>},
    {"spriteIndex", EvalNodeGetResult<kSeqTrackGraphic, 0>, nullptr},
    {"emitterIndex", EvalNodeGetResult<kSeqTrackAudio, 0>, nullptr},
    {"soundIndex", EvalNodeGetResult<kSeqTrackAudio, 1>, nullptr},
    {"instanceID", SequenceEvalNode_prop_GetInstanceID, nullptr},
    {"particleSystemID", EvalNodeGetResult<kSeqTrackParticle, 0>, nullptr},
    {"sequenceID", EvalNodeGetResult<kSeqTrackSequence, 2>, nullptr},
    {"sequence", SequenceEvalNode_prop_GetSequence, nullptr},
    SOLVANE_EVAL_NODE_TEXT_ENTRY("frameSizeX", FrameSizeX),
    SOLVANE_EVAL_NODE_TEXT_ENTRY("frameSizeY", FrameSizeY),
    SOLVANE_EVAL_NODE_TEXT_ENTRY("characterSpacing", CharacterSpacing),
    SOLVANE_EVAL_NODE_TEXT_ENTRY("lineSpacing", LineSpacing),
    SOLVANE_EVAL_NODE_TEXT_ENTRY("paragraphSpacing", ParagraphSpacing),
    SOLVANE_EVAL_NODE_TEXT_ENTRY("thickness", Thickness),
    SOLVANE_EVAL_NODE_TEXT_ENTRY("coreColor", CoreColour),
    SOLVANE_EVAL_NODE_TEXT_ENTRY("coreColour", CoreColour),
    SOLVANE_EVAL_NODE_TEXT_ENTRY("glowStart", GlowStart),
    SOLVANE_EVAL_NODE_TEXT_ENTRY("glowEnd", GlowEnd),
    SOLVANE_EVAL_NODE_TEXT_ENTRY("glowColor", GlowColour),
    SOLVANE_EVAL_NODE_TEXT_ENTRY("glowColour", GlowColour),
    SOLVANE_EVAL_NODE_TEXT_ENTRY("outlineDist", OutlineDist),
    SOLVANE_EVAL_NODE_TEXT_ENTRY("outlineColor", OutlineColour),
    SOLVANE_EVAL_NODE_TEXT_ENTRY("outlineColour", OutlineColour),
    SOLVANE_EVAL_NODE_TEXT_ENTRY("shadowSoftness", ShadowSoftness),
    SOLVANE_EVAL_NODE_TEXT_ENTRY("shadowOffsetX", ShadowOffsetX),
    SOLVANE_EVAL_NODE_TEXT_ENTRY("shadowOffsetY", ShadowOffsetY),
    SOLVANE_EVAL_NODE_TEXT_ENTRY("shadowColor", ShadowColour),
    SOLVANE_EVAL_NODE_TEXT_ENTRY("shadowColour", ShadowColour),
    SOLVANE_EVAL_NODE_TEXT_ENTRY("effectsEnabled", EffectsEnabled),
    SOLVANE_EVAL_NODE_TEXT_ENTRY("glowEnabled", GlowEnabled),
    SOLVANE_EVAL_NODE_TEXT_ENTRY("outlineEnabled", OutlineEnabled),
    SOLVANE_EVAL_NODE_TEXT_ENTRY("dropShadowEnabled", DropShadowEnabled),
    {"track", SequenceEvalNode_prop_GetTrack, nullptr},
    {"parent", SequenceEvalNode_prop_GetParent, nullptr},
    {"activeTracks", SequenceEvalNode_prop_GetActiveTracks, nullptr},
};
// Stops the build when an entry is added or dropped without this count being changed too.
static_assert(sizeof kEvalNodeProps / sizeof kEvalNodeProps[0] == 53);

#undef SOLVANE_EVAL_NODE_TEXT_ENTRY

} // namespace

// The kind is tested before the cast, as static_cast itself checks nothing. Null comes back for a
// null object or another kind, and callers treat that as nothing to do. It stands outside the
// unnamed namespace because the text accessors call it as well.
TrackEvalNode* EvalNodeOf(QXObjectBase* self)
{
    return self && self->m_kind == OBJECT_KIND_TRACK_EVAL_NODE ? static_cast<TrackEvalNode*>(self) : nullptr;
}

// The table has static storage, so the pointer stays good for the whole run and the caller must
// not free it.
const PropListEntry* EvalNodeProps_List(size_t& count)
{
    count = sizeof kEvalNodeProps / sizeof kEvalNodeProps[0];
    return kEvalNodeProps;
}
