/*
 * Keeps sequences and running instances in two slot tables, where the slot number is the index or
 * id other code uses. An object is put in a slot and in the collector's global set together, and
 * leaves both together, so being in the table keeps it alive. Loading calls ResetSequences first,
 * then PlaceSequence per slot; sequences made later come from GetNewSequence. The free functions
 * below work on the one global manager, and Sequence_ConnectTables hands some of them to the room,
 * drawing and sprite code as hooks.
 */
#include "sequence/SequenceManager.h"

#include <cstring>

#include "core/ByteOrder.h"
#include "core/CollectorHooks.h"
#include "room/Layer.h"
#include "room/LayerElements.h"
#include "room/LayerManager.h"
#include "room/RoomSequenceHook.h"
#include "sequence/SequenceElementDraw.h"
#include "sequence/SequenceEvents.h"
#include "sequence/SequenceInstance.h"
#include "sequence/SequenceObject.h"

CSequenceManager g_SequenceManager;

namespace {

// No name is kept as the empty name.
const char* SequenceNameOf(const CSequence* sequence)
{
    // The pointer leads into m_name, so it holds only until the name changes or the sequence is
    // freed. Null for an unnamed sequence also means that a search for "" finds nothing.
    return sequence->m_name.empty() ? nullptr : sequence->m_name.c_str();
}

CSequence* SequenceTableSlot(int32_t index) { return g_SequenceManager.GetSequenceFromID(index); }

void BuildRoomSequencesHook(CRoom* room, const void* list) { g_SequenceManager.BuildRoomSequences(room, list); }

} // namespace

// The shift depends on the position, so the same elements in another order usually hash
// differently. An entry whose low word is 0x100 gives 2 at position 0 (s = 7: the left shift by 24
// drops out, the right shift leaves 2) and 0x80000001 at position 1 (s = 8).
uint32_t CHashMapCalculateHash(const CSeqStackSnapshot& key)
{
    uint32_t h = 0;
    for (int32_t i = 0; i < key.count; ++i) {
        const uint32_t w = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key.entries[i]));
        const uint32_t s = static_cast<uint32_t>(i + 7) % 32;
        h ^= (w << (31 - s)) | (w >> s);
    }
    return h;
}

bool CHashMapCompareKeys(const CSeqStackSnapshot& a, const CSeqStackSnapshot& b)
{
    // Comparing the counts first keeps the loop inside both arrays; entries are compared by
    // address, not by content.
    if (a.count != b.count) return false;
    for (int32_t i = 0; i < a.count; ++i)
        if (a.entries[i] != b.entries[i]) return false;
    return true;
}

// At process exit the collector may already be gone: the table is only let
// go (FINALIZE_Sequence_Main has taken the sequences out of the global set).
CSequenceManager::~CSequenceManager() = default;

CSequence* CSequenceManager::GetSequenceFromID(int32_t index) const
{
    if (index < 0 || index >= SequenceSlotCount()) return nullptr;
    return m_sequences[size_t(index)];
}

CSequence* CSequenceManager::GetSequenceFromName(const char* name) const
{
    const int32_t index = Sequence_Find(name);
    return index < 0 ? nullptr : m_sequences[size_t(index)];
}

// Compares addresses only and never looks inside the pointer, so a pointer to a sequence already
// freed may be asked about.
bool CSequenceManager::IsLiveSequence(const CSequence* sequence) const
{
    if (!sequence) return false;
    for (const CSequence* s : m_sequences)
        if (s == sequence) return true;
    return false;
}

CSequence* CSequenceManager::GetNewSequence()
{
    auto* sequence = new CSequence();
    // The live count decides whether to grow, the scan below decides the place: with 4 slots all
    // taken the table becomes 8 long and the new sequence lands in slot 4.
    if (m_liveSequences >= SequenceSlotCount()) m_sequences.resize(m_sequences.empty() ? 1 : m_sequences.size() * 2);
    for (size_t i = 0; i < m_sequences.size(); ++i) {
        if (m_sequences[i]) continue;
        m_sequences[i] = sequence;
        sequence->m_index = int32_t(i);
        ++m_liveSequences;
        AddGlobalObject(sequence);
        return sequence;
    }
    // Not yet in the global set here, so it is deleted directly instead of being left to the
    // collector.
    delete sequence;
    return nullptr;
}

void CSequenceManager::FreeSequence(CSequence* sequence)
{
    if (!sequence) return;
    for (CSequence*& slot : m_sequences) {
        if (slot != sequence) continue;
        // The slot is emptied, not erased: erasing would shift every later sequence to another
        // index.
        slot = nullptr;
        --m_liveSequences;
        RemoveGlobalObject(sequence);
        return;
    }
}

CSequenceInstance* CSequenceManager::GetNewInstance()
{
    // Ids are reused: with slots 0, 1 and 3 taken, the next instance gets id 2. With no gap the
    // table grows by one.
    size_t slot = 0;
    while (slot < m_instances.size() && m_instances[slot]) ++slot;
    if (slot == m_instances.size()) m_instances.push_back(nullptr);
    auto* instance = new CSequenceInstance();
    instance->m_id = int32_t(slot);
    m_instances[slot] = instance;
    AddGlobalObject(instance);
    return instance;
}

void CSequenceManager::FreeInstance(CSequenceInstance* instance)
{
    // The slot must hold this very instance, so a second call, or an id since given to another
    // instance, does nothing.
    if (!instance || instance->m_id < 0 || instance->m_id >= InstanceSlotCount() ||
        m_instances[size_t(instance->m_id)] != instance)
        return;
    // Done while the instance is still in its slot, so code run by the destroy events can still
    // find it by id.
    instance->CleanUpInstances();
    instance->CleanupAudioEmitters();
    instance->CleanUpParticles();
    // The destroy events above may have freed it already.
    if (instance->m_id < 0 || instance->m_id >= InstanceSlotCount() ||
        m_instances[size_t(instance->m_id)] != instance)
        return;
    m_instances[size_t(instance->m_id)] = nullptr;
    RemoveGlobalObject(instance);
}

CSequenceInstance* CSequenceManager::GetInstanceFromID(int32_t id) const
{
    if (id < 0 || id >= InstanceSlotCount()) return nullptr;
    return m_instances[size_t(id)];
}

void CSequenceManager::BuildRoomSequences(CRoom* room, const void* list)
{
    if (!room || !list) return;
    const auto* words = static_cast<const uint8_t*>(list);
    // The list is a count followed by that many 32-bit indices: index i stands at byte 4 + 4 * i,
    // so the second one is at byte 8.
    const int32_t count = ReadS32(words);
    if (count <= 0) return;
    CLayer* layer = CLayerManager::AddLayer(room, 0, "Sequence", kLayerTypeRoom);
    if (!layer) return;
    // The watermark is only ever raised here, never lowered.
    if (layer->m_id > CLayerManager::m_LayerIDWatermark) CLayerManager::SetLayerIndexWatermark(layer->m_id);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t index = ReadS32(words + 4 + 4 * size_t(i));
        // A bad or empty index costs only its own element; the layer stays even if no entry is
        // left.
        if (index < 0 || index >= m_liveSequences || !GetSequenceFromID(index)) continue;
        CLayerSequenceElement* element = CLayerManager::GetNewSequenceElement();
        element->m_sequenceIndex = index;
        // No instance exists yet; -1 is outside the instance table, so GetInstanceFromID gives
        // null for it.
        element->m_instanceIndex = -1;
        element->m_x = 0;
        element->m_y = 0;
        CLayerManager::AddNewElement(room, layer, element, false);
    }
}

void CSequenceManager::Clean()
{
    for (CSequence*& slot : m_sequences) {
        // Each object leaves the global set before its pointer is dropped; afterwards the pointer
        // needed for that would be gone.
        if (slot) RemoveGlobalObject(slot);
        slot = nullptr;
    }
    m_sequences.clear();
    m_sequences.shrink_to_fit();
    for (CSequenceInstance* instance : m_instances)
        if (instance) RemoveGlobalObject(instance);
    m_instances.clear();
    m_instances.shrink_to_fit();
    m_liveSequences = 0;
}

void CSequenceManager::ResetSequences(int32_t slots)
{
    Clean();
    m_sequences.assign(size_t(slots), nullptr);
    // Counting every slot lets BuildRoomSequences accept any index in the table: with 5 slots and
    // only 0 and 4 filled, index 4 passes the test against 5 but would fail one against 2.
    m_liveSequences = slots;
}

// The slot must lie inside the table ResetSequences made, as it is not checked. The live count
// stays as it is, since the slot was counted there, and m_index is not set here.
void CSequenceManager::PlaceSequence(int32_t slot, CSequence* sequence)
{
    m_sequences[size_t(slot)] = sequence;
    AddGlobalObject(sequence);
}

bool Sequence_Exists(int32_t index) { return g_SequenceManager.GetSequenceFromID(index) != nullptr; }

const char* Sequence_Name(int32_t index)
{
    const CSequence* sequence = g_SequenceManager.GetSequenceFromID(index);
    return sequence ? SequenceNameOf(sequence) : nullptr;
}

int32_t Sequence_Find(const char* name)
{
    // The comparison is case-sensitive, and of two sequences with one name the lower slot wins.
    if (!name) return -1;
    for (int32_t i = 0; i < g_SequenceManager.SequenceSlotCount(); ++i) {
        const CSequence* sequence = g_SequenceManager.GetSequenceFromID(i);
        const char* own = sequence ? SequenceNameOf(sequence) : nullptr;
        if (own && strcmp(own, name) == 0) return i;
    }
    return -1;
}

void Sequence_List(std::vector<int32_t>& out)
{
    for (int32_t i = 0; i < g_SequenceManager.SequenceSlotCount(); ++i)
        if (g_SequenceManager.GetSequenceFromID(i)) out.push_back(i);
}

// Until this has run, the hooks set here do not lead to the sequence table.
void Sequence_ConnectTables()
{
    g_SequenceTableLinks.sequenceAt = SequenceTableSlot;
    Room_SetSequenceBuilder(BuildRoomSequencesHook);
    Sequence_InstallElementHooks();
    SequenceDraw_Install();
    Sequence_InstallSpriteMessageHook();
}
