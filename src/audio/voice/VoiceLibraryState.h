// What the voices' side of the library shares between its files: the
// library state and the steps its calls have in common. Game thread only,
// unless a step says otherwise.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "audio/lib/Records.h"
#include "audio/stream/EndOfPlayback.h"
#include "audio/voice/StreamQueueLink.h"
#include "audio/voice/Voice.h"

namespace qxal::voicelib {

// The source file named in the library's error lines.
constexpr const char* kVoiceLibraryFile = "QXAL/src/Audio_Voices";

struct VoiceLibraryState {
    bool open = false;
    std::vector<uint32_t> sources;
    std::vector<CNoise*> voices;
    std::unique_ptr<EndOfPlaybackManager> endOfPlayback;
    // Sources the mixer's thread found ended, kept until the game thread
    // hands them to the end-of-playback records. Guarded by the context
    // lock, which the mixer holds when it reports; room for every report is
    // made before each play, so the mixer's thread never allocates.
    std::vector<uint32_t> pendingFinished;
    std::vector<uint32_t> finishedScratch;
    std::map<BufferQueue*, std::unique_ptr<StreamQueueLink>> links;
    uint32_t globalListenerMask = 1;
    int32_t falloffModel = 0;
};


VoiceLibraryState& State();

// These run with the context lock held, so that the mixer cannot report in
// between.
// Each source ends at most once per play: room for one report per source
// and for this play.
void ReserveFinishedReports();
// Hands the sources the mixer reported to the end-of-playback records.
void DrainFinishedReports();
// A source the game thread ended itself: its end is registered as a
// stoppage already, so its report must not reach the records, where it
// would end the next playback on the same source.
void ForgetGameThreadEnd(ALCcontext* context, uint32_t source);
// alSourceStop with its check, the end forgotten, the voice freed.
void StopSourceAtOnce(ALCcontext* context, CNoise* voice, const char* function, int line);

// Hands a decoding task for a streamed sound's playback on the voice to
// the engine; false while there is no queue pool.
bool DelegateVoiceDecoding(const cAudio_Sound& sound, const CNoise& voice);

int32_t SourceState(const CNoise* voice);
int32_t SourceInt(const CNoise* voice, int32_t parameter);
// Playing, paused, waiting for data or fading out.
bool IsSounding(int32_t state);
bool IsQueueVoice(const CNoise* voice);

}  // namespace qxal::voicelib
