// Which instances lie at a point, in a rectangle or ellipse, on a line, or
// under self placed somewhere.
#include <algorithm>

#include "core/Console.h"
#include "core/Error.h"
#include "runner/CollisionCommands.h"
#include "runner/CollisionCommandsSearch.h"
#include "runner/InstanceCommands.h"

using namespace collision_search;

namespace {

// ShouldUseFastCollision answers with a strategy number. This value sends a query through the
// tree, -1 ends it with no hit, and other values fall back to the direct scan in FindHits.
constexpr int kTreeSearch = 1;

// Tree searches name no candidate for targets such as -1 or -2.
bool TargetMatchesNothing(int32_t target, const char* text)
{
    if (target >= 0 || target == kTargetAll) return false;
    dbg_csol.Output("%s\n", text);
    return true;
}

// Returns null so that a query that yields an instance can report and leave in one statement. The
// callers that yield a bool ignore the result and return their own answer.
CInstance* NotAnInstance()
{
    QXError("current self is not an instance");
    return nullptr;
}

RTreeRect BoxRect(const tagQXRECT& box)
{
    // A box may have left greater than right or top greater than bottom, so the edges are sorted
    // into minimum and maximum corners. Left 40 and right 10 become a span from 10 to 40.
    return {std::min(box.left, box.right), std::min(box.top, box.bottom), std::max(box.left, box.right),
            std::max(box.top, box.bottom)};
}

// Candidates of the target that self, placed where it now is, meets: by the
// tree (when strategy says so) over self's box, else by a direct scan.
template <typename Accept>
CInstance* PlacedHits(CInstance* self, int strategy, int32_t target, CollisionList* list, Accept&& accept)
{
    // The caller must already have built its PlacedAt, because self's box is read here, and must
    // have called UpdateTree when the strategy is the tree. Both searches get false for notme, so
    // accept has to reject self. Its second argument is false for tree candidates and true for
    // scanned ones, and the callers hand it on to HitInstance.
    const int domain = self->CollisionSpace();
    if (strategy == kTreeSearch)
        return TreeHits(domain, BoxRect(self->m_bbox), self, target, false, list,
                        [&](CInstance* candidate) { return accept(candidate, false); });
    return FindHits(self, target, domain, false, list, [&](CInstance* candidate) { return accept(candidate, true); });
}

} // namespace

CInstance* Command_CollisionPoint(CInstance* self, float x, float y, int32_t target, bool precise, bool notme,
                                  CollisionList* list)
{
    if (!g_RunningRoom) return nullptr;
    // With notme set and self's own id as the target, no candidate could remain. InstanceOf is
    // tested first because self need not be an instance, and only an instance has an id to
    // compare.
    if (notme && InstanceOf(self) && target == self->m_ID) return nullptr;
    return FindHits(self, target, -1, notme, list,
                    [&](CInstance* candidate) { return HitPoint(candidate, x, y, precise); });
}

CInstance* Command_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int domain,
                                      int32_t target, bool precise, bool notme, CollisionList* list)
{
    if (!g_RunningRoom) return nullptr;
    const int strategy = ShouldUseFastCollision(target, nullptr);
    if (strategy == -1) return nullptr;
    auto hit = [&](CInstance* candidate) { return HitRectangle(candidate, x1, y1, x2, y2, precise); };
    // The scan takes the target and notme as they are, so the two early exits below apply to the
    // tree route alone.
    if (strategy != kTreeSearch) return FindHits(self, target, domain, notme, list, hit);
    if (TargetMatchesNothing(target, "not sure if this should happen")) return nullptr;
    if (notme && InstanceOf(self) && target == self->m_ID) return nullptr;
    // The tree has to be brought up to date before TreeHits reads it, and only this route pays for
    // that.
    UpdateTree();
    // The corners may come in any order, so the search rectangle is sorted: (50, 80) and (10, 20)
    // become 10, 20, 50, 80. The hit test above keeps the corners as they were passed.
    const RTreeRect rect{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    return TreeHits(domain, rect, self, target, notme, list, hit);
}

CInstance* Command_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                    bool precise, bool notme, CollisionList* list)
{
    if (!g_RunningRoom) return nullptr;
    // No strategy is asked for here: ellipses go to the direct scan, with -1 as the domain.
    return FindHits(self, target, -1, notme, list,
                    [&](CInstance* candidate) { return HitEllipse(candidate, x1, y1, x2, y2, precise); });
}

CInstance* Command_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int domain, int32_t target,
                                 bool precise, bool notme, CollisionList* list)
{
    if (!g_RunningRoom) return nullptr;
    const int strategy = ShouldUseFastCollision(target, nullptr);
    if (strategy == -1) return nullptr;
    auto hit = [&](CInstance* candidate) { return HitLine(candidate, x1, y1, x2, y2, precise); };
    if (strategy != kTreeSearch) return FindHits(self, target, domain, notme, list, hit);
    if (TargetMatchesNothing(target, "not sure if this should happen")) return nullptr;
    UpdateTree();
    // The end points go in unsorted, unlike the rectangle's corners. Sorting x and y separately
    // would turn the line from (0, 10) to (10, 0) into the other diagonal, from (0, 0) to (10,
    // 10).
    return TreeLineHits(domain, x1, y1, x2, y2, self, target, notme, list, hit);
}

CInstance* Command_InstancePosition(float x, float y, int domain, int32_t target, CollisionList* list)
{
    // There is no self in this query, so null is passed and notme is false. The point test is
    // asked for in its precise form.
    return FindHits(nullptr, target, domain, false, list,
                    [&](CInstance* candidate) { return HitPoint(candidate, x, y, true); });
}

bool Command_ObjectAt(float x, float y, int domain, int32_t target)
{
    return Command_InstancePosition(x, y, domain, target, nullptr) != nullptr;
}

CInstance* Command_InstancePlace(CInstance* self, float x, float y, int32_t target, CollisionList* list)
{
    if (!g_RunningRoom) return nullptr;
    // From here on the code uses the instance that InstanceOf returned, since self may be some
    // other kind of object.
    CInstance* placed = InstanceOf(self);
    if (!placed) return NotAnInstance();
    const int strategy = ShouldUseFastCollision(target, nullptr);
    if (strategy == -1) return nullptr;
    if (strategy == kTreeSearch) {
        if (TargetMatchesNothing(target, "Not sure if this should happen")) return nullptr;
        UpdateTree();
    }
    // Nothing uses this object by name; its lifetime is what counts. It must stay a named local,
    // because an unnamed temporary would be destroyed before PlacedHits runs.
    PlacedAt at(placed, x, y);
    return PlacedHits(placed, strategy, target, list, [&](CInstance* candidate, bool updateBoxes) {
        // Self is a possible candidate, as PlacedHits does not exclude it, and would otherwise be
        // tested against itself.
        return candidate != placed && HitInstance(candidate, placed, updateBoxes);
    });
}

bool Command_IsMeeting(CInstance* self, int32_t target, float x, float y)
{
    // Checked here as well because Command_InstancePlace looks for a running room first and would
    // return without the error when there is none. Once this passes, the same error cannot be
    // raised a second time below.
    if (!InstanceOf(self)) {
        NotAnInstance();
        return false;
    }
    return Command_InstancePlace(self, x, y, target, nullptr) != nullptr;
}

bool Command_IsEmpty(CInstance* self, float x, float y, int32_t target)
{
    // Each early exit of this method answers true: when no search can be made, nothing is found
    // and the place counts as empty.
    if (!g_RunningRoom) return true;
    CInstance* placed = InstanceOf(self);
    if (!placed) {
        NotAnInstance();
        return true;
    }
    const int strategy = ShouldUseFastCollision(target, nullptr);
    if (strategy == -1) return true;
    if (strategy == kTreeSearch) {
        if (TargetMatchesNothing(target, "not sure if this should happen")) return true;
        UpdateTree();
    }
    PlacedAt at(placed, x, y);
    // A null list is passed because only the existence of a hit matters; a non-null result means
    // the place is taken.
    return !PlacedHits(placed, strategy, target, nullptr, [&](CInstance* candidate, bool updateBoxes) {
        return candidate->m_ID != placed->m_ID && HitInstance(candidate, placed, updateBoxes);
    });
}

bool Command_IsFree(CInstance* self, float x, float y)
{
    // The instance check comes before the room check, so a wrong self is reported even when no
    // room is running. Command_IsEmpty does it the other way round.
    CInstance* placed = InstanceOf(self);
    if (!placed) {
        NotAnInstance();
        return true;
    }
    if (!g_RunningRoom) return true;
    // Solid instances are always in the trees, except managed ones while a
    // rollback game runs.
    const int strategy = enableManagedObjects ? 2 : kTreeSearch;
    // Strategy 2 is not kTreeSearch, so PlacedHits then scans directly and the tree need not be
    // updated.
    if (strategy == kTreeSearch) UpdateTree();
    PlacedAt at(placed, x, y);
    return !PlacedHits(placed, strategy, kTargetAll, nullptr, [&](CInstance* candidate, bool updateBoxes) {
        // The cheap tests for the solid flag and for self's own id come first, so HitInstance runs
        // only for other solid instances.
        return (candidate->m_InstanceFlags & INSTANCE_SOLID) && candidate->m_ID != placed->m_ID &&
               HitInstance(candidate, placed, updateBoxes);
    });
}

void Command_DestroyAt(float x, float y)
{
    ForEachCandidate(kTargetAll, [&](CInstance* candidate) {
        // The flags are read when a candidate's turn comes, not collected beforehand, and a
        // candidate with any bit of the skip mask is passed over without a hit test.
        if (!(candidate->m_InstanceFlags & INSTANCE_SKIP_MASK) && HitPoint(candidate, x, y, true))
            Command_Destroy(candidate);
        // The walk gets the same answer whether or not the candidate was destroyed, so a hit is
        // not reported back as a result.
        return false;
    });
}

void Command_ChangeAt(float x, float y, int objectIndex, bool runEvents)
{
    // The index is checked once before the walk, so a bad one gives a single error and leaves the
    // instances unchanged.
    if (!Object_Exists(objectIndex)) {
        QXError("Asking to change into non-existing object: %d", objectIndex);
        return;
    }
    ForEachCandidate(kTargetAll, [&](CInstance* candidate) {
        if (!(candidate->m_InstanceFlags & INSTANCE_SKIP_MASK) && HitPoint(candidate, x, y, true))
            Command_Change(candidate, objectIndex, runEvents);
        return false;
    });
}
