#include <vector>

#include "audio/front/AudioBusStructs.h"
#include "audio/front/AudioEntries.h"
#include "audio/front/AudioFront.h"
#include "audio/front/AudioFrontState.h"
#include "audio/front/AudioQxal.h"
#include "audio/front/AudioServiceHooks.h"
#include "audio/lib/Records.h"
#include "core/Console.h"
#include "core/MemoryManager.h"
#include "core/RunSwitches.h"
#include "data/BufferTable.h"
#include "data/DsAsyncMap.h"
#include "data/DsAsyncMapEvents.h"

namespace {

// Asynchronous event subtypes audio posts.
constexpr int kAudioGroupLoadEvent = 72;
constexpr int kAudioRecordingEvent = 73;
constexpr int kAudioPlaybackQueueEvent = 74;
constexpr int kAudioSystemStatusEvent = 75;
constexpr int kAudioPlaybackEndedEvent = 80;

bool g_audioSuspended = false, g_audioDevicePaused = false, g_audioInputPaused = false;

void GenerateEndOfPlaybackEvents()
{
    for (;;) {
        QXAL_EndOfPlaybackEvent event{};
        const int32_t result = QXAL_PopEndOfPlaybackEvent(&event);
        if (result == 8) return;
        if (result != 0) {
            CheckQXAL(result);
            return;
        }
        const int map = CreateDsMap(3, "sound_id", double(event.voiceHandle), nullptr, "asset_id",
                                    double(event.assetId), nullptr, "was_stopped", event.wasStopped ? 1.0 : 0.0,
                                    nullptr);
        CreateAsynEventWithDSMap(map, kAudioPlaybackEndedEvent);
    }
}

// The images of group files the library let go of, which the front end read.
void FreeUnloadedGroupImages()
{
    for (;;) {
        void* image = nullptr;
        const int32_t result = QXAL_GroupPopUnloadQueue(&image);
        if (result == 8) break;
        if (result != 0) {
            CheckQXAL(result);
            break;
        }
        MemoryManager::Free(image);
    }
}

void TickGroups()
{
    if (g_AudioFront.groupFiles.pass) g_AudioFront.groupFiles.pass();
    for (;;) {
        int32_t group = -1;
        const int32_t result = QXAL_GroupPopLoadQueue(&group);
        if (result == 8) break;
        if (result != 0) {
            CheckQXAL(result);
            break;
        }
        const int map = CreateDsMap(2, "type", 0.0, "audiogroup_load", "group_id", double(group), nullptr);
        CreateAsynEventWithDSMap(map, kAudioGroupLoadEvent);
    }
    FreeUnloadedGroupImages();
}

void TickInputs()
{
    // Every input started, by its handle: the library's handles keep
    // counting across inputs closed and games restarted, so positions in its
    // table would miss them.
    for (int32_t handle : g_AudioFront.inputHandles) {
        int32_t size = 0;
        const int32_t sizeResult = QXAL_InputGetDataSize(handle, &size);
        // An input that is stopped or paused has nothing to hand over: that
        // is no failure to report every frame.
        if (sizeResult == 5) continue;
        if (sizeResult != 0) {
            CheckQXAL(sizeResult);
            continue;
        }
        if (size < 1) continue;
        const int32_t index = CreateBuffer(size, eBuffer_Format_Fast, 0);
        IBuffer* buffer = GetIBuffer(index);
        if (!buffer) return;
        const int32_t result = QXAL_InputGetData(handle, buffer->Data(), size);
        if (result != 0) {
            CheckQXAL(result);
            DebugConsoleOutput("Error: Failed to fetch data for audio input handle %d\n", handle);
            FreeIBuffer(index);
            // The remaining inputs are read next frame.
            return;
        }
        buffer->SetUsedSize(uint32_t(size));
        const int map = CreateDsMap(3, "buffer_id", double(index), nullptr, "channel_index", double(handle), nullptr,
                                    "data_len", double(size), nullptr);
        CreateAsynEventWithDSMapAndBuffer(map, kAudioRecordingEvent, index);
    }
}

} // namespace

const char* AudioFront_LibraryMessage()
{
    const char* message = QXAL_GetErrorMsg();
    return message ? message : "";
}

int32_t AudioFront_DeviceSampleRate()
{
    int32_t rate = 48000;
    if (Audio_NoAudio() || Audio_GetFrontState() != kAudioReady) return rate;
    int32_t answer = rate;
    if (CheckQXAL(QXAL_DeviceGetSampleRate(&answer)) == 0) rate = answer;
    return rate;
}

void Audio_Init()
{
    if (g_Switches.noAudio) return;
    if (g_AudioFront.backend && g_AudioFront.backend->installDevices) g_AudioFront.backend->installDevices();
    // A failure is reported and the next table still goes in.
    CheckQXAL(QXAL_SetAllocatorFunctions(Audio_GetAllocatorFunctions()));
    CheckQXAL(QXAL_SetFilesystemFunctions(Audio_GetFilesystemFunctions()));
    CheckQXAL(QXAL_SetLogFunctions(Audio_GetLogFunctions()));
    CheckQXAL(QXAL_SetMutexFunctions(Audio_GetMutexFunctions()));
    CheckQXAL(QXAL_SetThreadFunctions(Audio_GetThreadFunctions()));
    CheckQXAL(QXAL_Init());
    g_AudioFront.state = kAudioReady;
    g_audioSuspended = g_audioDevicePaused = g_audioInputPaused = false;
    AudioBusStructManager::Init();
}

void Audio_Quit()
{
    if (g_Switches.noAudio) return;
    if (g_AudioFront.state != kAudioReady) {
        // A load that failed before the library started still registered
        // its sounds and groups, pointing into the game file that goes with
        // the load: they go too, or the next game's start prepares them.
        if (g_AudioFront.state == kAudioNotStarted) Audio_Guard("Audio_Quit");
        QXAL_Quit();
        FreeUnloadedGroupImages();
        return;
    }
    CheckQXAL(QXAL_Quit());
    // Groups still loaded or loading give their images back as they go.
    FreeUnloadedGroupImages();
    g_AudioFront.state = kAudioQuit;
    g_AudioFront.inputHandles.clear();
    AudioBusStructManager::Reset();
    if (g_AudioFront.backend && g_AudioFront.backend->removeDevices) g_AudioFront.backend->removeDevices();
}

void Audio_Tick()
{
    if (!Audio_Guard("Audio_Tick")) return;
    CheckQXAL(QXAL_Tick());
    // What the mixer's thread noted goes to the log from here.
    qxal::FlushMixerNotes();
    GenerateEndOfPlaybackEvents();
    Audio_GenerateQueueEvents();
    TickGroups();
    TickInputs();
}

void Audio_SubTick()
{
    if (Audio_Guard("Audio_SubTick")) CheckQXAL(QXAL_SubTick());
}

void Audio_GenerateQueueEvents()
{
    if (!Audio_Guard("Audio_GenerateQueueEvents")) return;
    int32_t count = 0;
    CheckQXAL(QXAL_QueueGetNumEvents(&count));
    if (count <= 0) return;
    std::vector<QXAL_QueueEvent> events(size_t(count), QXAL_QueueEvent{});
    // The records are walked even after a failure: what was filled counts.
    CheckQXAL(QXAL_QueueGetEvents(events.data()));
    for (const QXAL_QueueEvent& event : events) {
        if (IBuffer* buffer = GetIBuffer(event.bufferId)) {
            if (buffer->m_InUse <= 0) DebugConsoleOutput("Decrementing buffer ref count to less than zero\n");
            --buffer->m_InUse;
        }
        const int map = CreateDsMap(3, "queue_id", double(event.queueId), nullptr, "buffer_id",
                                    double(event.bufferId), nullptr, "queue_shutdown", event.shutdown ? 1.0 : 0.0,
                                    nullptr);
        CreateAsynEventWithDSMap(map, kAudioPlaybackQueueEvent);
    }
}

void Audio_EngineReportStatus()
{
    const bool available = !g_Switches.noAudio && Audio_EngineIsAvailable();
    const int map = CreateDsMap(2, "event_type", 0.0, "audio_system_status", "status", 0.0,
                                available ? "available" : "unavailable");
    CreateAsynEventWithDSMap(map, kAudioSystemStatusEvent);
}

void Audio_Suspend()
{
    if (!Audio_Guard("Audio_Suspend")) return;
    CheckQXAL(QXAL_Suspend());
    g_audioSuspended = true;
}
void Audio_Unsuspend()
{
    if (!Audio_Guard("Audio_Unsuspend")) return;
    CheckQXAL(QXAL_Unsuspend());
    g_audioSuspended = false;
}
void Audio_DevicePause()
{
    if (!Audio_Guard("Audio_DevicePause")) return;
    CheckQXAL(QXAL_DevicePause());
    g_audioDevicePaused = true;
}
void Audio_DeviceResume()
{
    if (!Audio_Guard("Audio_DeviceResume")) return;
    CheckQXAL(QXAL_DeviceResume());
    g_audioDevicePaused = false;
}
void Audio_InputPause()
{
    if (!Audio_Guard("Audio_InputPause")) return;
    CheckQXAL(QXAL_InputPause());
    g_audioInputPaused = true;
}
void Audio_InputResume()
{
    if (!Audio_Guard("Audio_InputResume")) return;
    CheckQXAL(QXAL_InputResume());
    g_audioInputPaused = false;
}
bool Audio_Suspended() { return g_audioSuspended; }
bool Audio_DevicePaused() { return g_audioDevicePaused; }
bool Audio_InputPaused() { return g_audioInputPaused; }
