/*
 * Keeps the audio effect structs that scripts read and write: each holds a type, its clamped
 * parameter values and the handles of the library effects made from it. CreateStruct builds one
 * from an init struct's members or the descriptor defaults, and an EQ also gets a struct per band.
 * Scripts reach the values through prototype accessors, whose setters end in SetParam; that
 * clamps, stores and then passes the value on to the live instances. CreateInstance starts a
 * library effect from the stored values, so parameters may be set before or after it.
 * DestroyInstance and PreFree give the handles back.
 */
#include <algorithm>
#include <cmath>
#include <iterator>

#include "audio/front/AudioBusStructs.h"
#include "audio/front/AudioEntries.h"
#include "audio/front/AudioFront.h"
#include "audio/front/AudioFrontState.h"
#include "audio/front/AudioStructPrototypes.h"
#include "audio/front/AudioQxal.h"
#include "core/Array.h"
#include "core/CollectorHooks.h"
#include "core/RValue.h"
#include "vm/PropertyModel.h"

namespace {

AudioEffectStruct* EffectSelf(QXObjectBase* self) { return AudioEffect_FromObject(self); }

// Answers -1 when self is not an effect struct, since 0 is a real type. The prototype registers no
// setter for it, because the type decides how many values the struct holds.
RValue& EffectGetType(QXObjectBase* self, QXObjectBase*, RValue& result, int, RValue**)
{
    AudioEffectStruct* effect = EffectSelf(self);
    SetInt32(&result, effect ? effect->m_type : -1);
    return result;
}

RValue& EffectGetBypass(QXObjectBase* self, QXObjectBase*, RValue& result, int, RValue**)
{
    AudioEffectStruct* effect = EffectSelf(self);
    // Parameter 0 is the bypass flag, kept as a number like the others; anything but 0 reads as
    // true.
    SetBool(&result, effect && !effect->m_values.empty() && effect->m_values[0] != 0.0);
    return result;
}

RValue& EffectSetBypass(QXObjectBase* self, QXObjectBase*, RValue& result, int, RValue** args)
{
    if (AudioEffectStruct* effect = EffectSelf(self); effect && args && args[0])
        effect->SetParam(0, BOOL_RValue(args[0]) ? 1 : 0);
    return result;
}

// One accessor is stamped out per parameter index, as the property callback carries no index of
// its own. An index past the struct's values reads as undefined.
template <int Index>
RValue& EffectGetParam(QXObjectBase* self, QXObjectBase*, RValue& result, int, RValue**)
{
    AudioEffectStruct* effect = EffectSelf(self);
    if (effect && size_t(Index) < effect->m_values.size()) SetReal(&result, effect->m_values[Index]);
    else SetUndefined(&result);
    return result;
}

template <int Index>
RValue& EffectSetParam(QXObjectBase* self, QXObjectBase*, RValue& result, int, RValue** args)
{
    // Values travel as 32-bit floats, as the library keeps them.
    if (AudioEffectStruct* effect = EffectSelf(self); effect && args && args[0])
        effect->SetParam(Index, double(float(REAL_RValue_Ex(args[0]))));
    return result;
}

// Indexed by parameter number. Slot 0 is null because parameter 0 has its own boolean accessors
// above, and the last slot is 6, so a descriptor table longer than seven entries needs more
// accessors here.
constexpr PFUNC_PropertyAccessor kEffectParamGetters[] = {nullptr,           EffectGetParam<1>, EffectGetParam<2>,
                                                          EffectGetParam<3>, EffectGetParam<4>, EffectGetParam<5>,
                                                          EffectGetParam<6>};
constexpr PFUNC_PropertyAccessor kEffectParamSetters[] = {nullptr,           EffectSetParam<1>, EffectSetParam<2>,
                                                          EffectSetParam<3>, EffectSetParam<4>, EffectSetParam<5>,
                                                          EffectSetParam<6>};

const char* const kEQBandNames[kAudioEQBands] = {"locut", "loshelf", "eq1", "eq2", "eq3", "eq4", "hishelf", "hicut"};
// The effect type behind each band, in the order of the names above: "locut" is type 3, the HPF2
// of the prototype table below, and "hicut" is type 4, its LPF2. Both arrays and kEQBandSettings
// share the band index and must be changed together.
const int32_t kEQBandTypes[kAudioEQBands] = {3, 9, 7, 7, 7, 7, 8, 4};

template <int Band>
RValue& EQGetBand(QXObjectBase* self, QXObjectBase*, RValue& result, int, RValue**)
{
    AudioEffectStruct* effect = EffectSelf(self);
    // The type is tested before the cast, as only an EQ struct has m_bands.
    if (effect && effect->m_type == kAudioEffectEQ && static_cast<EQEffectStruct*>(effect)->m_bands[Band])
        SetObject(&result, static_cast<EQEffectStruct*>(effect)->m_bands[Band]);
    else SetUndefined(&result);
    return result;
}

constexpr PFUNC_PropertyAccessor kEQBandGetters[kAudioEQBands] = {EQGetBand<0>, EQGetBand<1>, EQGetBand<2>,
                                                                  EQGetBand<3>, EQGetBand<4>, EQGetBand<5>,
                                                                  EQGetBand<6>, EQGetBand<7>};

template <int Type>
void FillEffectPrototype(QXObjectBase* prototype)
{
    const int attributes = int(ERV_CONFIGURABLE | ERV_WRITABLE);
    prototype->SetProperty("type", true, EffectGetType, nullptr, attributes);
    prototype->SetProperty("bypass", true, EffectGetBypass, EffectSetBypass, attributes);
    if (Type == kAudioEffectEQ) {
        // The bands have no setter, so a script can change a band's parameters but not put another
        // struct in its place.
        for (int band = 0; band < kAudioEQBands; ++band)
            prototype->SetProperty(kEQBandNames[band], true, kEQBandGetters[band], nullptr, attributes);
        return;
    }
    int32_t count = 0;
    const AudioParamDescriptor* table = AudioEffect_ParamDescriptors(Type, &count);
    // Starts at 1, as bypass is already defined above, and stops at the shorter of the descriptor
    // and accessor tables.
    for (int32_t i = 1; i < count && i < int32_t(std::size(kEffectParamGetters)); ++i)
        prototype->SetProperty(table[i].name, true, kEffectParamGetters[i], kEffectParamSetters[i], attributes);
}

// Indexed by effect type: the constructor takes entry m_type, so the order here must match the
// type numbers and the template arguments.
AudioStructPrototype g_effectPrototypes[kAudioEffectTypeCount] = {
    {"BitcrusherEffectPrototype", "type", FillEffectPrototype<0>},
    {"DelayEffectPrototype", "type", FillEffectPrototype<1>},
    {"GainEffectPrototype", "type", FillEffectPrototype<2>},
    {"HPF2EffectPrototype", "type", FillEffectPrototype<3>},
    {"LPF2EffectPrototype", "type", FillEffectPrototype<4>},
    {"Reverb1EffectPrototype", "type", FillEffectPrototype<5>},
    {"TremoloEffectPrototype", "type", FillEffectPrototype<6>},
    {"PeakEQEffectPrototype", "type", FillEffectPrototype<7>},
    {"HiShelfEffectPrototype", "type", FillEffectPrototype<8>},
    {"LoShelfEffectPrototype", "type", FillEffectPrototype<9>},
    {"EQEffectPrototype", "type", FillEffectPrototype<10>},
    {"CompressorEffectPrototype", "type", FillEffectPrototype<11>},
};

// The filters' frequency parameter: up to 0.45 of the device's rate.
bool IsFilterFrequency(int32_t type, int32_t index)
{
    // These are the types the EQ bands are made of, and index 1 is the parameter MakeEQ fills with
    // the band's frequency.
    return index == 1 && (type == 3 || type == 4 || type == 7 || type == 8 || type == 9);
}

// The member of that name as a value (getters run); inherited members count
// when asked. False when there is none.
bool ReadInitMember(QXObjectBase* init, const char* name, bool inherited, RValue* out)
{
    SetUndefined(out);
    // The unset kind marks "nothing found". It differs from undefined, so a member that exists but
    // holds undefined still counts as present.
    out->kind = VALUE_UNSET;
    if (inherited) F_JS_Object_Get(init, out, name);
    else JS_GetOwnProperty(init, out, name);
    return out->Kind() != VALUE_UNSET;
}

double InitNumber(QXObjectBase* init, const char* name, double fallback)
{
    RValue member;
    SetUndefined(&member);
    // Nothing was read on this path, so there is no value to release; the path below must release
    // the member after converting it.
    if (!init || !ReadInitMember(init, name, true, &member)) return fallback;
    const double value = REAL_RValue_Ex(&member);
    RELEASE_RValue(&member);
    return value;
}

// Every parameter from the init struct's member of its name, else its
// default, through a 32-bit float.
void FillFromInit(AudioEffectStruct* effect, QXObjectBase* init)
{
    int32_t count = 0;
    const AudioParamDescriptor* table = AudioEffect_ParamDescriptors(effect->m_type, &count);
    // Starts at 0, so bypass can come from the init struct too. The inherited lookup in InitNumber
    // also reaches prototype getters, which lets an existing effect struct serve as init.
    for (int32_t i = 0; i < count; ++i)
        effect->SetParam(i, double(float(InitNumber(init, table[i].name, table[i].defaultValue))));
}

AudioEffectStruct* MakePlainEffect(int32_t type, QXObjectBase* init)
{
    auto* effect = new AudioEffectStruct(type);
    FillFromInit(effect, init);
    return effect;
}

// Settings of the bands an EQ was not given: frequency (or cutoff), q
// (0: the band's own), gain in dB with and without an init struct.
struct EQBandSetting {
    double frequency, q, gainWithInit, gainWithout;
    bool hasGain;
};
// One row per band. The 21600 of the last one is a request: SetParam caps it at 0.45 of the device
// rate, which is 21600 at 48000 Hz but 19845 at 44100 Hz.
const EQBandSetting kEQBandSettings[kAudioEQBands] = {
    {10, 1, 0, 0, false},     {200, 0, 0, 12, true},  {500, 0, 0, -24, true}, {1000, 0, 0, 0, true},
    {2000, 0, 0, 0, true},    {3000, 0, 0, 0, true},  {5000, 0, 0, 18, true}, {21600, 1, 0, 0, false},
};

EQEffectStruct* MakeEQ(QXObjectBase* init)
{
    auto* eq = new EQEffectStruct();
    eq->SetParam(0, double(float(InitNumber(init, "bypass", 0.0))));
    for (int band = 0; band < kAudioEQBands; ++band) {
        RValue member;
        SetUndefined(&member);
        QXObjectBase* bandInit = nullptr;
        // Only the init struct's own members count here. Band accessors live on the EQ prototype,
        // so passing an existing EQ struct as init does not pick up its bands.
        if (init && ReadInitMember(init, kEQBandNames[band], false, &member) && member.Kind() == VALUE_OBJECT)
            bandInit = member.pObj;
        AudioEffectStruct* bandStruct = MakePlainEffect(kEQBandTypes[band], bandInit);
        // Released only after the band is built, since bandInit borrows the object held by member.
        // From here on bandInit is only compared with null.
        RELEASE_RValue(&member);
        if (!bandInit) {
            const EQBandSetting& setting = kEQBandSettings[band];
            bandStruct->SetParam(1, setting.frequency);
            if (setting.q > 0) bandStruct->SetParam(2, setting.q);
            // The table holds dB while the parameter is linear: 12 dB becomes about 3.98 and -24
            // dB about 0.063. With an init struct that leaves the band out, the gain is 0 dB, or
            // 1, so the band is flat.
            if (setting.hasGain) bandStruct->SetParam(3, Audio_DbToLin(init ? setting.gainWithInit : setting.gainWithout));
        }
        eq->m_bands[band] = bandStruct;
        // Tells the collector about the new reference from the EQ to its band; Mark4GC later
        // follows the same link.
        DeterminePotentialRoot(eq, bandStruct);
    }
    return eq;
}

} // namespace

// The type must already be in range, as it indexes the prototype table unchecked; CreateStruct
// tests it. The values are zeros until the creator fills them.
AudioEffectStruct::AudioEffectStruct(int32_t type) : QXObjectBase(0, VALUE_UNSET), m_type(type)
{
    TakeSlotAndGeneration();
    m_kind = OBJECT_KIND_AUDIO_EFFECT;
    m_class = AudioEffect_ClassName(type);
    int32_t count = 0;
    AudioEffect_ParamDescriptors(type, &count);
    // Sized from the same descriptor count that SetParam checks its index against, which keeps its
    // write inside the vector.
    m_values.assign(size_t(count), 0.0);
    m_prototype = g_effectPrototypes[type].Get();
    DeterminePotentialRoot(this, m_prototype);
}

AudioEffectStruct::~AudioEffectStruct() = default;

void AudioEffectStruct::PreFree()
{
    if (AudioStructs_LibraryReady())
        for (int32_t handle : m_instances) CheckQXAL(QXAL_EffectFree(handle));
    // Emptied even when the library is down, so a second PreFree finds no handle to free again.
    m_instances.clear();
    QXObjectBase::PreFree();
}

void AudioEffectStruct::Free(bool keepMap)
{
    PreFree();
    FreeVars(this, keepMap, nullptr);
    delete this;
}

// Unlike Free, this does not run PreFree: library instances are given back only if PreFree was
// called beforehand.
void AudioEffectStruct::ThreadFree(bool keepMap, GCContext* context)
{
    FreeVars(this, keepMap, context);
    delete this;
}

int32_t AudioEffectStruct::CreateInstance()
{
    if (!AudioStructs_LibraryReady()) return -1;
    int32_t handle = -1;
    // The new effect starts from the current values, including those set while the library was not
    // ready. A handle still at -1 counts as failure even if the call reported none.
    if (CheckQXAL(QXAL_EffectCreate(static_cast<qxal::QXAL_EffectType>(m_type), m_values.data(), &handle)) != 0 ||
        handle == -1)
        return -1;
    m_instances.push_back(handle);
    return handle;
}

void AudioEffectStruct::SetParam(int32_t index, double value)
{
    int32_t count = 0;
    const AudioParamDescriptor* table = AudioEffect_ParamDescriptors(m_type, &count);
    if (!table || index < 0 || index >= count) return;
    // A copy, so the limits set below for the device rate do not alter the shared descriptor
    // table.
    AudioParamDescriptor descriptor = table[index];
    if (IsFilterFrequency(m_type, index)) {
        descriptor.maximum = 0.45 * double(AudioFront_DeviceSampleRate());
        descriptor.minimum = 10;
        descriptor.integer = false;
    }
    const double stored = AudioParam_Clamp(descriptor, value);
    m_values[size_t(index)] = stored;
    // The value is already stored at this point, so without the library it still reaches the next
    // instance.
    if (!AudioStructs_LibraryReady()) return;
    for (int32_t handle : m_instances) CheckQXAL(QXAL_EffectSetParam(handle, index, stored));
}

const AudioParamDescriptor* AudioEffectStruct::GetParamDescriptors(int32_t* count) const
{
    return AudioEffect_ParamDescriptors(m_type, count);
}

void AudioEffectStruct::DestroyInstance(int32_t handle)
{
    auto found = std::find(m_instances.begin(), m_instances.end(), handle);
    // A handle this struct did not create, or has already destroyed, is ignored rather than freed.
    if (found == m_instances.end()) return;
    m_instances.erase(found);
    if (AudioStructs_LibraryReady()) CheckQXAL(QXAL_EffectFree(handle));
}

EQEffectStruct::EQEffectStruct() : AudioEffectStruct(kAudioEffectEQ) {}

bool EQEffectStruct::Mark4GC(uint32_t* bits, int bitCount)
{
    // When the base class answers false the bands are not visited. They must be reported
    // otherwise, as m_bands is a plain member the property walk does not know.
    if (!QXObjectBase::Mark4GC(bits, bitCount)) return false;
    for (AudioEffectStruct* band : m_bands)
        if (band) AddGCRefObj(band, false, this, false);
    return true;
}

// The base call makes the equaliser itself; each band struct then makes its own instance, which is
// attached under its band index. The order matters because registering needs the equaliser's
// handle.
int32_t EQEffectStruct::CreateInstance()
{
    const int32_t handle = AudioEffectStruct::CreateInstance();
    // Without the equaliser there is nothing to hang bands on.
    if (handle == -1) return -1;
    for (int32_t band = 0; band < kAudioEQBands; ++band) {
        if (!m_bands[band]) continue;
        const int32_t bandHandle = m_bands[band]->CreateInstance();
        CheckQXAL(QXAL_EQRegisterBand(handle, band, bandHandle));
    }
    return handle;
}

AudioEffectStruct* AudioEffect_FromObject(QXObjectBase* object)
{
    // The cast rests on the kind the constructor sets; null and other objects give null, which the
    // accessors above treat as "not an effect".
    return object && object->m_kind == OBJECT_KIND_AUDIO_EFFECT ? static_cast<AudioEffectStruct*>(object) : nullptr;
}

namespace AudioEffectStructManager {

AudioEffectStruct* CreateStruct(int32_t type, QXObjectBase* init)
{
    // Keeps an unknown type away from the prototype table the constructor indexes.
    if (type < 0 || type >= kAudioEffectTypeCount) return nullptr;
    if (type == kAudioEffectEQ) return MakeEQ(init);
    return MakePlainEffect(type, init);
}

} // namespace AudioEffectStructManager
