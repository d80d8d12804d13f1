/*
 * Turns flat C calls into work on the mixer's effects. Creating checks the out-pointer, the mixer
 * and the type, then builds the effect for the current device's format. The handle written there
 * is what the other calls give back to the mixer to find the effect again. A failed check returns
 * through QxalFail before anything is changed.
 */
#include "audio/qxal/EffectApi.h"

#include <memory>

#include "audio/lib/AudioMixer.h"
#include "audio/lib/Biquads.h"
#include "audio/lib/Records.h"
#include "audio/qxal/QxalEntryChecks.h"

namespace qxal {
namespace {

// With no current context or device both fields are 0; creation still goes ahead and passes {0, 0}
// on.
QXAL_DeviceProps EffectDeviceProps()
{
    ALCcontext* context = CurrentContext();
    if (!context || !context->device) return {0, 0};
    return {static_cast<int32_t>(context->device->frequency), context->device->Channels()};
}

}  // namespace
}  // namespace qxal

using namespace qxal;

qxal_result_t QXAL_EffectCreate(QXAL_EffectType type, const double* params, int32_t* out)
{
    if (!out) return QxalFail(3, "A given parameter was nullptr\n");
    AudioMixer* mixer = QxalMixer();
    if (!mixer) return QxalFail(2, "Audio mixer has not been initialised\n");
    // Relies on the order of the enum: a type numbered outside this span is refused with code 7.
    if (type < QXAL_EFFECT_BITCRUSHER || type > QXAL_EFFECT_COMPRESSOR)
        return QxalFail(7, "Value does not map to an audio effect type\n");
    *out = mixer->CreateEffect(type, params, EffectDeviceProps());
    return 0;
}

qxal_result_t QXAL_EffectFree(int32_t handle)
{
    // Without a mixer there is nothing to free, which still counts as success.
    if (AudioMixer* mixer = QxalMixer()) mixer->DestroyEffect(handle);
    return 0;
}

qxal_result_t QXAL_EffectSetParam(int32_t handle, int32_t parameter, double value)
{
    AudioMixer* mixer = QxalMixer();
    if (!mixer) return QxalFail(2, "Audio mixer has not been initialised\n");
    // The shared pointer keeps the effect alive until this call ends.
    std::shared_ptr<AudioEffect> effect = mixer->GetFxWithHandle(handle);
    if (!effect) return QxalFail(5, "Handle did not map to an existing audio effect\n");
    effect->UpdateParam(parameter, value);
    return 0;
}

qxal_result_t QXAL_EQRegisterBand(int32_t eq, int32_t band, int32_t bandEffect)
{
    AudioMixer* mixer = QxalMixer();
    if (!mixer) return QxalFail(2, "Audio mixer has not been initialised\n");
    // Any other effect behind the handle is not an equaliser.
    auto equaliser = std::dynamic_pointer_cast<EQEffect>(mixer->GetFxWithHandle(eq));
    if (!equaliser) return QxalFail(5, "Handle did not map to an existing audio effect\n");
    // An unknown band handle is not refused: the cast below yields null for it, and RegisterBand
    // receives the null.
    std::shared_ptr<AudioEffect> bandFx = mixer->GetFxWithHandle(bandEffect);
    // An equaliser among its own bands would run itself without end on the
    // mix thread.
    if (std::dynamic_pointer_cast<EQEffect>(bandFx)) return QxalFail(4, "An EQ effect cannot be a band of an EQ effect\n");
    equaliser->RegisterBand(band, bandFx);
    return 0;
}
