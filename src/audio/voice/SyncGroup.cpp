/*
 * Plays several sounds in step by tying their sources to one master and starting them with a
 * single call. Play prepares a voice for every track, then starts all or none; Stop fades them,
 * ForceStop cuts them off, and Tick returns the group to Stopped once no voice of its own is left.
 * m_tracks, m_stopFlags and m_sourceIds run in parallel by index, though m_sourceIds is filled
 * only by Play. Voices are shared with other playback, so TrackAlive is asked before a track's
 * voice or source is touched after the start.
 */
#include "audio/voice/SyncGroup.h"

#include <cfloat>

#include "audio/lib/Hooks.h"
#include "audio/lib/Records.h"
#include "audio/voice/Engine.h"
#include "audio/voice/VoiceLibrary.h"
#include "audio/voice/VoiceLibraryState.h"

namespace qxal {

using namespace voicelib;

namespace {

constexpr const char* kSyncGroupFile = "QXAL/src/SyncGroup";

}  // namespace

SyncGroup::~SyncGroup()
{
    if (m_state != Stopped) ForceStop();
}

void SyncGroup::Add(cAudio_Sound* sound, int32_t assetIndex)
{
    // Adding during a fade is allowed. The new track has no source yet, so m_sourceIds may be
    // shorter than m_tracks, and LiveSources bounds its loop by both.
    if (m_state != Stopped && m_state != Stopping) {
        log::_prelog(2, "Error: Cannot add assets to a sync group that isn't stopped\n");
        return;
    }
    m_tracks.push_back({sound, assetIndex, nullptr, -1});
    m_stopFlags.push_back(0);
}

// The track stays in the list with a null sound, which makes the next Play refuse the whole group.
// A voice already playing is not stopped here.
void SyncGroup::ForgetAsset(int32_t assetIndex)
{
    for (Track& track : m_tracks)
        if (track.assetIndex == assetIndex) track.sound = nullptr;
}

void SyncGroup::Play(PlayCheck invalid)
{
    if (m_state == Playing || m_state == Paused) {
        log::_prelog(2, "Error: Cannot play a sync group that isn't stopped\n");
        return;
    }
    // A fade still running is cut short, since its voices and source ids must be gone before new
    // ones are collected.
    if (m_state == Stopping) ForceStop();
    if (m_tracks.empty()) {
        log::_prelog(2, "Error: Cannot play a sync group that contains no tracks\n");
        return;
    }
    ALCcontext* context = CurrentContext();
    if (!State().open || !context) return;
    // Every track gets its voice before any of them is started, so that a
    // play that cannot have all of them leaves nothing behind.
    for (Track& track : m_tracks) {
        AudioPlaybackProperties props(track.sound, track.assetIndex, FLT_MAX, m_loop);
        // The extra check is optional; a null sound is refused with or without it.
        if (!track.sound || (invalid && invalid(props))) {
            log::_prelog(2, "Error: Failed to play sync group - playback configuration was invalid\n");
            ReleasePreparedTracks();
            return;
        }
        CNoise* voice = Audio_GetSoundSourceToPlay(track.sound, track.assetIndex, FLT_MAX);
        if (!voice) {
            log::_prelog(2, "Error: Failed to play sync group - could not acquire voice for channel\n");
            ReleasePreparedTracks();
            return;
        }
        const uint32_t source = VoiceSourceName(voice->sourceIndex);
        m_sourceIds.push_back(source);
        // The first source names itself, which leaves it without a master.
        alSourcei(source, QXAL_MASTER, static_cast<int32_t>(m_sourceIds.front()));
        __CheckAL("Setting source master", kSyncGroupFile, "Play", __LINE__);
        voice->streamed = track.sound->Streamed() ? 1 : 0;
        voice->LoadProps(props);
        voice->active = 1;
        track.voice = voice;
        // The handle is kept beside the pointer so that TrackAlive can notice when the voice has
        // been given to another sound.
        track.voiceHandle = voice->voiceHandle;
    }
    // Started and registered as one step for the mixer, as a single play is.
    lock_guard guard(context->lock);
    ReserveFinishedReports();
    // Reports of earlier playbacks are dealt with before the new ones are registered, so that an
    // old end on the same source is not taken for the end of this play.
    DrainFinishedReports();
    for (const Track& track : m_tracks) {
        if (track.sound->Streamed()) {
            DelegateVoiceDecoding(*track.sound, *track.voice);
        } else {
            qxalBufferDebugName(static_cast<uint32_t>(track.sound->bufferName), track.sound->name.c_str());
            __CheckAL("Setting source buffer name", kSyncGroupFile, "Play", __LINE__);
        }
        State().endOfPlayback->RegisterPlayback(track.voice->sourceIndex, track.voiceHandle, track.assetIndex);
    }
    // One call for the whole list, under the lock, lets the tracks begin together; separate calls
    // could put them in different mixes.
    alSourcePlayv(static_cast<int>(m_sourceIds.size()), m_sourceIds.data());
    __CheckAL("Playing sources", kSyncGroupFile, "Play", __LINE__);
    m_state = Playing;
}

void SyncGroup::Pause()
{
    if (m_state != Playing) {
        log::_prelog(2, "Error: Cannot pause a sync group that isn't playing\n");
        return;
    }
    // Tracks that ended early are left out, because their sources may by now be playing something
    // unrelated.
    const std::vector<uint32_t> sources = LiveSources();
    alSourcePausev(static_cast<int>(sources.size()), sources.data());
    __CheckAL("Pausing sources", kSyncGroupFile, "Pause", __LINE__);
    m_state = Paused;
}

void SyncGroup::Resume()
{
    if (m_state != Paused) {
        log::_prelog(2, "Error: Cannot resume a sync group that isn't paused\n");
        return;
    }
    const std::vector<uint32_t> sources = LiveSources();
    alSourcePlayv(static_cast<int>(sources.size()), sources.data());
    __CheckAL("Playing sources", kSyncGroupFile, "Resume", __LINE__);
    m_state = Playing;
}

void SyncGroup::Stop()
{
    if (m_state != Playing && m_state != Paused) {
        log::_prelog(2, "Error: Cannot stop a sync group that isn't playing\n");
        return;
    }
    ALCcontext* context = CurrentContext();
    // Without a device there is nothing to fade, so only the group's own records are cleared.
    if (!State().open || !context) return Reset();
    lock_guard guard(context->lock);
    RegisterStoppages();
    std::vector<uint32_t> sources;
    // Maps the compact source list back to the tracks. With three tracks of which the second has
    // ended, it holds 0 and 2; results of 1 and 0 then give stop flags 1, 1, 0 and the group goes
    // to Stopping.
    std::vector<size_t> trackOfSource;
    for (size_t i = 0; i < m_tracks.size(); ++i) {
        // A track that no longer plays for the group has nothing to fade.
        m_stopFlags[i] = 1;
        if (!TrackAlive(m_tracks[i])) continue;
        sources.push_back(m_sourceIds[i]);
        trackOfSource.push_back(i);
    }
    std::vector<uint8_t> stopped(sources.size(), 0);
    qxalSourceFadev(static_cast<int>(sources.size()), sources.data(), stopped.data());
    __CheckAL("Fading sources", kSyncGroupFile, "Stop", __LINE__);
    bool fading = false;
    for (size_t k = 0; k < sources.size(); ++k) {
        Track& track = m_tracks[trackOfSource[k]];
        m_stopFlags[trackOfSource[k]] = stopped[k];
        // A result of 1 means the source stopped at once, so its voice is released here. Otherwise
        // the voice stays active during the fade, and Tick resets the group after the last one
        // ends.
        if (stopped[k] == 1) {
            // Its stop is registered already; the mixer's report of it
            // would end the next playback on the source.
            ForgetGameThreadEnd(context, sources[k]);
            Audio_SetNoiseInactive(track.voice);
        } else {
            fading = true;
        }
    }
    if (fading) m_state = Stopping;
    else Reset();
}

void SyncGroup::ForceStop()
{
    if (m_state == Stopped) {
        log::_prelog(2, "Error: Cannot force stop a sync group that is already stopped\n");
        return;
    }
    ALCcontext* context = CurrentContext();
    if (!State().open || !context) return Reset();
    lock_guard guard(context->lock);
    // A group in Stopping had its stoppages registered by Stop, and a second round would report
    // the same stops twice.
    if (m_state != Stopping) RegisterStoppages();
    const std::vector<uint32_t> sources = LiveSources();
    alSourceStopv(static_cast<int>(sources.size()), sources.data());
    __CheckAL("Stopping sources", kSyncGroupFile, "ForceStop", __LINE__);
    for (uint32_t source : sources) ForgetGameThreadEnd(context, source);
    // Runs after the sources are stopped, because marking a voice inactive makes TrackAlive false
    // and would drop it from LiveSources.
    for (const Track& track : m_tracks)
        if (TrackAlive(track)) Audio_SetNoiseInactive(track.voice);
    Reset();
}

float SyncGroup::GetPlaybackPosition() const
{
    // The first source speaks for the whole group. A group that is fading out already answers 0.
    if ((m_state != Playing && m_state != Paused) || m_sourceIds.empty()) return 0.0f;
    float seconds = 0.0f;
    alGetSourcef(m_sourceIds.front(), AL_SEC_OFFSET, &seconds);
    __CheckAL("Getting source offset", kSyncGroupFile, "GetPlaybackPosition", __LINE__);
    return seconds;
}

void SyncGroup::Tick()
{
    if (m_state == Stopped) return;
    // One living voice is enough to keep the state; paused and fading tracks count as long as
    // their voices are active.
    for (const Track& track : m_tracks)
        if (TrackAlive(track)) return;
    Reset();
}

bool SyncGroup::TrackAlive(const Track& track) const
{
    return track.voice && track.voice->active == 1 && track.voice->voiceHandle == track.voiceHandle;
}

std::vector<uint32_t> SyncGroup::LiveSources() const
{
    std::vector<uint32_t> sources;
    for (size_t i = 0; i < m_tracks.size() && i < m_sourceIds.size(); ++i)
        if (TrackAlive(m_tracks[i])) sources.push_back(m_sourceIds[i]);
    return sources;
}

// Context lock held.
void SyncGroup::RegisterStoppages() const
{
    // Done before the tracks are examined, so that ends already reported are handled ahead of the
    // new stoppages.
    DrainFinishedReports();
    for (const Track& track : m_tracks) {
        if (!TrackAlive(track)) continue;
        State().endOfPlayback->RegisterStoppage(track.voice->sourceIndex);
        if (track.voice->streamed) Engine::PushDecodingTaskMessage(track.voiceHandle, {DecodingTask::Stop, 1.0});
    }
}

// The voices of a play that could not start every track go back unused,
// their sources freed from the group's master.
void SyncGroup::ReleasePreparedTracks()
{
    // Only tracks that got as far as a source are undone: if the third of three fails, m_sourceIds
    // holds two entries. Naming itself as master detaches each source, so its next user is not
    // tied to this group.
    for (size_t i = 0; i < m_tracks.size() && i < m_sourceIds.size(); ++i) {
        alSourcei(m_sourceIds[i], QXAL_MASTER, static_cast<int32_t>(m_sourceIds[i]));
        __CheckAL("Setting source master", kSyncGroupFile, "Play", __LINE__);
        if (m_tracks[i].voice) Audio_SetNoiseInactive(m_tracks[i].voice);
    }
    Reset();
}

// Touches neither voices nor sources, so callers must have released them or found them finished.
// The tracks themselves stay, which lets the group be played again.
void SyncGroup::Reset()
{
    for (Track& track : m_tracks) {
        track.voice = nullptr;
        track.voiceHandle = -1;
    }
    m_stopFlags.assign(m_tracks.size(), 0);
    m_sourceIds.clear();
    m_state = Stopped;
}

}  // namespace qxal
