// Sequence tracks (object kind 10): a tree of tracks under a sequence, each
// animating one thing through the keyframes of its store. Every track has a
// run-wide index under which the track registry finds it (links between
// tracks name tracks by index).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/HashMap.h"
#include "sequence/KeyframeStore.h"
#include "sequence/ParamTrackCache.h"
#include "sequence/SequenceBase.h"

class AudioBusStruct;
class AudioEffectStruct;
struct TrackEval;

// Track types, as the game data numbers them (0, 12, 15 and 16 name none).
enum SeqTrackType : int32_t {
    kSeqTrackGraphic = 1,
    kSeqTrackAudio = 2,
    kSeqTrackReal = 3,
    kSeqTrackColour = 4,
    kSeqTrackBool = 5,
    kSeqTrackString = 6,
    kSeqTrackSequence = 7,
    kSeqTrackClipMask = 8,
    kSeqTrackClipMaskMask = 9,
    kSeqTrackClipMaskSubject = 10,
    kSeqTrackGroup = 11,
    kSeqTrackSpriteFrames = 13,
    kSeqTrackInstance = 14,
    kSeqTrackText = 17,
    kSeqTrackParticle = 18,
    kSeqTrackAudioEffect = 19,
};

// The type's name in the game data ("GraphicTrack"), null for a number that
// names no track.
const char* SeqTrackType_Name(int32_t type);
// The type whose name that is, or -1.
int32_t SeqTrackType_FromName(const char* name);

class CSequenceBaseTrack;

// An entry of a track's override table, which owns it.
enum SeqTrackOverrideKind : int32_t { kSeqOverrideLink = 0, kSeqOverrideHidden = 1, kSeqOverrideDisabled = 2 };
struct TrackOverride {
    explicit TrackOverride(int32_t kind) : m_kind(kind) {}
    virtual ~TrackOverride() = default;
    int32_t m_kind;
};
// The track takes its keyframes from the track of that index.
struct TrackLinkOverride : TrackOverride {
    explicit TrackLinkOverride(int32_t linkedTrackIndex) : TrackOverride(kSeqOverrideLink), m_linkedTrackIndex(linkedTrackIndex) {}
    int32_t m_linkedTrackIndex;
    CSequenceBaseTrack* m_resolved = nullptr;  // not owned; found on first use
};
using TrackOverrideMap = CHashMap<int32_t, TrackOverride*, 2>;

class CSequenceBaseTrack : public CSequenceBaseClass {
public:
    // No name, no overrides, no children, no store, type 0; takes the next
    // track index and enters the registry.
    CSequenceBaseTrack();
    ~CSequenceBaseTrack() override;
    // Owned curves, parent, children, later siblings, the store at the end
    // of the link chain and the linked track.
    bool Mark4GC(uint32_t* bits, int bitCount) override;
    // Lets go of the owned curves and leaves the registry first.
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCContext* context) override;
    void PreFree() override;

    // Gives the track its class's script name and prototype.
    virtual void SetupObject();
    // Where the track keeps its own keyframe store, or null.
    virtual IKeyframeStore** getKeyframeStoreRef() { return nullptr; }
    virtual IKeyframeStore* getKeyframeStore() { return nullptr; }

    // Makes this track the parent of track and puts it at the end (append)
    // or the front of its sub-tracks, taking it out of its old parent's list.
    void AddTrack(CSequenceBaseTrack* track, bool append);
    // Puts track in place of the sub-track at position (0 is the first).
    void ReplaceTrack(CSequenceBaseTrack* track, int32_t position);
    // Hides (false) or shows the track, disables or enables it.
    void setVisible(bool visible);
    void setEnabled(bool enabled);
    // The built-in name that the track's name gives, ignoring letter case.
    void AssignBuiltinTrackName();
    // The track the link override names, or null.
    CSequenceBaseTrack* getLinkedTrack();
    // The store of the last track of the link chain.
    IKeyframeStore* getKeyframes();
    int32_t getKeyframeCount();
    // Writes the values of the parameter sub-tracks at head into eval
    // (sequence/TrackEval.cpp).
    void EvaluateTrack(float head, float length, TrackEval& eval, uint32_t mask);
    bool visible() const { return !HasOverride(kSeqOverrideHidden); }
    bool enabled() const { return !HasOverride(kSeqOverrideDisabled); }

    bool HasOverride(int32_t kind) const;
    // Enters the override (replacing one of its kind), owned from now on.
    void SetOverride(TrackOverride* entry);
    void RemoveOverride(int32_t kind);
    // The track owns curve from now on.
    void AddOwnedCurve(CAnimCurve* curve);

    int32_t m_index;
    int32_t m_type = 0;
    std::string m_name;
    int32_t m_builtinName = 0;  // the parameter the track drives
    int32_t m_traits = 0;
    bool m_isCreationTrack = false;
    std::vector<CAnimCurve*> m_ownedCurves;
    CSequenceBaseClass* m_parent = nullptr;  // a sequence or a track
    CSequenceBaseTrack* m_firstChild = nullptr;
    CSequenceBaseTrack* m_lastChild = nullptr;
    TrackOverrideMap* m_overrides = nullptr;  // null without overrides
    CSequenceBaseTrack* m_next = nullptr;
    CSequenceBaseTrack* m_prev = nullptr;

private:
    void ReleaseOwned();
    bool m_released = false;
};

// A new track of the type, with its empty store where the type has one;
// null for a number that names no track.
CSequenceBaseTrack* SequenceTrack_Create(int32_t type);

// The track registry: every live track under its index.
CSequenceBaseTrack* SeqTrackRegistry_Find(int32_t index);
int32_t SeqTrackRegistry_Count();

// Tracks that keep a keyframe store.
class CSequenceStoreTrack : public CSequenceBaseTrack {
public:
    IKeyframeStore** getKeyframeStoreRef() override { return &m_keyframeStore; }
    IKeyframeStore* getKeyframeStore() override { return m_keyframeStore; }
    IKeyframeStore* m_keyframeStore = nullptr;

protected:
    void SetStore(IKeyframeStore* store);
};

// Real, colour and audio-effect tracks: values interpolated between keys.
class CSequenceParameterTrack : public CSequenceStoreTrack {
public:
    // The store's IsDirty for since; false without a store.
    virtual bool IsKeyframeStoreDirty(int32_t since);
    // The store's change index; -1 without a store.
    virtual int32_t GetKeyframeStoreChangeIndex();
    // The cached value of a channel at head (sequence/ParamTrack.cpp).
    virtual bool getCachedChannelVal(int32_t channel, float head, float length, float* out);
    // The channel's value at head into out (a float, or a colour word for
    // colour tracks); false, out unchanged, when the track gives none.
    virtual bool getValue(int32_t channel, float head, float length, void* out);
    // Rebuilds one channel's row of the cache.
    virtual void UpdateCachedPoints(int32_t channel, float length) { (void)channel, (void)length; }
    int32_t m_interpolation = 0;
    ParamTrackCache m_cache;
};

// A track of type Type whose store holds keys of class Key.
template <typename Key, int32_t Type, typename Base = CSequenceStoreTrack>
class CSequenceKeyedTrack : public Base {
public:
    using KeyType = Key;
    CSequenceKeyedTrack()
    {
        this->m_type = Type;
        this->SetStore(new KeyframeStore<Key>());
    }
    // The store, null when script replaced it by one of other keys.
    KeyframeStore<Key>* Keyframes() const;
};

class CSequenceGraphicTrack : public CSequenceKeyedTrack<CGraphicTrackKey, kSeqTrackGraphic> {
public:
    CSequenceGraphicTrack() { SetupObject(); }
};
class CSequenceAudioTrack : public CSequenceKeyedTrack<CAudioTrackKey, kSeqTrackAudio> {
public:
    CSequenceAudioTrack() { SetupObject(); }
    // Also the bus struct.
    bool Mark4GC(uint32_t* bits, int bitCount) override;
    // Puts the effect into the highest free slot of the bus (made when
    // missing); a full bus is a script error.
    void PushEffectStruct(AudioEffectStruct* effect);
    // The effect sub-tracks' structs over the bus slots from 7 down, in
    // sub-track order; the slots below the last one used are emptied.
    void UpdateBusLayout();
    // Made when the audio-effect tracks below are evaluated.
    AudioBusStruct* m_busStruct = nullptr;
};
class CSequenceBoolTrack : public CSequenceKeyedTrack<CBoolTrackKey, kSeqTrackBool> {
public:
    CSequenceBoolTrack() { SetupObject(); }
};
class CSequenceStringTrack : public CSequenceKeyedTrack<CStringTrackKey, kSeqTrackString> {
public:
    CSequenceStringTrack() { SetupObject(); }
};
class CSequenceSequenceTrack : public CSequenceKeyedTrack<CSequenceTrackKey, kSeqTrackSequence> {
public:
    CSequenceSequenceTrack() { SetupObject(); }
};
class CSequenceSpriteFramesTrack : public CSequenceKeyedTrack<CSpriteFramesTrackKey, kSeqTrackSpriteFrames> {
public:
    CSequenceSpriteFramesTrack() { SetupObject(); }
    // The frame at t, or -1 (sequence/TrackEval.cpp).
    float getValue(float t);
};
class CSequenceInstanceTrack : public CSequenceKeyedTrack<CInstanceTrackKey, kSeqTrackInstance> {
public:
    CSequenceInstanceTrack() { SetupObject(); }
};
class CSequenceTextTrack : public CSequenceKeyedTrack<CTextTrackKey, kSeqTrackText> {
public:
    CSequenceTextTrack() { SetupObject(); }
};
class CSequenceParticleTrack : public CSequenceKeyedTrack<CParticleTrackKey, kSeqTrackParticle> {
public:
    CSequenceParticleTrack() { SetupObject(); }
};
class CSequenceRealTrack : public CSequenceKeyedTrack<CRealTrackKey, kSeqTrackReal, CSequenceParameterTrack> {
public:
    CSequenceRealTrack() { SetupObject(); }
    void SetupObject() override;
    void UpdateCachedPoints(int32_t channel, float length) override;
    // The integral of the channel's cached values over [from, to].
    bool calculateAnimDistance(int32_t channel, float from, float to, float* out);
};
class CSequenceColorTrack : public CSequenceKeyedTrack<CColorTrackKey, kSeqTrackColour, CSequenceParameterTrack> {
public:
    CSequenceColorTrack() { SetupObject(); }
    void SetupObject() override;
    void UpdateCachedPoints(int32_t channel, float length) override;
    bool getValue(int32_t channel, float head, float length, void* out) override;
};
class CSequenceAudioEffectTrack
    : public CSequenceKeyedTrack<CAudioEffectTrackKey, kSeqTrackAudioEffect, CSequenceParameterTrack> {
public:
    CSequenceAudioEffectTrack() { SetupObject(); }
    void SetupObject() override;
    void UpdateCachedPoints(int32_t channel, float length) override;
    bool getCachedChannelVal(int32_t channel, float head, float length, float* out) override;
    // Makes the effect struct of the built-in name and pushes it onto the
    // parent audio track's bus, once.
    void InstantiateEffect();
    // Also the effect struct.
    bool Mark4GC(uint32_t* bits, int bitCount) override;
    AudioEffectStruct* m_effectStruct = nullptr;
};
// The clip mask; its "mask" and "subject" tracks, and group tracks, are
// plain tracks of their types. None of them has a store.
class CSequenceClipMaskTrack : public CSequenceBaseTrack {
public:
    CSequenceClipMaskTrack();
    void SetupObject() override;
};

template <typename Key, int32_t Type, typename Base>
KeyframeStore<Key>* CSequenceKeyedTrack<Key, Type, Base>::Keyframes() const
{
    return dynamic_cast<KeyframeStore<Key>*>(this->m_keyframeStore);
}
