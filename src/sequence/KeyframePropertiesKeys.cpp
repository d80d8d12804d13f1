/*
 * Holds the accessors and property lists of the keys whose data are plain indices, flags or texts,
 * and the channel accessors that the other key lists share. Template accessors take the key class
 * and the field as parameters, and two helpers do their checks: one for reads and one for writes.
 * A failed check gives a null key, and the accessor then returns the result unchanged. Sequence
 * references, the wrap mode and the packed text alignment have accessors of their own where the
 * plain ones do not fit.
 */
#include <cstdint>
#include <string>

#include "core/Error.h"
#include "core/RValue.h"
#include "sequence/KeyframePropertiesParts.h"
#include "sequence/SequenceKeys.h"
#include "sequence/SequenceObject.h"
#include "vm/ArgumentReaders.h"
#include "vm/StringResult.h"

namespace {

// The dynamic_cast tells the key classes apart, since they share one kind tag. With CTrackKeyBase
// as Key it accepts a key of any class, which the channel accessors rely on.
template <typename Key>
Key* KeyDataOf(QXObjectBase* self)
{
    return self && self->m_kind == OBJECT_KIND_TRACK_KEY ? dynamic_cast<Key*>(self) : nullptr;
}

// The key a getter reads; null (with the error raised for an index) when
// there is nothing to read.
template <typename Key>
Key* KeyDataForRead(QXObjectBase* self, int argc, RValue** args)
{
    return SeqProp_NoIndex(SeqProp_GetterIndex(argc, args)) ? KeyDataOf<Key>(self) : nullptr;
}

// Returns the key to write to and hands the new value out through the reference. A key that is not
// null means that value is not null either, so setters test the key alone. The index is tested
// before the value, so an indexed write is refused even without a value.
template <typename Key>
Key* KeyDataForWrite(QXObjectBase* self, int argc, RValue** args, RValue*& value)
{
    value = SeqProp_Value(argc, args);
    if (!SeqProp_NoIndex(SeqProp_SetterIndex(argc, args))) return nullptr;
    return value ? KeyDataOf<Key>(self) : nullptr;
}

// A whole-number field: any value is stored.
template <typename Key, int32_t Key::*field>
RValue& KeyDataGetInt(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    if (Key* key = KeyDataForRead<Key>(self, argc, args)) SetReal(&result, double(key->*field));
    return result;
}

template <typename Key, int32_t Key::*field>
RValue& KeyDataSetInt(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    RValue* value = nullptr;
    if (Key* key = KeyDataForWrite<Key>(self, argc, args, value)) key->*field = INT32_RValue(value);
    return result;
}

// Flags are read as the numbers 1.0 and 0.0, not as a boolean value.
template <typename Key, bool Key::*field>
RValue& KeyDataGetBool(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    if (Key* key = KeyDataForRead<Key>(self, argc, args)) SetReal(&result, key->*field ? 1.0 : 0.0);
    return result;
}

template <typename Key, bool Key::*field>
RValue& KeyDataSetBool(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    RValue* value = nullptr;
    if (Key* key = KeyDataForWrite<Key>(self, argc, args, value)) key->*field = BOOL_RValue(value);
    return result;
}

// A text field: the new text is read in full before the old one goes.
template <typename Key, std::string Key::*field>
RValue& KeyDataGetText(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    if (Key* key = KeyDataForRead<Key>(self, argc, args)) QXCreateString(&result, (key->*field).c_str());
    return result;
}

// A null text is stored as an empty string, as assigning a null pointer to a std::string is not
// allowed.
template <typename Key, std::string Key::*field>
RValue& KeyDataSetText(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    RValue* value = nullptr;
    if (Key* key = KeyDataForWrite<Key>(self, argc, args, value)) {
        const char* text = QXGetString(value, 0);
        key->*field = text ? text : "";
    }
    return result;
}

// The key keeps an index, not a pointer, so the table is asked on each read and the result follows
// what the table holds at that moment.
RValue& SequenceSequenceTrackKey_prop_GetSequence(QXObjectBase* self, QXObjectBase*, RValue& result, int argc,
                                                  RValue** args)
{
    if (auto* key = KeyDataForRead<CSequenceTrackKey>(self, argc, args))
        SeqProp_SetObjectOrNone(result, SequenceTable_At(key->m_sequence));
    return result;
}

// Accepts a sequence object or a number. An object is reduced to its m_index, so both ways store
// the same kind of reference.
RValue& SequenceSequenceTrackKey_prop_SetSequence(QXObjectBase* self, QXObjectBase*, RValue& result, int argc,
                                                  RValue** args)
{
    RValue* value = nullptr;
    auto* key = KeyDataForWrite<CSequenceTrackKey>(self, argc, args, value);
    if (!key) return result;
    if (QXObjectBase* sequence = SeqProp_StructOfKind(value, OBJECT_KIND_SEQUENCE)) {
        key->m_sequence = static_cast<CSequence*>(sequence)->m_index;
        return result;
    }
    // A number is stored only if the table has a sequence there; otherwise the error is raised and
    // the key keeps its old sequence.
    const int32_t index = INT32_RValue(value);
    if (SequenceTable_At(index)) key->m_sequence = index;
    else QXError("Invalid sequence passed to sequence property of keyframe channel");
    return result;
}

// The wrap mode as stored is read back only as set or not.
RValue& SequenceTextTrackKey_prop_GetWrapMode(QXObjectBase* self, QXObjectBase*, RValue& result, int argc,
                                              RValue** args)
{
    if (auto* key = KeyDataForRead<CTextTrackKey>(self, argc, args)) SetReal(&result, key->m_wrapMode != 0 ? 1.0 : 0.0);
    return result;
}

// The alignment word: horizontal in bits 0-7, vertical from bit 8.
RValue& SequenceTextTrackKey_prop_GetAlignmentV(QXObjectBase* self, QXObjectBase*, RValue& result, int argc,
                                                RValue** args)
{
    // For the word 0x0201 this gives 2 and the horizontal getter gives 1. The shift needs no mask
    // as long as the word comes from the setter below, which leaves nothing above bit 15.
    if (auto* key = KeyDataForRead<CTextTrackKey>(self, argc, args)) SetInt32(&result, key->m_alignment >> 8);
    return result;
}

RValue& SequenceTextTrackKey_prop_SetAlignmentV(QXObjectBase* self, QXObjectBase*, RValue& result, int argc,
                                                RValue** args)
{
    RValue* value = nullptr;
    if (auto* key = KeyDataForWrite<CTextTrackKey>(self, argc, args, value)) {
        // The mask keeps the value within its eight bits: 256 becomes 0 and -1 becomes 255.
        const uint32_t v = uint32_t(INT32_RValue(value)) & 0xFFu;
        // Keeps only the horizontal byte and rebuilds what is above it. Setting vertical 2 in
        // 0x0101 gives 0x0001 | 0x0200, that is 0x0201. The work is done unsigned so that no
        // signed value is shifted.
        key->m_alignment = int32_t((uint32_t(key->m_alignment) & 0xFFu) | v << 8);
    }
    return result;
}

RValue& SequenceTextTrackKey_prop_GetAlignmentH(QXObjectBase* self, QXObjectBase*, RValue& result, int argc,
                                                RValue** args)
{
    if (auto* key = KeyDataForRead<CTextTrackKey>(self, argc, args)) SetInt32(&result, key->m_alignment & 0xFF);
    return result;
}

RValue& SequenceTextTrackKey_prop_SetAlignmentH(QXObjectBase* self, QXObjectBase*, RValue& result, int argc,
                                                RValue** args)
{
    RValue* value = nullptr;
    if (auto* key = KeyDataForWrite<CTextTrackKey>(self, argc, args, value)) {
        // Without the mask a value above 255 would spill into the vertical part of the word.
        const uint32_t v = uint32_t(INT32_RValue(value)) & 0xFFu;
        // Clears bits 0-7 and leaves the rest as it was: setting horizontal 2 in 0x0201 gives
        // 0x0202.
        key->m_alignment = int32_t((uint32_t(key->m_alignment) & ~0xFFu) | v);
    }
    return result;
}

#define SOLVANE_KEY_CHANNEL {"channel", SequenceKeyframeData_prop_GetChannel, SequenceKeyframeData_prop_SetChannel}
// Makes a whole row from one field name, so the getter and the setter cannot end up on different
// fields.
#define SOLVANE_KEY_INT(name, K, field) {name, KeyDataGetInt<K, &K::field>, KeyDataSetInt<K, &K::field>}

// The index properties here and below store whatever number they are given. Unlike "sequence",
// they are not checked against a table of existing items.
const PropListEntry kGraphicKeyProps[] = {SOLVANE_KEY_CHANNEL,
                                          SOLVANE_KEY_INT("spriteIndex", CGraphicTrackKey, m_spriteIndex)};
const PropListEntry kInstanceKeyProps[] = {SOLVANE_KEY_CHANNEL,
                                           SOLVANE_KEY_INT("objectIndex", CInstanceTrackKey, m_objectIndex)};
const PropListEntry kParticleKeyProps[] = {
    SOLVANE_KEY_CHANNEL, SOLVANE_KEY_INT("particleSystemIndex", CParticleTrackKey, m_particleSystemIndex)};
// The one list here whose reference is read back as an object instead of a number.
const PropListEntry kSequenceKeyProps[] = {
    SOLVANE_KEY_CHANNEL,
    {"sequence", SequenceSequenceTrackKey_prop_GetSequence, SequenceSequenceTrackKey_prop_SetSequence}};
const PropListEntry kAudioKeyProps[] = {
    SOLVANE_KEY_CHANNEL,
    SOLVANE_KEY_INT("soundIndex", CAudioTrackKey, m_soundIndex),
    SOLVANE_KEY_INT("emitterIndex", CAudioTrackKey, m_emitterIndex),
    SOLVANE_KEY_INT("playbackMode", CAudioTrackKey, m_playbackMode),
};
// The "wrapMode" row pairs its own getter with the plain integer setter: writing 2 stores 2 in the
// key, but a script reads back 1. "wrap" is a separate flag, and neither changes the other.
// "alignmentV" and "alignmentH" share the single word m_alignment, which is why their setters have
// to preserve each other's bits.
const PropListEntry kTextKeyProps[] = {
    SOLVANE_KEY_CHANNEL,
    {"text", KeyDataGetText<CTextTrackKey, &CTextTrackKey::m_text>,
     KeyDataSetText<CTextTrackKey, &CTextTrackKey::m_text>},
    {"wrap", KeyDataGetBool<CTextTrackKey, &CTextTrackKey::m_wrap>,
     KeyDataSetBool<CTextTrackKey, &CTextTrackKey::m_wrap>},
    {"wrapMode", SequenceTextTrackKey_prop_GetWrapMode, KeyDataSetInt<CTextTrackKey, &CTextTrackKey::m_wrapMode>},
    {"alignmentV", SequenceTextTrackKey_prop_GetAlignmentV, SequenceTextTrackKey_prop_SetAlignmentV},
    {"alignmentH", SequenceTextTrackKey_prop_GetAlignmentH, SequenceTextTrackKey_prop_SetAlignmentH},
    SOLVANE_KEY_INT("origin", CTextTrackKey, m_origin),
    SOLVANE_KEY_INT("fontIndex", CTextTrackKey, m_fontIndex),
};
const PropListEntry kSpriteFramesKeyProps[] = {SOLVANE_KEY_CHANNEL,
                                               SOLVANE_KEY_INT("imageIndex", CSpriteFramesTrackKey, m_imageIndex)};
// Named "value" like the property of string keys, but bound to a bool field: the number written is
// reduced to true or false and read back as 1 or 0.
const PropListEntry kBoolKeyProps[] = {
    SOLVANE_KEY_CHANNEL,
    {"value", KeyDataGetBool<CBoolTrackKey, &CBoolTrackKey::m_value>,
     KeyDataSetBool<CBoolTrackKey, &CBoolTrackKey::m_value>}};
const PropListEntry kStringKeyProps[] = {
    SOLVANE_KEY_CHANNEL,
    {"value", KeyDataGetText<CStringTrackKey, &CStringTrackKey::m_value>,
     KeyDataSetText<CStringTrackKey, &CStringTrackKey::m_value>}};
// Such a key exposes its channel and nothing else.
const PropListEntry kMomentKeyProps[] = {SOLVANE_KEY_CHANNEL};

#undef SOLVANE_KEY_INT
#undef SOLVANE_KEY_CHANNEL

} // namespace

// A plain function around the template, so that the lists of curved and message keys can name it
// without seeing the template.
RValue& SequenceKeyframeData_prop_GetChannel(QXObjectBase* self, QXObjectBase* other, RValue& result, int argc,
                                             RValue** args)
{
    return KeyDataGetInt<CTrackKeyBase, &CTrackKeyBase::m_channel>(self, other, result, argc, args);
}

// Changes only the number inside the key. No keyframe is at hand here, so no channel map is
// updated along with it.
RValue& SequenceKeyframeData_prop_SetChannel(QXObjectBase* self, QXObjectBase* other, RValue& result, int argc,
                                             RValue** args)
{
    return KeyDataSetInt<CTrackKeyBase, &CTrackKeyBase::m_channel>(self, other, result, argc, args);
}

// The last lookup in KeyframeProps_List. Curved and message keys have no case here because they
// are answered before; a new key class needs its own case, or it falls to the default and gets no
// properties, not even "channel".
const PropListEntry* KeyframeKeyProps_List(SeqScriptClass c, size_t& count)
{
    count = 0;
    switch (c) {
    case SeqScriptClass::GraphicKey: return SeqPropListOf(kGraphicKeyProps, count);
    case SeqScriptClass::InstanceKey: return SeqPropListOf(kInstanceKeyProps, count);
    case SeqScriptClass::ParticleKey: return SeqPropListOf(kParticleKeyProps, count);
    case SeqScriptClass::SequenceKey: return SeqPropListOf(kSequenceKeyProps, count);
    case SeqScriptClass::AudioKey: return SeqPropListOf(kAudioKeyProps, count);
    case SeqScriptClass::TextKey: return SeqPropListOf(kTextKeyProps, count);
    case SeqScriptClass::SpriteFramesKey: return SeqPropListOf(kSpriteFramesKeyProps, count);
    case SeqScriptClass::BoolKey: return SeqPropListOf(kBoolKeyProps, count);
    case SeqScriptClass::StringKey: return SeqPropListOf(kStringKeyProps, count);
    case SeqScriptClass::MomentEventKey: return SeqPropListOf(kMomentKeyProps, count);
    default: return nullptr;
    }
}
