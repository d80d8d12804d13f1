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
#include <vector>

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

// The first record the with-iterator yields for a target whose instance
// flags have neither 0x1 nor 0x100000 set: -1 self, -2 other, -5 the global
// object, an id that instance, -3 and object indices their instances.
QXObjectBase* WithObj_FirstLive(int target, QXObjectBase* self, QXObjectBase* other);
// The live targets of a with-block (created, neither dead, deactivated nor
// provisionally dead), each once, in discovery order, replacing found's
// contents: every instance for -3, else an object's instances and then the
// pending changes and activations of it or a descendant.
void WithTargets_Collect(int target, QXObjectBase* self, QXObjectBase* other, std::vector<QXObjectBase*>& found);
// The instance of an id when it is a live with-target, else null.
QXObjectBase* WithTargets_Instance(int id);

// Hands the interpreter these walks and the object table's lookups
// (vm/InstanceServices.h); start-up calls it before any code runs.
void Object_ConnectInstanceServices();
