/*
 * Lets the front end place and query the single listener and choose the distance model. Position,
 * velocity and orientation are just stored by their setters, and CListener::Update hands them to
 * the device at the next tick; gain and distance model go there at once. QXAL_Init makes the
 * listener and QXAL_Quit deletes it, so calls that fetch it through ListenerAt fail outside that
 * span, while the count, info and mask calls do without it.
 */
#include "audio/qxal/AudioListener.h"

#include "audio/lib/AudioMixer.h"
#include "audio/lib/Records.h"
#include "audio/qxal/AudioMain.h"
#include "audio/voice/VoiceLibrary.h"
#include "audio/voice/VoicePlayback.h"

namespace qxal {

namespace {

constexpr const char* kListenerFile = "QXAL/src/Audio_Listener";

// The listener of an index, with the result an entry point gives when there
// is none.
qxal_result_t ListenerAt(int32_t index, CListener** out)
{
    // This test comes first, so before QXAL_Init even a wrong index is answered with
    // QXAL_NOT_INITIALISED.
    if (!Qxal().listener) return QxalFail(QXAL_NOT_INITIALISED, "Audio listener has not been initialised\n");
    if (index != 0) return QxalFail(QXAL_BAD_INDEX, "Index did not map to an existing audio listener\n");
    *out = Qxal().listener;
    return QXAL_OK;
}

}  // namespace

// Update does not send the gain, so a change written straight to the field would not reach the
// device.
void CListener::SetGain(float value)
{
    gain = value;
    alListenerf(AL_GAIN, value);
    __CheckAL("Setting listener gain", kListenerFile, "SetGain", __LINE__);
}

void CListener::Update() const
{
    if (!CurrentContext()) return;
    alListener3f(AL_POSITION, position[0], position[1], position[2]);
    alListener3f(AL_VELOCITY, velocity[0], velocity[1], velocity[2]);
    // OpenAL takes the orientation as six floats in one array, the look direction first and the up
    // vector after it.
    const float orientation[6] = {lookAt[0], lookAt[1], lookAt[2], up[0], up[1], up[2]};
    alListenerfv(AL_ORIENTATION, orientation);
    __CheckAL("Updating listener", kListenerFile, "Update", __LINE__);
}

}  // namespace qxal

using namespace qxal;

extern "C" {

qxal_result_t QXAL_ListenerSetPosition(int32_t index, double x, double y, double z)
{
    CListener* listener = nullptr;
    // QXAL_OK is 0, so a non-zero result is an error and goes straight back to the caller, with
    // the listener untouched.
    if (qxal_result_t result = ListenerAt(index, &listener)) return result;
    // The narrowing to float costs precision far from the origin: 16777217.0 is stored as
    // 16777216.
    listener->position[0] = static_cast<float>(x);
    listener->position[1] = static_cast<float>(y);
    listener->position[2] = static_cast<float>(z);
    return QXAL_OK;
}

// Velocity is not worked out from successive positions; a caller that moves the listener has to
// set both.
qxal_result_t QXAL_ListenerSetVelocity(int32_t index, double x, double y, double z)
{
    CListener* listener = nullptr;
    if (qxal_result_t result = ListenerAt(index, &listener)) return result;
    listener->velocity[0] = static_cast<float>(x);
    listener->velocity[1] = static_cast<float>(y);
    listener->velocity[2] = static_cast<float>(z);
    return QXAL_OK;
}

qxal_result_t QXAL_ListenerSetOrientation(int32_t index, double lookX, double lookY, double lookZ, double upX,
                                          double upY, double upZ)
{
    CListener* listener = nullptr;
    if (qxal_result_t result = ListenerAt(index, &listener)) return result;
    // Both vectors are kept as given, without being normalised or checked for a right angle
    // between them.
    listener->lookAt[0] = static_cast<float>(lookX);
    listener->lookAt[1] = static_cast<float>(lookY);
    listener->lookAt[2] = static_cast<float>(lookZ);
    listener->up[0] = static_cast<float>(upX);
    listener->up[1] = static_cast<float>(upY);
    listener->up[2] = static_cast<float>(upZ);
    return QXAL_OK;
}

qxal_result_t QXAL_ListenerSetGain(int32_t index, float gain)
{
    CListener* listener = nullptr;
    if (qxal_result_t result = ListenerAt(index, &listener)) return result;
    // A gain that is not a number silences rather than poisoning the mix.
    listener->SetGain(gain > 0.0f ? gain : 0.0f);
    return QXAL_OK;
}

// Gives the stored gain, after the setter's clamping: setting -2 reads back as 0.
qxal_result_t QXAL_ListenerGetGain(int32_t index, float* out)
{
    if (!out) return QxalFail(QXAL_NULL_ARGUMENT, "A given parameter was nullptr\n");
    CListener* listener = nullptr;
    if (qxal_result_t result = ListenerAt(index, &listener)) return result;
    *out = listener->gain;
    return QXAL_OK;
}

// Reads the stored values, which can be ahead of the device's until the next tick.
qxal_result_t QXAL_ListenerGetData(int32_t index, QXAL_ListenerData* out)
{
    if (!out) return QxalFail(QXAL_NULL_ARGUMENT, "A given parameter was nullptr\n");
    CListener* listener = nullptr;
    if (qxal_result_t result = ListenerAt(index, &listener)) return result;
    for (int i = 0; i < 3; ++i) {
        out->position[i] = listener->position[i];
        out->velocity[i] = listener->velocity[i];
        out->lookAt[i] = listener->lookAt[i];
        out->up[i] = listener->up[i];
    }
    return QXAL_OK;
}

qxal_result_t QXAL_ListenerGetInfo(int32_t index, QXAL_ListenerInfo* out)
{
    if (!out) return QxalFail(QXAL_NULL_ARGUMENT, "A given parameter was nullptr\n");
    // The answer is the same fixed one before and after QXAL_Init, so the index is the one thing
    // to check.
    if (index != 0) return QxalFail(QXAL_BAD_INDEX, "Index did not map to an existing audio listener\n");
    *out = {"default", 1, 0};
    return QXAL_OK;
}

qxal_result_t QXAL_ListenerGetCount(int32_t* out)
{
    if (!out) return QxalFail(QXAL_NULL_ARGUMENT, "A given parameter was nullptr\n");
    *out = 1;
    return QXAL_OK;
}

qxal_result_t QXAL_ListenerGetGlobalMask(uint32_t* out)
{
    if (!out) return QxalFail(QXAL_NULL_ARGUMENT, "A given parameter was nullptr\n");
    *out = GlobalListenerMask();
    return QXAL_OK;
}

qxal_result_t QXAL_ListenerSetGlobalMask(uint32_t mask)
{
    SetGlobalListenerMask(mask);
    return QXAL_OK;
}

qxal_result_t QXAL_EngineSetFalloffModel(int32_t model)
{
    // Rejected before anything is changed, so the model in use stays.
    if (model < 0 || model > 8) return QxalFail(QXAL_OUT_OF_RANGE, "Value does not map to an audio falloff model\n");
    // Model 0 switches distance attenuation off, as AL_NONE is 0. The others are offsets from
    // 0xD000, where OpenAL's own constants begin with AL_INVERSE_DISTANCE at 0xD001: model 2 gives
    // 0xD002, AL_INVERSE_DISTANCE_CLAMPED.
    alDistanceModel(model == 0 ? 0 : 0xD000 + model);
    __CheckAL("Setting distance model", kListenerFile, "QXAL_EngineSetFalloffModel", __LINE__);
    // Takes the plain number from 0 to 8, not the AL constant.
    Audio_SetFallOffModel(model);
    return QXAL_OK;
}

}  // extern "C"
