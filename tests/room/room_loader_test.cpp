// Templates read from the ROOM chunk: settings, views and their cameras,
// instance records (with their code fields turned into code-entry numbers),
// creation order and physics, and what the record version and the header
// version switch on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RoomFixture.h"
#include "room/Camera.h"
#include "room/CameraManager.h"
#include "room/Room.h"
#include "room/RoomData.h"
#include "room/RoomTable.h"
#include "vm/Code.h"

namespace {

using roomtest::Pack;
using roomtest::RunGame;

// Three room slots: index 0, an empty one and index 2. The tests expect exact values from this
// text, so a number changed here must be changed in the checks too. Code entries count from 0 in
// the order written: rm_code is 0, inst_code 1 and pre 2.
const char* const kRooms = R"(
header { version 17; room_order 0 2 }
code {
  entry "rm_code" { asm { exit } }
  entry "inst_code" { asm { exit } }
  entry "pre" { asm { exit } }
}
rooms {
  room "rm_first" {
    caption "First"; size 800 600; speed 60; persistent on; creation_code "rm_code"
    flags views clear_view_background
    view { visible on; view 10 20 320 240; port 1 2 640 480; border 5 6; speed 7 8; object 3 }
    view { view 0 0 100 50 }
    instance { at 16 32; object 2; id 100001; code "inst_code"; pre_create "pre"; scale 2 3
               image_speed 0.5; image_index 4; colour 0x80112233; angle 45 }
    instance { at -5 7; object -1; id 100002 }
    creation_order 100002 100001
    physics on; gravity 0.5 9.8; pixels_to_metres 0.1
  }
  empty
  room "rm_second" { flags keep_display_buffer }
}
)";

TEST(RoomLoader, TemplatesKeepSettingsViewsInstancesAndOrder)
{
    // Set as soon as the callback starts. Without it, a run that never reached the callback would
    // execute none of the checks inside and still pass.
    bool inspected = false;
    const auto run = RunGame(Pack(kRooms), [&] {
        inspected = true;
        // Room_Number counts slots, gaps included, while CountRooms counts just the filled ones: 3
        // against 2. Index 1 is the gap and index 3 is one past the end; both give a placeholder
        // name instead of a null pointer.
        ASSERT_EQ(Room_Number(), 3);
        EXPECT_EQ(CountRooms(), 2);
        EXPECT_FALSE(Room_Exists(1));
        EXPECT_STREQ(Room_Name(1), "<undefined>");
        EXPECT_STREQ(Room_Name(3), "<undefined>");
        EXPECT_STREQ(Room_Name(2), "rm_second");
        EXPECT_EQ(Room_Find("rm_second"), 2);

        CRoom* room = Room_Data(0);
        ASSERT_NE(room, nullptr);
        EXPECT_STREQ(room->m_name, "rm_first");
        EXPECT_STREQ(room->m_caption, "First");
        EXPECT_EQ(room->m_width, 800);
        EXPECT_EQ(room->m_height, 600);
        EXPECT_EQ(room->m_speed, 60);
        EXPECT_TRUE(room->m_persistent);
        EXPECT_TRUE(room->m_enableViews);
        EXPECT_TRUE(room->m_clearViewportBackground);
        // The flag in the description works the other way round: keep_display_buffer turns this
        // off. rm_first does not list it and so clears; rm_second does, and is checked for false
        // further down.
        EXPECT_TRUE(room->m_clearDisplayBuffer);
        ASSERT_NE(room->m_creationCode, nullptr);
        EXPECT_EQ(room->m_creationCode->m_index, 0);
        EXPECT_STREQ(room->m_creationCodeText, "");

        // Gravity is truncated toward zero; the world's scale is kept.
        EXPECT_TRUE(room->m_physicsWorld);
        EXPECT_EQ(room->m_physicsGravityX, 0);
        EXPECT_EQ(room->m_physicsGravityY, 9);
        EXPECT_FLOAT_EQ(room->m_physicsPixToMeters, 0.1f);

        const CRoomView& v0 = *room->m_views[0];
        EXPECT_TRUE(v0.m_visible);
        EXPECT_EQ(v0.m_xview, 10);
        EXPECT_EQ(v0.m_hview, 240);
        EXPECT_EQ(v0.m_xport, 1);
        EXPECT_EQ(v0.m_hport, 480);
        EXPECT_EQ(v0.m_hborder, 5);
        EXPECT_EQ(v0.m_vspeed, 8);
        EXPECT_EQ(v0.m_object, 3);
        // The view stores a camera id, not a pointer, so the camera is looked up through the
        // manager. It carries the view's rectangle, border, speed and followed object.
        CCamera* camera = CameraManager().GetCamera(v0.m_cameraId);
        ASSERT_NE(camera, nullptr);
        EXPECT_EQ(camera->m_viewX, 10);
        EXPECT_EQ(camera->m_viewHeight, 240);
        EXPECT_EQ(camera->m_borderY, 6);
        EXPECT_EQ(camera->m_speedX, 7);
        EXPECT_EQ(camera->m_target, 3);
        EXPECT_TRUE(camera->Is2D());
        EXPECT_FALSE(camera->m_roomOwned);
        // The second view is not marked visible, yet it gets a camera, with an id of its own.
        // Being listed is what counts, not being shown.
        EXPECT_NE(room->m_views[1]->m_cameraId, -1);
        EXPECT_NE(room->m_views[1]->m_cameraId, v0.m_cameraId);
        // Free-slot searches start at the last camera made for a view.
        EXPECT_EQ(CameraManager().m_firstFree, room->m_views[1]->m_cameraId);
        // Views the list does not reach keep their defaults and no camera.
        for (int i = 2; i < kRoomViewCount; ++i) {
            EXPECT_FALSE(room->m_views[i]->m_visible);
            EXPECT_EQ(room->m_views[i]->m_wview, 640);
            EXPECT_EQ(room->m_views[i]->m_cameraId, -1);
        }

        ASSERT_NE(room->m_instanceRecords, nullptr);
        ASSERT_EQ(room->m_instanceRecords->m_count, 2);
        const QXRoomInstance* a = room->m_instanceRecords->m_records[0];
        // The record lies inside the loaded image and is not a separate copy, so the code fields
        // checked below were rewritten in the image itself.
        EXPECT_TRUE(MemoryInWad(a));
        EXPECT_EQ(a->x, 16);
        EXPECT_EQ(a->object, 2);
        EXPECT_EQ(a->id, 100001);
        EXPECT_FLOAT_EQ(a->yscale, 3.0f);
        EXPECT_EQ(a->imageIndex, 4);
        EXPECT_EQ(a->colour, 0x80112233u);
        EXPECT_FLOAT_EQ(a->angle, 45.0f);
        // The code fields now name code-object entries.
        ASSERT_NE(Code_GetEntry(a->creationCode), nullptr);
        EXPECT_EQ(Code_GetEntry(a->creationCode)->m_index, 1);
        ASSERT_NE(Code_GetEntry(a->preCreateCode), nullptr);
        EXPECT_EQ(Code_GetEntry(a->preCreateCode)->m_index, 2);
        // A record without code must find no entry at all; a field mistaken for index 0 would run
        // rm_code for this instance.
        const QXRoomInstance* b = room->m_instanceRecords->m_records[1];
        EXPECT_EQ(b->object, -1);
        EXPECT_EQ(Code_GetEntry(b->creationCode), nullptr);

        ASSERT_EQ(room->m_creationOrder.m_count, 2);
        // The records hold 100001 first, but the order list has 100002 first, which shows that it
        // comes from creation_order and not from the order of the records.
        EXPECT_EQ(room->m_creationOrder.m_data[0], 100002);
        EXPECT_EQ(room->m_creationOrder.m_data[1], 100001);

        CRoom* second = Room_Data(2);
        EXPECT_FALSE(second->m_clearDisplayBuffer);
        // A room with no caption has a null pointer here, not an empty text, so readers of
        // m_caption have to allow for null.
        EXPECT_EQ(second->m_caption, nullptr);
        EXPECT_EQ(second->m_creationCode, nullptr);
        // A room without instance records has its field zeroed in the image.
        EXPECT_EQ(second->m_instanceRecords, nullptr);
        EXPECT_EQ(second->m_pRoomData->instances, 0u);

        // The header's room_order is 0 2, so room 0 starts the game and room 2 does not.
        EXPECT_TRUE(isFirstRoom(room));
        EXPECT_FALSE(isFirstRoom(second));
    });
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_TRUE(inspected);
}

// A room with one layer and a creation order, written at record version v.
std::string VersionedRoom(int version, int headerVersion)
{
    // Just the two version numbers vary between calls. Whole-number gravity keeps truncation out
    // of the result, and the ids 7 8 9 need no matching instances to be counted.
    return "header { version " + std::to_string(headerVersion) + " }\n" + "rooms { room \"r\" { version " +
           std::to_string(version) +
           "; creation_order 7 8 9; physics on; gravity 1 2; pixels_to_metres 0.5\n"
           "  layer \"l\" { id 3; depth 10 } } }\n";
}

TEST(RoomLoader, RecordAndHeaderVersionsSwitchLayersOrderAndPhysics)
{
    // Layers appear from record version 2 and the creation order from version 4. The last row
    // repeats record version 4 and lowers just the header to 5: physics goes, while the order
    // keeps its 3 entries.
    struct Case {
        int version, header;
        int layers, order;
        bool physics;
    } cases[] = {
        {1, 17, 0, 0, true}, {2, 17, 1, 0, true}, {3, 17, 1, 0, true}, {4, 17, 1, 3, true}, {4, 5, 1, 3, false},
    };
    for (const Case& c : cases) {
        // No row expects -1, so a callback that never ran fails the checks after the run. The
        // false in physics could not show that alone, since the last row expects false.
        int layers = -1, order = -1;
        bool physics = false;
        int gravityY = -1;
        // Each case packs and runs a game of its own. The values are copied into locals because
        // they are compared after RunGame returns, when the room pointer is no longer used.
        const auto run = RunGame(Pack(VersionedRoom(c.version, c.header)), [&] {
            CRoom* room = Room_Data(0);
            ASSERT_NE(room, nullptr);
            layers = room->m_layers.m_count;
            order = room->m_creationOrder.m_count;
            physics = room->m_physicsWorld;
            gravityY = room->m_physicsGravityY;
        });
        EXPECT_EQ(run.exitStatus, 0) << run.log;
        EXPECT_EQ(layers, c.layers) << "version " << c.version;
        EXPECT_EQ(order, c.order) << "version " << c.version;
        EXPECT_EQ(physics, c.physics) << "header " << c.header;
        // With physics switched off, the gravity of 2 in the description is not taken over and the
        // field reads 0.
        EXPECT_EQ(gravityY, c.physics ? 2 : 0) << "header " << c.header;
    }
}

} // namespace
