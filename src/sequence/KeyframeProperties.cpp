/*
 * Gives scripts access to the keyframes of a store and to the fields and channel map of a single
 * keyframe. The accessors check the object's m_kind before casting and leave the result as it was
 * when the object does not fit. A keyframe's kind of keys is known only at run time, so the
 * channel accessors first pick a table of functions for it and do their map work through that
 * table. Keyframe properties are handed out as a list, which also forwards the key classes to
 * their own lists, while a store gets its one property added directly.
 */
#include "sequence/KeyframeProperties.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "core/Array.h"
#include "core/CollectorHooks.h"
#include "core/Error.h"
#include "core/ObjectServices.h"
#include "core/RValue.h"
#include "sequence/KeyframePropertiesParts.h"
#include "sequence/KeyframeStore.h"

namespace {

// The kind tag is tested before the static_cast, so a null self or another kind of object gives
// null and the callers do nothing.
IKeyframeStore* KeyframeStoreOf(QXObjectBase* self)
{
    return self && self->m_kind == OBJECT_KIND_KEYFRAME_STORE ? static_cast<IKeyframeStore*>(self) : nullptr;
}

RValue& SequenceKeyframeStore_prop_GetKeyframes(QXObjectBase* self, QXObjectBase*, RValue& result, int argc,
                                                RValue** args)
{
    if (IKeyframeStore* store = KeyframeStoreOf(self))
        SeqProp_ReadKeyframes(self, result, SeqProp_GetterIndex(argc, args), store);
    return result;
}

// The keyframes can only be replaced as a whole: an index raises the error and leaves the store as
// it was. Past that check index is always ARRAY_INDEX_NO_INDEX.
RValue& SequenceKeyframeStore_prop_SetKeyframes(QXObjectBase* self, QXObjectBase*, RValue& result, int argc,
                                                RValue** args)
{
    IKeyframeStore* store = KeyframeStoreOf(self);
    if (!store) return result;
    const int64_t index = SeqProp_SetterIndex(argc, args);
    if (index != ARRAY_INDEX_NO_INDEX) {
        QXError("Can't currently set an individual element of the keyframes property");
        return result;
    }
    SeqProp_WriteKeyframes(store, SeqProp_Value(argc, args), index, "keyframes", "Track data is corrupted");
    return result;
}

// Gives the base class only. What kind of keys the keyframe holds is still open and is settled by
// KeyframeChannelOpsOf where the channels are needed.
KeyframeBase* KeyframeOf(QXObjectBase* self)
{
    return self && self->m_kind == OBJECT_KIND_SEQUENCE_KEYFRAME ? static_cast<KeyframeBase*>(self) : nullptr;
}

// One getter for the float and the bool fields: the cast to double turns true into 1.0 and false
// into 0.0.
template <typename Field, Field KeyframeBase::*field>
RValue& KeyframeGetField(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    KeyframeBase* keyframe = KeyframeOf(self);
    if (SeqProp_NoIndex(SeqProp_GetterIndex(argc, args)) && keyframe)
        SetReal(&result, double(keyframe->*field));
    return result;
}

// The index is tested before the value, so an indexed write is turned down even when no value came
// with it. Numbers are narrowed to float: 0.1 is stored as a float and reads back as about
// 0.10000000149.
template <typename Field, Field KeyframeBase::*field>
RValue& KeyframeSetField(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    RValue* value = SeqProp_Value(argc, args);
    if (!SeqProp_NoIndex(SeqProp_SetterIndex(argc, args)) || !value) return result;
    KeyframeBase* keyframe = KeyframeOf(self);
    if (!keyframe) return result;
    if constexpr (std::is_same_v<Field, bool>) keyframe->*field = BOOL_RValue(value);
    else keyframe->*field = float(SeqProp_Number(value));
    return result;
}

// A keyframe's channel map whatever its kind of keys: the keys in slot
// order, one looked up, whether a key is of the map's kind, and stores.
struct KeyframeChannelOps {
    void (*gather)(KeyframeBase* keyframe, std::vector<CTrackKeyBase*>& keys);
    CTrackKeyBase* (*find)(KeyframeBase* keyframe, int32_t channel);
    bool (*accepts)(QXObjectBase* key);
    void (*store)(KeyframeBase* keyframe, int32_t channel, CTrackKeyBase* key);
    void (*empty)(KeyframeBase* keyframe);
};

// The functions behind one ops table. Map casts without a check, so a table may only be used on
// the keyframe it was picked for by KeyframeChannelOpsOf.
template <typename Key>
struct KeyframeChannelOpsFor {
    static KeyChannelMap<Key>* Map(KeyframeBase* keyframe) { return static_cast<Keyframe<Key>*>(keyframe)->m_channels; }
    static void Gather(KeyframeBase* keyframe, std::vector<CTrackKeyBase*>& keys)
    {
        for (const auto& element : *Map(keyframe)) keys.push_back(element.v);
    }
    // The map returns the address of the stored pointer, or null when the channel has no key, so
    // it has to be tested before it is followed.
    static CTrackKeyBase* Find(KeyframeBase* keyframe, int32_t channel)
    {
        Key** key = Map(keyframe)->Find(channel);
        return key ? *key : nullptr;
    }
    static bool Accepts(QXObjectBase* key) { return dynamic_cast<Key*>(key) != nullptr; }
    // The key must have passed Accepts for the same Key, because the cast here is unchecked. The
    // collector hook runs after the insert, when the keyframe already refers to the key.
    static void Store(KeyframeBase* keyframe, int32_t channel, CTrackKeyBase* key)
    {
        Map(keyframe)->Insert(channel, static_cast<Key*>(key));
        DeterminePotentialRoot(keyframe, key);
    }
    static void Empty(KeyframeBase* keyframe) { Map(keyframe)->Reset(); }
    static constexpr KeyframeChannelOps ops = {Gather, Find, Accepts, Store, Empty};
};

// Tries Keyframe<K> for the key types in SOLVANE_KEYFRAME_KEYS and returns the table of the first
// that matches. Null means the channels cannot be handled, and both channel accessors then return
// without touching anything.
const KeyframeChannelOps* KeyframeChannelOpsOf(KeyframeBase* keyframe)
{
#define SOLVANE_KEYFRAME_CHANNEL_OPS(K)                                                                                \
    if (dynamic_cast<Keyframe<K>*>(keyframe)) return &KeyframeChannelOpsFor<K>::ops;
    SOLVANE_KEYFRAME_KEYS(SOLVANE_KEYFRAME_CHANNEL_OPS)
#undef SOLVANE_KEYFRAME_CHANNEL_OPS
    return nullptr;
}

RValue& SequenceKeyframe_prop_GetChannels(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    KeyframeBase* keyframe = KeyframeOf(self);
    const KeyframeChannelOps* ops = keyframe ? KeyframeChannelOpsOf(keyframe) : nullptr;
    if (!ops) return result;
    const int64_t index = SeqProp_GetterIndex(argc, args);
    // The round trip through int32_t keeps a wide index from hitting the wrong channel: 4294967298
    // would be cut to 2, differs from the original and so counts as not found.
    if (index != ARRAY_INDEX_NO_INDEX) {
        // The index names a channel, not a place.
        CTrackKeyBase* key = index == int64_t(int32_t(index)) ? ops->find(keyframe, int32_t(index)) : nullptr;
        if (key) SetObject(&result, key);
        else QXError("Channel with index %d not found in keyframe", int32_t(index));
        return result;
    }
    // The map gives its keys in slot order, but scripts get them by rising m_channel. The sort is
    // stable, so keys with equal channel numbers stay in slot order.
    std::vector<CTrackKeyBase*> keys;
    ops->gather(keyframe, keys);
    std::stable_sort(keys.begin(), keys.end(),
                     [](const CTrackKeyBase* a, const CTrackKeyBase* b) { return a->m_channel < b->m_channel; });
    SeqProp_ReadList(self, result, index, std::vector<QXObjectBase*>(keys.begin(), keys.end()));
    return result;
}

// Keyframe data the keyframe can hold: data of another kind would be read
// as this keyframe's kind of keys by the evaluation.
CTrackKeyBase* KeyframeChannelKey(const KeyframeChannelOps* ops, const RValue* value)
{
    QXObjectBase* key = SeqProp_StructOfKind(value, OBJECT_KIND_TRACK_KEY);
    return key && ops->accepts(key) ? static_cast<CTrackKeyBase*>(key) : nullptr;
}

// With an index, one key is stored under that channel. Without one, the value must be an array,
// whose keys replace the whole map; any other value is ignored without an error.
RValue& SequenceKeyframe_prop_SetChannels(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    KeyframeBase* keyframe = KeyframeOf(self);
    RValue* value = SeqProp_Value(argc, args);
    const KeyframeChannelOps* ops = keyframe && value ? KeyframeChannelOpsOf(keyframe) : nullptr;
    if (!ops) return result;
    const int64_t index = SeqProp_SetterIndex(argc, args);
    if (index != ARRAY_INDEX_NO_INDEX) {
        CTrackKeyBase* key = KeyframeChannelKey(ops, value);
        if (!key) {
            QXError("Parameter passed to channels property is not a keyframe channel");
            return result;
        }
        // The key takes the number of the channel it is stored under, so that its own m_channel
        // agrees with its slot. Assigning a key numbered 0 to index 3 renumbers it to 3.
        key->m_channel = int32_t(index);
        ops->store(keyframe, key->m_channel, key);
        return result;
    }
    if (value->Kind() != VALUE_ARRAY || !value->pRefArray) return result;
    RefDynamicArrayOfRValue* array = value->pRefArray;
    const int32_t length = Array_GetLength(array);
    if (length > 0 && !array->m_pItems) {
        QXError("Invalid array passed to channels property");
        return result;
    }
    // The entries are collected and checked before the map is emptied, so one bad entry raises the
    // error and leaves the old channels in place. An empty array passes and clears the map.
    std::vector<CTrackKeyBase*> keys;
    for (int32_t i = 0; i < length; ++i) {
        CTrackKeyBase* key = KeyframeChannelKey(ops, &array->m_pItems[i]);
        if (!key) {
            QXError("Entry %d in array passed to channels property is not an keyframe channel", i);
            return result;
        }
        keys.push_back(key);
    }
    ops->empty(keyframe);
    // The slot comes from the key, not from its place in the array: keys numbered 2 and 0 go to
    // slots 2 and 0, whichever comes first.
    for (CTrackKeyBase* key : keys) ops->store(keyframe, key->m_channel, key);
    return result;
}

// The "frame" property is the m_key field. A getter and its setter must name the same field and
// type, since the row ties them together.
const PropListEntry kKeyframeProps[] = {
    {"frame", KeyframeGetField<float, &KeyframeBase::m_key>, KeyframeSetField<float, &KeyframeBase::m_key>},
    {"length", KeyframeGetField<float, &KeyframeBase::m_length>, KeyframeSetField<float, &KeyframeBase::m_length>},
    {"stretch", KeyframeGetField<bool, &KeyframeBase::m_stretch>, KeyframeSetField<bool, &KeyframeBase::m_stretch>},
    {"disabled", KeyframeGetField<bool, &KeyframeBase::m_disabled>,
     KeyframeSetField<bool, &KeyframeBase::m_disabled>},
    {"channels", SequenceKeyframe_prop_GetChannels, SequenceKeyframe_prop_SetChannels},
};

} // namespace

// Only one list applies to a class, so the lookups run in turn until one answers. The curved
// lookup returns null for classes it does not serve, which passes them on to the last one; a class
// unknown there too ends as null with a count of 0.
const PropListEntry* KeyframeProps_List(SeqScriptClass c, size_t& count)
{
    count = 0;
    if (c == SeqScriptClass::Keyframe) {
        count = sizeof kKeyframeProps / sizeof kKeyframeProps[0];
        return kKeyframeProps;
    }
    if (c == SeqScriptClass::MessageEventKey) return KeyframeEventProps_List(count);
    if (const PropListEntry* list = KeyframeCurvedProps_List(c, count)) return list;
    return KeyframeKeyProps_List(c, count);
}

// When the property object cannot be created, the store is left without a "keyframes" member.
void KeyframeStore_AddKeyframesProperty(IKeyframeStore* store)
{
    QXObjectBase* property =
        CreateProperty(store, SequenceKeyframeStore_prop_GetKeyframes, SequenceKeyframeStore_prop_SetKeyframes);
    if (property) store->Add("keyframes", property, 0);
}
