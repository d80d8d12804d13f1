/*
 * Keeps, per source name, the playbacks started but not yet reported, oldest first, and one shared
 * queue of names whose end is known. A start adds a record; a stop or the mixer's report adds a
 * name, and ProcessQueue turns each name into that source's oldest record. A source never has more
 * names queued than records, which is what lets ProcessQueue take a front unchecked.
 */
#include "audio/stream/EndOfPlayback.h"

#include <algorithm>

#include "audio/stream/StreamHost.h"

namespace qxal {

size_t EndOfPlaybackManager::FinishedCount(uint32_t name) const
{
    return static_cast<size_t>(std::count(m_finishedSources.begin(), m_finishedSources.end(), name));
}

void EndOfPlaybackManager::RegisterPlayback(int sourceIndex, int32_t voiceHandle, int32_t assetIndex)
{
    uint32_t name = 0;
    if (!StreamHost_Get().sourceName(sourceIndex, &name)) return;
    StreamLock lock(m_mutex);
    m_playbacks[name].emplace_back(voiceHandle, assetIndex);
}

void EndOfPlaybackManager::RegisterStoppage(int sourceIndex)
{
    uint32_t name = 0;
    if (!StreamHost_Get().sourceName(sourceIndex, &name)) return;
    StreamLock lock(m_mutex);
    std::deque<EndOfPlaybackData>& playbacks = m_playbacks[name];
    // With one record and its end already queued, 1 >= 1 drops the stop; the test also keeps
    // back() off an empty deque.
    if (FinishedCount(name) >= playbacks.size()) return;
    playbacks.back().MarkStopped();
    m_finishedSources.push_back(name);
}

void EndOfPlaybackManager::QueueFinishedSources(std::vector<uint32_t>& names)
{
    if (names.empty()) return;
    {
        StreamLock lock(m_mutex);
        for (uint32_t name : names)
            if (FinishedCount(name) < m_playbacks[name].size()) m_finishedSources.push_back(name);
    }
    names.clear();
}

void EndOfPlaybackManager::ProcessQueue()
{
    StreamLock lock(m_mutex);
    while (!m_finishedSources.empty()) {
        std::deque<EndOfPlaybackData>& playbacks = m_playbacks[m_finishedSources.front()];
        m_events.push_back(playbacks.front());
        playbacks.pop_front();
        m_finishedSources.pop_front();
    }
}

void EndOfPlaybackManager::Reset()
{
    // Records still waiting move to the event queue, so a start made before the reset still yields
    // its record.
    StreamLock lock(m_mutex);
    for (auto& [name, playbacks] : m_playbacks)
        for (EndOfPlaybackData& record : playbacks) {
            record.MarkStopped();
            m_events.push_back(record);
        }
    m_playbacks.clear();
    m_finishedSources.clear();
}

}  // namespace qxal
