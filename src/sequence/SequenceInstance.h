// A sequence instance (object kind 9, class "SequenceInstance"): the
// running state of one sequence played by one layer element, and the
// runtime objects its tracks own while it plays (instances created or
// borrowed by instance tracks, emitters and voices of audio tracks, particle
// systems of particle tracks), each kept per path of nested sequences.
#pragma once

#include <cstdint>

#include "core/HashMap.h"
#include "sequence/SequenceBase.h"
#include "sequence/SequenceManager.h"

class CInstanceTrackKey;
class CParticleTrackKey;
class CSequenceBaseTrack;
class TrackEvalNode;

// The path of nested sequence objects a track walk is in: the walk pushes
// the track, the keyframe, the channel key and, below a sequence-track key,
// the nested sequence, and pops each on the way out. One global stack.
namespace SeqStack {
void Push(void* entry);
void Pop();
int32_t Count();
bool Contains(const void* entry);
// A view of the stack as it is now: valid until the stack next changes.
CSeqStackSnapshot View();
// A copy of the stack that the caller owns (SeqStack::FreeSnapshot).
CSeqStackSnapshot Snapshot();
void FreeSnapshot(CSeqStackSnapshot& snapshot);
} // namespace SeqStack

// Pushes on construction and pops on destruction, so a script error that
// unwinds through a walk leaves the stack as it found it.
class SeqStackEntry {
public:
    explicit SeqStackEntry(void* entry) { SeqStack::Push(entry); }
    ~SeqStackEntry() { SeqStack::Pop(); }
    SeqStackEntry(const SeqStackEntry&) = delete;
    SeqStackEntry& operator=(const SeqStackEntry&) = delete;
};

struct SoundSlot {
    int32_t voice;          // the voice now playing, -1 none
    int32_t playDirection;  // the head direction the voice was started with
    int32_t emitter;
};

struct InstanceSlot {
    CInstanceTrackKey* key;
    int32_t objectIndex;  // an object still to create, -1 none
    int32_t instanceId;   // the instance the key shows, -1 none
    bool owned;           // destroyed with the slot
};

struct ParticleSlot {
    CParticleTrackKey* key;
    int32_t particleSystem;  // -1 none
};

// The maps own their snapshot keys.
template <typename Slot>
using SeqPathMap = CHashMap<CSeqStackSnapshot, Slot, 3, CSeqStackSnapshotPolicy>;

// filterObject of SetupInstances that replaces every key.
constexpr int32_t kSeqReplaceAllObjects = -3;
// A replacement below this is an object index, else an instance id.
constexpr int32_t kSeqReplacementInstanceIdBase = 10000;
// Effect slots of an audio track's bus.
constexpr int32_t kSeqAudioBusEffectSlots = 8;

class CSequenceInstance : public CSequenceBaseClass {
public:
    CSequenceInstance();
    ~CSequenceInstance() override;
    // The sequence played, the evaluation nodes, every live instance of the
    // instance slots and the keys the slots were made for.
    bool Mark4GC(uint32_t* bits, int bitCount) override;
    // Stops every voice and frees every emitter, then lets go of the weak
    // references to the object.
    void PreFree() override;

    // Resumes the paused voices; only when paused.
    void Play();
    // Pauses the playing voices and takes the instances out of the
    // sequence; only when playing.
    void Pause();
    // Sets or clears the in-sequence flag and owner of every live instance.
    void SetInstanceInSequenceStatus(bool on);

    // Fills the instance slots for every instance key under first's chain.
    // filterObject: -1 none, kSeqReplaceAllObjects or the object whose keys
    // take replacement (an object index, or an instance id from
    // kSeqReplacementInstanceIdBase up; -1 leaves them without one).
    // layerId: where new instances go (-1: at depth 0).
    void SetupInstances(CSequenceBaseTrack* first, int32_t filterObject, int32_t replacement, int32_t layerId);
    // Lets go of every instance (destroying owned ones); the slots stay.
    void CleanUpInstances();
    // Gives every audio key under first's chain an emitter.
    void SetupAudioEmitters(CSequenceBaseTrack* first);
    void CleanupAudioEmitters();
    void CleanUpParticles();
    void StopAllSounds();
    void StopAllSoundsAndKeepEmitters();

    int32_t m_id = -1;
    // The evaluation node of the first top-level track; the rest follow it.
    TrackEvalNode* m_activeTracks = nullptr;
    int32_t m_sequence = -1;
    float m_headPosition = 0.0f;
    float m_lastHeadPosition = 0.0f;
    float m_headDirection = 1.0f;
    float m_speedScale = 1.0f;
    float m_volume = 1.0f;
    bool m_paused = false;
    bool m_finished = false;
    bool m_instancesSetUp = false;
    bool m_wrappedThisStep = false;
    int32_t m_elementID = -1;
    SeqPathMap<SoundSlot> m_soundMap;
    SeqPathMap<InstanceSlot> m_instanceMap;
    SeqPathMap<ParticleSlot> m_particleMap;

private:
    void InstanceKeyWork(CInstanceTrackKey* key, int32_t filterObject, int32_t replacement, int32_t layerId);
    void AudioKeyWork();
    // The id of a new instance of the object, or -1.
    int32_t CreateInstance(int32_t objectIndex, int32_t layerId);
};

// The particle systems lie above the sequences: the particle code installs
// how a running system is destroyed.
using SeqParticleDestroyer = void (*)(int32_t systemId);
void SequenceInstance_SetParticleDestroyer(SeqParticleDestroyer destroyer);
