// Animation curves: named assets made of channels, each a function of one
// variable given by control points and a type (linear, smooth, Bezier).
// Curves come from the game data ("ACRV"), from sequence tracks and keys
// (the embedded form) and from script; the curve table gives the game's
// curves and the registered ones stable slot numbers. How a channel turns
// its points into values is sequence/CurveEval.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sequence/SequenceBase.h"

// One control point (object kind 13); the handles serve Bezier channels only.
class CCurvePoint : public CSequenceBaseClass {
public:
    CCurvePoint();
    ~CCurvePoint() override;

    float m_x = 0.0f;
    float m_value = 0.0f;
    float m_inDX = 0.0f;   // to the control point before the point
    float m_inDY = 0.0f;
    float m_outDX = 0.0f;  // to the control point after it
    float m_outDY = 0.0f;
};

// One (x, value) pair of a channel's evaluated polyline.
struct CurveCachedPoint {
    float x;
    float value;
};

enum AnimCurveType : int32_t { kAnimCurveLinear = 0, kAnimCurveSmooth = 1, kAnimCurveBezier = 2 };

// One channel (object kind 12). Points are shared objects and stay in the
// order given; evaluation expects x to rise along the list.
class CAnimCurveChannel : public CSequenceBaseClass {
public:
    CAnimCurveChannel();
    ~CAnimCurveChannel() override;
    bool Mark4GC(uint32_t* bits, int bitCount) override;
    // Rebuilds the cached points when a point changed since the channel did.
    void UpdateDirtiness() override;

    // The channel's value at x, clamped to [0, 1] first; builds or rebuilds
    // the cached points when they are stale. With fewer than two cached
    // points: the one point's value, or 0 with none.
    float Evaluate(float x);
    // Brings the cached points up to date (built when missing, rebuilt when
    // a point changed), looking at the points once per counter value.
    void RefreshCachedPoints();
    // Rebuilds the cached points by type; the change index rises to the
    // newest point's. Every caller passes (false, true, true).
    void UpdateCachedPoints(bool first, bool clamp, bool normalise);
    void ComputeCatmullRom(bool first, bool clamp, bool normalise);
    void ComputeBezier();

    // Stores a point (through the write barrier); index == count appends.
    void SetPoint(size_t index, CCurvePoint* point);
    // Replaces the list and discards the cached points.
    void SetPoints(const std::vector<CCurvePoint*>& points);
    // Discards the cached points and takes a new change index (type,
    // iterations or the point list set).
    void DiscardCachedPoints();

    std::optional<std::string> m_name;
    int32_t m_type = kAnimCurveLinear;
    int32_t m_iterations = 16;
    std::vector<CCurvePoint*> m_points;
    // Empty until built; a rebuild refills the same storage.
    std::vector<CurveCachedPoint> m_cachedPoints;
};

// One curve (object kind 11).
class CAnimCurve : public CSequenceBaseClass {
public:
    CAnimCurve();
    ~CAnimCurve() override;
    bool Mark4GC(uint32_t* bits, int bitCount) override;
    void Free(bool keepMap) override;
    void PreFree() override;
    // The change index rises to the newest of its channels'.
    void UpdateDirtiness() override;

    // Appends channel c's cached points, placed on a timeline (x at
    // start + x * length, values times scale), to a parameter track's cache
    // row. Nothing for a channel index outside the channels.
    void Evaluate(std::vector<CurveCachedPoint>& row, int32_t channel, float start, float length, float scale);

    // Stores a channel (through the write barrier); index == count appends.
    void SetChannel(size_t index, CAnimCurveChannel* channel);
    // After a change of its name or channel list: the dirtiness brought up
    // to date, then a new change index.
    void NoteChanged();

    int32_t m_index = -1;  // slot in the curve table; -1 outside it
    std::optional<std::string> m_name;
    std::vector<CAnimCurveChannel*> m_channels;
    bool m_fromGameData = false;
};

// The global curve table: the game's curve assets (slot = asset index), the
// curves tracks own and those scripts make. A curve in the table is in the
// collector's global object set.
class CAnimCurveManager {
public:
    ~CAnimCurveManager();
    // A new empty curve in the first empty slot (the table doubles when its
    // live count reaches its length).
    CAnimCurve* GetNewCurve();
    // Null outside the slots or for an empty slot.
    CAnimCurve* GetCurveFromID(int32_t index) const;
    // Takes the curve out of the table; nothing for null or a curve not in it.
    void FreeCurve(CAnimCurve* curve);
    bool IsLiveCurve(const CAnimCurve* curve) const;
    // Every curve leaves the table and the global object set.
    void Clear();
    // Empties the slot that holds the curve, if any (the collector is freeing it).
    void Forget(CAnimCurve* curve);
    // N empty slots with a live count of N (the chunk's count, empty slots included).
    void Reset(int32_t slots);
    void Place(int32_t slot, CAnimCurve* curve);

    int32_t LiveCount() const { return m_liveCount; }
    int32_t Length() const { return int32_t(m_slots.size()); }

private:
    int32_t m_liveCount = 0;
    std::vector<CAnimCurve*> m_slots;
};

extern CAnimCurveManager g_AnimCurveManager;

// Reads the "ACRV" chunk into the curve table. False, with the load error
// logged, when a count, offset or record lies outside the chunk or a name
// outside the game file; the table is then left empty.
bool AnimCurve_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
// Reads one embedded curve record (no name) from [*cursor, end): a new curve
// in the table when registered, else one outside it. Null, with the load
// error logged and the cursor unmoved, when the record runs past end; the
// cursor stands after the record otherwise.
CAnimCurve* SequenceRealCurve_Load(const uint8_t** cursor, const uint8_t* end, const uint8_t* base, bool registered);
// At the game's end: every curve leaves the table.
void AnimCurve_Quit();
// At start-up: the other sequence objects reach the curve table through
// the links of sequence/SequenceBase.h.
void AnimCurve_ConnectTables();

bool AnimCurve_Exists(int32_t index);
// Null outside the slots, for an empty slot or a curve without a name.
const char* AnimCurve_Name(int32_t index);
// The first slot whose curve has exactly this name, or -1.
int32_t AnimCurve_Find(const char* name);
// Appends every occupied slot's index, in slot order.
void AnimCurve_List(std::vector<int32_t>& out);
