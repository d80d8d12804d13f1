// One end-of-playback record per playback a voice started: the starts
// registered on the game thread are paired with the ends the mixer sees,
// per AL source, and handed to the game in the order the ends became known.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "audio/stream/StreamSync.h"

namespace qxal {

class EndOfPlaybackData {
public:
    EndOfPlaybackData(int32_t voiceHandle, int32_t assetIndex) : m_voiceHandle(voiceHandle), m_assetIndex(assetIndex) {}
    int32_t GetVoiceHandle() const { return m_voiceHandle; }
    int32_t GetAssetIndex() const { return m_assetIndex; }
    bool WasStopped() const { return m_wasStopped; }
    void MarkStopped() { m_wasStopped = true; }

private:
    int32_t m_voiceHandle;
    int32_t m_assetIndex;
    bool m_wasStopped = false;
};

class EndOfPlaybackManager {
public:
    // Game thread.
    void RegisterPlayback(int sourceIndex, int32_t voiceHandle, int32_t assetIndex);
    void RegisterStoppage(int sourceIndex);
    void ProcessQueue();
    std::deque<EndOfPlaybackData>& GetEventQueue() { return m_events; }
    void Reset();
    // The mixer's thread: the sources that ended in one pass; emptied.
    void QueueFinishedSources(std::vector<uint32_t>& names);

private:
    // Ends of the source already known; under the lock.
    size_t FinishedCount(uint32_t name) const;

    std::map<uint32_t, std::deque<EndOfPlaybackData>> m_playbacks;
    std::deque<uint32_t> m_finishedSources;
    std::deque<EndOfPlaybackData> m_events;
    StreamMutex m_mutex;
};

}  // namespace qxal
