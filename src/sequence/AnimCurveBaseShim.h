// Temporary base of the curve classes until the sequence object model's
// CSequenceBaseClass is merged in: the same names and meaning (a change
// index and an update index over the global change counter), nothing more.
#pragma once

#include <cstdint>

#include "core/ObjectBase.h"
#include "sequence/KeyframeStore.h"

class CSequenceBaseClass : public QXObjectBase {
public:
    CSequenceBaseClass();
    ~CSequenceBaseClass() override;
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCContext* context) override;

    // Raises the change index to the newest one found below the object.
    virtual void UpdateDirtiness() {}
    // Whether the object, or what its UpdateDirtiness consults, changed after
    // the counter value since; the parts are looked at once per counter value.
    virtual bool IsDirty(int32_t since);
    virtual void MarkDirty();

    int32_t m_changeIndex;
    int32_t m_updateIndex;
};
