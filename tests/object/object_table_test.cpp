// The object table from packed games: inherited events (the nearest
// ancestor wins, records shared), collision events expanded to the other
// object's descendants unless a more specific one exists, the per-event
// object lists, the collision-pair set and table order above 512 objects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ObjectGame.h"
#include "object/Event.h"
#include "object/Object.h"
#include "object/ObjectLists.h"
#include "object/ObjectTable.h"

namespace {

// The object must exist, as its record is used without a check. Null means that neither the object
// nor an ancestor has the event. The types used here are 0 create, 2 alarm, 3 step and 4
// collision.
const CEvent* EventOf(int object, int type, int subtype) { return Object_Data(object)->GetEventRecursive(type, subtype); }

std::vector<int32_t> Listed(int type, int subtype)
{
    // Copies the filled part of the list in its own order, so comparisons check order as well as
    // content. The tests call Create_Object_Lists before reading through here.
    return std::vector<int32_t>(obj_has_event[type][subtype], obj_has_event[type][subtype] + obj_numb_event[type][subtype]);
}

TEST(ObjectTable, InheritedEventsComeFromTheNearestAncestorAndFeedTheEventLists)
{
    // The indices are base 0, mid 1, leaf 2, loner 3 and the empty slot 4.
    const char* game = R"(
header { version 17 }
code {
  entry "base_create" { asm { exit } }
  entry "mid_step" { asm { exit } }
  entry "leaf_create" { asm { exit } }
}
objects {
  object "base" { event create 0 "base_create"; event alarm 0 none; event step 0 none }
  object "mid" { parent "base"; event step 0 "mid_step" }
  object "leaf" { parent "mid"; event create 0 "leaf_create" }
  object "loner" { depth -7; solid on; visible off; persistent on; sprite 3; mask 4 }
  empty
}
)";
    // Expectations inside the callback cannot fail if it is never called, so the flag is checked
    // after the run.
    bool inspected = false;
    const auto run = objtest::Run(game, [&] {
        inspected = true;
        // Records are shared with the defining object, never copied.
        EXPECT_EQ(EventOf(1, 0, 0), EventOf(0, 0, 0));
        // The owner is the object that defines the event, not the one asked: mid's create belongs
        // to base (0), while leaf's own create belongs to leaf (2).
        EXPECT_EQ(EventOf(1, 0, 0)->m_OwnerObjectID, 0);
        EXPECT_EQ(EventOf(2, 0, 0)->m_OwnerObjectID, 2);
        EXPECT_EQ(EventOf(2, 3, 0), EventOf(1, 3, 0)) << "mid's step is nearer than base's";
        EXPECT_EQ(EventOf(2, 3, 0)->m_OwnerObjectID, 1);
        // An event declared with none still has a record, with no code in it. That differs from
        // the next case, where loner has no create event and the lookup gives null.
        EXPECT_EQ(EventOf(2, 2, 0)->m_pCode, nullptr);
        EXPECT_EQ(EventOf(3, 0, 0), nullptr);

        // Ancestry is strict and crosses several levels: leaf reaches base through mid, and an
        // object is not its own descendant.
        EXPECT_TRUE(Object_Data(2)->IsDecendentOf(0));
        EXPECT_FALSE(Object_Data(0)->IsDecendentOf(2));
        EXPECT_FALSE(Object_Data(0)->IsDecendentOf(0));

        const CObjectQB* loner = Object_Data(3);
        // Compared whole, so the missing visible bit is checked too. The last two bits are not
        // written in the description, yet they are set before this test calls Create_Object_Lists.
        EXPECT_EQ(loner->m_flags, OBJECT_FLAG_SOLID | OBJECT_FLAG_PERSISTENT | OBJECT_FLAG_TREE_ALLOWED |
                                      OBJECT_FLAG_EVENTS_EXPANDED);
        EXPECT_EQ(loner->m_depth, -7);
        EXPECT_EQ(loner->m_spriteIndex, 3);
        EXPECT_EQ(loner->m_maskIndex, 4);

        // Five described slots, the empty one included, and the internal dummy object placed after
        // them at index 5.
        EXPECT_EQ(g_ObjectNumber, 6);
        EXPECT_FALSE(Object_Exists(4));
        EXPECT_STREQ(Object_Name(4), "<undefined>");
        EXPECT_STREQ(Object_Name(5), "__QXInternalObject__5");
        EXPECT_EQ(g_DummyObjectIndex, 5);
        EXPECT_EQ(Object_Find("mid"), 1);
        // Names are matched with their case.
        EXPECT_EQ(Object_Find("Mid"), -1);
        std::vector<int32_t> list;
        Object_List(list);
        // Neither the empty slot 4 nor the dummy object 5 is listed, though both count in
        // g_ObjectNumber.
        EXPECT_EQ(list, (std::vector<int32_t>{0, 1, 2, 3}));

        Create_Object_Lists();
        // Mid is listed for an event it merely inherits.
        EXPECT_EQ(Listed(0, 0), (std::vector<int32_t>{0, 1, 2}));
        EXPECT_EQ(Listed(2, 0), (std::vector<int32_t>{0, 1, 2})) << "alarms are listed without code";
        EXPECT_EQ(Listed(3, 0), (std::vector<int32_t>{1, 2})) << "a step without code is not";
    });
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_TRUE(inspected) << run.log;
}

// O collides with P (children C1, C2; C2 has child D) and, more
// specifically, with C2. Oc is O's child; X collides with O.
const char* const kCollisionObjects = R"(
  object "O" { event collision "P" "o_p"; event collision "C2" "o_c2" }
  object "P" { }
  object "C1" { parent "P" }
  object "C2" { parent "P" }
  object "D" { parent "C2" }
  object "Oc" { parent "O" }
  object "X" { event collision "O" "x_o" }
  object "Z" { }
)";

std::string CollisionGame(const std::string& headerFields, const std::string& extraObjects)
{
    // Extra objects go after the shared eight, so indices 0 to 7 hold in each game built here and
    // the managed object M becomes 8.
    return "header { version 17; " + headerFields + " }\n" +
           "code { entry \"o_p\" { asm { exit } }; entry \"o_c2\" { asm { exit } }; entry \"x_o\" { asm { exit } } }\n" +
           "objects {" + kCollisionObjects + extraObjects + "}\n";
}

TEST(ObjectTable, CollisionEventsReachDescendantsOfTheOtherObjectUnlessMoreSpecific)
{
    bool inspected = false;
    const auto run = objtest::Run(CollisionGame("", ""), [&] {
        inspected = true;
        // For a collision the subtype is the other object's index: O 0, P 1, C1 2, C2 3, D 4, Oc
        // 5, X 6, Z 7. Here O is asked about P, and next about C2.
        const CEvent* withP = EventOf(0, 4, 1);
        const CEvent* withC2 = EventOf(0, 4, 3);
        // Without these two stops, the equalities below could hold between two null pointers.
        ASSERT_NE(withP, nullptr);
        ASSERT_NE(withC2, nullptr);
        EXPECT_NE(withP, withC2);
        EXPECT_EQ(EventOf(0, 4, 2), withP);
        EXPECT_EQ(EventOf(0, 4, 4), withC2) << "D follows C2's more specific event";
        for (int other : {1, 2, 3, 4})
            EXPECT_EQ(EventOf(5, 4, other), EventOf(0, 4, other)) << "the child inherits expansion " << other;
        EXPECT_EQ(EventOf(6, 4, 5), EventOf(6, 4, 0)) << "X's event with O reaches O's child";
        EXPECT_EQ(EventOf(7, 4, 0), nullptr);

        Create_Object_Lists();
        // P, C1, C2 and D define no collision event themselves. They carry the flag for being the
        // other side of one, and Z, which is on neither side, does not.
        for (int object = 0; object <= 6; ++object)
            EXPECT_TRUE(Object_Data(object)->m_flags & OBJECT_FLAG_COLLISION_EVENTS) << object;
        EXPECT_FALSE(Object_Data(7)->m_flags & OBJECT_FLAG_COLLISION_EVENTS);
        EXPECT_EQ(obj_numb_event[4][1], 0) << "collision events get no lists";
    });
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_TRUE(inspected) << run.log;
}

TEST(ObjectTable, ThePairSetIsBuiltForManagedObjectsOrTheHeaderBit)
{
    // The ten pairs are O and its child Oc with each of P, C1, C2 and D, which makes 8, and X with
    // O and Oc, which makes 2.
    const struct {
        const char* what;
        std::string header;
        std::string extra;
        int pairs;
    } cases[] = {
        {"no managed object, class bit clear", "function_classes 0", "", 0},
        {"a managed object", "function_classes 0", "object \"M\" { managed on }", 10},
        {"class bit 57", "function_classes 0x0200000000000000", "", 10},
    };
    for (const auto& c : cases) {
        // Starts at -1 so that a callback that never ran cannot pass for the case expecting 0
        // pairs.
        int pairs = -1;
        bool hasOP = false, hasXOc = false;
        const auto run = objtest::Run(CollisionGame(c.header, c.extra), [&] {
            Create_Object_Lists();
            pairs = g_col_pairs->GetCount();
            // One directly written pair, P with O, and one that exists only through expansion, X
            // with Oc.
            hasOP = g_col_pairs->Contains(CollisionPairKey(1, 0));
            hasXOc = g_col_pairs->Contains(CollisionPairKey(6, 5));
        });
        EXPECT_EQ(run.exitStatus, 0) << c.what << run.log;
        EXPECT_EQ(pairs, c.pairs) << c.what;
        EXPECT_EQ(hasOP, c.pairs > 0) << c.what;
        EXPECT_EQ(hasXOc, c.pairs > 0) << c.what;
    }
}

TEST(ObjectTable, AboveFiveHundredAndTwelveObjectsTableOrderFollowsTheBuckets)
{
    std::string game = "header { version 17 }\ncode { entry \"c\" { asm { exit } } }\nobjects {\n";
    // Indices 13, 113 and so on up to 513 get a create event, six in all, the last of them beyond
    // 512.
    for (int i = 0; i < 600; ++i)
        game += "  object \"o" + std::to_string(i) + "\" {" + (i % 100 == 13 ? " event create 0 \"c\"" : "") + " }\n";
    game += "}\n";
    std::vector<int32_t> list, created;
    // Not -1, which is what Object_Find answers for an unknown name.
    int found = -2;
    const auto run = objtest::Run(game, [&] {
        Object_List(list);
        found = Object_Find("o513");
        Create_Object_Lists();
        created = Listed(0, 0);
    });
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    ASSERT_EQ(list.size(), 600u);
    // Objects 512 apart share a bucket and come out together, lower index first: 0 and 512, 1 and
    // 513. The 88 pairs fill positions 0 to 175 and end with 599; then 88 to 511 follow singly.
    EXPECT_EQ((std::vector<int32_t>(list.begin(), list.begin() + 5)), (std::vector<int32_t>{0, 512, 1, 513, 2}));
    EXPECT_EQ(list[175], 87 + 512);
    EXPECT_EQ(list.back(), 511);
    EXPECT_EQ(found, 513);
    EXPECT_EQ(created, (std::vector<int32_t>{13, 113, 213, 313, 413, 513})) << "event lists stay ascending";
}

} // namespace
