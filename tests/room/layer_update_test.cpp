// One step of a room's layers, on rooms built in place over packed sprites
// and tilesets: scrolling, image indices advanced and wrapped once, tile
// animation counters, and the stop at a deactivated instance.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/Timing.h"
#include "core/VariableSlots.h"
#include "object/Instance.h"
#include "room/Layer.h"
#include "room/LayerElements.h"
#include "room/LayerManager.h"
#include "room/LayerUpdate.h"
#include "room/Room.h"
#include "sprite/TilesetFixture.h"

namespace {

// Sprites: 0 has 4 frames at 30 a second, 1 has 3 frames at 0.5 a game
// frame. Tilesets: 0 has 4 frames of 100,000 us, 1 has frames of no length.
const char* kAssets = R"(
sprites {
  sprite "spr_four" { frames 4; speed 30 per_second }
  sprite "spr_three" { frames 3; speed 0.5 per_frame }
}
backgrounds {
  tileset "ts_anim" { size 8 8; columns 1; frame_length 100000; tile 0 0 0 0; tile 1 2 3 4 }
  tileset "ts_still" { size 8 8; columns 1; frame_length 0; tile 0 0 }
}
)";

// The game timer at 60 frames a second while the object lives.
class Fps60 {
public:
    Fps60() : rate_(g_GameTimer.GetFrameRate()), fixed_(g_GameTimer.IsFixedStep())
    {
        g_GameTimer.SetFrameRate(60);
        g_GameTimer.SetFixedStep(true);
    }
    ~Fps60()
    {
        g_GameTimer.SetFrameRate(rate_);
        g_GameTimer.SetFixedStep(fixed_);
    }

private:
    double rate_;
    bool fixed_;
};

class LayerUpdate : public ::testing::Test {
protected:
    CLayerBackgroundElement* Background(CLayer* layer, int sprite, float index, float speed, int speedType)
    {
        CLayerBackgroundElement* e = CLayerManager::GetNewBackgroundElement();
        e->m_pBackground = new CLayerBackgroundData();
        e->m_pBackground->m_spriteIndex = sprite;
        e->m_pBackground->m_imageIndex = index;
        e->m_pBackground->m_imageSpeed = speed;
        e->m_pBackground->m_speedType = speedType;
        CLayerManager::AddElementToLayer(&room_, layer, e, true);
        return e;
    }
    CLayerSpriteElement* Sprite(CLayer* layer, int sprite, float index, float speed)
    {
        CLayerSpriteElement* e = CLayerManager::GetNewSpriteElement();
        e->m_spriteIndex = sprite;
        e->m_imageIndex = index;
        e->m_imageSpeed = speed;
        CLayerManager::AddElementToLayer(&room_, layer, e, true);
        return e;
    }
    CLayerTilemapElement* Tilemap(CLayer* layer, int tileset, float frame)
    {
        CLayerTilemapElement* e = CLayerManager::GetNewTilemapElement();
        e->m_tilesetIndex = tileset;
        e->m_frame = frame;
        CLayerManager::AddElementToLayer(&room_, layer, e, true);
        return e;
    }

    tilesettest::LoadedTilesets assets_{kAssets};
    Fps60 fps_;
    CRoom room_;
};

TEST_F(LayerUpdate, ImageIndicesAdvanceAndWrapOnceAStep)
{
    ASSERT_TRUE(assets_.loaded) << assets_.log;
    CLayer* layer = CLayerManager::AddLayer(&room_, 0, "L", kLayerTypeRoom);
    const struct {
        const char* what;
        int sprite;
        float index, speed;
        int speedType;
        float after;
    } backgrounds[] = {
        {"reaches the frame count", 0, 3.5f, 0.5f, 1, 0.0f},
        {"below zero", 0, -0.5f, 0, 1, 3.5f},
        {"two counts past: one wrap", 0, 9, 0, 1, 5},
        {"per game frame, whatever the rate", 0, 1, 0.5f, 1, 1.5f},
        {"per second at 60", 0, 1, 0.5f, 0, 1 + 0.5f / 60},
        {"no sprite: never wrapped", 7, 5, 1, 1, 6},
        {"no sprite, below zero", 7, -1, 0, 1, -1},
    };
    std::vector<CLayerBackgroundElement*> b;
    for (const auto& c : backgrounds) b.push_back(Background(layer, c.sprite, c.index, c.speed, c.speedType));
    // Sprite elements: the sprite's own speed times the element's.
    const struct {
        const char* what;
        int sprite;
        float index, speed, after;
    } sprites[] = {
        {"30 a second at 60, twice as fast", 0, 0, 2, 1},
        {"wrapped by the sprite's frames", 0, 3.5f, 1, 0},
        {"0.5 a game frame", 1, 1, 1, 1.5f},
        {"0.5 a game frame, backwards past 0", 1, 0.25f, -1, 2.75f},
        {"no sprite: left alone", 9, 2, 1, 2},
    };
    std::vector<CLayerSpriteElement*> s;
    for (const auto& c : sprites) s.push_back(Sprite(layer, c.sprite, c.index, c.speed));

    room_.UpdateLayers();
    for (size_t i = 0; i < b.size(); ++i)
        EXPECT_FLOAT_EQ(b[i]->m_pBackground->m_imageIndex, backgrounds[i].after) << backgrounds[i].what;
    for (size_t i = 0; i < s.size(); ++i) EXPECT_FLOAT_EQ(s[i]->m_imageIndex, sprites[i].after) << sprites[i].what;
    EXPECT_EQ(_GetSpriteFrames(0), 4);
    EXPECT_EQ(_GetSpriteFrames(7), 0);
}

TEST_F(LayerUpdate, TileCountersRunThroughTheFramesAndStartAgain)
{
    ASSERT_TRUE(assets_.loaded) << assets_.log;
    CLayer* layer = CLayerManager::AddLayer(&room_, 0, "T", kLayerTypeRoom);
    CLayerTilemapElement* anim = Tilemap(layer, 0, 0);
    CLayerTilemapElement* still = Tilemap(layer, 1, 0.5f);
    CLayerTilemapElement* missing = Tilemap(layer, 5, 0.5f);
    // 4 frames of 100,000 us at 60 a second: 10 / 60 a step, up to just
    // below 4, then near 0 again.
    float expected = 0, highest = 0;
    bool wrapped = false;
    for (int step = 1; step <= 30; ++step) {
        room_.UpdateLayers();
        const float increment = float(1000000.0 / 100000.0 / 60.0);
        expected = std::fmod(expected + increment, 4.0f);
        ASSERT_FLOAT_EQ(anim->m_frame, expected) << "step " << step;
        highest = std::max(highest, anim->m_frame);
        wrapped = wrapped || anim->m_frame < 0.2f;
    }
    EXPECT_GT(highest, 3.8f);
    EXPECT_LT(highest, 4.0f);
    EXPECT_TRUE(wrapped);
    // A frame of no length would make the counter NaN: it stays put, as it
    // does for a tileset that does not exist.
    EXPECT_FLOAT_EQ(still->m_frame, 0.5f);
    EXPECT_FLOAT_EQ(missing->m_frame, 0.5f);
}

TEST_F(LayerUpdate, LayersScrollAndADeactivatedInstanceEndsARoomLayersWalk)
{
    ASSERT_TRUE(assets_.loaded) << assets_.log;
    const bool hadTables = instanceVarLookup != nullptr;
    CLayer* ordinary = CLayerManager::AddLayer(&room_, 10, "room", kLayerTypeRoom);
    CLayer* ui = CLayerManager::AddLayer(&room_, 20, "ui", kLayerTypeUIView);
    ordinary->m_hSpeed = 1.5f;
    ordinary->m_vSpeed = -2;
    ui->m_hSpeed = 3;
    CInstance* instance = new CInstance(0, 0, 100001, -1, true);
    instance->m_InstanceFlags |= INSTANCE_DEACTIVATED;
    std::vector<CLayerInstanceElement*> links;
    std::vector<CLayerSpriteElement*> before, after;
    for (CLayer* layer : {ordinary, ui}) {
        before.push_back(Sprite(layer, 1, 0, 1));
        CLayerInstanceElement* link = CLayerManager::GetNewInstanceElement();
        link->m_instanceID = 100001;
        link->m_pInstance = instance;
        CLayerManager::AddElementToLayer(&room_, layer, link, true);
        links.push_back(link);
        after.push_back(Sprite(layer, 1, 0, 1));
    }
    room_.UpdateLayers();
    room_.UpdateLayers();
    EXPECT_FLOAT_EQ(ordinary->m_xOffset, 3);
    EXPECT_FLOAT_EQ(ordinary->m_yOffset, -4);
    EXPECT_FLOAT_EQ(ui->m_xOffset, 6);
    // The element after the deactivated instance stays on a room layer, and
    // moves on a UI layer; the scroll happens either way.
    EXPECT_FLOAT_EQ(before[0]->m_imageIndex, 1);
    EXPECT_FLOAT_EQ(after[0]->m_imageIndex, 0);
    EXPECT_FLOAT_EQ(before[1]->m_imageIndex, 1);
    EXPECT_FLOAT_EQ(after[1]->m_imageIndex, 1);
    // An active instance does not stop it.
    instance->m_InstanceFlags &= ~INSTANCE_DEACTIVATED;
    room_.UpdateLayers();
    EXPECT_FLOAT_EQ(after[0]->m_imageIndex, 0.5f);
    for (CLayerInstanceElement* link : links) link->m_pInstance = nullptr;
    delete instance;
    // An instance made outside a game makes the variable tables; they go
    // again, as with a game, so that later loads show their errors.
    if (!hadTables) FINALIZE_Code_Variable();
}

}  // namespace
