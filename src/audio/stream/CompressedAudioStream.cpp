/*
 * Keeps the loop section in whole frames and wakes an ended stream when there is something left to
 * decode. Each bound is clamped against the length and the other bound as they stand at the call,
 * so the order of the setters can change the result.
 */
#include "audio/stream/CompressedAudioStream.h"

#include <algorithm>
#include <cmath>

namespace qxal {

bool CompressedAudioStream::IsOpen() const
{
    const int32_t state = GetState();
    return state == Decoding || state == EndOfData;
}

int64_t CompressedAudioStream::SecondsToFrames(double seconds) const
{
    const double frames = std::trunc(static_cast<double>(m_metadata.sampleRate) * seconds);
    if (std::isnan(frames)) return 0;
    // Casting a double outside the 64-bit range is undefined, so values near 2^63 (about 9.22e18)
    // saturate.
    if (frames >= 9.2e18) return INT64_MAX;
    if (frames <= -9.2e18) return INT64_MIN;
    return static_cast<int64_t>(frames);
}

void CompressedAudioStream::SetLoopState(bool loop)
{
    m_loop = loop;
    CheckState();
}

void CompressedAudioStream::SetLoopStart(double seconds)
{
    int64_t f = SecondsToFrames(seconds);
    if (f >= m_totalFrames)
        f = m_totalFrames <= 1 ? 0 : m_totalFrames - 1;
    else if (f < 0)
        f = 0;
    else if (f >= m_loopEnd)
        f = m_loopEnd <= 1 ? 0 : m_loopEnd - 1;
    m_loopStart = f;
    CheckState();
}

void CompressedAudioStream::SetLoopEnd(double seconds)
{
    int64_t f = SecondsToFrames(seconds);
    // Zero means the end of the stream. With a start of 100, an end of 50 becomes 101, leaving one
    // frame.
    if (f == 0 || f > m_totalFrames)
        f = m_totalFrames;
    else if (f < 0)
        f = 1;
    else if (f <= m_loopStart)
        f = std::min(m_totalFrames, m_loopStart + 1);
    m_loopEnd = f;
    CheckState();
}

void CompressedAudioStream::CheckState()
{
    if (GetState() == EndOfData && (m_position < m_totalFrames || (m_loop && IsInLoopSection())))
        SetState(Decoding);
}

}  // namespace qxal
