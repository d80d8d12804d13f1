// CWeakRef: an object ("WeakRef") that refers to another without keeping it
// alive. The target lists its weak references and clears them when it is
// freed; the weak reference stays alive while its target does.
#pragma once

#include "core/ObjectBase.h"

class CInstance;

class CWeakRef : public QXObjectBase {
public:
    // Kind 6, a table slot and the generation of new objects, set up as a
    // "WeakRef" struct whose "ref" property reads the target.
    CWeakRef();

    // Points at target, leaving the list of the previous target; the caller
    // registers with the new target (AddWeakReference).
    void SetReference(QXObjectBase* target);

    void PreFree() override;
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCContext* context) override;

    QXObjectBase* m_pTarget;  // not owned; null once the target is gone
};

// The script-object set-up of a new weak reference (result holds it).
void JS_WeakRefObjectConstructor(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Getter of "ref": the target as a struct value, undefined once it is gone.
RValue& WeakRef_prop_GetRef(QXObjectBase* self, QXObjectBase* other, RValue& result, int argc, RValue** args);
