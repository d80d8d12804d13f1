/*
 * Exposes audio buses to scripts as collected objects and keeps each object in step with its
 * library bus. Script reads and writes arrive through prototype accessors, which check their
 * arguments and pass changes to SetParam or SetEffect; those update the struct's own copy and the
 * library. The manager functions at the end create the structs and find them by handle, with the
 * main bus held apart from the map of created ones. Teardown has an order: PreFree must run on the
 * game thread to release the library bus before ThreadFree may delete the object elsewhere.
 */
#include "audio/front/AudioBusStructs.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "audio/front/AudioEntries.h"
#include "audio/front/AudioFront.h"
#include "audio/front/AudioStructPrototypes.h"
#include "audio/front/AudioQxal.h"
#include "core/Array.h"
#include "core/CollectorHooks.h"
#include "core/Error.h"
#include "core/RValue.h"

namespace {

AudioBusStruct* g_mainBusStruct = nullptr;
// Buses that scripts made, by handle; the collector owns the structs.
std::unordered_map<int32_t, AudioBusStruct*>& BusStructMap()
{
    // Built at first use, so it does not depend on the order in which static objects of different
    // files are constructed. The pointers in it keep no struct alive, so an entry must be erased
    // before its struct is deleted.
    static std::unordered_map<int32_t, AudioBusStruct*> map;
    return map;
}

AudioBusStruct* BusSelf(QXObjectBase* self) { return AudioBus_FromObject(self); }

// A missing index argument becomes ARRAY_INDEX_NO_INDEX, which callers treat as access to the
// whole array. Otherwise the low 32 bits of the stored integer are used without looking at the
// value's kind.
int32_t BusIndexArg(RValue** args, int at)
{
    if (!args || !args[at]) return ARRAY_INDEX_NO_INDEX;
    return int32_t(args[at]->v64);
}

RValue& BusGetBypass(QXObjectBase* self, QXObjectBase*, RValue& result, int, RValue**)
{
    AudioBusStruct* bus = BusSelf(self);
    SetBool(&result, bus && Audio_BusGetParameter(bus, 0) != 0.0);
    return result;
}

// Any truthy script value is stored as exactly 1 and anything else as 0. A call on an object that
// is not a bus, or without a value, does nothing.
RValue& BusSetBypass(QXObjectBase* self, QXObjectBase*, RValue& result, int, RValue** args)
{
    if (AudioBusStruct* bus = BusSelf(self); bus && args && args[0]) bus->SetParam(0, BOOL_RValue(args[0]) ? 1 : 0);
    return result;
}

RValue& BusGetGain(QXObjectBase* self, QXObjectBase*, RValue& result, int, RValue**)
{
    AudioBusStruct* bus = BusSelf(self);
    SetReal(&result, bus ? Audio_BusGetParameter(bus, 1) : 0.0);
    return result;
}

RValue& BusSetGain(QXObjectBase* self, QXObjectBase*, RValue& result, int, RValue** args)
{
    if (AudioBusStruct* bus = BusSelf(self); bus && args && args[0]) bus->SetParam(1, REAL_RValue_Ex(args[0]));
    return result;
}

void SlotValue(RValue* out, AudioEffectStruct* effect)
{
    if (effect) SetObject(out, effect);
    else SetUndefined(out);
}

// Reads either one slot or, with no index, the whole array. The result is set to undefined first,
// so every early return already has a defined answer.
RValue& BusGetEffects(QXObjectBase* self, QXObjectBase*, RValue& result, int, RValue** args)
{
    AudioBusStruct* bus = BusSelf(self);
    SetUndefined(&result);
    if (!bus) return result;
    const int32_t index = BusIndexArg(args, 0);
    if (index == ARRAY_INDEX_NO_INDEX) {
        // A fresh array at every read: changing it does not change the bus.
        for (int32_t i = kAudioBusSlots - 1; i >= 0; --i) {
            RValue element;
            SlotValue(&element, bus->m_effects[i]);
            SET_RValue(&result, &element, self, i);
        }
        return result;
    }
    if (index >= kAudioBusSlots) {
        QXError("Invalid index %d for array of size %d.", index, kAudioBusSlots);
        return result;
    }
    // An index of 8 or more raises an error above, but a negative one other than the no-index mark
    // quietly yields undefined.
    if (index >= 0) SlotValue(&result, bus->m_effects[index]);
    return result;
}

// The new value is argument 0 and the index argument 1, unlike the getter, where the index comes
// first. Only undefined or an effect struct is accepted, and assigning the whole array is refused,
// since the array a script reads is just a copy.
RValue& BusSetEffects(QXObjectBase* self, QXObjectBase*, RValue& result, int, RValue** args)
{
    AudioBusStruct* bus = BusSelf(self);
    if (!bus || !args || !args[0]) return result;
    const int32_t index = BusIndexArg(args, 1);
    if (index == ARRAY_INDEX_NO_INDEX) {
        QXError("Cannot overwrite Struct.AudioBus.effects - access elements by index.");
        return result;
    }
    if (index >= kAudioBusSlots) {
        QXError("Invalid index %d for array of size %d.", index, kAudioBusSlots);
        return result;
    }
    const RValue* value = args[0];
    if (value->Kind() == VALUE_UNDEFINED) {
        if (index >= 0) bus->SetEffect(index, nullptr);
        return result;
    }
    AudioEffectStruct* effect = value->Kind() == VALUE_OBJECT ? AudioEffect_FromObject(value->pObj) : nullptr;
    if (!effect) {
        QXError("Elements in AudioBus.effects must be either of type Struct.AudioEffect or undefined.");
        return result;
    }
    if (index >= 0) bus->SetEffect(index, effect);
    return result;
}

void FillBusPrototype(QXObjectBase* prototype)
{
    const int attributes = int(ERV_CONFIGURABLE | ERV_WRITABLE);
    prototype->SetProperty("bypass", true, BusGetBypass, BusSetBypass, attributes);
    prototype->SetProperty("gain", true, BusGetGain, BusSetGain, attributes);
    prototype->SetProperty("effects", true, BusGetEffects, BusSetEffects, attributes);
}

AudioStructPrototype g_busPrototype{"AudioBusPrototype", "bypass", FillBusPrototype};

} // namespace

AudioBusStruct::AudioBusStruct(int32_t handle) : QXObjectBase(0, VALUE_UNSET), m_handle(handle)
{
    TakeSlotAndGeneration();
    m_kind = OBJECT_KIND_AUDIO_BUS;
    m_class = "AudioBus";
    m_prototype = g_busPrototype.Get();
    DeterminePotentialRoot(this, m_prototype);
}

AudioBusStruct::~AudioBusStruct() = default;

bool AudioBusStruct::Mark4GC(uint32_t* bits, int bitCount)
{
    if (!QXObjectBase::Mark4GC(bits, bitCount)) return false;
    // The slots are plain C++ pointers rather than script variables, so they must be reported
    // here; otherwise an effect held only by a bus could be collected while in use.
    for (AudioEffectStruct* effect : m_effects)
        if (effect) AddGCRefObj(effect, false, this, false);
    return true;
}

void AudioBusStruct::PreFree()
{
    // On the game thread, before the collector may finish the struct on its
    // own thread: the library bus goes now.
    if (!m_released) {
        m_released = true;
        Audio_BusDestroy(this);
    }
    std::fill(std::begin(m_effects), std::end(m_effects), nullptr);
    QXObjectBase::PreFree();
}

void AudioBusStruct::Free(bool keepMap)
{
    PreFree();
    FreeVars(this, keepMap, nullptr);
    delete this;
}

// Does not call PreFree, because that reaches into the audio library; it relies on PreFree having
// run earlier on the game thread.
void AudioBusStruct::ThreadFree(bool keepMap, GCContext* context)
{
    FreeVars(this, keepMap, context);
    delete this;
}

// The clamped value is both stored and forwarded, so struct and library agree: a gain of -0.5 is
// kept and sent as 0. An index outside the table is ignored.
void AudioBusStruct::SetParam(int32_t index, double value)
{
    int32_t count = 0;
    const AudioParamDescriptor* table = AudioBus_ParamDescriptors(&count);
    if (index < 0 || index >= count) return;
    const double stored = AudioParam_Clamp(table[index], value);
    m_values[size_t(index)] = stored;
    Audio_BusSetParameter(this, index, stored);
}

AudioEffectStruct* AudioBusStruct::GetEffect(int32_t slot) const
{
    return slot < 0 || slot >= kAudioBusSlots ? nullptr : m_effects[slot];
}

void AudioBusStruct::SetEffect(int32_t slot, AudioEffectStruct* effect)
{
    if (slot < 0 || slot >= kAudioBusSlots) return;
    if (AudioStructs_LibraryReady()) {
        // The library is asked what sits in the slot, the slot is cleared, and only then is the
        // old instance destroyed, so the bus never refers to a freed effect. The handle goes
        // through the old struct because that struct keeps the list of its instances.
        int32_t current = -1;
        CheckQXAL(QXAL_BusGetEffect(m_handle, slot, &current));
        if (current != -1) {
            CheckQXAL(QXAL_BusClearEffect(m_handle, slot));
            if (m_effects[slot]) m_effects[slot]->DestroyInstance(current);
        }
    }
    // Emptied before the new instance is made, so a refusal below leaves the slot empty and not
    // pointing at the previous effect.
    m_effects[slot] = nullptr;
    if (!effect) return;
    const int32_t instance = effect->CreateInstance();
    // An effect the library refused is not kept: the slot shows what plays.
    if (instance == -1) return;
    m_effects[slot] = effect;
    DeterminePotentialRoot(this, effect);
    QXAL_BusSetEffect(m_handle, slot, instance);
}

// The kind tag is what makes the static_cast valid, so it is tested first; null passes through as
// null.
AudioBusStruct* AudioBus_FromObject(QXObjectBase* object)
{
    return object && object->m_kind == OBJECT_KIND_AUDIO_BUS ? static_cast<AudioBusStruct*>(object) : nullptr;
}

namespace AudioBusStructManager {

void Init()
{
    // The main bus is handle 0 and is not requested through QXAL_BusCreate. It is registered as a
    // global object because nothing in script need refer to it.
    g_mainBusStruct = new AudioBusStruct(0);
    AddGlobalObject(g_mainBusStruct);
}

AudioBusStruct* CreateStruct()
{
    int32_t handle = -1;
    if (CheckQXAL(QXAL_BusCreate(&handle)) != 0) return nullptr;
    auto* bus = new AudioBusStruct(handle);
    BusStructMap()[handle] = bus;
    return bus;
}

AudioBusStruct* GetStruct(int32_t handle)
{
    if (g_mainBusStruct && g_mainBusStruct->m_handle == handle) return g_mainBusStruct;
    auto found = BusStructMap().find(handle);
    return found == BusStructMap().end() ? nullptr : found->second;
}

AudioBusStruct* GetMainBusStruct() { return g_mainBusStruct; }

// Removes only the map entry. The main bus is not in the map, so its handle has no effect here.
void DestroyStruct(int32_t handle) { BusStructMap().erase(handle); }

void Reset()
{
    if (g_mainBusStruct) {
        // Freed as the object world goes; no library bus is behind it.
        g_mainBusStruct->m_released = true;
        RemoveGlobalObject(g_mainBusStruct);
    }
    g_mainBusStruct = nullptr;
    BusStructMap().clear();
}

} // namespace AudioBusStructManager
