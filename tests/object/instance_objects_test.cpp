// Instances and their objects in a packed game: settings taken from the
// object, object changes deferred to the relink, and the with-iterator's
// walks over targets (object lists, instances changed or activated during
// the stage, the room's lists, ids, self and the global object).
#include <gtest/gtest.h>

#include <vector>

#include "ObjectGame.h"
#include "core/ObjectBase.h"
#include "object/Instance.h"
#include "object/InstanceDeferred.h"
#include "object/Object.h"
#include "object/ObjectModule.h"
#include "object/WithIterator.h"

namespace {

// P has children C and D; Q stands alone; S carries settings.
const char* const kGame = R"(
header { version 17 }
objects {
  object "P" { }
  object "C" { parent "P" }
  object "D" { parent "P" }
  object "Q" { }
  object "S" { solid on; persistent on; visible off; depth 9; mask 4; sprite 6 }
}
)";

std::vector<int32_t> Walk(int target, QXObjectBase* self = nullptr, bool deactivated = false)
{
    std::vector<int32_t> ids;
    for (WithObjIterator it(target, self, nullptr, deactivated); *it; it.Next()) ids.push_back((*it)->m_ID);
    return ids;
}

using Ids = std::vector<int32_t>;

TEST(InstanceObjects, AnInstanceTakesItsObjectsSettings)
{
    bool ran = false;
    const auto run = objtest::Run(kGame, [&] {
        ran = true;
        objtest::TestInstance s(100001, 4, 3, 4);
        EXPECT_EQ(s->m_pObject, Object_Data(4));
        EXPECT_TRUE(s->m_InstanceFlags & INSTANCE_SOLID);
        EXPECT_TRUE(s->m_InstanceFlags & INSTANCE_PERSISTENT);
        EXPECT_FALSE(s->m_InstanceFlags & INSTANCE_VISIBLE);
        EXPECT_TRUE(s->m_InstanceFlags & INSTANCE_DRAWN_BY_SEQUENCE);
        EXPECT_EQ(s->m_depth, 9.0f);
        EXPECT_EQ(s->m_MaskIndex, 4);
        EXPECT_EQ(s->m_SpriteIndex, 6);
        EXPECT_EQ(s->xstart, 3.0f);
        EXPECT_EQ(s->yprevious, 4.0f);
        EXPECT_EQ(s->m_kind, OBJECT_KIND_INSTANCE);
        ASSERT_NE(s->m_prototype, nullptr);
        EXPECT_STREQ(s->m_prototype->m_class, "[[Instance]]");
        EXPECT_EQ(Instance_Find(100001), s.get());
        EXPECT_EQ(Object_Data(4)->m_Instances.Count(), 1);

        objtest::TestInstance none(100002, -1);
        EXPECT_EQ(none->m_pObject, nullptr);
        EXPECT_EQ(none->m_ObjectIndex, 0) << "-1 is stored as 0";
        EXPECT_EQ(Object_Data(0)->m_Instances.Count(), 0);
    });
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_TRUE(ran);
    // A freed instance is gone from the id table and its object's lists.
}

TEST(InstanceObjects, WalksOverAnObjectFollowChangesUntilTheyAreRelinked)
{
    struct Seen {
        Ids before, changed, relinked, c, all, byId, unknownId, activated, withDeactivated;
        int32_t firstLive = 0;
        bool self = false, global = false;
    } seen;
    const auto run = objtest::Run(kGame, [&] {
        objtest::TestRoom room;
        objtest::TestInstance p(100001, 0), c(100002, 1), d(100003, 2), q(100004, 3);
        for (CInstance* i : {p.get(), c.get(), d.get(), q.get()}) room.Add(i);
        seen.before = Walk(0);

        q->ChangeObjectIndex(1);  // into a child of P: found through the change list
        c->ChangeObjectIndex(2);  // from one child of P to another: found twice
        p->ChangeObjectIndex(3);  // out of P: still on P's list until relinked
        seen.changed = Walk(0);
        seen.c = Walk(1);
        for (int i = 0; i < g_InstanceChangeArray.Count(); ++i) g_InstanceChangeArray.At(i)->RelinkObjectTypes();
        g_InstanceChangeArray.Clear();
        seen.relinked = Walk(0);

        seen.all = Walk(-3);
        seen.byId = Walk(100003);
        seen.unknownId = Walk(100099);
        WithObjIterator self(-1, p.get(), nullptr, false);
        seen.self = *self == p.get();
        WithObjIterator global(-5, nullptr, nullptr, false);
        seen.global = reinterpret_cast<QXObjectBase*>(*global) == pGlobal;

        // Activated during the stage while still stored on the deactivated list.
        objtest::TestInstance r(100005, 1), s(100006, 2);
        room.AddDeactivated(r.get());
        room.AddDeactivated(s.get());
        for (CInstance* i : {r.get(), s.get()}) {
            i->m_InstanceFlags |= INSTANCE_ON_DEACTIVE_LIST | INSTANCE_DEACTIVATED;
            // Stored on the deactivated list: not on the object's lists.
            i->m_pObject->RemoveInstance(i);
        }
        r->Activate();
        seen.activated = Walk(0);
        seen.withDeactivated = Walk(0, nullptr, true);
        if (g_InstanceActivateDeactive) g_InstanceActivateDeactive->Reset();

        d->m_InstanceFlags |= INSTANCE_DEAD;
        seen.firstLive = static_cast<CInstance*>(WithObj_FirstLive(2, nullptr, nullptr))->m_ID;
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(seen.before, (Ids{100001, 100002, 100003}));
    EXPECT_EQ(seen.changed, (Ids{100001, 100002, 100003, 100004, 100002}));
    EXPECT_EQ(seen.c, (Ids{100002, 100004})) << "C's own list still has c; q joined through the change list";
    EXPECT_EQ(seen.relinked, (Ids{100003, 100004, 100002}));
    EXPECT_EQ(seen.all, (Ids{100001, 100002, 100003, 100004}));
    EXPECT_EQ(seen.byId, (Ids{100003}));
    EXPECT_EQ(seen.unknownId, Ids{});
    EXPECT_TRUE(seen.self);
    EXPECT_TRUE(seen.global);
    EXPECT_EQ(seen.activated, (Ids{100003, 100004, 100002, 100005}));
    EXPECT_EQ(seen.withDeactivated, (Ids{100003, 100004, 100002, 100005, 100005, 100006}));
    EXPECT_EQ(seen.firstLive, 100002) << "the dead instance of D is passed over";
}

} // namespace
