// A group of sounds that start on the same sample and pause, resume and
// stop together. Each track plays on a voice of its own; every track's
// source follows the first track's source as its master, so none of them
// plays while another lacks data. The engine keeps the groups in slots
// whose index is the group's id and ticks them once a frame. Game thread.
#pragma once

#include <cstdint>
#include <vector>

namespace qxal {

struct AudioPlaybackProperties;
struct CNoise;
struct cAudio_Sound;

class SyncGroup {
public:
    enum PlayState : int32_t { Stopped = 0, Playing = 1, Paused = 2, Stopping = 3 };

    explicit SyncGroup(bool loop) : m_loop(loop) {}
    ~SyncGroup();
    SyncGroup(const SyncGroup&) = delete;
    SyncGroup& operator=(const SyncGroup&) = delete;

    bool GetLoop() const { return m_loop; }
    // Tracks are added only while the group is stopped or stopping; the
    // sound stays owned by the caller and must outlive the group's plays.
    void Add(cAudio_Sound* sound, int32_t assetIndex);
    // The asset is being freed: its tracks keep their place but play
    // nothing (a later play of the group is refused), so no track reads the
    // freed sound.
    void ForgetAsset(int32_t assetIndex);
    // The check refuses a request that cannot play (its sound gone, its
    // audio group not loaded) and logs why; the layer that owns the sound
    // tables hands it in. Without one only the sound's presence is checked.
    using PlayCheck = bool (*)(const AudioPlaybackProperties& request);
    void Play(PlayCheck invalid = nullptr);
    void Pause();
    void Resume();
    // Fades the sources out; the group is stopping until they have ended.
    void Stop();
    void ForceStop();
    // Seconds into the first track while playing or paused, else 0.
    float GetPlaybackPosition() const;
    int32_t GetState() const { return m_state; }
    int32_t GetSize() const { return static_cast<int32_t>(m_tracks.size()); }
    // Once a frame: a group none of whose voices still plays for it is
    // stopped.
    void Tick();

private:
    struct Track {
        cAudio_Sound* sound;
        int32_t assetIndex;
        CNoise* voice;
        int32_t voiceHandle;
    };

    bool TrackAlive(const Track& track) const;
    // The sources of the tracks still playing for the group: a track whose
    // voice has ended and been handed to another playback must not pause
    // or stop that playback.
    std::vector<uint32_t> LiveSources() const;
    void RegisterStoppages() const;
    void ReleasePreparedTracks();
    void Reset();

    std::vector<Track> m_tracks;
    std::vector<uint32_t> m_sourceIds;
    std::vector<uint8_t> m_stopFlags;
    int32_t m_state = Stopped;
    bool m_loop;
};

}  // namespace qxal
