// What the collector keeps of a sequence instance: while it is in the
// manager's table, the evaluation nodes it holds and the keys its slots
// were made for (script may have taken those keys out of their tracks
// meanwhile); once it leaves the table, the instance itself goes.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/CollectorHooks.h"
#include "core/CollectorState.h"
#include "core/RunSwitches.h"
#include "core/WeakRef.h"
#include "sequence/SequenceInstance.h"
#include "sequence/SequenceKeys.h"
#include "sequence/SequenceManager.h"
#include "sequence/TrackEval.h"

namespace {

class SequenceInstanceCollector : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A headless game run earlier in the process turns whole
        // collections off; these tests ask for them.
        m_headless = std::exchange(g_Switches.headless, false);
        m_collecting = std::exchange(fGarbageCollection, true);
    }
    void TearDown() override
    {
        for (QXObjectBase* o : m_roots) RemoveGlobalObject(o);
        g_Switches.headless = m_headless;
        fGarbageCollection = m_collecting;
    }
    // Whether the collector has freed the object, told by a weak reference.
    CWeakRef* Watch(QXObjectBase* object)
    {
        auto* ref = new CWeakRef();
        AddGlobalObject(ref);
        m_roots.push_back(ref);
        ref->SetReference(object);
        object->AddWeakReference(ref);
        return ref;
    }
    std::vector<QXObjectBase*> m_roots;
    bool m_headless = false;
    bool m_collecting = false;
};

TEST_F(SequenceInstanceCollector, TheTableKeepsTheInstanceWithItsNodesAndSlotKeys)
{
    CSequenceInstance* si = g_SequenceManager.GetNewInstance();
    auto* node = new TrackEvalNode();
    si->m_activeTracks = node;
    auto* instanceKey = new CInstanceTrackKey();
    instanceKey->m_objectIndex = 3;
    auto* particleKey = new CParticleTrackKey();
    particleKey->m_particleSystemIndex = 5;
    int paths[2] = {};
    {
        SeqStackEntry path(&paths[0]);
        si->m_instanceMap.Insert(SeqStack::Snapshot(), InstanceSlot{instanceKey, -1, -1, true});
    }
    {
        SeqStackEntry path(&paths[1]);
        si->m_particleMap.Insert(SeqStack::Snapshot(), ParticleSlot{particleKey, -1});
    }
    const std::vector<CWeakRef*> watched = {Watch(si), Watch(node), Watch(instanceKey), Watch(particleKey)};
    DoFullGC();
    DoFullGC();
    for (size_t i = 0; i < watched.size(); ++i) EXPECT_NE(watched[i]->m_pTarget, nullptr) << "object " << i;
    EXPECT_EQ(instanceKey->m_objectIndex, 3);
    EXPECT_EQ(particleKey->m_particleSystemIndex, 5);

    g_SequenceManager.FreeInstance(si);
    DoFullGC();
    DoFullGC();
    for (size_t i = 0; i < watched.size(); ++i) EXPECT_EQ(watched[i]->m_pTarget, nullptr) << "object " << i;
}

} // namespace
