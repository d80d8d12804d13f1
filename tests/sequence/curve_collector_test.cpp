// What the collector keeps of curves: a curve in the table with its channels
// and their points (one point shared by two channels), nothing that only a
// stray reference would hold; and what goes once the curve leaves the table,
// directly or because the track that owned it let go.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/CollectorHooks.h"
#include "core/CollectorState.h"
#include "core/RunSwitches.h"
#include "core/WeakRef.h"
#include "sequence/AnimCurve.h"
#include "sequence/SequenceTracks.h"

namespace {

class CurveCollector : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_AnimCurveManager.Clear();
        AnimCurve_ConnectTables();
        // A headless game run earlier in the process turns whole
        // collections off; these tests ask for them.
        m_headless = std::exchange(g_Switches.headless, false);
        m_collecting = std::exchange(fGarbageCollection, true);
    }
    void TearDown() override
    {
        for (QXObjectBase* o : m_roots) RemoveGlobalObject(o);
        g_AnimCurveManager.Clear();
        g_Switches.headless = m_headless;
        fGarbageCollection = m_collecting;
    }
    // Whether the collector has freed the object, told by a weak reference
    // (objects move between table slots, so slots cannot tell).
    CWeakRef* Watch(QXObjectBase* object)
    {
        auto* ref = new CWeakRef();
        AddGlobalObject(ref);
        m_roots.push_back(ref);
        ref->SetReference(object);
        object->AddWeakReference(ref);
        return ref;
    }
    static CCurvePoint* Point(float x, float value)
    {
        auto* p = new CCurvePoint();
        p->m_x = x;
        p->m_value = value;
        return p;
    }

    std::vector<QXObjectBase*> m_roots;
    bool m_headless = false;
    bool m_collecting = false;
};

TEST_F(CurveCollector, TheTableKeepsCurvesChannelsAndPoints)
{
    CAnimCurve* curve = g_AnimCurveManager.GetNewCurve();
    auto* first = new CAnimCurveChannel();
    auto* second = new CAnimCurveChannel();
    CCurvePoint* shared = Point(1, 10);
    first->SetPoint(0, Point(0, 0));
    first->SetPoint(1, shared);
    second->SetPoint(0, Point(0, 4));
    second->SetPoint(1, shared);
    curve->SetChannel(0, first);
    curve->SetChannel(1, second);
    CCurvePoint* stray = Point(0.5f, 1);
    const std::vector<std::pair<CWeakRef*, bool>> watched = {
        {Watch(curve), true}, {Watch(first), true}, {Watch(second), true}, {Watch(shared), true},
        {Watch(first->m_points[0]), true}, {Watch(stray), false}};
    DoFullGC();
    DoFullGC();
    for (size_t i = 0; i < watched.size(); ++i)
        EXPECT_EQ(watched[i].first->m_pTarget != nullptr, watched[i].second) << "object " << i;
    EXPECT_FLOAT_EQ(first->Evaluate(0.5f), 5.0f);
    EXPECT_FLOAT_EQ(second->Evaluate(0.5f), 7.0f);

    // Out of the table, the curve goes, and with it what only it reached.
    g_AnimCurveManager.FreeCurve(curve);
    DoFullGC();
    DoFullGC();
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(watched[i].first->m_pTarget, nullptr) << "object " << i;
}

TEST_F(CurveCollector, ATrackLettingGoOfItsCurvesEmptiesTheirSlots)
{
    CAnimCurve* owned = g_AnimCurveManager.GetNewCurve();
    CAnimCurve* other = g_AnimCurveManager.GetNewCurve();
    EXPECT_EQ(CurveTable_At(owned->m_index), owned);
    auto* track = new CSequenceGraphicTrack();
    track->AddOwnedCurve(owned);
    CWeakRef* watched = Watch(owned);
    track->Free(false);
    EXPECT_FALSE(g_AnimCurveManager.IsLiveCurve(owned));
    EXPECT_TRUE(g_AnimCurveManager.IsLiveCurve(other));
    std::vector<int32_t> listed;
    AnimCurve_List(listed);
    EXPECT_EQ(listed, (std::vector<int32_t>{1}));
    DoFullGC();
    DoFullGC();
    EXPECT_EQ(watched->m_pTarget, nullptr);
}

} // namespace
