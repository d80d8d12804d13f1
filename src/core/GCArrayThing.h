// GCArrayThing: the collected holder of an array record (object kind 5). It
// marks the array's elements and, when it dies, releases and frees them.
#pragma once

#include "core/ObjectBase.h"

struct RefDynamicArrayOfRValue;

class GCArrayThing : public QXObjectBase {
public:
    // A holder with a new all-zero record; the array code fills the record.
    GCArrayThing();
    ~GCArrayThing() override;

    bool Mark4GC(uint32_t* bits, int bitCount) override;
    bool MarkMoreChildren4GC() override;
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCContext* context) override;

    RefDynamicArrayOfRValue* m_pArray;  // owned
    // The next element to grey while the elements are greyed in parts; -1
    // when no greying is in progress.
    int32_t m_greyNext = -1;
};
