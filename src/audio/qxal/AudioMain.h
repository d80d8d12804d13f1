// The audio library's flat interface: its life, the frame tick, the engine
// settings, device queries, the end-of-playback queue and the decibel
// helpers; and the module tables behind every QXAL_ entry point. Game
// thread only: the interface holds no lock of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "audio/qxal/QxalTypes.h"
#include "audio/voice/Voice.h"

namespace qxal {

class AudioMixer;
class CListener;
class CAudioGroupMan;

// The module tables. Sounds, buffer sounds, queues and streams are owned by
// their tables; a null slot is empty (buffer sounds, queues and streams
// reuse them). Emitters are owned by the emitter table, which never shrinks.
struct QxalState {
    std::vector<cAudio_Sound*> sounds;
    std::vector<std::string> soundNames;  // an empty name marks a slot never used
    std::unordered_map<std::string, int32_t> soundIndexByName;
    std::vector<cAudio_Sound*> bufferSounds;
    std::vector<cAudio_Sound*> queues;
    std::vector<cAudio_Sound*> streams;
    std::vector<CEmitter*> emitters;
    AudioMixer* mixer = nullptr;
    CListener* listener = nullptr;
    bool initialised = false;
    int64_t firstTickNs = 0;
};

QxalState& Qxal();

// The sound record of an asset id (any id of 400000 and up reads the sound
// table at id mod 100000), or null.
cAudio_Sound* Audio_GetSound(int32_t id);
// The group manager (made on first use, emptied by QXAL_Quit).
CAudioGroupMan& AudioGroups();
// Deletes the source table's sources; nothing without one.
void Audio_DeleteSources();

// Writes the last-error message (printf style, at most 1,024 bytes) and
// answers the code, so that a failing entry point ends in one line.
qxal_result_t QxalFail(qxal_result_t code, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace qxal

extern "C" {

// Life and frame.
qxal_result_t QXAL_Init();
qxal_result_t QXAL_Quit();
void QXAL_ReInit();
qxal_result_t QXAL_Tick();
qxal_result_t QXAL_SubTick();
qxal_result_t QXAL_Suspend();
qxal_result_t QXAL_Unsuspend();
qxal_result_t QXAL_DevicePause();
qxal_result_t QXAL_DeviceResume();
const char* QXAL_GetErrorMsg();

// Engine settings and queries.
qxal_result_t QXAL_EngineIsAvailable(uint8_t* out);
qxal_result_t QXAL_EngineSetNumVoices(int32_t count);
qxal_result_t QXAL_EngineGetNumSources(int32_t* out);
qxal_result_t QXAL_EngineGetDebugInfo(QXAL_SourceDebugInfo* out);
qxal_result_t QXAL_EngineSetDebugMode(bool on);
qxal_result_t QXAL_EngineAcquireDebugSignal(QXAL_DebugSignal* out);
qxal_result_t QXAL_EngineReleaseDebugSignal();
qxal_result_t QXAL_DeviceGetSampleRate(int32_t* out);
QXAL_DeviceProps QXAL_DeviceGetProps();
qxal_result_t QXAL_PopEndOfPlaybackEvent(QXAL_EndOfPlaybackEvent* out);
qxal_result_t QXAL_LinToDb(double* out, double x);
qxal_result_t QXAL_DbToLin(double* out, double x);

}  // extern "C"
