// The engine's settings and debugging, the buses and effects, the levels.
#include <cmath>
#include <limits>

#include "audio/front/AudioBusStructs.h"
#include "audio/front/AudioEntries.h"
#include "audio/front/AudioFrontState.h"
#include "audio/front/AudioQxal.h"
#include "core/MemoryManager.h"
#include "core/RunSwitches.h"
#include "debug/GraphicsPerf.h"

namespace {

// The debug overlay's display flags while the audio debug view is on: the
// overlay with its audio window.
constexpr unsigned kAudioDebugOverlayFlags = 0x40000010;

} // namespace

void Audio_EngineSetNumVoices(int32_t count)
{
    // The lambda captures count by reference, so it has to run before this function returns.
    AudioFront_Do("Audio_EngineSetNumVoices", [&] { return QXAL_EngineSetNumVoices(count); });
}

void Audio_EngineSetFalloffModel(int32_t model)
{
    AudioFront_Do("Audio_EngineSetFalloffModel", [&] { return QXAL_EngineSetFalloffModel(model); });
}

// Either out pointer may be null. Both are zeroed before the guard, so a refused call still leaves
// them defined.
int32_t Audio_EngineGetNumEmitters(int32_t* highest, int32_t* count)
{
    if (highest) *highest = 0;
    if (count) *count = 0;
    if (!Audio_Guard("Audio_EngineGetNumEmitters")) return 0;
    // The locals start at 0 and the result code does not stop the function, so whatever the
    // library leaves unwritten is reported as 0.
    int32_t last = 0, total = 0;
    uint32_t active = 0;
    CheckQXAL(QXAL_EngineGetNumEmitters(&last, &total, &active));
    if (highest) *highest = last;
    if (count) *count = total;
    return int32_t(active);
}

int32_t Audio_EngineGetVersion() { return 1; }

bool Audio_EngineIsAvailable()
{
    return AudioFront_GetFlag("Audio_EngineIsAvailable", [](uint8_t* out) { return QXAL_EngineIsAvailable(out); });
}

// The overlay flags change before the library is told, and stay changed if the library call fails.
// When the guard refuses, neither is touched.
void Audio_EngineSetDebugMode(bool on)
{
    if (!Audio_Guard("Audio_EngineSetDebugMode")) return;
    // The whole word: turning the view off hides every overlay window.
    GraphicsPerf::ms_DisplayFlags = on ? kAudioDebugOverlayFlags : 0;
    CheckQXAL(QXAL_EngineSetDebugMode(on));
}

QXAL_DebugSignal Audio_EngineAcquireDebugSignal()
{
    QXAL_DebugSignal signal{};
    if (Audio_Guard("Audio_EngineAcquireDebugSignal")) {
        // Cleared again on failure, so a partly written signal does not reach the caller.
        if (CheckQXAL(QXAL_EngineAcquireDebugSignal(&signal)) != 0) signal = QXAL_DebugSignal{};
    }
    return signal;
}

void Audio_EngineReleaseDebugSignal()
{
    AudioFront_Do("Audio_EngineReleaseDebugSignal", [] { return QXAL_EngineReleaseDebugSignal(); });
}

// Works in two steps: ask for the number of sources, then let the library fill an array of that
// size. No sources means null and no allocation.
QXAL_SourceDebugInfo* Audio_EngineGetDebugInfo(int32_t* count)
{
    if (count) *count = 0;
    if (!Audio_Guard("Audio_EngineGetDebugInfo")) return nullptr;
    int32_t sources = 0;
    CheckQXAL(QXAL_EngineGetNumSources(&sources));
    if (count) *count = sources;
    if (sources <= 0) return nullptr;
    auto* records = static_cast<QXAL_SourceDebugInfo*>(
        MemoryManager::Alloc(sizeof(QXAL_SourceDebugInfo) * uint64_t(sources), __FILE__, __LINE__, true));
    // On failure the array is freed here, as the null answer leaves the caller nothing to free.
    if (CheckQXAL(QXAL_EngineGetDebugInfo(records)) != 0) {
        MemoryManager::Free(records);
        return nullptr;
    }
    return records;
}

// Shared argument check of the bus entries. The error carries the caller's name, as in
// "Audio_BusClearEmitters: the bus must be an AudioBus struct". A released bus also gives null but
// without an error, so callers simply stop on null.
AudioBusStruct* AudioFront_BusArgument(const char* name, QXObjectBase* bus)
{
    // A bus of a library that has stopped names nothing in this one.
    if (AudioBusStruct* found = AudioBus_FromObject(bus)) return found->m_released ? nullptr : found;
    Audio_ReportError("%s: the bus must be an AudioBus struct\n", name);
    return nullptr;
}

AudioBusStruct* Audio_BusCreate()
{
    if (!Audio_Guard("Audio_BusCreate")) return nullptr;
    return AudioBusStructManager::CreateStruct();
}

void Audio_BusDestroy(QXObjectBase* object)
{
    // Structs collected after the game ended say nothing.
    if (Audio_NoAudio() || Audio_GetFrontState() == kAudioQuit) return;
    if (!Audio_Guard("Audio_BusDestroy")) return;
    AudioBusStruct* bus = AudioFront_BusArgument("Audio_BusDestroy", object);
    if (!bus) return;
    // Handle 0 is the main bus, whose library side is kept. The library bus goes first, and then
    // the manager drops the struct by the same handle.
    if (bus->GetHandle() != 0) CheckQXAL(QXAL_BusFree(bus->GetHandle()));
    AudioBusStructManager::DestroyStruct(bus->GetHandle());
}

std::vector<int32_t> Audio_BusGetEmitterIds(QXObjectBase* object)
{
    std::vector<int32_t> ids;
    if (!Audio_Guard("Audio_BusGetEmitterIds")) return ids;
    AudioBusStruct* bus = AudioFront_BusArgument("Audio_BusGetEmitterIds", object);
    if (!bus) return ids;
    int32_t count = 0;
    CheckQXAL(QXAL_BusGetNumEmitters(bus->GetHandle(), &count));
    // A failed count query leaves 0 and ends here too, so the library is not handed an empty
    // buffer.
    if (count <= 0) return ids;
    ids.assign(size_t(count), 0);
    CheckQXAL(QXAL_BusGetEmitterIds(bus->GetHandle(), ids.data()));
    return ids;
}

// The emitters are detached by the library; the bus struct itself is not changed here.
void Audio_BusClearEmitters(QXObjectBase* object)
{
    if (!Audio_Guard("Audio_BusClearEmitters")) return;
    if (AudioBusStruct* bus = AudioFront_BusArgument("Audio_BusClearEmitters", object))
        CheckQXAL(QXAL_BusClearEmitters(bus->GetHandle()));
}

double Audio_BusGetParameter(QXObjectBase* object, int32_t parameter)
{
    if (!Audio_Guard("Audio_BusGetParameter")) return 0.0;
    AudioBusStruct* bus = AudioFront_BusArgument("Audio_BusGetParameter", object);
    if (!bus) return 0.0;
    // Returned as it is if the library writes nothing, so a failed read looks like a value of 0.
    double value = 0.0;
    CheckQXAL(QXAL_BusGetParameter(bus->GetHandle(), parameter, &value));
    return value;
}

// Neither the parameter number nor the value is checked or clamped here; both go to the library as
// given.
void Audio_BusSetParameter(QXObjectBase* object, int32_t parameter, double value)
{
    if (!Audio_Guard("Audio_BusSetParameter")) return;
    if (AudioBusStruct* bus = AudioFront_BusArgument("Audio_BusSetParameter", object))
        CheckQXAL(QXAL_BusSetParameter(bus->GetHandle(), parameter, value));
}

// init may be null, in which case the descriptor defaults apply. The guard comes first, so no
// struct is made while the front end refuses calls.
AudioEffectStruct* Audio_EffectStructCreate(int32_t type, QXObjectBase* init)
{
    if (!Audio_Guard("Audio_EffectStructCreate")) return nullptr;
    return AudioEffectStructManager::CreateStruct(type, init);
}

double Audio_LinToDb(double x)
{
    return AudioFront_Get("Audio_LinToDb", -std::numeric_limits<double>::infinity(),
                          [&](double* out) { return QXAL_LinToDb(out, x); });
}

// Fails to 0, which is silence. MakeEQ gets its default band gains through here, for instance 18
// dB as about 7.94.
double Audio_DbToLin(double x)
{
    return AudioFront_Get("Audio_DbToLin", 0.0, [&](double* out) { return QXAL_DbToLin(out, x); });
}
