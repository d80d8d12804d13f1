// Layers read from the game data: their order, ids and fields, every element
// kind, effect settings, packed tilemap cells, and the running copy that
// Assign makes of a template (elements back in reading order, same ids,
// plain cells, cloned cameras).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RoomFixture.h"
#include "room/Camera.h"
#include "room/CameraManager.h"
#include "room/Layer.h"
#include "room/LayerElements.h"
#include "room/LayerManager.h"
#include "room/Room.h"
#include "room/RoomTable.h"

namespace {

using roomtest::Pack;
using roomtest::RunGame;

// Both big tests below load this one room. Its layers are written at depths 300, 100, 200, 250, 50
// and 100, so list order cannot match reading order by accident, and their ids run from 10 to 15
// in reading order.
const char* const kLayers = R"(
header { version 17; room_order 0 }
rooms {
  room "rm" {
    view { visible on; view 0 0 320 240 }
    layer "Back" { id 10; depth 300; offset 1 2; scroll 0.5 -1; visible off
      background { sprite 4; tiled on off; stretch on; colour 0x80FF0000; image_index 2; image_speed 3; speed_type 1 } }
    layer "Inst" { id 11; depth 100; instances 100001 100002 }
    layer "Assets" { id 12; depth 200
      tile { at 3 4; sprite 9; source 1 2 16 8; scale 2 2; colour 0xFF00FF00 }
      sprite { name "s1"; sprite 3; at 5 6; scale 1.5 2.5; colour 0x7F0000FF; image_speed 2; speed_type 1; image_index 3; angle 90 }
      sprite { name "s2"; sprite 7 }
      sequence { name "q"; sequence 2; at 1 1; playback_speed 0.5; head_position 4 }
      particles { name "p"; system 40; asset 1; at 8 9 }
      text { name "t"; font 1; text "Hello"; alignment 0x0201; frame 100 50; wrap on 1; origin 1 2 4 }
    }
    layer "Tiles" { id 13; depth 250; tilemap 2 3 2 { cells 1 1 1 0x10000005 2 3 } }
    layer "Fx" { id 14; depth 50; effect "fx_blur"; effect_enabled off
      property number "g_Radius" "1.5"; property number "g_Radius" "2"
      property colour "g_Tint" "#FF0000FF"; property text "g_Tex" "noise.png"; property text "g_Mode" "soft"
      effect_layer }
    layer "Empty" { id 15; depth 100; tilemap -1 0 0 { } }
  }
}
)";

// Walks the list from its head, so the result is list order. A layer without a name gives an empty
// string, because a std::string must not be built from a null pointer.
std::vector<std::string> LayerNames(CRoom* room)
{
    std::vector<std::string> names;
    for (CLayer* l = room->m_layers.m_pFirst; l; l = l->m_next) names.push_back(l->m_name ? l->m_name : "");
    return names;
}

// Gives the element types from first to last. The two tests using it expect opposite orders for
// the same layer: reversed in the template, reading order in the copy.
std::vector<int> Kinds(CLayer* layer)
{
    std::vector<int> kinds;
    for (CLayerElementBase* e = layer->m_elements.m_pFirst; e; e = e->m_next) kinds.push_back(e->m_type);
    return kinds;
}

// Checks the template that Room_Data returns, before any copy is made. Items are looked up by
// layer id, as the position in the list depends on depth.
TEST(LayerLoading, LayersAndElementsOfEveryKind)
{
    // A failed ASSERT inside the lambda leaves only the lambda, and a callback that never ran
    // would fail nothing. The flag, checked after the run, shows that the checks were reached.
    bool inspected = false;
    const auto run = RunGame(Pack(kLayers), [&] {
        inspected = true;
        CRoom* room = Room_Data(0);
        ASSERT_NE(room, nullptr);
        // By depth; two layers of depth 100 keep their reading order.
        EXPECT_EQ(LayerNames(room), (std::vector<std::string>{"Fx", "Inst", "Empty", "Assets", "Tiles", "Back"}));
        EXPECT_EQ(room->m_layers.m_count, 6);
        // The highest id in the data is 15. The watermark is a static member, so a larger value is
        // accepted as well.
        EXPECT_GE(CLayerManager::m_LayerIDWatermark, 15);

        CLayer* back = CLayerManager::GetLayerFromID(room, 10);
        ASSERT_NE(back, nullptr);
        // The layer is called "Back" in the data, so this lookup also shows that names match
        // without regard to case.
        EXPECT_EQ(CLayerManager::GetLayerFromName(room, "bAcK"), back);
        EXPECT_EQ(back->m_type, kLayerTypeRoom);
        EXPECT_FALSE(back->m_visible);
        // The second number of a pair is the vertical one: offset 1 2 gives a y offset of 2, and
        // scroll 0.5 -1 a vertical speed of -1.
        EXPECT_FLOAT_EQ(back->m_yOffset, 2);
        EXPECT_FLOAT_EQ(back->m_vSpeed, -1);
        auto* bg = ElementAs<CLayerBackgroundElement>(back->m_elements.m_pFirst);
        ASSERT_NE(bg, nullptr);
        // This compares addresses, not text: the background element uses the very name string of
        // its layer.
        EXPECT_EQ(bg->m_name, back->m_name);
        EXPECT_EQ(bg->m_pBackground->m_spriteIndex, 4);
        EXPECT_TRUE(bg->m_pBackground->m_htiled);
        EXPECT_FALSE(bg->m_pBackground->m_vtiled);
        EXPECT_TRUE(bg->m_pBackground->m_stretch);
        // The colour word 0x80FF0000 is split in two: the low 24 bits become the blend 0xFF0000,
        // and the top byte 0x80, which is 128, becomes the alpha 128/255.
        EXPECT_EQ(bg->m_pBackground->m_blend, 0xFF0000);
        EXPECT_NEAR(bg->m_pBackground->m_alpha, 128 / 255.0f, 1e-6);
        EXPECT_EQ(bg->m_pBackground->m_speedType, 1);
        // The data gives no scale for the background, so 1 is what it gets by default.
        EXPECT_FLOAT_EQ(bg->m_pBackground->m_xscale, 1);

        // The template holds each layer's elements in the reverse of reading order.
        CLayer* inst = CLayerManager::GetLayerFromID(room, 11);
        ASSERT_EQ(inst->m_elements.m_count, 2);
        // The data lists 100001 and then 100002, so the later one stands at the head.
        EXPECT_EQ(static_cast<CLayerInstanceElement*>(inst->m_elements.m_pFirst)->m_instanceID, 100002);
        CLayer* assets = CLayerManager::GetLayerFromID(room, 12);
        EXPECT_EQ(Kinds(assets), (std::vector<int>{kElementText, kElementParticleSystem, kElementSequence,
                                                   kElementSprite, kElementSprite, kElementTile}));
        // The tile was read first and is therefore last in the list. One step back from it is s1,
        // the second element read.
        auto* s1 = ElementAs<CLayerSpriteElement>(assets->m_elements.m_pLast->m_prev);
        ASSERT_NE(s1, nullptr);
        EXPECT_STREQ(s1->m_name, "s1");
        EXPECT_EQ(s1->m_spriteIndex, 3);
        EXPECT_FLOAT_EQ(s1->m_y, 6);
        EXPECT_FLOAT_EQ(s1->m_yscale, 2.5f);
        EXPECT_EQ(s1->m_blend, 0xFF);
        EXPECT_NEAR(s1->m_alpha, 127 / 255.0f, 1e-6);
        EXPECT_FLOAT_EQ(s1->m_imageIndex, 3);
        // The single image_index 3 in the data sets both the image index and the sequence
        // position.
        EXPECT_FLOAT_EQ(s1->m_sequencePos, 3);
        EXPECT_FLOAT_EQ(s1->m_angle, 90);
        // The tile entry has neither a name nor a visibility setting: the name stays null and the
        // tile is visible.
        auto* tile = ElementAs<CLayerTileElement>(assets->m_elements.m_pLast);
        ASSERT_NE(tile, nullptr);
        EXPECT_TRUE(tile->m_visible);
        EXPECT_EQ(tile->m_name, nullptr);
        EXPECT_EQ(tile->m_spriteIndex, 9);
        // The source rectangle 1 2 16 8 is left, top, width and height, so top is 2 and width is
        // 16.
        EXPECT_EQ(tile->m_top, 2);
        EXPECT_EQ(tile->m_width, 16);
        EXPECT_EQ(tile->m_blend, 0x00FF00);
        EXPECT_FLOAT_EQ(tile->m_alpha, 1);
        // From the head the order is text, particles, sequence, so the sequence is two steps in.
        auto* seq = ElementAs<CLayerSequenceElement>(assets->m_elements.m_pFirst->m_next->m_next);
        ASSERT_NE(seq, nullptr);
        EXPECT_EQ(seq->m_sequenceIndex, 2);
        EXPECT_FLOAT_EQ(seq->m_playbackSpeed, 0.5f);
        EXPECT_FLOAT_EQ(seq->m_headPosition, 4);
        auto* particles = ElementAs<CLayerParticleElement>(assets->m_elements.m_pFirst->m_next);
        ASSERT_NE(particles, nullptr);
        EXPECT_EQ(particles->m_systemID, 40);
        EXPECT_EQ(particles->m_systemIndex, 1);
        auto* text = ElementAs<CLayerTextElement>(assets->m_elements.m_pFirst);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text->m_text, "Hello");
        // The string still points into the loaded game file and is not a separate allocation, so
        // it is valid only as long as that file data is.
        EXPECT_TRUE(MemoryInWad(text->m_text));
        // The alignment 0x0201 packs two values: the low byte 1 is horizontal and the next byte 2
        // is vertical.
        EXPECT_EQ(text->m_halign, 1);
        EXPECT_EQ(text->m_valign, 2);
        EXPECT_FLOAT_EQ(text->m_frameHeight, 50);
        EXPECT_TRUE(text->m_wrap);
        // Of the three numbers in origin 1 2 4, the last one ends up here.
        EXPECT_EQ(text->m_origin, 4);
        // Every element is found by its id, and the lookup remembers it.
        EXPECT_EQ(CLayerManager::GetElementFromID(room, text->m_id), text);
        EXPECT_EQ(room->m_lastElement, text);

        CLayer* tiles = CLayerManager::GetLayerFromID(room, 13);
        auto* map = ElementAs<CLayerTilemapElement>(tiles->m_elements.m_pFirst);
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->m_tilesetIndex, 2);
        EXPECT_EQ(map->m_width, 3);
        EXPECT_TRUE(MemoryInWad(map->m_pCells));   // still packed in the file
        EXPECT_EQ(map->m_mask, 0x7FFFFFFFu);
        // A tiles layer with a negative tileset has no tilemap.
        EXPECT_EQ(CLayerManager::GetLayerFromID(room, 15)->m_elements.m_count, 0);

        CLayer* fx = CLayerManager::GetLayerFromID(room, 14);
        EXPECT_FALSE(fx->m_effectEnabled);
        // One setting, effect_enabled off, clears both the current flag and the one for the state
        // to come.
        EXPECT_FALSE(fx->m_effectToBeEnabled);
        ASSERT_NE(fx->m_effectInfo, nullptr);
        const CLayerEffectInfo& info = *fx->m_effectInfo;
        EXPECT_STREQ(info.m_effectType, "fx_blur");
        // The effect_layer entry in the data makes this false. The layer in the last test of this
        // group has no such entry and gets true.
        EXPECT_FALSE(info.m_affectsSingleLayer);
        ASSERT_EQ(info.m_numParams, 3);   // the image property is not a parameter
        EXPECT_STREQ(info.m_params[0].m_name, "g_Radius");
        EXPECT_EQ(info.m_params[0].m_type, 1);
        // Two neighbouring properties named g_Radius become one parameter with two values, kept in
        // reading order: 1.5 and then 2.
        ASSERT_EQ(info.m_params[0].m_count, 2);
        EXPECT_FLOAT_EQ(static_cast<float*>(info.m_params[0].m_values)[1], 2.0f);
        EXPECT_STREQ(info.m_params[1].m_name, "g_Tint");
        ASSERT_EQ(info.m_params[1].m_count, 4);
        // The values are untyped memory, and the parameter's type decides the cast. A colour is
        // four floats, so the digit pairs FF 00 00 FF come out as 1, 0, 0, 1.
        const float* tint = static_cast<float*>(info.m_params[1].m_values);
        EXPECT_EQ(std::vector<float>(tint, tint + 4), (std::vector<float>{1, 0, 0, 1}));
        EXPECT_EQ(info.m_params[2].m_type, 4);
        // For a text parameter the values are an array of string pointers, not floats.
        EXPECT_STREQ(static_cast<char**>(info.m_params[2].m_values)[0], "soft");
    });
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_TRUE(inspected);
}

// Compares a room filled by Assign with its template: what must be equal (ids, order of layers,
// values), what must be separate (elements, effect settings, cells, cameras) and what is shared
// (the room data).
TEST(LayerLoading, ACopyHoldsElementsInReadingOrderWithPlainCellsAndItsOwnCameras)
{
    bool inspected = false;
    const auto run = RunGame(Pack(kLayers), [&] {
        inspected = true;
        CRoom* room = Room_Data(0);
        ASSERT_NE(room, nullptr);
        CRoom copy;
        copy.Assign(room, false, true);
        EXPECT_EQ(LayerNames(&copy), LayerNames(room));
        CLayer* assets = CLayerManager::GetLayerFromID(&copy, 12);
        ASSERT_NE(assets, nullptr);
        // The mirror image of the template's list: the tile, read first, now stands first.
        EXPECT_EQ(Kinds(assets), (std::vector<int>{kElementTile, kElementSprite, kElementSprite, kElementSequence,
                                                   kElementParticleSystem, kElementText}));
        // Same element ids as the template, each found in the copy.
        CLayer* source = CLayerManager::GetLayerFromID(room, 12);
        // Element ids are the same in both rooms, so an id names an element only together with its
        // room. The lookup must give the copy's own object, linked to the copy's layer and not to
        // the template's.
        for (CLayerElementBase* e = source->m_elements.m_pFirst; e; e = e->m_next) {
            CLayerElementBase* found = CLayerManager::GetElementFromID(&copy, e->m_id);
            ASSERT_NE(found, nullptr);
            EXPECT_NE(found, e);
            EXPECT_EQ(found->m_type, e->m_type);
            EXPECT_EQ(found->m_layer, assets);
        }
        EXPECT_EQ(static_cast<CLayerInstanceElement*>(CLayerManager::GetLayerFromID(&copy, 11)->m_elements.m_pFirst)
                      ->m_instanceID,
                  100001);
        auto* map = ElementAs<CLayerTilemapElement>(CLayerManager::GetLayerFromID(&copy, 13)->m_elements.m_pFirst);
        ASSERT_NE(map, nullptr);
        // The copy's cells lie outside the file data, unpacked, so they can be read directly: 3 by
        // 2 makes the six words compared next.
        EXPECT_FALSE(MemoryInWad(map->m_pCells));
        EXPECT_EQ(std::vector<uint32_t>(map->m_pCells, map->m_pCells + 6),
                  (std::vector<uint32_t>{1, 1, 1, 0x10000005, 2, 3}));
        auto* bg = ElementAs<CLayerBackgroundElement>(CLayerManager::GetLayerFromID(&copy, 10)->m_elements.m_pFirst);
        ASSERT_NE(bg, nullptr);
        // The shared name holds within the copy too: the element points at the name of the copied
        // layer.
        EXPECT_EQ(bg->m_name, CLayerManager::GetLayerFromID(&copy, 10)->m_name);
        EXPECT_NE(bg->m_pBackground, nullptr);
        EXPECT_EQ(bg->m_pBackground->m_spriteIndex, 4);
        CLayer* fx = CLayerManager::GetLayerFromID(&copy, 14);
        ASSERT_NE(fx->m_effectInfo, nullptr);
        // The copy needs its own effect settings block, otherwise a change made in the running
        // room would reach the template.
        EXPECT_NE(fx->m_effectInfo, CLayerManager::GetLayerFromID(room, 14)->m_effectInfo);
        EXPECT_EQ(fx->m_effectInfo->m_numParams, 3);

        // The copy's view has a camera of its own; views without one stay without.
        EXPECT_NE(copy.m_views[0]->m_cameraId, room->m_views[0]->m_cameraId);
        // The data describes only view 0, at 320 by 240, so only that view has a camera to clone.
        // View 1 keeps the id -1.
        CCamera* camera = CameraManager().GetCamera(copy.m_views[0]->m_cameraId);
        ASSERT_NE(camera, nullptr);
        EXPECT_TRUE(camera->m_roomOwned);
        EXPECT_EQ(camera->m_viewWidth, 320);
        EXPECT_EQ(copy.m_views[1]->m_cameraId, -1);
        // A copy shares the template's room data.
        EXPECT_EQ(copy.m_pRoomData, room->m_pRoomData);
        // The copy is a different CRoom object from the template, yet it still counts as the first
        // room.
        EXPECT_TRUE(isFirstRoom(&copy));
        // The test destroys the cloned camera itself, while the copy is still in scope to give its
        // id.
        CameraManager().DestroyCamera(copy.m_views[0]->m_cameraId);
    });
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_TRUE(inspected);
}

// A parameter covers an unbroken run of properties with one name. When A returns after B it opens
// a new parameter and does not extend the first, so order matters and a name can occur twice.
TEST(LayerLoading, EffectPropertiesFillAParameterPerRunOfOneName)
{
    // An image property before its name's first value, and a name that comes
    // back after another one, still give every value a parameter to go in.
    const char* const game = R"(
header { version 17 }
rooms { room "rm" { layer "fx" { id 1; effect "fx_glow"
  property text "A" "tex.jpg"; property number "A" "1"; property number "B" "2"; property number "A" "3"
  property colour "C" "red"; property 7 "D" "9"; property number "E" none } } }
)";
    bool inspected = false;
    const auto run = RunGame(Pack(game), [&] {
        inspected = true;
        const CLayer* layer = CLayerManager::GetLayerFromID(Room_Data(0), 1);
        ASSERT_NE(layer, nullptr);
        ASSERT_NE(layer->m_effectInfo, nullptr);
        const CLayerEffectInfo& info = *layer->m_effectInfo;
        EXPECT_TRUE(info.m_affectsSingleLayer);
        // Of the seven properties, the image "tex.jpg" and the valueless E add nothing. That
        // leaves A, B, A, C and D.
        ASSERT_EQ(info.m_numParams, 5);
        std::vector<std::string> names;
        std::vector<float> firsts;
        for (int i = 0; i < info.m_numParams; ++i) {
            names.push_back(info.m_params[i].m_name);
            // Each parameter here is numeric or zero-filled, so reading its first value as a float
            // works for all five.
            firsts.push_back(static_cast<float*>(info.m_params[i].m_values)[0]);
        }
        EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "A", "C", "D"}));
        EXPECT_EQ(firsts, (std::vector<float>{1, 2, 3, 0, 0}));
        EXPECT_EQ(info.m_params[3].m_count, 4);   // a colour without "#" stays zero
        // Property D has type 7 and the value "9". It still gets one slot, but the slot holds
        // zero, as the list of first values shows.
        EXPECT_EQ(info.m_params[4].m_count, 1);
    });
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_TRUE(inspected);
}

} // namespace
