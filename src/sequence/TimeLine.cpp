/*
 * Holds the table of timelines, fills it from a chunk, edits it and runs single moments. Loading
 * checks the records before it replaces the table, then builds a CTimeLine for each one present. A
 * timeline keeps its steps and entries in two parallel vectors sorted by step, which the binary
 * searches need, so insertions and removals touch both at the same index. Perform_Event_TimeLine
 * decodes an entry as a script or a compiled event and runs it; a running event is listed in
 * g_RunningEvents, which makes Drop postpone its deletion.
 */
#include "sequence/TimeLine.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "core/ByteOrder.h"
#include "core/ChunkWalker.h"
#include "core/Error.h"
#include "core/ErrorRecord.h"
#include "core/FrameState.h"
#include "core/GameFile.h"
#include "core/RValue.h"
#include "core/WadView.h"
#include "object/Event.h"
#include "object/EventDispatch.h"
#include "vm/Code.h"
#include "vm/Script.h"
#include "vm/VMBuffer.h"

namespace {

// The position in g_TimeLines identifies a timeline, so a deleted or absent one leaves a slot with
// a null pointer; removing the slot would renumber the later ones.
struct TimeLineSlot {
    std::unique_ptr<CTimeLine> timeline;
    std::string name;
};
std::vector<TimeLineSlot> g_TimeLines;

constexpr int32_t kScriptCallBase = 100000;
constexpr uint32_t kRecordHeader = 8;       // name offset, moment count
constexpr uint32_t kMomentSize = 8;         // step, event record offset
constexpr uint32_t kEventCodeIndexAt = 32;  // an event record's first 32 bytes are not read

// Compiled events whose code is running now: a moment may clear or delete
// its own timeline, and its code must outlive that. Dropped ones wait in
// the second list until their run ends.
std::vector<const CEvent*> g_RunningEvents;
// Filled by Drop and emptied when the outermost run ends, not after each nested one.
std::vector<CEvent*> g_DroppedWhileRunning;

bool InRange(int32_t index) { return index >= 0 && size_t(index) < g_TimeLines.size(); }

// Files without bytecode name no code entries: their moments run nothing.
bool HasCode() { return g_CompiledToBytecode || fQXC; }

// Events are heap pointers and therefore even, which leaves the low bit free to mark scripts.
bool IsScript(TimeLineEntry entry) { return entry & 1; }

void FreeAll()
{
    g_TimeLines.clear();
    g_TimeLines.shrink_to_fit();
}

// A record's name, moments and event records lie inside the file, and its
// steps increase: the searches depend on that order.
bool CheckRecord(const WadView& file, uint32_t index, uint32_t at)
{
    if (!file.Has(at, kRecordHeader))
        return ChunkLoadRefused("Timeline %u: its record at offset %u lies outside the game file", index, at);
    const uint32_t nameAt = file.U32(at);
    if (nameAt != 0 && !file.Text(nameAt))
        return ChunkLoadRefused("Timeline %u: its name at offset %u lies outside the game file", index, nameAt);
    const int32_t count = int32_t(file.U32(at + 4));
    // Computed in 64 bits, so a huge count cannot wrap back into range; a count of 0 is accepted.
    if (count < 0 || !file.Has(uint64_t(at) + kRecordHeader, uint64_t(count) * kMomentSize))
        return ChunkLoadRefused("Timeline %u: its %d moments run past the end of the game file", index, count);
    for (int32_t j = 0; j < count; ++j) {
        const uint32_t momentAt = at + kRecordHeader + kMomentSize * uint32_t(j);
        const int32_t step = int32_t(file.U32(momentAt));
        // Equal steps are refused too, since AddMomentEvent would discard the second one.
        if (j > 0 && step <= int32_t(file.U32(momentAt - kMomentSize)))
            return ChunkLoadRefused("Timeline %u: moment %d at step %d does not follow the step before it", index, j,
                                    step);
        const uint32_t eventAt = file.U32(momentAt + 4);
        if (eventAt != 0 && !file.Has(eventAt, kEventCodeIndexAt + 4))
            return ChunkLoadRefused("Timeline %u: the event of moment %d at offset %u lies outside the game file",
                                    index, j, eventAt);
        if (eventAt == 0 || !HasCode()) continue;
        const int32_t code = int32_t(file.U32(eventAt + kEventCodeIndexAt));
        // An index of -1 stands for a moment without code and passes. Without bytecode the index
        // goes unchecked, and LoadMoments then ignores it.
        if (code != -1 && (code < 0 || uint32_t(code) >= g_CodeCount))
            return ChunkLoadRefused("Timeline %u: moment %d names code entry %d, outside the %u entries of the code table",
                                    index, j, code, g_CodeCount);
    }
    return true;
}

// The moments of a checked record.
void LoadMoments(CTimeLine& timeline, const WadView& file, uint32_t at)
{
    const int32_t count = int32_t(file.U32(at + 4));
    for (int32_t j = 0; j < count; ++j) {
        const uint32_t momentAt = at + kRecordHeader + kMomentSize * uint32_t(j);
        const uint32_t eventAt = file.U32(momentAt + 4);
        CCode* code = nullptr;
        if (eventAt != 0) {
            const int32_t index = int32_t(file.U32(eventAt + kEventCodeIndexAt));
            if (index != -1 && HasCode()) {
                code = new CCode(uint32_t(index), false);
                // The words stay the game data's, as an object event's do.
                if (code->m_pVM) code->m_pVM->m_borrowsWords = true;
            }
        }
        // Added even when there is no code, so moment indices match the file; the timeline takes
        // ownership of the event.
        timeline.AddMomentEvent(int32_t(file.U32(momentAt)), new CEvent(code, -1));
    }
}

} // namespace

CTimeLine::~CTimeLine() { Clear(); }

void CTimeLine::Drop(TimeLineEntry entry)
{
    if (entry == 0 || IsScript(entry)) return;
    auto* event = reinterpret_cast<CEvent*>(uintptr_t(entry));
    if (std::find(g_RunningEvents.begin(), g_RunningEvents.end(), event) != g_RunningEvents.end())
        g_DroppedWhileRunning.push_back(event);
    else
        delete event;
}

int32_t CTimeLine::GetStep(int32_t moment) const
{
    // 0 can also be a real step, so the result alone does not reveal a bad index.
    return moment >= 0 && moment < GetCount() ? m_steps[size_t(moment)] : 0;
}

TimeLineEntry CTimeLine::GetEvent(int32_t moment) const
{
    return moment >= 0 && moment < GetCount() ? m_entries[size_t(moment)] : 0;
}

int32_t CTimeLine::Find(int32_t step) const
{
    const auto found = std::lower_bound(m_steps.begin(), m_steps.end(), step);
    // lower_bound stops at the first step not below the wanted one, so equality must still be
    // tested: in {10, 20, 30}, 20 gives 1, while 15 stops at 20 and gives -1.
    return found != m_steps.end() && *found == step ? int32_t(found - m_steps.begin()) : -1;
}

int32_t CTimeLine::FindLarger(double position) const
{
    // In {10, 20, 30}, 15.5 and 20 both give 1, and 31 gives 3, the count.
    const auto found = std::lower_bound(m_steps.begin(), m_steps.end(), position,
                                        [](int32_t step, double p) { return double(step) < p; });
    return int32_t(found - m_steps.begin());
}

int32_t CTimeLine::FindSmaller(double position) const
{
    // upper_bound goes past a step equal to position, so one back is the last step not above it:
    // in {10, 20, 30}, 20 gives 2 - 1 = 1 and 5 gives 0 - 1 = -1.
    const auto found = std::upper_bound(m_steps.begin(), m_steps.end(), position,
                                        [](double p, int32_t step) { return p < double(step); });
    return int32_t(found - m_steps.begin()) - 1;
}

void CTimeLine::Insert(int32_t step, TimeLineEntry entry)
{
    const auto at = std::lower_bound(m_steps.begin(), m_steps.end(), step);
    // Taken before the insert below, which invalidates at. Callers rule out an existing step with
    // Find first, as this method would insert a duplicate.
    const size_t i = size_t(at - m_steps.begin());
    m_steps.insert(at, step);
    m_entries.insert(m_entries.begin() + std::ptrdiff_t(i), entry);
}

void CTimeLine::AddMomentScript(int32_t step, int32_t script)
{
    if (Find(step) >= 0) return;
    // Script 7 is stored as 15, and 15 >> 1 gives 7 back; widening to 64 bits first keeps the
    // doubling from overflowing.
    Insert(step, TimeLineEntry(uint32_t(script)) * 2 + 1);
}

void CTimeLine::MakeMomentScript(int32_t step, int32_t script)
{
    const int32_t i = Find(step);
    if (i < 0) return;
    Drop(m_entries[size_t(i)]);
    m_entries[size_t(i)] = TimeLineEntry(uint32_t(script)) * 2 + 1;
}

void CTimeLine::AddMomentEvent(int32_t step, CEvent* event)
{
    if (Find(step) >= 0) {
        delete event;
        return;
    }
    Insert(step, TimeLineEntry(reinterpret_cast<uintptr_t>(event)));
}

void CTimeLine::DeleteMoment(int32_t step)
{
    const int32_t i = Find(step);
    if (i < 0) return;
    // Comes before the erase, while the index still leads to this moment's entry.
    Drop(m_entries[size_t(i)]);
    m_steps.erase(m_steps.begin() + i);
    m_entries.erase(m_entries.begin() + i);
}

void CTimeLine::Clear()
{
    for (TimeLineEntry entry : m_entries) Drop(entry);
    m_entries.clear();
    m_steps.clear();
}

void TimeLine_Init() { FreeAll(); }
void TimeLine_Quit() { FreeAll(); }
void FINALIZE_Timeline_Main() { FreeAll(); }

bool TimeLine_Load(const uint8_t* data, uint32_t length, const uint8_t* base)
{
    (void)base;  // offsets are checked against the loaded game file itself
    const WadView file;
    uint32_t count = 0;
    if (!ChunkOffsetCount(data, length, "timeline", "timelines", count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32(data + 4 + 4 * i);
        // The checks finish before FreeAll, so a refused chunk leaves the existing table as it
        // was.
        if (at != 0 && !CheckRecord(file, i, at)) return false;
    }
    FreeAll();
    g_TimeLines.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32(data + 4 + 4 * i);
        // Offset 0 leaves the slot empty but in place, so later timelines keep their indices.
        if (at == 0) continue;
        auto timeline = std::make_unique<CTimeLine>();
        LoadMoments(*timeline, file, at);
        g_TimeLines[i].timeline = std::move(timeline);
        const uint32_t nameAt = file.U32(at);
        g_TimeLines[i].name = nameAt ? file.Text(nameAt) : "";
    }
    return true;
}

// Events run bytecode as it is: nothing to compile.
bool TimeLine_Prepare() { return true; }

int32_t TimeLine_Number() { return int32_t(g_TimeLines.size()); }

int32_t CountTimelines()
{
    return int32_t(std::count_if(g_TimeLines.begin(), g_TimeLines.end(),
                                 [](const TimeLineSlot& s) { return s.timeline != nullptr; }));
}

bool TimeLine_Exists(int32_t index) { return InRange(index) && g_TimeLines[size_t(index)].timeline; }

CTimeLine* TimeLine_Data(int32_t index) { return InRange(index) ? g_TimeLines[size_t(index)].timeline.get() : nullptr; }

const char* TimeLine_Name(int32_t index)
{
    return TimeLine_Exists(index) ? g_TimeLines[size_t(index)].name.c_str() : "<undefined>";
}

int32_t TimeLine_Find(const char* name)
{
    if (!name) return -1;
    for (size_t i = 0; i < g_TimeLines.size(); ++i)
        if (g_TimeLines[i].timeline && g_TimeLines[i].name == name) return int32_t(i);
    return -1;
}

void TimeLine_List(std::vector<int32_t>& out)
{
    for (size_t i = 0; i < g_TimeLines.size(); ++i)
        if (g_TimeLines[i].timeline) out.push_back(int32_t(i));
}

int32_t TimeLine_Add()
{
    const int32_t index = TimeLine_Number();
    // The longest name needs 13 characters, 10 digits and the terminator, 24 bytes in all.
    char name[32];
    std::snprintf(name, sizeof name, "__newtimeline%d", index);
    // Growth may move the slots: CTimeLine pointers stay valid, but name pointers from
    // TimeLine_Name may not.
    g_TimeLines.push_back({std::make_unique<CTimeLine>(), name});
    return index;
}

bool TimeLine_Delete(int32_t index)
{
    if (!TimeLine_Exists(index)) return false;
    // Taken out of its slot first: a moment's code that asks for it while it
    // goes finds none.
    std::unique_ptr<CTimeLine> gone = std::move(g_TimeLines[size_t(index)].timeline);
    g_TimeLines[size_t(index)].name.clear();
    return true;
}

void Perform_Event_TimeLine(CInstance* self, CInstance* other, int32_t timeline, int32_t moment)
{
    if (g_PendingRoom != ROOM_NONE) return;
    const CTimeLine* line = TimeLine_Data(timeline);
    if (!line) return;
    const TimeLineEntry entry = line->GetEvent(moment);
    if (entry == 0) return;
    // The entry is already copied and the step is read here, before anything runs: the moment's
    // code may delete the timeline, so line is not used afterwards.
    CurrentEventScope current(timeline, kTimeLineEventType, line->GetStep(moment));
    if (IsScript(entry)) {
        int32_t index = int32_t(entry >> 1);
        // Both index forms are accepted: 7 becomes 100007, while 100007 stays as it is.
        if (index < kScriptCallBase) index += kScriptCallBase;
        // The script's return value is not used, but it has to be released on both the normal and
        // the error path.
        RValue result;
        SetUndefined(&result);
        try {
            Script_Perform(index, self, other, 0, &result, static_cast<RValue*>(nullptr));
        } catch (const QXQBLException& e) {
            RELEASE_RValue(&result);
            // As an event's error: the top-level handler reports it.
            QXCatchQBLException(e);
        }
        RELEASE_RValue(&result);
        return;
    }
    const auto* event = reinterpret_cast<const CEvent*>(uintptr_t(entry));
    // Pushed once per run, so an event that re-enters itself is listed twice and stays protected
    // until its outer run ends.
    g_RunningEvents.push_back(event);
    struct EndRun {
        ~EndRun()
        {
            g_RunningEvents.pop_back();
            // Nested runs end in reverse order, so pop_back removed this run's own event. Deletion
            // waits for an empty list because a nested moment may have dropped an event that an
            // outer run is still executing.
            if (!g_RunningEvents.empty()) return;
            for (CEvent* dropped : g_DroppedWhileRunning) delete dropped;
            g_DroppedWhileRunning.clear();
        }
    } end;
    // end is declared outside the try, so its destructor runs after the handler, and also when an
    // exception of another type passes through.
    try {
        event->Execute(self, other);
    } catch (const QXQBLException& e) {
        QXCatchQBLException(e);
    }
}
