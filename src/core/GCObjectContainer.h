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
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCContext* context) override;

    GCObjectSet* m_pObjects;  // key = value = member
};

// The global container, made on first need as an object of the oldest
// generation and a root of it.
GCObjectContainer* GCObjectContainer_Global();
