/*
 * Describes the parameters of the bus and of the effect types as constant tables, and looks them
 * up by type number. An entry gives the name, minimum, maximum, default and whether the value is
 * whole; AudioParam_Clamp applies the range and the flag. A row per effect type ties a class name
 * to its table, and the row's position is the type number. The tables live for the whole run, so
 * callers may keep the pointers they get but must not free them.
 */
#include <cfloat>
#include <iterator>

#include "audio/front/AudioBusStructs.h"

namespace {

// Stands for no practical upper limit: clamping leaves finite values above the minimum alone and
// turns infinity into DBL_MAX.
constexpr double kParamMax = DBL_MAX;

// The bypass is a whole number from 0 to 1, so clamping floors 0.6 to 0 and brings 1.7 down to 1.
const AudioParamDescriptor kBusParams[] = {
    {"bypass", 0, 1, 0, true},
    {"gain", 0, kParamMax, 1, false},
};

// The factor and the resolution are whole numbers: a factor of 20.9 becomes 20 and one of 150
// becomes 100.
const AudioParamDescriptor kBitcrusherParams[] = {
    {"bypass", 0, 1, 0, true},        {"gain", 0, kParamMax, 1, false}, {"factor", 1, 100, 20, true},
    {"resolution", 2, 16, 8, true},   {"mix", 0, 1, 0.8, false},
};
const AudioParamDescriptor kDelayParams[] = {
    {"bypass", 0, 1, 0, true},
    {"time", 0, 5, 0.2, false},
    {"feedback", 0, 1, 0.5, false},
    {"mix", 0, 1, 0.35, false},
};
const AudioParamDescriptor kGainParams[] = {
    {"bypass", 0, 1, 0, true},
    {"gain", 0, kParamMax, 0.5, false},
};
const AudioParamDescriptor kHPF2Params[] = {
    {"bypass", 0, 1, 0, true},
    {"cutoff", 10, 21600, 1500, false},
    {"q", 1, 100, 1.5, false},
};
const AudioParamDescriptor kLPF2Params[] = {
    {"bypass", 0, 1, 0, true},
    {"cutoff", 10, 21600, 500, false},
    {"q", 1, 100, 1.5, false},
};
const AudioParamDescriptor kReverb1Params[] = {
    {"bypass", 0, 1, 0, true},
    {"size", 0, 1, 0.7, false},
    {"damp", 0, 1, 0.1, false},
    {"mix", 0, 1, 0.35, false},
};
// The shape is floored after clamping, which leaves five choices, 0 to 4; 3.7 selects 3.
const AudioParamDescriptor kTremoloParams[] = {
    {"bypass", 0, 1, 0, true},        {"rate", 0, 20, 5, false}, {"intensity", 0, 1, 1, false},
    {"offset", 0, 1, 0, false},       {"shape", 0, 4, 0, true},
};
// The gain's minimum lies just above zero, so a gain of 0 is raised to 0.000001 by the clamp. The
// two shelf tables do the same.
const AudioParamDescriptor kPeakEQParams[] = {
    {"bypass", 0, 1, 0, true},
    {"freq", 10, 21600, 1500, false},
    {"q", 1, 100, 1, false},
    {"gain", 0.000001, kParamMax, 0.01, false},
};
const AudioParamDescriptor kHiShelfParams[] = {
    {"bypass", 0, 1, 0, true},
    {"freq", 10, 21600, 5000, false},
    {"q", 1, 100, 1, false},
    {"gain", 0.000001, kParamMax, 0.01, false},
};
const AudioParamDescriptor kLoShelfParams[] = {
    {"bypass", 0, 1, 0, true},
    {"freq", 10, 21600, 500, false},
    {"q", 1, 100, 1, false},
    {"gain", 0.000001, kParamMax, 0.01, false},
};
const AudioParamDescriptor kEQParams[] = {
    {"bypass", 0, 1, 0, true},
};
// The threshold, ratio, attack and release have minimums above zero, so clamping cannot yield a
// zero or negative one.
const AudioParamDescriptor kCompressorParams[] = {
    {"bypass", 0, 1, 0, true},          {"ingain", 0, kParamMax, 1, false}, {"threshold", 0.001, 1, 0.125, false},
    {"ratio", 1, kParamMax, 4, false},  {"attack", 0.001, 0.1, 0.05, false}, {"release", 0.01, 1, 0.25, false},
    {"outgain", 0, kParamMax, 1, false},
};

struct AudioEffectTableRow {
    const char* className;
    const AudioParamDescriptor* params;
    int32_t count;
};

// Takes the array by reference so that N is deduced from it. The count thus follows the table when
// an entry is added or removed.
template <size_t N>
constexpr AudioEffectTableRow EffectRow(const char* name, const AudioParamDescriptor (&params)[N])
{
    return {name, params, int32_t(N)};
}

// The order must match the effect type numbers. Too many rows fail to compile, but too few do not:
// the remaining rows would have null names and tables with a count of 0.
const AudioEffectTableRow kAudioEffectRows[kAudioEffectTypeCount] = {
    EffectRow("BitcrusherEffect", kBitcrusherParams), EffectRow("DelayEffect", kDelayParams),
    EffectRow("GainEffect", kGainParams),             EffectRow("HPF2Effect", kHPF2Params),
    EffectRow("LPF2Effect", kLPF2Params),             EffectRow("Reverb1Effect", kReverb1Params),
    EffectRow("TremoloEffect", kTremoloParams),       EffectRow("PeakEQEffect", kPeakEQParams),
    EffectRow("HiShelfEffect", kHiShelfParams),       EffectRow("LoShelfEffect", kLoShelfParams),
    EffectRow("EQEffect", kEQParams),                 EffectRow("CompressorEffect", kCompressorParams),
};

} // namespace

// The count may be null when the caller wants just the table.
const AudioParamDescriptor* AudioBus_ParamDescriptors(int32_t* count)
{
    if (count) *count = int32_t(std::size(kBusParams));
    return kBusParams;
}

const AudioParamDescriptor* AudioEffect_ParamDescriptors(int32_t type, int32_t* count)
{
    // An unknown type gives null and a count of 0, so a loop over the count does nothing. The test
    // has to come before the array is indexed.
    if (type < 0 || type >= kAudioEffectTypeCount) {
        if (count) *count = 0;
        return nullptr;
    }
    if (count) *count = kAudioEffectRows[type].count;
    return kAudioEffectRows[type].params;
}

// Null marks an unknown type, by the same range test as in AudioEffect_ParamDescriptors.
const char* AudioEffect_ClassName(int32_t type)
{
    return type < 0 || type >= kAudioEffectTypeCount ? nullptr : kAudioEffectRows[type].className;
}
