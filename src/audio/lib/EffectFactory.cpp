// Makes an effect by its type number.
#include "audio/lib/DeviceListener.h"
#include "audio/lib/Biquads.h"
#include "audio/lib/Compressor.h"
#include "audio/lib/Delay.h"
#include "audio/lib/GainEffects.h"
#include "audio/lib/Reverb.h"
#include "audio/lib/Tremolo.h"

namespace qxal {

// The case labels are the numbers the script side uses, so a new effect needs both an enum value
// and a case here. Type 1 with parameters {0, 0.5, 0.3, 0.4} makes a delay that is not bypassed,
// half a second long, with feedback 0.3 and mix 0.4.
std::shared_ptr<AudioEffect> AudioEffect::Create(int32_t type, const double* params, const QXAL_DeviceProps& props)
{
    switch (type) {
    // Bitcrusher, gain and EQ are built without the device properties; the other types receive
    // them at construction.
    case QXAL_EFFECT_BITCRUSHER: return std::make_shared<BitcrusherEffect>(params);
    case QXAL_EFFECT_DELAY: return std::make_shared<DelayEffect>(params, props);
    case QXAL_EFFECT_GAIN: return std::make_shared<GainEffect>(params);
    case QXAL_EFFECT_HPF2: return std::make_shared<HPF2Effect>(params, props);
    case QXAL_EFFECT_LPF2: return std::make_shared<LPF2Effect>(params, props);
    case QXAL_EFFECT_REVERB1: return std::make_shared<Reverb1Effect>(params, props);
    case QXAL_EFFECT_TREMOLO: return std::make_shared<TremoloEffect>(params, props);
    case QXAL_EFFECT_PEAKEQ: return std::make_shared<PeakEQEffect>(params, props);
    case QXAL_EFFECT_HISHELF: return std::make_shared<HiShelfEffect>(params, props);
    case QXAL_EFFECT_LOSHELF: return std::make_shared<LoShelfEffect>(params, props);
    case QXAL_EFFECT_EQ: return std::make_shared<EQEffect>(params);
    case QXAL_EFFECT_COMPRESSOR: return std::make_shared<CompressorEffect>(params, props);
    // Callers have to test for an empty pointer before using the result.
    default: return nullptr;
    }
}

} // namespace qxal
