// Timelines: moments, each a step number and what runs at it, kept in
// strictly increasing step order; the timeline table by asset index with its
// names; the "TMLN" reader; and running one moment on an instance.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CEvent;
class CInstance;

// A moment entry: a compiled event (low bit 0, owned), a script call index
// times 2 plus 1, or 0 for nothing.
using TimeLineEntry = uint64_t;

class CTimeLine {
public:
    CTimeLine() = default;
    // Deletes the compiled events it owns.
    ~CTimeLine();
    CTimeLine(const CTimeLine&) = delete;
    CTimeLine& operator=(const CTimeLine&) = delete;

    int32_t GetCount() const { return int32_t(m_steps.size()); }
    // 0 for a moment index outside the timeline.
    int32_t GetStep(int32_t moment) const;
    TimeLineEntry GetEvent(int32_t moment) const;
    // The moment with exactly that step; -1 when none.
    int32_t Find(int32_t step) const;
    // The first moment whose step is at least position; the count when none.
    int32_t FindLarger(double position) const;
    // The last moment whose step is at most position; -1 when none.
    int32_t FindSmaller(double position) const;

    // Inserts a script moment in step order; nothing when the step exists.
    void AddMomentScript(int32_t step, int32_t script);
    // The existing moment of that step runs the script instead; nothing
    // when there is no such moment.
    void MakeMomentScript(int32_t step, int32_t script);
    // Inserts a moment that owns a compiled event; nothing (the event
    // deleted) when the step exists.
    void AddMomentEvent(int32_t step, CEvent* event);
    void DeleteMoment(int32_t step);
    void Clear();

private:
    static void Drop(TimeLineEntry entry);
    void Insert(int32_t step, TimeLineEntry entry);

    std::vector<int32_t> m_steps;
    std::vector<TimeLineEntry> m_entries;
};

// Start-up and shut-down of the table.
void TimeLine_Init();
// Reads the "TMLN" chunk. A count, record, name, moment list or event
// record outside the game file, or steps out of increasing order, refuse
// the chunk (logged as the other chunks' refusals are) and leave no table.
bool TimeLine_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
bool TimeLine_Prepare();
void TimeLine_Quit();
void FINALIZE_Timeline_Main();

// Slots, empty ones included; and slots that hold a timeline.
int32_t TimeLine_Number();
int32_t CountTimelines();
bool TimeLine_Exists(int32_t index);
// Null for an index outside the table or an empty slot.
CTimeLine* TimeLine_Data(int32_t index);
// "<undefined>" when the slot holds no timeline.
const char* TimeLine_Name(int32_t index);
// The lowest slot holding a timeline of exactly that name; -1 when none.
int32_t TimeLine_Find(const char* name);
void TimeLine_List(std::vector<int32_t>& out);
// A new empty timeline "__newtimeline<index>" in a new slot; its index.
int32_t TimeLine_Add();
// False when the slot holds no timeline. Slots are never reused.
bool TimeLine_Delete(int32_t index);

// Runs one moment on self, unless a room change is pending; the current
// object, event type and number name the timeline, its pseudo-type and the
// moment's step while it runs.
void Perform_Event_TimeLine(CInstance* self, CInstance* other, int32_t timeline, int32_t moment);

// The event type that errors inside a timeline moment report.
constexpr int32_t kTimeLineEventType = 100000;
