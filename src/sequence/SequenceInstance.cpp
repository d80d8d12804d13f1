/*
 * Walks the tracks of a sequence and of the sequences nested in it, while one global stack records
 * the path to the current key. SeqWalkTrackKeys calls its work function with that path complete;
 * the work finds its slot through SeqStack::View and stores a new one under an owned Snapshot, so
 * the same key reached by two paths gets two slots. Creating or destroying an instance can run
 * script, so slots and instances are looked up again after such calls. CSequenceInstance holds the
 * slot maps and releases what they name.
 */
#include "sequence/SequenceInstance.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/CollectorHooks.h"
#include "object/Instance.h"
#include "object/InstanceIdTable.h"
#include "room/InstanceCommands.h"
#include "sequence/KeyframeStore.h"
#include "sequence/SequenceInstanceWalk.h"
#include "sequence/SequenceObject.h"
#include "sequence/SequenceTracks.h"
#include "sequence/TrackEval.h"

namespace {

// The buffer grows and is not given back; entries at count and above are leftovers. It holds plain
// pointers and does not own what they point to.
struct SeqStackArray {
    int32_t count = 0;
    int32_t capacity = 0;
    void** items = nullptr;
};
SeqStackArray g_SeqStack;

SeqParticleDestroyer g_SeqParticleDestroyer = nullptr;

// Set as the removal callback of the slot maps. A key put into a map must come from
// SeqStack::Snapshot: with a View, this would delete the buffer of the live stack.
template <typename Slot>
void FreeSeqPathKey(CSeqStackSnapshot* key, CHashMapElement<CSeqStackSnapshot, Slot>*)
{
    SeqStack::FreeSnapshot(*key);
}

// The instance of a slot when it is still alive.
CInstance* SeqSlotInstance(int32_t id)
{
    if (id < 0) return nullptr;
    CInstance* instance = CInstance::ms_ID2Instance.Find(id);
    return instance && !instance->IsDead() ? instance : nullptr;
}

// The channel keys of a keyframe of keys of class Key, copied: the work may
// run script that changes the keyframe.
template <typename Key>
void SeqKeyframeKeys(KeyframeBase* keyframe, std::vector<CTrackKeyBase*>& out)
{
    // A null keyframe, or one holding another class of key, casts to null and adds nothing.
    auto* typed = dynamic_cast<Keyframe<Key>*>(keyframe);
    if (!typed || !typed->m_channels) return;
    for (auto& e : *typed->m_channels)
        if (e.v) out.push_back(e.v);
}

void SeqKeysOfType(int32_t trackType, KeyframeBase* keyframe, std::vector<CTrackKeyBase*>& out)
{
    switch (trackType) {
    case kSeqTrackSequence: SeqKeyframeKeys<CSequenceTrackKey>(keyframe, out); break;
    case kSeqTrackInstance: SeqKeyframeKeys<CInstanceTrackKey>(keyframe, out); break;
    case kSeqTrackAudio: SeqKeyframeKeys<CAudioTrackKey>(keyframe, out); break;
    case kSeqTrackParticle: SeqKeyframeKeys<CParticleTrackKey>(keyframe, out); break;
    // A track type without a case yields no keys, so a walk for it does no work.
    default: break;
    }
}

// Every channel key of the track's keyframes in store order, each with the
// keyframe and the key pushed.
template <typename Visit>
void SeqVisitTrackKeys(CSequenceBaseTrack* track, int32_t type, Visit&& visit)
{
    IKeyframeStore* store = track->getKeyframes();
    if (!store) return;
    // The count is read again on each round, because the work done on a key may run script that
    // changes the store.
    for (int32_t i = 0; i < store->getKeyframeCount(); ++i) {
        KeyframeBase* keyframe = store->KeyframeAt(i);
        SeqStackEntry keyframeEntry(keyframe);
        std::vector<CTrackKeyBase*> keys;
        SeqKeysOfType(type, keyframe, keys);
        for (CTrackKeyBase* key : keys) visit(key);
    }
}

} // namespace

namespace SeqStack {

void Push(void* entry)
{
    if (g_SeqStack.count == g_SeqStack.capacity) {
        // Capacity goes 1, 2, 4, 8: the fifth push finds 4 of 4 used and moves four pointers into
        // a buffer of eight. The old buffer is deleted, which is why a View does not outlive a
        // push.
        const int32_t capacity = g_SeqStack.capacity ? g_SeqStack.capacity * 2 : 1;
        void** items = new void*[size_t(capacity)];
        if (g_SeqStack.count) std::memcpy(items, g_SeqStack.items, sizeof(void*) * size_t(g_SeqStack.count));
        delete[] g_SeqStack.items;
        g_SeqStack.items = items;
        g_SeqStack.capacity = capacity;
    }
    g_SeqStack.items[g_SeqStack.count++] = entry;
}

void Pop()
{
    if (g_SeqStack.count > 0) --g_SeqStack.count;
}

int32_t Count() { return g_SeqStack.count; }

bool Contains(const void* entry)
{
    for (int32_t i = 0; i < g_SeqStack.count; ++i)
        if (g_SeqStack.items[i] == entry) return true;
    return false;
}

CSeqStackSnapshot View() { return {g_SeqStack.count, g_SeqStack.items}; }

CSeqStackSnapshot Snapshot()
{
    CSeqStackSnapshot copy{g_SeqStack.count, nullptr};
    // An empty stack gives a null entries pointer, which FreeSnapshot can still delete.
    if (copy.count) {
        copy.entries = new void*[size_t(copy.count)];
        std::memcpy(copy.entries, g_SeqStack.items, sizeof(void*) * size_t(copy.count));
    }
    return copy;
}

void FreeSnapshot(CSeqStackSnapshot& snapshot)
{
    delete[] snapshot.entries;
    snapshot.entries = nullptr;
    snapshot.count = 0;
}

} // namespace SeqStack

// A track stays pushed while its nested sequences, its own keys and its child tracks are visited,
// and is popped before the next sibling. The path of a top-level key is track, keyframe, key. One
// nested sequence further down it has seven entries: those three, the sequence, then the inner
// track, keyframe and key. Changing what is pushed changes the map keys, so existing slots would
// no longer be found.
void SeqWalkTrackKeys(CSequenceBaseTrack* first, int32_t trackType, SeqTrackKeyWork work, void* context)
{
    for (CSequenceBaseTrack* track = first; track; track = track->m_next) {
        SeqStackEntry trackEntry(track);
        if (track->m_type == kSeqTrackSequence) {
            SeqVisitTrackKeys(track, kSeqTrackSequence, [&](CTrackKeyBase* key) {
                const int32_t index = static_cast<CSequenceTrackKey*>(key)->m_sequence;
                if (index == -1) return;
                SeqStackEntry keyEntry(key);
                CSequence* nested = SequenceTable_At(index);
                // A sequence already on the path is not entered again; without this, sequences
                // that nest each other would recurse without end.
                if (!nested || SeqStack::Contains(nested)) return;
                SeqStackEntry sequenceEntry(nested);
                SeqWalkTrackKeys(nested->m_firstTrack, trackType, work, context);
            });
        }
        if (track->m_type == trackType) {
            SeqVisitTrackKeys(track, trackType, [&](CTrackKeyBase* key) {
                SeqStackEntry keyEntry(key);
                work(context, key);
            });
        }
        SeqWalkTrackKeys(track->m_firstChild, trackType, work, context);
    }
}

CSequenceInstance::CSequenceInstance() : CSequenceBaseClass(OBJECT_KIND_SEQUENCE_INSTANCE)
{
    // These must be set before the first slot goes in, since they free the snapshot arrays the
    // maps own.
    m_soundMap.SetRemovalCallback(FreeSeqPathKey<SoundSlot>);
    m_instanceMap.SetRemovalCallback(FreeSeqPathKey<InstanceSlot>);
    m_particleMap.SetRemovalCallback(FreeSeqPathKey<ParticleSlot>);
    SeqScriptClass_Apply(this, SeqScriptClass::SequenceInstance);
}

CSequenceInstance::~CSequenceInstance() = default;

bool CSequenceInstance::Mark4GC(uint32_t* bits, int bitCount)
{
    if (!CSequenceBaseClass::Mark4GC(bits, bitCount)) return false;
    if (CSequence* sequence = SequenceTable_At(m_sequence)) AddGCRefObj(sequence, false, this, false);
    if (m_activeTracks) AddGCRefObj(m_activeTracks, false, this, false);
    for (auto& e : m_instanceMap) {
        if (CInstance* instance = SeqSlotInstance(e.v.instanceId)) AddGCRefObj(instance, false, this, false);
        // Script can take a key out of its track while the slot still names it.
        if (e.v.key) AddGCRefObj(e.v.key, false, this, false);
    }
    for (auto& e : m_particleMap)
        if (e.v.key) AddGCRefObj(e.v.key, false, this, false);
    return true;
}

void CSequenceInstance::PreFree()
{
    StopAllSounds();
    CSequenceBaseClass::PreFree();
}

// Slots whose instance is dead or gone are skipped. Turning the status on gives the instance a
// pointer to this object, so the collector is told about the new reference.
void CSequenceInstance::SetInstanceInSequenceStatus(bool on)
{
    for (auto& e : m_instanceMap) {
        CInstance* instance = SeqSlotInstance(e.v.instanceId);
        if (!instance) continue;
        if (on) {
            instance->m_InstanceFlags |= INSTANCE_IN_SEQUENCE;
            instance->m_pSequenceInstance = this;
            DeterminePotentialRoot(instance, this);
        } else {
            instance->m_InstanceFlags &= ~INSTANCE_IN_SEQUENCE;
            instance->m_pSequenceInstance = nullptr;
        }
    }
}

int32_t CSequenceInstance::CreateInstance(int32_t objectIndex, int32_t layerId)
{
    // New instances start at position 0, 0; a layerId of -1 means depth 0 in place of a layer.
    CInstance* instance = layerId != -1 ? Command_Create_Layer(objectIndex, 0.0f, 0.0f, layerId, this, nullptr)
                                        : Command_Create_Depth(objectIndex, 0.0f, 0.0f, 0, this, nullptr);
    if (!instance) return -1;
    DeterminePotentialRoot(this, instance);
    return instance->m_ID;
}

// Handles one key, whose path is on the stack, in one of three ways. A key matching the filter
// gets a fresh slot that only records the replacement. An existing slot gets its pending object
// created. A key without a slot gets an instance of its own object.
void CSequenceInstance::InstanceKeyWork(CInstanceTrackKey* key, int32_t filterObject, int32_t replacement,
                                        int32_t layerId)
{
    CSeqStackSnapshot path = SeqStack::View();
    InstanceSlot* slot = m_instanceMap.Find(path);
    if (filterObject == kSeqReplaceAllObjects || filterObject == key->m_objectIndex) {
        if (slot) {
            if (slot->owned)
                if (CInstance* old = SeqSlotInstance(slot->instanceId)) Command_Destroy(old);
            // The destroy events may have run a walk of their own.
            m_instanceMap.Remove(SeqStack::View());
        }
        // A replacement of 5 is stored as object 5, to be created by a later pass, and is owned.
        // One of 10000 or more is stored as an existing instance id and is not owned, so cleanup
        // releases it without destroying it. A replacement of -1 leaves both fields at -1, an
        // empty slot.
        const bool byObject = replacement < kSeqReplacementInstanceIdBase;
        InstanceSlot fresh{key, byObject ? replacement : -1, byObject ? -1 : replacement, byObject};
        m_instanceMap.Insert(SeqStack::Snapshot(), fresh);
        return;
    }
    if (slot) {
        // Nothing to do when no object is waiting or the slot already has an instance; this lets
        // setup run again without creating duplicates.
        if (slot->objectIndex == -1 || slot->instanceId != -1) return;
        const int32_t objectIndex = slot->objectIndex;
        const int32_t id = CreateInstance(objectIndex, layerId);
        // The create events may have changed the map: look the slot up again.
        if (InstanceSlot* again = m_instanceMap.Find(SeqStack::View())) again->instanceId = id;
        return;
    }
    const int32_t id = CreateInstance(key->m_objectIndex, layerId);
    // A failed creation leaves no slot, so a later setup tries this key again.
    if (id == -1) return;
    CSeqStackSnapshot here = SeqStack::View();
    // The create event may itself have made a slot for this path; it is then overwritten with the
    // new instance, as a second insert would be wrong for a path already present.
    if (InstanceSlot* made = m_instanceMap.Find(here)) {
        made->key = key;
        made->objectIndex = -1;
        made->instanceId = id;
        made->owned = true;
        return;
    }
    m_instanceMap.Insert(SeqStack::Snapshot(), InstanceSlot{key, -1, id, true});
}

void CSequenceInstance::SetupInstances(CSequenceBaseTrack* first, int32_t filterObject, int32_t replacement,
                                       int32_t layerId)
{
    // The walk takes a plain function and one context pointer, so the arguments travel in this
    // struct. It lives on this frame, which outlasts the walk.
    struct Args {
        CSequenceInstance* self;
        int32_t filterObject, replacement, layerId;
    } args{this, filterObject, replacement, layerId};
    SeqWalkTrackKeys(
        first, kSeqTrackInstance,
        [](void* context, CTrackKeyBase* key) {
            auto* a = static_cast<Args*>(context);
            auto* instanceKey = static_cast<CInstanceTrackKey*>(key);
            // Keys without an object stop here, so a filterObject of -1 can't match any key in
            // InstanceKeyWork.
            if (instanceKey->m_objectIndex == -1) return;
            a->self->InstanceKeyWork(instanceKey, a->filterObject, a->replacement, a->layerId);
        },
        &args);
}

void CSequenceInstance::CleanUpInstances()
{
    // Destroy events run script: gather the ids first.
    std::vector<std::pair<int32_t, bool>> held;
    for (auto& e : m_instanceMap) {
        if (SeqSlotInstance(e.v.instanceId)) held.emplace_back(e.v.instanceId, e.v.owned);
        // Ids are cleared before anything is destroyed, so script run by a destroy event finds the
        // slots already empty.
        e.v.instanceId = -1;
    }
    for (const auto& [id, owned] : held) {
        // Looked up again because an earlier destroy event in this loop may have destroyed this
        // instance too.
        CInstance* instance = SeqSlotInstance(id);
        if (!instance) continue;
        instance->m_InstanceFlags &= ~(INSTANCE_IN_SEQUENCE | INSTANCE_SEQUENCE_MARK);
        instance->m_pSequenceInstance = nullptr;
        if (owned) Command_Destroy(instance);
    }
}

// Removes the slots as well, unlike CleanUpInstances. With no destroyer installed, the system ids
// are simply dropped.
void CSequenceInstance::CleanUpParticles()
{
    for (auto& e : m_particleMap)
        if (e.v.particleSystem != -1 && g_SeqParticleDestroyer) g_SeqParticleDestroyer(e.v.particleSystem);
    m_particleMap.Reset();
    m_particleMap.Shrink(1);
}

// One destroyer serves all sequence instances; a later call replaces it and null removes it.
void SequenceInstance_SetParticleDestroyer(SeqParticleDestroyer destroyer) { g_SeqParticleDestroyer = destroyer; }
