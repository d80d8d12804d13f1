// The script structs over the library's buses and effects. An AudioBus
// struct (object kind 26) stands for one library bus: "bypass", "gain" and
// an eight-element "effects" array. An effect struct (object kind 27, class
// "<Type>Effect") holds one effect type's parameter values; placing it in a
// bus slot makes a fresh library effect for that slot, so one struct may sit
// in several slots and a change of a parameter reaches every copy. Values
// are clamped to the type's table (a NaN becomes the minimum), integer
// parameters floored, never refused.
#pragma once

#include <cstdint>
#include <vector>

#include "core/ObjectBase.h"

struct RValue;

// One parameter of a bus or an effect type.
struct AudioParamDescriptor {
    const char* name;
    double minimum;
    double maximum;
    double defaultValue;
    bool integer;
};

// The effect types, as the library numbers them.
constexpr int32_t kAudioEffectTypeCount = 12;
constexpr int32_t kAudioEffectEQ = 10;
constexpr int32_t kAudioBusSlots = 8;
constexpr int32_t kAudioEQBands = 8;

// The parameter table of the bus (two rows) and of each effect type;
// count gets the number of rows. Null for a type outside 0..11.
const AudioParamDescriptor* AudioBus_ParamDescriptors(int32_t* count);
const AudioParamDescriptor* AudioEffect_ParamDescriptors(int32_t type, int32_t* count);
// The class name of an effect type ("LPF2Effect"), null outside 0..11.
const char* AudioEffect_ClassName(int32_t type);

class AudioEffectStruct : public QXObjectBase {
public:
    // Made by AudioEffectStructManager::CreateStruct.
    explicit AudioEffectStruct(int32_t type);
    ~AudioEffectStruct() override;
    // Frees every library instance, on the game thread.
    void PreFree() override;
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCContext* context) override;

    // Makes a library effect from the current type and values, records its
    // handle and answers it; -1 (nothing recorded) when the library refuses.
    virtual int32_t CreateInstance();
    // Clamps, stores and forwards one parameter to every instance.
    virtual void SetParam(int32_t index, double value);
    const AudioParamDescriptor* GetParamDescriptors(int32_t* count) const;
    const std::vector<double>& GetParams() const { return m_values; }
    // Frees the library effect when it is one of this struct's instances.
    void DestroyInstance(int32_t handle);

    int32_t m_type;
    std::vector<double> m_values;
    std::vector<int32_t> m_instances;
};

// The equaliser: bypass, and eight band structs (locut HPF2, loshelf
// LoShelf, eq1..eq4 PeakEQ, hishelf HiShelf, hicut LPF2) read through
// read-only properties of those names.
class EQEffectStruct : public AudioEffectStruct {
public:
    EQEffectStruct();
    bool Mark4GC(uint32_t* bits, int bitCount) override;
    // The EQ's own effect, then one per band registered as its bands.
    int32_t CreateInstance() override;

    AudioEffectStruct* m_bands[kAudioEQBands] = {};
};

class AudioBusStruct : public QXObjectBase {
public:
    explicit AudioBusStruct(int32_t handle);
    ~AudioBusStruct() override;
    bool Mark4GC(uint32_t* bits, int bitCount) override;
    // Frees the library bus (not the main one) through Audio_BusDestroy, on
    // the game thread.
    void PreFree() override;
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCContext* context) override;

    // 0 bypass, 1 gain: clamped to [0, 1] and [0, max], bypass floored.
    void SetParam(int32_t index, double value);
    const std::vector<double>& GetParams() const { return m_values; }
    // The struct in slot 0..7, null outside that range.
    AudioEffectStruct* GetEffect(int32_t slot) const;
    // Empties the library slot (freeing that instance), then puts a fresh
    // instance of the struct there; null empties it. Slots outside 0..7 do
    // nothing. A struct whose instance the library refuses is not kept.
    void SetEffect(int32_t slot, AudioEffectStruct* effect);
    int32_t GetHandle() const { return m_handle; }

    int32_t m_handle;
    std::vector<double> m_values{0.0, 1.0};
    AudioEffectStruct* m_effects[kAudioBusSlots] = {};
    // Set once the library bus is freed, or belongs to a library that has
    // stopped (a new one numbers its buses from 0 again).
    bool m_released = false;
};

// The AudioBus struct an object is, or null for any other kind.
AudioBusStruct* AudioBus_FromObject(QXObjectBase* object);
// The effect struct an object is, or null for any other kind.
AudioEffectStruct* AudioEffect_FromObject(QXObjectBase* object);

namespace AudioBusStructManager {

// At audio start: the main bus's struct (handle 0), a permanent root.
void Init();
// A new bus from the library, or null when it refuses.
AudioBusStruct* CreateStruct();
// The struct of a bus handle: the main bus's, a created one's, or null.
AudioBusStruct* GetStruct(int32_t handle);
// Null before audio starts (and with "-noaudio").
AudioBusStruct* GetMainBusStruct();
// Forgets the struct of a handle (the struct itself belongs to the
// collector).
void DestroyStruct(int32_t handle);
// At audio stop: forgets every struct (a new library numbers its buses from
// 0 again) and lets the main bus's struct go.
void Reset();

} // namespace AudioBusStructManager

namespace AudioEffectStructManager {

// A new effect struct of the type, its values from init's members of the
// parameters' names (inherited ones count) or the defaults; null for a type
// outside 0..11.
AudioEffectStruct* CreateStruct(int32_t type, QXObjectBase* init);

} // namespace AudioEffectStructManager
