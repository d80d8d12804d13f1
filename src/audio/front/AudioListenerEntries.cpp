// The listener's and the emitters' entry points.
#include "audio/front/AudioBusStructs.h"
#include "audio/front/AudioEntries.h"
#include "audio/front/AudioFrontState.h"
#include "audio/front/AudioQxal.h"
#include "data/DsAsyncMap.h"

// Answers through AudioFront_Get, which takes the entry's name, a default (0 here) and a lambda
// that makes the library call and writes to the slot it is given. The one-value getters below
// follow the same pattern and differ in their default.
float Audio_ListenerGetGain(int32_t listener)
{
    return AudioFront_Get("Audio_ListenerGetGain", 0.0f, [&](float* out) { return QXAL_ListenerGetGain(listener, out); });
}

// Goes through AudioFront_Do, whose lambda returns the library's result code. Nothing comes back
// to the caller, so a setting the library turned down cannot be noticed from here.
void Audio_ListenerSetGain(int32_t listener, float gain)
{
    AudioFront_Do("Audio_ListenerSetGain", [&] { return QXAL_ListenerSetGain(listener, gain); });
}

void Audio_ListenerSetPosition(int32_t listener, double x, double y, double z)
{
    AudioFront_Do("Audio_ListenerSetPosition", [&] { return QXAL_ListenerSetPosition(listener, x, y, z); });
}

void Audio_ListenerSetVelocity(int32_t listener, double x, double y, double z)
{
    AudioFront_Do("Audio_ListenerSetVelocity", [&] { return QXAL_ListenerSetVelocity(listener, x, y, z); });
}

void Audio_ListenerSetOrientation(int32_t listener, double lookX, double lookY, double lookZ, double upX, double upY,
                                  double upZ)
{
    AudioFront_Do("Audio_ListenerSetOrientation",
                  [&] { return QXAL_ListenerSetOrientation(listener, lookX, lookY, lookZ, upX, upY, upZ); });
}

// Makes a new map of the listener's vectors, or returns -1 when the guard refuses or the library
// reports an error; in both cases no map has been made.
int32_t Audio_ListenerGetData(int32_t listener)
{
    if (!Audio_Guard("Audio_ListenerGetData")) return -1;
    QXAL_ListenerData data{};
    if (CheckQXAL(QXAL_ListenerGetData(listener, &data)) != 0) return -1;
    // The first argument counts the triples of key, number and string that follow: position,
    // velocity, look-at and up with three axes give 4 x 3 = 12. A number entry passes nullptr as
    // its string. The count has to change together with the list.
    return CreateDsMap(12, "x", double(data.position[0]), nullptr, "y", double(data.position[1]), nullptr, "z",
                       double(data.position[2]), nullptr, "vx", double(data.velocity[0]), nullptr, "vy",
                       double(data.velocity[1]), nullptr, "vz", double(data.velocity[2]), nullptr, "lookat_x",
                       double(data.lookAt[0]), nullptr, "lookat_y", double(data.lookAt[1]), nullptr, "lookat_z",
                       double(data.lookAt[2]), nullptr, "up_x", double(data.up[0]), nullptr, "up_y",
                       double(data.up[1]), nullptr, "up_z", double(data.up[2]), nullptr);
}

uint32_t Audio_ListenerGetGlobalMask()
{
    return AudioFront_Get("Audio_ListenerGetGlobalMask", uint32_t(0),
                          [](uint32_t* out) { return QXAL_ListenerGetGlobalMask(out); });
}

void Audio_ListenerSetGlobalMask(uint32_t mask)
{
    AudioFront_Do("Audio_ListenerSetGlobalMask", [&] { return QXAL_ListenerSetGlobalMask(mask); });
}

int32_t Audio_ListenerGetInfo(int32_t listener)
{
    if (!Audio_Guard("Audio_ListenerGetInfo")) return -1;
    QXAL_ListenerInfo info{};
    if (CheckQXAL(QXAL_ListenerGetInfo(listener, &info)) != 0) return -1;
    // Here the name is the string entry, so its number is a dummy 0.0. A null name becomes an
    // empty string, because nullptr in that place is what the number entries pass.
    return CreateDsMap(3, "name", 0.0, info.name ? info.name : "", "mask", double(info.mask), nullptr, "index",
                       double(info.index), nullptr);
}

int32_t Audio_ListenerGetCount()
{
    return AudioFront_Get("Audio_ListenerGetCount", int32_t(0), [](int32_t* out) { return QXAL_ListenerGetCount(out); });
}

// The default is -1, the same value that a play request uses for no emitter.
int32_t Audio_EmitterCreate()
{
    return AudioFront_Get("Audio_EmitterCreate", int32_t(-1), [](int32_t* out) { return QXAL_EmitterCreate(out); });
}

void Audio_EmitterFree(int32_t emitter)
{
    AudioFront_Do("Audio_EmitterFree", [&] { return QXAL_EmitterFree(emitter); });
}

bool Audio_EmitterExists(int32_t emitter)
{
    return AudioFront_GetFlag("Audio_EmitterExists", [&](uint8_t* out) { return QXAL_EmitterExists(emitter, out); });
}

// The three pointers are written before the guard runs, so they must not be null even when audio
// is unavailable. The zeros are what the caller reads if the guard refuses.
void Audio_EmitterGetPosition(int32_t emitter, float* x, float* y, float* z)
{
    *x = *y = *z = 0.0f;
    // The result of the check is dropped, so a caller cannot tell a failed query from an emitter
    // at the origin.
    if (Audio_Guard("Audio_EmitterGetPosition")) CheckQXAL(QXAL_EmitterGetPosition(emitter, x, y, z));
}

void Audio_EmitterSetPosition(int32_t emitter, double x, double y, double z)
{
    AudioFront_Do("Audio_EmitterSetPosition", [&] { return QXAL_EmitterSetPosition(emitter, x, y, z); });
}

// Works like Audio_EmitterGetPosition: zeros first, then the library's values over them.
void Audio_EmitterGetVelocity(int32_t emitter, float* x, float* y, float* z)
{
    *x = *y = *z = 0.0f;
    if (Audio_Guard("Audio_EmitterGetVelocity")) CheckQXAL(QXAL_EmitterGetVelocity(emitter, x, y, z));
}

void Audio_EmitterSetVelocity(int32_t emitter, double x, double y, double z)
{
    AudioFront_Do("Audio_EmitterSetVelocity", [&] { return QXAL_EmitterSetVelocity(emitter, x, y, z); });
}

void Audio_EmitterSetFalloff(int32_t emitter, double reference, double maximum, double factor)
{
    AudioFront_Do("Audio_EmitterSetFalloff", [&] { return QXAL_EmitterSetFalloff(emitter, reference, maximum, factor); });
}

float Audio_EmitterGetGain(int32_t emitter)
{
    return AudioFront_Get("Audio_EmitterGetGain", 0.0f, [&](float* out) { return QXAL_EmitterGetGain(emitter, out); });
}

void Audio_EmitterSetGain(int32_t emitter, double gain, int32_t milliseconds)
{
    AudioFront_Do("Audio_EmitterSetGain", [&] { return QXAL_EmitterSetGain(emitter, gain, milliseconds); });
}

// The default is 1, which leaves the pitch unchanged; 0 would not be a neutral value for a factor.
float Audio_EmitterGetPitch(int32_t emitter)
{
    return AudioFront_Get("Audio_EmitterGetPitch", 1.0f, [&](float* out) { return QXAL_EmitterGetPitch(emitter, out); });
}

void Audio_EmitterSetPitch(int32_t emitter, double pitch)
{
    AudioFront_Do("Audio_EmitterSetPitch", [&] { return QXAL_EmitterSetPitch(emitter, pitch); });
}

// The default mask is 1, as in Audio_PlaybackPropsCreate, whereas the getters for the global mask
// and for a sound's mask pass 0.
uint32_t Audio_EmitterGetListenerMask(int32_t emitter)
{
    return AudioFront_Get("Audio_EmitterGetListenerMask", uint32_t(1),
                          [&](uint32_t* out) { return QXAL_EmitterGetListenerMask(emitter, out); });
}

void Audio_EmitterSetListenerMask(int32_t emitter, uint32_t mask)
{
    AudioFront_Do("Audio_EmitterSetListenerMask", [&] { return QXAL_EmitterSetListenerMask(emitter, mask); });
}

// Asks the library for the bus handle and turns it into the script's struct through the manager.
// Returns null when the guard refuses or the query fails, so the caller has to test the result.
AudioBusStruct* Audio_EmitterGetBus(int32_t emitter)
{
    if (!Audio_Guard("Audio_EmitterGetBus")) return nullptr;
    int32_t handle = -1;
    if (CheckQXAL(QXAL_EmitterGetBus(emitter, &handle)) != 0) return nullptr;
    return AudioBusStructManager::GetStruct(handle);
}

void Audio_EmitterSetBus(int32_t emitter, QXObjectBase* bus)
{
    if (!Audio_Guard("Audio_EmitterSetBus")) return;
    // The guard comes first, so the argument is not looked at when it refuses. A null target means
    // the argument gave no bus; the emitter then keeps the one it has.
    AudioBusStruct* target = AudioFront_BusArgument("Audio_EmitterSetBus", bus);
    if (target) CheckQXAL(QXAL_EmitterSetBus(emitter, target->GetHandle()));
}
