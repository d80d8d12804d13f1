/*
 * Builds animation curves from game data and from records embedded in sequences, and keeps them in
 * a table of numbered slots. Loading has two steps: the checks walk a record without building
 * anything, then the builders read the same bytes with no checks of their own, so the order cannot
 * be swapped. Points, channels and curves carry change indices drawn from one shared counter, and
 * a newer index on a lower level makes the level above refresh itself. A curve in the table is
 * also registered with the collector, and the two registrations end together.
 */
#include "sequence/AnimCurve.h"

#include <cstdio>
#include <cstring>

#include "core/ByteOrder.h"
#include "core/ChunkWalker.h"
#include "core/CollectorHooks.h"
#include "core/WadView.h"
#include "sequence/AnimCurveProperties.h"

CAnimCurveManager g_AnimCurveManager;

namespace {

constexpr uint32_t kCurveHeaderSize = 12;    // name, a word not read, channel count
constexpr uint32_t kEmbeddedHeaderSize = 8;  // a word not read, channel count
constexpr uint32_t kChannelHeaderSize = 16;  // name, type, iterations, point count
constexpr uint32_t kPointSize = 24;          // six floats

// Copies the four bytes rather than casting the pointer, so a record need not be aligned. The
// bytes are taken in the host's order.
float CurveFloatAt(const uint8_t* p)
{
    float f;
    memcpy(&f, p, 4);
    return f;
}

// Where the curve data may lie: [begin, end) as offsets into the game file.
struct CurveBounds {
    const uint8_t* base;
    uint64_t begin;
    uint64_t end;
    // Subtracting from end, not adding to at, keeps a huge size from wrapping round, and at <= end
    // must hold before the subtraction. With begin 100 and end 120, 12 bytes at 108 fit and 12
    // bytes at 109 do not.
    bool Has(uint64_t at, uint64_t size) const { return at >= begin && at <= end && size <= end - at; }
};

// Checks the channels of a record whose channel count stands at countAt;
// on success next is the offset after the last point. what names the curve
// in the refusal.
bool CheckCurveChannels(const CurveBounds& bounds, const WadView& file, uint64_t countAt, const char* what,
                        uint64_t& next)
{
    // The caller must already have checked that these four bytes lie inside the bounds.
    const int32_t channels = int32_t(ReadU32(bounds.base + countAt));
    if (channels < 0) return ChunkLoadRefused("%s: its channel count %d is negative", what, channels);
    uint64_t at = countAt + 4;
    for (int32_t c = 0; c < channels; ++c) {
        if (!bounds.Has(at, kChannelHeaderSize))
            return ChunkLoadRefused("%s: channel %d of its %d runs past the end of its data", what, c, channels);
        const uint32_t nameAt = ReadU32(bounds.base + at);
        if (nameAt != 0 && !file.Text(nameAt))
            return ChunkLoadRefused("%s: the name of channel %d at offset %u lies outside the game file", what, c,
                                    nameAt);
        // The sign is tested before the count is widened, since a negative count would become a
        // huge unsigned one. The product is taken in 64 bits: a channel of 3 points needs 16 + 3 *
        // 24 = 88 bytes, which is also the step to the next channel.
        const int32_t points = int32_t(ReadU32(bounds.base + at + 12));
        if (points < 0 || !bounds.Has(at + kChannelHeaderSize, uint64_t(points) * kPointSize))
            return ChunkLoadRefused("%s: the %d points of channel %d run past the end of its data", what, points, c);
        at += kChannelHeaderSize + uint64_t(points) * kPointSize;
    }
    next = at;
    return true;
}

// Builds the channels of a checked record into the curve; p is at the
// channel count and ends after the last point.
void ReadCurveChannels(CAnimCurve* curve, const uint8_t*& p, const uint8_t* base)
{
    const int32_t channels = int32_t(ReadU32(p));
    p += 4;
    curve->m_channels.reserve(size_t(channels));
    // Indices are taken from the top down, for instance curve 5, channel 7, first point 9, as each
    // constructor draws one too. Every point thus ends up newer than its channel, and the
    // channel's first dirtiness check builds its cached points. Marking the channel after its
    // points would hide them.
    curve->MarkDirty();
    for (int32_t c = 0; c < channels; ++c) {
        auto* channel = new CAnimCurveChannel();
        // The curve starts without channels, so c equals the list's size each time and SetChannel
        // appends.
        curve->SetChannel(size_t(c), channel);
        if (const uint32_t nameAt = ReadU32(p)) channel->m_name = reinterpret_cast<const char*>(base + nameAt);
        channel->m_type = int32_t(ReadU32(p + 4));
        channel->m_iterations = int32_t(ReadU32(p + 8));
        const int32_t points = int32_t(ReadU32(p + 12));
        p += kChannelHeaderSize;
        channel->m_points.reserve(size_t(points));
        channel->MarkDirty();
        for (int32_t i = 0; i < points; ++i, p += kPointSize) {
            auto* point = new CCurvePoint();
            channel->SetPoint(size_t(i), point);
            point->m_x = CurveFloatAt(p);
            point->m_value = CurveFloatAt(p + 4);
            point->m_inDX = CurveFloatAt(p + 8);
            point->m_inDY = CurveFloatAt(p + 12);
            point->m_outDX = CurveFloatAt(p + 16);
            point->m_outDY = CurveFloatAt(p + 20);
            point->MarkDirty();
        }
        // The channel was stored before its points: tell the collector again.
        DeterminePotentialRoot(curve, channel);
    }
}

} // namespace

// Points ------------------------------------------------------------------

CCurvePoint::CCurvePoint() : CSequenceBaseClass(OBJECT_KIND_CURVE_POINT)
{
    m_class = "CurvePoint";
    m_prototype = AnimCurve_PointPrototype();
    DeterminePotentialRoot(this, m_prototype);
}

CCurvePoint::~CCurvePoint() = default;

// Channels ----------------------------------------------------------------

CAnimCurveChannel::CAnimCurveChannel() : CSequenceBaseClass(OBJECT_KIND_ANIMCURVE_CHANNEL)
{
    m_class = "AnimationCurveChannel";
    m_prototype = AnimCurve_ChannelPrototype();
    DeterminePotentialRoot(this, m_prototype);
}

CAnimCurveChannel::~CAnimCurveChannel() = default;

bool CAnimCurveChannel::Mark4GC(uint32_t* bits, int bitCount)
{
    // When the base returns false the points are not reported. Otherwise each one is passed on as
    // a reference held by this channel.
    if (!QXObjectBase::Mark4GC(bits, bitCount)) return false;
    for (CCurvePoint* point : m_points)
        if (point) AddGCRefObj(point, false, this, false);
    return true;
}

void CAnimCurveChannel::UpdateDirtiness()
{
    // One newer point is enough to stop at, because the rebuild covers the whole list. IsDirty
    // calls this at most once per counter value.
    for (CCurvePoint* point : m_points) {
        if (point && point->IsDirty(m_changeIndex)) {
            UpdateCachedPoints(false, true, true);
            return;
        }
    }
}

void CAnimCurveChannel::SetPoint(size_t index, CCurvePoint* point)
{
    // An index past the end appends without leaving a gap: index 7 in a list of 3 lands at 3.
    // Script writes are range-checked before they get here.
    if (index < m_points.size()) m_points[index] = point;
    else m_points.push_back(point);
    DeterminePotentialRoot(this, point);
}

void CAnimCurveChannel::SetPoints(const std::vector<CCurvePoint*>& points)
{
    m_points = points;
    for (CCurvePoint* point : m_points) DeterminePotentialRoot(this, point);
    DiscardCachedPoints();
}

void CAnimCurveChannel::DiscardCachedPoints()
{
    // The new index also makes the owning curve see this channel as changed.
    m_cachedPoints.clear();
    m_changeIndex = int32_t(GetNextSeqObjChangeIndex());
}

// Curves ------------------------------------------------------------------

CAnimCurve::CAnimCurve() : CSequenceBaseClass(OBJECT_KIND_ANIMCURVE)
{
    m_class = "AnimationCurve";
    m_prototype = AnimCurve_CurvePrototype();
    DeterminePotentialRoot(this, m_prototype);
}

CAnimCurve::~CAnimCurve() = default;

bool CAnimCurve::Mark4GC(uint32_t* bits, int bitCount)
{
    if (!QXObjectBase::Mark4GC(bits, bitCount)) return false;
    for (CAnimCurveChannel* channel : m_channels)
        if (channel) AddGCRefObj(channel, false, this, false);
    return true;
}

void CAnimCurve::PreFree()
{
    // The slot is emptied before the base goes on, so the table does not keep a pointer to a curve
    // being freed. For a curve outside the table this does nothing.
    g_AnimCurveManager.Forget(this);
    CSequenceBaseClass::PreFree();
}

void CAnimCurve::Free(bool keepMap)
{
    // The base runs PreFree first, which takes the curve out of the table.
    CSequenceBaseClass::Free(keepMap);
}

void CAnimCurve::UpdateDirtiness()
{
    // The result is the highest index among the curve and its channels. From 10, with channels at
    // 12 and 11, the first raises it to 12 and the second leaves it there. IsDirty has to come
    // first in the condition, since it may raise the channel's own index from its points.
    const int32_t since = m_changeIndex;
    for (CAnimCurveChannel* channel : m_channels)
        if (channel && channel->IsDirty(since) && channel->m_changeIndex > m_changeIndex)
            m_changeIndex = channel->m_changeIndex;
}

void CAnimCurve::SetChannel(size_t index, CAnimCurveChannel* channel)
{
    if (index < m_channels.size()) m_channels[index] = channel;
    else m_channels.push_back(channel);
    DeterminePotentialRoot(this, channel);
}

void CAnimCurve::NoteChanged()
{
    // Called for its effect, not its answer: the channels absorb pending point changes before the
    // curve takes an index above theirs.
    IsDirty(m_changeIndex);
    m_changeIndex = int32_t(GetNextSeqObjChangeIndex());
}

// The curve table ---------------------------------------------------------

CAnimCurveManager::~CAnimCurveManager()
{
    // At process exit the collector may be gone: the runner's end emptied
    // the table while it was there (AnimCurve_Quit).
    m_slots.clear();
}

CAnimCurve* CAnimCurveManager::GetNewCurve()
{
    auto* curve = new CAnimCurve();
    // Lengths run 0, 1, 2, 4 and so on. After a load of 5 slots with 2 empty, the live count is
    // still 5, so the table grows to 10, yet the scan below starts at 0 and hands out the first of
    // the empty slots.
    if (m_liveCount >= Length()) m_slots.resize(m_slots.empty() ? 1 : m_slots.size() * 2, nullptr);
    for (size_t i = 0; i < m_slots.size(); ++i) {
        if (m_slots[i]) continue;
        Place(int32_t(i), curve);
        ++m_liveCount;
        return curve;
    }
    // Not reached: the live count never falls below the occupied slots.
    m_slots.push_back(nullptr);
    Place(Length() - 1, curve);
    ++m_liveCount;
    return curve;
}

void CAnimCurveManager::Place(int32_t slot, CAnimCurve* curve)
{
    // Neither the slot's range nor the live count is handled here: GetNewCurve counts the curve
    // itself, and the loader relies on the count Reset has set.
    m_slots[size_t(slot)] = curve;
    curve->m_index = slot;
    AddGlobalObject(curve);
}

CAnimCurve* CAnimCurveManager::GetCurveFromID(int32_t index) const
{
    return index >= 0 && index < Length() ? m_slots[size_t(index)] : nullptr;
}

void CAnimCurveManager::Forget(CAnimCurve* curve)
{
    // Null has to be turned away, as it would match an empty slot and lower the live count. A
    // second call for the same curve finds no slot, so the count drops once.
    if (!curve) return;
    for (CAnimCurve*& slot : m_slots) {
        if (slot != curve) continue;
        slot = nullptr;
        --m_liveCount;
        curve->m_index = -1;
        RemoveGlobalObject(curve);
        return;
    }
}

// The table lets go of the curve, but the object is not deleted here.
void CAnimCurveManager::FreeCurve(CAnimCurve* curve) { Forget(curve); }

bool CAnimCurveManager::IsLiveCurve(const CAnimCurve* curve) const
{
    // Only pointer values are compared, so the curve itself is not read. Null would otherwise
    // match an empty slot.
    if (!curve) return false;
    for (const CAnimCurve* slot : m_slots)
        if (slot == curve) return true;
    return false;
}

void CAnimCurveManager::Clear()
{
    for (CAnimCurve*& slot : m_slots) {
        if (!slot) continue;
        slot->m_index = -1;
        RemoveGlobalObject(slot);
        slot = nullptr;
    }
    m_slots.clear();
    m_slots.shrink_to_fit();
    m_liveCount = 0;
}

void CAnimCurveManager::Reset(int32_t slots)
{
    Clear();
    // The count must not be negative, since the cast would turn it into a huge size; the loader
    // checks this first.
    m_slots.assign(size_t(slots), nullptr);
    m_liveCount = slots;
}

// Readers -----------------------------------------------------------------

bool AnimCurve_Load(const uint8_t* data, uint32_t length, const uint8_t* base)
{
    g_AnimCurveManager.Clear();
    const WadView file;
    // Record offsets count from the start of the game file, so the chunk's limits are expressed
    // the same way.
    const CurveBounds chunk{base, uint64_t(data - base), uint64_t(data - base) + length};
    if (length < 8) return ChunkLoadRefused("The ACRV chunk is too short to hold its count");
    const int32_t count = int32_t(ReadU32(data + 4));
    // The check above keeps length - 8 from wrapping. A chunk of 20 bytes has room for 3 offsets.
    if (count < 0 || !FileRangeInside(length - 8, 0, uint64_t(count) * 4))
        return ChunkLoadRefused("The ACRV chunk claims %d curves beyond its end", count);
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32(data + 8 + 4 * i);
        // A zero offset marks an empty slot; the curves after it keep their numbers.
        if (at == 0) continue;
        char what[48];
        snprintf(what, sizeof what, "Animation curve %d", i);
        if (!chunk.Has(at, kCurveHeaderSize))
            return ChunkLoadRefused("%s: its record at offset %u lies outside the ACRV chunk", what, at);
        const uint32_t nameAt = ReadU32(base + at);
        if (nameAt != 0 && !file.Text(nameAt))
            return ChunkLoadRefused("%s: its name at offset %u lies outside the game file", what, nameAt);
        uint64_t next = 0;
        if (!CheckCurveChannels(chunk, file, uint64_t(at) + 8, what, next)) return false;
    }
    // Reached once every record has passed, so a refusal in the middle leaves no half-filled
    // table.
    g_AnimCurveManager.Reset(count);
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32(data + 8 + 4 * i);
        if (at == 0) continue;
        auto* curve = new CAnimCurve();
        if (const uint32_t nameAt = ReadU32(base + at)) curve->m_name = reinterpret_cast<const char*>(base + nameAt);
        const uint8_t* p = base + at + 8;
        ReadCurveChannels(curve, p, base);
        curve->m_fromGameData = true;
        g_AnimCurveManager.Place(i, curve);
    }
    return true;
}

CAnimCurve* SequenceRealCurve_Load(const uint8_t** cursor, const uint8_t* end, const uint8_t* base, bool registered)
{
    const WadView file;
    const uint64_t at = uint64_t(*cursor - base);
    const CurveBounds bounds{base, at, uint64_t(end - base)};
    uint64_t next = 0;
    if (!bounds.Has(at, kEmbeddedHeaderSize)) {
        ChunkLoadRefused("The animation curve at offset %llu runs past the end of its data", (unsigned long long)at);
        return nullptr;
    }
    char what[64];
    snprintf(what, sizeof what, "The animation curve at offset %llu", (unsigned long long)at);
    if (!CheckCurveChannels(bounds, file, at + 4, what, next)) return nullptr;
    // Created after the check, so a refused record takes no slot.
    CAnimCurve* curve = registered ? g_AnimCurveManager.GetNewCurve() : new CAnimCurve();
    const uint8_t* p = *cursor + 4;
    ReadCurveChannels(curve, p, base);
    *cursor = p;
    return curve;
}

void AnimCurve_Quit() { g_AnimCurveManager.Clear(); }

void AnimCurve_ConnectTables()
{
    // Both lambdas go to the global table when called, so a later load needs no reconnecting.
    g_SequenceTableLinks.curveAt = [](int32_t index) { return g_AnimCurveManager.GetCurveFromID(index); };
    g_SequenceTableLinks.releaseOwnedCurve = [](CAnimCurve* curve) { g_AnimCurveManager.FreeCurve(curve); };
}

bool AnimCurve_Exists(int32_t index) { return g_AnimCurveManager.GetCurveFromID(index) != nullptr; }

const char* AnimCurve_Name(int32_t index)
{
    const CAnimCurve* curve = g_AnimCurveManager.GetCurveFromID(index);
    // The text belongs to the curve and is valid until its name changes or it is destroyed.
    return curve && curve->m_name ? curve->m_name->c_str() : nullptr;
}

int32_t AnimCurve_Find(const char* name)
{
    // Comparing a std::string with a null pointer is undefined, so null is answered first.
    if (!name) return -1;
    for (int32_t i = 0; i < g_AnimCurveManager.Length(); ++i) {
        const CAnimCurve* curve = g_AnimCurveManager.GetCurveFromID(i);
        if (curve && curve->m_name && *curve->m_name == name) return i;
    }
    return -1;
}

void AnimCurve_List(std::vector<int32_t>& out)
{
    for (int32_t i = 0; i < g_AnimCurveManager.Length(); ++i)
        if (g_AnimCurveManager.GetCurveFromID(i)) out.push_back(i);
}
