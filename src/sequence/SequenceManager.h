// The sequence table (slot = sequence index, the number scripts, keys and
// room records use), the rooms' sequence elements, and the key of the
// caches that keep runtime objects apart per path of nested sequences.
#pragma once

#include <cstdint>
#include <vector>

#include "core/HashMap.h"

#include "gfx/Matrix.h"

class CRoom;
struct CLayerSequenceElement;
class CSequence;
class CSequenceAudioTrack;
class CSequenceBaseTrack;
class CSequenceGraphicTrack;
class CSequenceInstance;
class CSequenceInstanceTrack;
class CSequenceParticleTrack;
class CSequenceTextTrack;
class QXObjectBase;
struct TrackEval;
class TrackEvalNode;

// The path of nested sequence elements an evaluation went through.
struct CSeqStackSnapshot {
    int32_t count;
    void** entries;
};

// Each entry's low word w, with s = (i + 7) mod 32, as (w << (31 - s)) | (w >> s),
// XOR'ed together; 0 for an empty path.
uint32_t CHashMapCalculateHash(const CSeqStackSnapshot& key);
bool CHashMapCompareKeys(const CSeqStackSnapshot& a, const CSeqStackSnapshot& b);

struct CSeqStackSnapshotPolicy {
    static uint32_t Hash(const CSeqStackSnapshot& key) { return CHashMapCalculateHash(key); }
    static bool Equal(const CSeqStackSnapshot& a, const CSeqStackSnapshot& b) { return CHashMapCompareKeys(a, b); }
    static constexpr bool kGrowOnLongProbe = false;
};

class CSequenceManager {
public:
    ~CSequenceManager();

    // Null outside the slots or for an empty slot.
    CSequence* GetSequenceFromID(int32_t index) const;
    // The first sequence in slot order with exactly this name, or null.
    CSequence* GetSequenceFromName(const char* name) const;
    bool IsLiveSequence(const CSequence* sequence) const;
    // A new empty sequence in the first empty slot (the table doubles, from
    // 1, when every slot is taken); it stays alive while it is in the table.
    CSequence* GetNewSequence();
    // Takes the sequence out of the table; the collector frees it once
    // nothing else reaches it. Nothing for null or a sequence not in it.
    void FreeSequence(CSequence* sequence);

    // A new sequence instance in the first free slot of the instance table,
    // the slot its id; it stays alive while it is in the table.
    CSequenceInstance* GetNewInstance();
    // Lets go of what the instance's tracks made (owned instances
    // destroyed, emitters and particle systems freed), then of its slot.
    void FreeInstance(CSequenceInstance* instance);
    // Null outside the table or for a free slot.
    CSequenceInstance* GetInstanceFromID(int32_t id) const;
    int32_t InstanceSlotCount() const { return int32_t(m_instances.size()); }

    // The per-step stage: every sequence element of the room advanced and
    // evaluated, then the message and moment events its heads passed.
    void UpdateInstancesForRoom(CRoom* room);
    // One element advanced (unless drawOnly) and its tracks evaluated.
    void EvaluateLayerSequenceElement(CLayerSequenceElement* element, bool drawOnly);
    // One sibling chain of tracks walked: nodes made or reused by position,
    // evaluated when the head moved or force is set, handlers run.
    void HandleUpdateTracks(CLayerSequenceElement* element, CSequence* sequence, CSequenceInstance* instance,
                            TrackEvalNode** slot, QXObjectBase* owner, qxMatrix& M, CSequenceBaseTrack* parentTrack,
                            CSequenceBaseTrack* first, float head, float lastHead, float direction, bool force);
    void HandleSequenceTrackUpdate(CLayerSequenceElement* element, CSequence* sequence, CSequenceInstance* instance,
                                   TrackEval* eval, TrackEvalNode** childSlot, TrackEvalNode* node, qxMatrix& M,
                                   CSequenceBaseTrack* track, float head, float lastHead, float direction, bool post,
                                   bool evaluated);

    // Track handlers: graphic and text before the node's transform is
    // composed (they move its pivot), audio, instance and particle after.
    void HandleSpriteTrackUpdate(TrackEvalNode* node, TrackEval* eval, CSequenceInstance* instance,
                                 CSequenceGraphicTrack* track, float fps, float direction, float lastHead, float head,
                                 float length);
    void HandleTextTrackUpdate(TrackEval* eval, CSequenceTextTrack* track, float head, float length);
    void HandleAudioTrackUpdate(CSequence* sequence, CSequenceInstance* instance, TrackEval* eval, const qxMatrix& M,
                                CSequenceAudioTrack* track, float head, float lastHead, float direction);
    void HandleInstanceTrackUpdate(CLayerSequenceElement* element, CSequence* sequence, CSequenceInstance* instance,
                                   TrackEval* eval, const qxMatrix& M, CSequenceInstanceTrack* track, float head);
    void HandleParticleTrackUpdate(CSequence* sequence, CSequenceInstance* instance, TrackEval* eval,
                                   const qxMatrix& M, CSequenceParticleTrack* track, float head);

    // The sequence's method for the event (type, subtype) called on every
    // running instance of the room's sequence elements, or on one instance.
    void PerformInstanceEvents(CRoom* room, int32_t type, int32_t subtype);
    void HandleInstanceEvent(CSequenceInstance* instance, int32_t type, int32_t subtype);

    // The room's sequences as elements of a new layer "Sequence" at depth 0;
    // list as Room_BuildSequences gives it.
    void BuildRoomSequences(CRoom* room, const void* list);

    // Every sequence and sequence instance leaves its table (and the
    // collector's global set).
    void Clean();

    // Loading: `slots` empty slots, all counted as live (empty ones too).
    void ResetSequences(int32_t slots);
    void PlaceSequence(int32_t slot, CSequence* sequence);

    int32_t LiveSequenceCount() const { return m_liveSequences; }
    int32_t SequenceSlotCount() const { return int32_t(m_sequences.size()); }

private:
    std::vector<CSequence*> m_sequences;
    std::vector<CSequenceInstance*> m_instances;
    int32_t m_liveSequences = 0;
};

extern CSequenceManager g_SequenceManager;

// Connects the sequence table to the sequence objects that look sequences
// up by index, the rooms' sequence lists to BuildRoomSequences, and the
// sprites' message hook to the sprite-message collector.
void Sequence_ConnectTables();
// The builder and cleaner of rooms' sequence elements (SequenceElementRuntime).
void Sequence_InstallElementHooks();

bool Sequence_Exists(int32_t index);
// Null outside the slots, for an empty slot or a sequence without a name.
const char* Sequence_Name(int32_t index);
// The first slot whose sequence has exactly this name, or -1.
int32_t Sequence_Find(const char* name);
// Appends every occupied slot's index, in slot order.
void Sequence_List(std::vector<int32_t>& out);
