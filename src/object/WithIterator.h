// WithObjIterator: the walk over the instances that a target names.
//   -1 self, -2 other, -5 the global object: that one record, once;
//   -3: the running room's active list from its head;
//   100000 and above: the instance with that id;
//   an object index: (1) its recursive instance list, (2) instances on the
//   instance-change list now of the object or a descendant, (3) instances
//   of the pending activation set still stored on the deactivated list, of
//   the object or a descendant, (4) with includeDeactivated, the room's
//   deactivated instances of the object or a descendant.
// No flags are tested: dead or deactivated instances are yielded and the
// caller skips what it must. An instance can be yielded twice (walks 1 and 2).
// The position advances only in Next, after the caller's work: instances
// appended meanwhile to a list not yet finished are still reached.
#pragma once

#include <cstdint>

class CInstance;
class CObjectQB;
class QXObjectBase;
struct ObjectInstanceNode;

class WithObjIterator {
public:
    WithObjIterator(int32_t target, QXObjectBase* self, QXObjectBase* other, bool includeDeactivated);

    // The current record (for -1, -2 and -5 possibly not an instance), or
    // null when the walk is over.
    CInstance* operator*() const { return m_pCurrent; }
    void Next();

private:
    enum class State { Done, Single, RoomList, ObjectList, ChangeList, PendingSet, DeactivatedList };

    // From the current state onwards, the first instance to yield.
    void Settle();
    bool OfObject(const CInstance* instance) const;

    State m_state = State::Done;
    int32_t m_target;
    bool m_includeDeactivated;
    CObjectQB* m_pObject = nullptr;
    CInstance* m_pCurrent = nullptr;
    CInstance* m_pListInstance = nullptr;       // room list walks
    ObjectInstanceNode* m_pNode = nullptr;      // the object's recursive list
    int32_t m_index = 0;                        // change list index or set slot
};
