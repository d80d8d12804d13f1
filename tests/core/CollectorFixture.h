// A clean collector for each test: a fresh global object (an old root), no
// cycle running, and collection switched on. Objects are linked through
// numbered variables; weak references watch whether an object still lives.
#pragma once

#include <gtest/gtest.h>

#include "ValueFixture.h"
#include "core/CollectorHooks.h"
#include "core/CollectorState.h"
#include "core/GCArrayThing.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "core/RunSwitches.h"
#include "core/WeakRef.h"

class CollectorFixture : public ValueFixture {
protected:
    static constexpr int kFirstSlot = 200000;  // variable slots the tests link through

    void SetUp() override
    {
        MemoryManager::Init();
        g_GCMainThreadKnown = false;  // no runner has named its main thread
        g_Switches.headless = false;
        GCDrainThread();
        GCstate = GCSTATE_IDLE;
        for (int g = 0; g < GC_GENERATION_COUNT; ++g) GCGens[g].m_index = g;
        fDoGC = true;
        fForceSingleGC = false;
        UseMultithreadedGC = TargetMultithreadedGC = false;
        GCYoungDuringOld = true;
        GenToCollectHint = -1;
        GClastnumslotobjects = -1;
        NewObjGCgen = 0;
        // Whatever earlier tests left goes now.
        FreeAllObjects();
        Collect(4);
        ResetGC();
        // A game's reset keeps the cycle times; a test must not inherit the
        // last test's, which steer how long a cycle waits for its sweep.
        for (CGCGeneration& gen : GCGens) gen.m_cycleTime = gen.m_prevCycleTime = -1;
        g_GCShuttingDown = false;
        CreateGlobalObject();
        m_nextSlot = kFirstSlot;
    }

    void TearDown() override
    {
        GCDrainThread();
        GCstate = GCSTATE_IDLE;
        GC_opt_targetframeexectime = 100;
        UseMultithreadedGC = TargetMultithreadedGC = false;
        GCYoungDuringOld = true;
        ValueFixture::TearDown();
        // Later tests expect empty reuse lists.
        FreeAllObjects();
        Collect(4);
        ResetGC();  // no root set names what FreeAll deletes
        QXObjectBase::FreeAll();
    }

    // A complete forced collection of generation gen.
    static void Collect(int gen) { DoGenerationalGC(gen); }

    static QXObjectBase* NewStruct() { return QXObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT); }

    static RValue ObjectValue(QXObjectBase* object)
    {
        RValue v;
        v.pObj = object;
        v.flags = 0;
        v.kind = VALUE_OBJECT;
        return v;
    }

    // from.slot = to, through the write barrier.
    static void Link(QXObjectBase* from, int slot, QXObjectBase* to)
    {
        RValue v = ObjectValue(to);
        from->Add(slot, v, 0);
    }
    static void Unlink(QXObjectBase* from, int slot)
    {
        RValue u;
        SetUndefined(&u);
        from->Add(slot, u, 0);
    }
    // Keeps the object reachable from the global object.
    int Root(QXObjectBase* object)
    {
        const int slot = m_nextSlot++;
        Link(pGlobal, slot, object);
        return slot;
    }

    // A weak reference held by the global object: its target is cleared
    // when the watched object is freed.
    CWeakRef* Watch(QXObjectBase* target)
    {
        auto* ref = new CWeakRef();
        ref->SetReference(target);
        target->AddWeakReference(ref);
        Root(ref);
        return ref;
    }
    static bool Alive(const CWeakRef* ref) { return ref->m_pTarget != nullptr; }

    // A new array of items stored into from.slot, which holds the only
    // reference (arrays from ValueFixture::Arr outlive the test: not here).
    static RefDynamicArrayOfRValue* StoreArray(QXObjectBase* from, int slot, std::initializer_list<RValue> items)
    {
        RValue v = OfKind(VALUE_ARRAY);
        v.pRefArray = ARRAY_RefAlloc();
        int32_t i = 0;
        for (const RValue& item : items) SET_RValue_Array(&v, const_cast<RValue*>(&item), nullptr, i++);
        from->Add(slot, v, 0);
        RELEASE_RValue(&v);
        return from->InternalReadQXVar(slot)->pRefArray;
    }

    static void SetGeneration(QXObjectBase* object, int gen)
    {
        object->m_gen = gen;
        GCGens[gen].UpdateRange(object->m_slot);
    }

    int m_nextSlot = kFirstSlot;
};
