// The one listener, the emitter table and the falloff model: positioned
// sound as the interface hands it to the device.
#pragma once

#include <cstdint>

#include "audio/qxal/QxalTypes.h"
#include "audio/voice/Voice.h"

namespace qxal {

class CListener {
public:
    float position[3] = {0, 0, 0};
    float velocity[3] = {0, 0, 0};
    float lookAt[3] = {0, 0, -1};
    float up[3] = {0, 1, 0};
    float gain = 1.0f;

    // Stores the gain and hands it to the device at once.
    void SetGain(float value);
    // Position, velocity and orientation to the device; nothing without a context.
    void Update() const;
};

// The emitter at a valid index (within the table and active), else null.
CEmitter* GetEmitter(int32_t index);
// Every emitter's voices follow its position and velocity (once per tick).
void Audio_MoveEmitterVoices();

}  // namespace qxal

extern "C" {

qxal_result_t QXAL_ListenerSetPosition(int32_t index, double x, double y, double z);
qxal_result_t QXAL_ListenerSetVelocity(int32_t index, double x, double y, double z);
qxal_result_t QXAL_ListenerSetOrientation(int32_t index, double lookX, double lookY, double lookZ, double upX,
                                          double upY, double upZ);
qxal_result_t QXAL_ListenerSetGain(int32_t index, float gain);
qxal_result_t QXAL_ListenerGetGain(int32_t index, float* out);
qxal_result_t QXAL_ListenerGetData(int32_t index, QXAL_ListenerData* out);
qxal_result_t QXAL_ListenerGetInfo(int32_t index, QXAL_ListenerInfo* out);
qxal_result_t QXAL_ListenerGetCount(int32_t* out);
qxal_result_t QXAL_ListenerGetGlobalMask(uint32_t* out);
qxal_result_t QXAL_ListenerSetGlobalMask(uint32_t mask);

qxal_result_t QXAL_EmitterCreate(int32_t* outIndex);
qxal_result_t QXAL_EmitterFree(int32_t index);
qxal_result_t QXAL_EmitterExists(int32_t index, uint8_t* out);
qxal_result_t QXAL_EmitterSetPosition(int32_t index, double x, double y, double z);
qxal_result_t QXAL_EmitterGetPosition(int32_t index, float* x, float* y, float* z);
qxal_result_t QXAL_EmitterSetVelocity(int32_t index, double x, double y, double z);
qxal_result_t QXAL_EmitterGetVelocity(int32_t index, float* x, float* y, float* z);
qxal_result_t QXAL_EmitterSetFalloff(int32_t index, double referenceDistance, double maxDistance,
                                     double falloffFactor);
qxal_result_t QXAL_EmitterSetGain(int32_t index, double gain, int32_t milliseconds);
qxal_result_t QXAL_EmitterGetGain(int32_t index, float* out);
qxal_result_t QXAL_EmitterSetPitch(int32_t index, double pitch);
qxal_result_t QXAL_EmitterGetPitch(int32_t index, float* out);
qxal_result_t QXAL_EmitterSetListenerMask(int32_t index, uint32_t mask);
qxal_result_t QXAL_EmitterGetListenerMask(int32_t index, uint32_t* out);
qxal_result_t QXAL_EngineGetNumEmitters(int32_t* last, int32_t* count, uint32_t* active);
qxal_result_t QXAL_EngineSetFalloffModel(int32_t model);

}  // extern "C"
