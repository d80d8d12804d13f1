// The room order (where the header keeps it, first, last, next, previous)
// and the room table's run-time changes: added, duplicated and assigned
// rooms, names, instance records added at run time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RoomFixture.h"
#include "room/Room.h"
#include "room/RoomData.h"
#include "room/RoomModule.h"
#include "room/RoomTable.h"

namespace {

using roomtest::Pack;
using roomtest::RunGame;

// A header of the given version byte whose room order stands at `at`.
std::vector<uint8_t> Header(int version, uint32_t at, const std::vector<int32_t>& order)
{
    // Just large enough for the count and its entries: an order of three rooms at 128 takes 128 +
    // 4 + 12 = 144 bytes. Everything else stays zero, so the loader has to find the order by the
    // version alone.
    std::vector<uint8_t> bytes(at + 4 + 4 * order.size(), 0);
    bytes[1] = uint8_t(version);
    roomtest::PutU32(bytes, at, uint32_t(order.size()));
    for (size_t i = 0; i < order.size(); ++i) roomtest::PutU32(bytes, at + 4 + 4 * i, uint32_t(order[i]));
    return bytes;
}

// Rebuilds the order through the public calls, starting at Room_First and following Room_Next. The
// count limits the walk, and order.back() is read only once an entry exists.
std::vector<int32_t> Order()
{
    std::vector<int32_t> order;
    for (int32_t i = 0; i < Room_OrderCount(); ++i) order.push_back(i == 0 ? Room_First() : Room_Next(order.back()));
    return order;
}

TEST(RoomOrder, TheHeaderVersionPlacesTheOrder)
{
    // The cases stand on both sides of each move, for example version 7 at 44 and version 8 at
    // 100. From 14 on the place stays the same, which 17 confirms.
    const struct {
        int version;
        uint32_t at;
    } cases[] = {{0, 44}, {7, 44}, {8, 100}, {9, 100}, {10, 104}, {11, 112}, {12, 120}, {13, 124}, {14, 128}, {17, 128}};
    for (const auto& c : cases) {
        const std::vector<uint8_t> header = Header(c.version, c.at, {3, 1, 4});
        ASSERT_TRUE(Room_LoadOrder(header.data(), uint32_t(header.size()))) << c.version;
        EXPECT_EQ(Order(), (std::vector<int32_t>{3, 1, 4})) << c.version;
    }
    // An order longer than the header is refused and the old order kept.
    std::vector<uint8_t> header = Header(12, 120, {5});
    // Claims two rooms where one is stored: the order would end at 120 + 4 + 8 = 132, but the
    // header has 128 bytes.
    roomtest::PutU32(header, 120, 2);
    EXPECT_FALSE(Room_LoadOrder(header.data(), uint32_t(header.size())));
    // Three is the length from the last case above, so the refused load has not touched the stored
    // order.
    EXPECT_EQ(Room_OrderCount(), 3);
    // The order is global state; resetting it keeps this test's rooms from reaching the next one.
    Room_Init();
    EXPECT_EQ(Room_OrderCount(), 0);
}

TEST(RoomOrder, FirstLastNextAndPrevious)
{
    // The rooms are out of numeric order, so a neighbour worked out as index plus or minus one
    // would fail.
    const std::vector<uint8_t> header = Header(17, 128, {3, 1, 4});
    ASSERT_TRUE(Room_LoadOrder(header.data(), uint32_t(header.size())));
    EXPECT_EQ(Room_First(), 3);
    EXPECT_EQ(Room_Last(), 4);
    EXPECT_EQ(Room_Next(3), 1);
    EXPECT_EQ(Room_Next(1), 4);
    EXPECT_EQ(Room_Previous(4), 1);
    EXPECT_EQ(Room_Previous(1), 3);
    // Past either end, and for a room that is not in the order, there is no room.
    EXPECT_EQ(Room_Next(4), -1);
    EXPECT_EQ(Room_Previous(3), -1);
    EXPECT_EQ(Room_Next(9), -1);
    EXPECT_EQ(Room_Previous(9), -1);

    const std::vector<uint8_t> one = Header(17, 128, {2});
    // A second load replaces the earlier order. With a single room, first and last are the same
    // and it has no neighbours.
    ASSERT_TRUE(Room_LoadOrder(one.data(), uint32_t(one.size())));
    EXPECT_EQ(Room_First(), 2);
    EXPECT_EQ(Room_Last(), 2);
    EXPECT_EQ(Room_Next(2), -1);
    EXPECT_EQ(Room_Previous(2), -1);

    Room_Init();
    EXPECT_EQ(Room_First(), -1);
    EXPECT_EQ(Room_Last(), -1);
}

// Slot 4 is empty, slots 1 and 2 share a name, and the order lists just rooms 0 and 1. New
// instance ids continue from max_instance_id, so the first one is 200001.
const char* const kFiveRooms = R"(
header { version 17; max_instance_id 200000; room_order 0 1 }
rooms {
  room "rm_Start" { size 100 50; speed 20; instance { at 1 2; object 3; id 100001 } }
  room "rm_two" { size 300 200 }
  room "rm_two" { size 400 300 }
  room "rm_three" { }
  empty
}
)";

TEST(RoomTable, RoomsMadeAtRunTimeTakeNewSlotsOutsideTheOrder)
{
    // The checks run in a callback, and a failed ASSERT there leaves only the callback. The flag
    // makes the test fail if the callback is never reached.
    bool inspected = false;
    const auto run = RunGame(Pack(kFiveRooms), [&] {
        inspected = true;
        ASSERT_EQ(Room_Number(), 5);
        EXPECT_EQ(Room_Find("rm_start"), -1);   // names compare exactly
        EXPECT_EQ(Room_Find("rm_Start"), 0);
        EXPECT_EQ(Room_Find("rm_two"), 1);      // the lower of two equal names

        // The new room takes the index after the last slot; the empty slot 4 counts towards the
        // table's size and is not filled.
        const int32_t added = Room_Add();
        EXPECT_EQ(added, 5);
        EXPECT_STREQ(Room_Name(5), "__newroom5");
        CRoom* room = Room_Data(5);
        ASSERT_NE(room, nullptr);
        ASSERT_NE(room->m_pRoomData, nullptr);
        EXPECT_EQ(room->m_pRoomData->speed, 30);
        EXPECT_EQ(room->m_instanceRecords, nullptr);

        // room_instance_add: the next instance id, a record with the defaults.
        EXPECT_EQ(room->AddInstanceToStorage(10.9f, -3.7f, 4), 200001);
        ASSERT_NE(room->m_instanceRecords, nullptr);
        ASSERT_EQ(room->m_instanceRecords->m_count, 1);
        const QXRoomInstance* record = room->m_instanceRecords->m_records[0];
        EXPECT_EQ(record->x, 10);
        // The position is cut towards zero, not rounded down: 10.9 becomes 10 and -3.7 becomes -3,
        // where rounding down would give -4.
        EXPECT_EQ(record->y, -3);
        EXPECT_EQ(record->object, 4);
        EXPECT_FLOAT_EQ(record->xscale, 1);
        EXPECT_FLOAT_EQ(record->imageSpeed, 1);
        EXPECT_EQ(record->colour, 0xFFFFFFFFu);
        EXPECT_EQ(room->AddInstanceToStorage(0, 0, 5), 200002);
        EXPECT_EQ(room->m_instanceRecords->m_count, 2);
        // Adding a second record must keep the first one and its place in the list.
        EXPECT_EQ(room->m_instanceRecords->m_records[0]->x, 10);
        EXPECT_EQ(room->m_creationOrder.m_count, 0);   // not the first room
        room->ClearStorageInstances();
        // Clearing goes back to a null list, the same state as before the first record, so code
        // that reads the records must check for null.
        EXPECT_EQ(room->m_instanceRecords, nullptr);

        const int32_t copy = Room_Duplicate(0);
        EXPECT_EQ(copy, 6);
        EXPECT_STREQ(Room_Name(6), "__newroom6");
        CRoom* duplicate = Room_Data(6);
        // The copy does not take the source's name. Its own name pointer is null and Room_Name
        // still answers with one made from the slot number.
        EXPECT_EQ(duplicate->m_name, nullptr);
        EXPECT_TRUE(duplicate->m_ownsRoomData);
        EXPECT_EQ(duplicate->m_width, 100);
        EXPECT_EQ(duplicate->m_speed, 20);
        // A duplicate owns a separate copy of the room data, so changing or freeing it leaves room
        // 0 alone. The speed is held both in the room and in that data, and both must match the
        // source.
        EXPECT_NE(duplicate->m_pRoomData, Room_Data(0)->m_pRoomData);
        EXPECT_EQ(duplicate->m_pRoomData->speed, 20);
        ASSERT_NE(duplicate->m_instanceRecords, nullptr);
        // The records are copied out of the loaded game file's memory as well, not shared with it.
        EXPECT_FALSE(MemoryInWad(duplicate->m_instanceRecords->m_records[0]));
        EXPECT_EQ(duplicate->m_instanceRecords->m_records[0]->object, 3);
        // Being first depends on the slot's place in the room order, which the copy of room 0 does
        // not inherit.
        EXPECT_FALSE(isFirstRoom(duplicate));
        EXPECT_EQ(Room_Duplicate(4), -1);
        // Seven rooms now fill slots 0 to 6, so 7 is the first index past the end; like the empty
        // slot 4 it gives -1.
        EXPECT_EQ(Room_Duplicate(7), -1);

        EXPECT_EQ(Room_OrderCount(), 2);
        EXPECT_EQ(Room_First(), 0);
        EXPECT_EQ(Room_Last(), 1);
    });
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_TRUE(inspected);
}

// Builds the table by hand without running a game, so that records can be added while
// g_FirstRoomCreated is still false.
TEST(RoomTable, RecordsAddedToTheFirstRoomBeforeItRunsJoinItsCreationOrder)
{
    Room_Init();
    ASSERT_EQ(Room_Add(), 0);
    ASSERT_EQ(Room_Add(), 1);
    const std::vector<uint8_t> header = Header(17, 128, {0, 1});
    // The order has to be loaded before isFirstRoom is asked: its first entry is what makes room 0
    // the first room.
    ASSERT_TRUE(Room_LoadOrder(header.data(), uint32_t(header.size())));
    CRoom* first = Room_Data(0);
    EXPECT_TRUE(isFirstRoom(first));
    EXPECT_FALSE(isFirstRoom(Room_Data(1)));
    EXPECT_FALSE(isFirstRoom(nullptr));
    Room_Set_maxid(100);
    EXPECT_EQ(first->AddInstanceToStorage(0, 0, 1), 101);
    ASSERT_EQ(first->m_creationOrder.m_count, 1);
    EXPECT_EQ(first->m_creationOrder.m_data[0], 101);
    // The id counter is shared by the rooms, so room 1 continues with 102. Its creation order
    // stays empty because it is not the first room.
    EXPECT_EQ(Room_Data(1)->AddInstanceToStorage(0, 0, 1), 102);
    EXPECT_EQ(Room_Data(1)->m_creationOrder.m_count, 0);
    // Once the first room has been created, a new record no longer joins the creation order, not
    // even in that room; the count stays at 1.
    g_FirstRoomCreated = true;
    first->AddInstanceToStorage(0, 0, 1);
    EXPECT_EQ(first->m_creationOrder.m_count, 1);
    Room_Free();
    EXPECT_EQ(Room_Number(), 0);
    // The flag is global and would change the result of later tests in the same process if it
    // stayed set.
    g_FirstRoomCreated = false;
}

TEST(RoomTable, AssignCopiesTheSourceIntoTheTargetSlot)
{
    bool inspected = false;
    const auto run = RunGame(Pack(kFiveRooms), [&] {
        inspected = true;
        // The target comes first and the source second. An empty target and a source past the
        // table both give 0.
        EXPECT_EQ(Room_Assign(4, 0), 0);   // an empty slot
        EXPECT_EQ(Room_Assign(0, 9), 0);
        ASSERT_EQ(Room_Assign(3, 2), 1);
        EXPECT_EQ(Room_Data(3)->m_width, 400);
        EXPECT_STREQ(Room_Name(3), "rm_three");
        // Unlike a duplicate, an assigned room shares the source's room data pointer. It takes the
        // size too but keeps its own name.
        EXPECT_EQ(Room_Data(3)->m_pRoomData, Room_Data(2)->m_pRoomData);
        // A room assigned to itself keeps what it had.
        ASSERT_EQ(Room_Assign(1, 1), 1);
        EXPECT_EQ(Room_Data(1)->m_width, 300);
        EXPECT_EQ(Room_Data(1)->m_height, 200);
        EXPECT_STREQ(Room_Name(1), "rm_two");
    });
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_TRUE(inspected);
}

TEST(RoomTable, ANewRoomHasTheDefaultsAndClearingKeepsViewSurfaces)
{
    CRoom room;
    EXPECT_EQ(room.m_speed, 30);
    EXPECT_EQ(room.m_width, 640);
    EXPECT_EQ(room.m_height, 480);
    EXPECT_FALSE(room.m_persistent || room.m_enableViews || room.m_clearViewportBackground || room.m_clearDisplayBuffer);
    for (const CRoomView* view : room.m_views) {
        EXPECT_FALSE(view->m_visible);
        EXPECT_EQ(view->m_wview, 640);
        EXPECT_EQ(view->m_hport, 480);
        EXPECT_EQ(view->m_hborder, 32);
        EXPECT_EQ(view->m_vspeed, -1);
        EXPECT_EQ(view->m_object, -1);
        EXPECT_EQ(view->m_surfaceId, -1);
        EXPECT_EQ(view->m_cameraId, -1);
    }
    // Moves a few fields away from their defaults, so that the checks after Clear can tell a reset
    // field from an untouched one.
    room.m_width = 10;
    room.m_views[2]->m_surfaceId = 7;
    room.m_views[2]->m_wview = 5;
    room.m_views[2]->m_cameraId = 3;
    room.Clear();
    EXPECT_EQ(room.m_width, 640);
    // The surface id is the one view field checked here that survives; the camera id and the size
    // go back to their defaults.
    EXPECT_EQ(room.m_views[2]->m_surfaceId, 7);
    EXPECT_EQ(room.m_views[2]->m_wview, 640);
    EXPECT_EQ(room.m_views[2]->m_cameraId, -1);
}

// The two lists follow different rules: an effect layer id is held once, while a sequence instance
// may be listed several times.
TEST(RoomTable, SequenceAndEffectLayerIdLists)
{
    CRoom room;
    room.AddEffectLayerID(5);
    room.AddEffectLayerID(6);
    room.AddEffectLayerID(5);   // already listed
    EXPECT_EQ(room.m_effectLayerIds.m_count, 2);
    room.RemoveEffectLayerID(5);
    ASSERT_EQ(room.m_effectLayerIds.m_count, 1);
    EXPECT_EQ(room.m_effectLayerIds.m_data[0], 6);
    room.ClearEffectLayerIDs();
    EXPECT_EQ(room.m_effectLayerIds.m_count, 0);

    // The list starts as 1 2 1 3. Removing 1 puts the last entry, 3, into position 0 and shortens
    // the list to 3 2 1, so the second 1 stays and the order is not kept.
    for (int32_t id : {1, 2, 1, 3}) room.AddSeqInstance(id);
    room.RemoveSeqInstance(1);   // the first entry goes; the last takes its place
    EXPECT_EQ(std::vector<int32_t>(room.m_sequenceInstances.m_data, room.m_sequenceInstances.m_data + 3),
              (std::vector<int32_t>{3, 2, 1}));
    // Removing an id that is not listed leaves the list as it is.
    room.RemoveSeqInstance(9);
    EXPECT_EQ(room.m_sequenceInstances.m_count, 3);
}

} // namespace
