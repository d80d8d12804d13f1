// GCObjectContainer (object kind 7): a collected set of objects that keeps
// its members alive. The global one holds what native code keeps alive
// until it says otherwise: instances in rooms, shared prototypes, statics,
// proxies and handlers.
#pragma once

#include "core/ObjectBase.h"

using GCObjectSet = CHashMap<QXObjectBase*, QXObjectBase*, 3>;

class GCObjectContainer : public QXObjectBase {
public:
    GCObjectContainer();
    ~GCObjectContainer() override;

    bool Mark4GC(uint32_t* bits, int bitCount) override;
    bool MarkMoreChildren4GC() override;
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCContext* context) override;

    // Membership changes go through these, which keep a greying of the
    // members in progress from missing one that the change moved.
    void AddMember(QXObjectBase* object);
    bool RemoveMember(QXObjectBase* object);
    void ShrinkMembers(int size);

    GCObjectSet* m_pObjects;  // key = value = member
    // The next slot of m_pObjects to grey while the members are greyed in
    // parts; -1 when no greying is in progress.
    int32_t m_greyNext = -1;
};

// The global container, made on first need as an object of the oldest
// generation and a root of it.
GCObjectContainer* GCObjectContainer_Global();
