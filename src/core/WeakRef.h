// CWeakRef: an object that refers to another without keeping it alive. The
// target lists its weak references and clears them when it is freed.
#pragma once

#include "core/ObjectBase.h"

class CWeakRef : public QXObjectBase {
public:
    // The object record only (kind 6, a table slot); its script-side set-up
    // ("WeakRef" class and its "ref" property) is the script runtime's.
    CWeakRef();

    // Points at target, leaving the list of the previous target; the caller
    // registers with the new target (AddWeakReference).
    void SetReference(QXObjectBase* target);

    void PreFree() override;
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCContext* context) override;

    QXObjectBase* m_pTarget;  // not owned; null once the target is gone
};
