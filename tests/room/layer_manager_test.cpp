// The layer manager on rooms built in place: the order of the layer list,
// run-time ids, lookups, the order of elements on a layer, adding at a
// depth, removal (at once and deferred), the pools and packed tilemap cells.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/GameFile.h"
#include "core/MemoryManager.h"
#include "gamedata/chunks/Room.h"
#include "room/Layer.h"
#include "room/LayerElements.h"
#include "room/LayerManager.h"
#include "room/LayerMaps.h"
#include "room/Room.h"

namespace {

// Lists the depths from the head of the layer list, so a test can compare the whole order at once.
std::vector<int32_t> Depths(CRoom& room)
{
    std::vector<int32_t> depths;
    for (CLayer* l = room.m_layers.m_pFirst; l; l = l->m_next) depths.push_back(l->m_depth);
    return depths;
}

// Lists the element ids from first to last, which is the order the tests below compare with the
// order of adding.
std::vector<int32_t> ElementIds(CLayer* layer)
{
    std::vector<int32_t> ids;
    for (CLayerElementBase* e = layer->m_elements.m_pFirst; e; e = e->m_next) ids.push_back(e->m_id);
    return ids;
}

// Builds one list step by step and then reuses it for ids, lookups and the depth walk. Later
// checks depend on the layers added or removed before them, so the order of the statements
// matters.
TEST(LayerManager, LayersStandUIFirstThenByDepthLaterAfterEquals)
{
    CRoom room;
    CLayer* a = CLayerManager::AddLayer(&room, 100, "A", kLayerTypeRoom);
    CLayer* b = CLayerManager::AddLayer(&room, 100, "B", kLayerTypeRoom);
    CLayerManager::AddLayer(&room, 200, nullptr, kLayerTypeRoom);
    CLayerManager::AddLayer(&room, 10, "ten", kLayerTypeRoom);
    CLayer* gui = CLayerManager::AddLayer(&room, 300, "gui", kLayerTypeUIGui);
    CLayerManager::AddLayer(&room, 50, "view", kLayerTypeUIView);
    CLayer* c = CLayerManager::AddLayer(&room, 100, "C", kLayerTypeRoom);
    // The UI layers, 50 and 300, come before every room layer, even the one at depth 10. Behind
    // them the room layers rise from 10 to 200.
    EXPECT_EQ(Depths(room), (std::vector<int32_t>{50, 300, 10, 100, 100, 100, 200}));
    // The depths alone cannot tell the three layers at 100 apart, so the links are checked to show
    // A, B, C in order of adding.
    EXPECT_EQ(a->m_next, b);
    EXPECT_EQ(b->m_next, c);
    EXPECT_EQ(room.m_layers.m_count, 7);
    EXPECT_EQ(room.m_layers.m_pFirst->m_next, gui);

    // Ids: one past the larger of the last run-time id and the watermark.
    EXPECT_EQ(b->m_id, a->m_id + 1);
    // C has the latest run-time id and the watermark is now ten above it, so the next id is the
    // watermark plus one, C's id plus 11.
    CLayerManager::SetLayerIndexWatermark(c->m_id + 10);
    EXPECT_EQ(CLayerManager::AddDynamicLayer(&room, 5)->m_id, c->m_id + 11);

    EXPECT_EQ(CLayerManager::GetLayerFromID(&room, b->m_id), b);
    // An unknown id, a null name and a null room all give null.
    EXPECT_EQ(CLayerManager::GetLayerFromID(&room, -7), nullptr);
    EXPECT_EQ(CLayerManager::GetLayerFromName(&room, "gUi"), gui);
    EXPECT_EQ(CLayerManager::GetLayerFromName(&room, nullptr), nullptr);
    EXPECT_EQ(CLayerManager::GetLayerFromName(nullptr, "A"), nullptr);
    EXPECT_STREQ(a->m_name, "A");
    // The depth walk starts at the UI layers: one deeper than the depth
    // sought, at the front, ends it.
    EXPECT_EQ(CLayerManager::GetLayerWithDepth(&room, 50, false), room.m_layers.m_pFirst);
    // The walk passes the UI layer at 50 and stops at the one at 300, which is deeper than 100. It
    // never reaches A, although A has the right depth.
    EXPECT_EQ(CLayerManager::GetLayerWithDepth(&room, 100, false), nullptr);
    CLayerManager::RemoveLayer(&room, gui->m_id);
    EXPECT_EQ(CLayerManager::GetLayerFromID(&room, gui->m_id), nullptr);
    // With the layer at 300 gone the walk gets through to the room layers and returns A, the first
    // of the equals.
    EXPECT_EQ(CLayerManager::GetLayerWithDepth(&room, 100, false), a);
    // With true as the last argument only dynamic layers count. A, B and C were added by AddLayer,
    // so nothing matches yet.
    EXPECT_EQ(CLayerManager::GetLayerWithDepth(&room, 100, true), nullptr);
    CLayer* dynamic = CLayerManager::AddDynamicLayer(&room, 100);
    EXPECT_EQ(c->m_next, dynamic);
    // The new layer stands behind A, B and C, and the walk goes past those three equals to find
    // it.
    EXPECT_EQ(CLayerManager::GetLayerWithDepth(&room, 100, true), dynamic);
}

// Covers the two ordering schemes: front insertion with instances leading on a room layer, and
// sorting by the order value on a UI layer.
TEST(LayerManager, ElementsStandInTheirLayersOrder)
{
    CRoom room;
    CLayer* layer = CLayerManager::AddLayer(&room, 0, "l", kLayerTypeRoom);
    auto add = [&](CLayerElementBase* e) { return CLayerManager::AddNewElement(&room, layer, e, true); };
    const int32_t s1 = add(CLayerManager::GetNewSpriteElement());
    const int32_t s2 = add(CLayerManager::GetNewSpriteElement());
    EXPECT_EQ(s2, s1 + 1);
    CLayerInstanceElement* instance = CLayerManager::GetNewInstanceElement();
    // The instance id is set before the element is added, because the room's instance map is keyed
    // by it, as the lookup of 100005 below shows.
    instance->m_instanceID = 100005;
    const int32_t i1 = add(instance);
    const int32_t s3 = add(CLayerManager::GetNewTextElement());
    // Instance elements in front, other elements after them, each new one first.
    EXPECT_EQ(ElementIds(layer), (std::vector<int32_t>{i1, s3, s2, s1}));
    CLayerTileElement* tile = CLayerManager::GetNewTileElement();
    tile->m_id = 999999;
    CLayerManager::AddElementToLayer(&room, layer, tile, true);
    // AddElementToLayer puts the tile at the very end, whereas AddNewElement put each sprite and
    // text in front of the earlier ones. The tile makes five elements.
    EXPECT_EQ(layer->m_elements.m_pLast, tile);
    EXPECT_EQ(layer->m_elements.m_count, 5);
    EXPECT_EQ(tile->m_layer, layer);
    // This element was added with true as the last argument, and its run-time data is marked as
    // set up.
    EXPECT_TRUE(CLayerManager::GetElementFromID(&room, s3)->m_runtimeDataInitialised);
    // Find returns a pointer to the stored entry, hence the dereference before comparing.
    EXPECT_EQ(*room.m_instanceElementMap->Find(100005), instance);

    // On a UI layer: by order, largest first, later after equals.
    CLayer* ui = CLayerManager::AddLayer(&room, 0, "ui", kLayerTypeUIView);
    std::vector<int32_t> ids;
    // Orders 1, 3, 1, 2 are added in turn: the 3 goes in front, the second 1 goes behind the
    // first, and the 2 goes between the 3 and the ones. That gives the positions 1, 3, 0, 2.
    for (int32_t order : {1, 3, 1, 2}) {
        CLayerSpriteElement* e = CLayerManager::GetNewSpriteElement();
        e->m_order = order;
        ids.push_back(CLayerManager::AddNewElement(&room, ui, e, false));
    }
    EXPECT_EQ(ElementIds(ui), (std::vector<int32_t>{ids[1], ids[3], ids[0], ids[2]}));
}

// The last argument of AddNewElementAtDepth decides what happens when no layer has the depth:
// false refuses the element, true makes a dynamic layer for it.
TEST(LayerManager, AddingAtADepthAndRemovingAnEmptyDynamicLayer)
{
    CRoom room;
    CLayer* fixed = CLayerManager::AddLayer(&room, 20, "fixed", kLayerTypeRoom);
    CLayerSpriteElement* lost = CLayerManager::GetNewSpriteElement();
    // A refused element gives -1, belongs to no layer and leaves the room unchanged. It remains
    // the caller's, so the test hands it back to its pool.
    EXPECT_EQ(CLayerManager::AddNewElementAtDepth(&room, 77, lost, false, false), -1);
    EXPECT_EQ(room.m_layers.m_count, 1);
    EXPECT_EQ(lost->m_layer, nullptr);
    CLayerManager::m_SpriteElementPool.Return(lost);

    // A layer already at the depth is used even when it is not dynamic, so nothing has to be
    // created.
    const int32_t onFixed = CLayerManager::AddNewElementAtDepth(&room, 20, CLayerManager::GetNewSpriteElement(), false, false);
    EXPECT_EQ(CLayerManager::GetElementFromID(&room, onFixed)->m_layer, fixed);
    const int32_t a = CLayerManager::AddNewElementAtDepth(&room, 77, CLayerManager::GetNewSpriteElement(), false, true);
    // The first call at 77 made the layer and this one joins it, which gives two elements on one
    // dynamic layer and two layers in the room.
    const int32_t b = CLayerManager::AddNewElementAtDepth(&room, 77, CLayerManager::GetNewSpriteElement(), false, true);
    CLayer* dynamic = CLayerManager::GetLayerWithDepth(&room, 77, true);
    ASSERT_NE(dynamic, nullptr);
    EXPECT_EQ(dynamic->m_elements.m_count, 2);
    EXPECT_EQ(room.m_layers.m_count, 2);

    // One element is left after this, so the dynamic layer stays. Removing the second empties the
    // layer and takes it out of the room.
    CLayerManager::RemoveElement(&room, a, true, false, true);
    EXPECT_EQ(CLayerManager::GetElementFromID(&room, a), nullptr);
    EXPECT_EQ(CLayerManager::GetLayerWithDepth(&room, 77, true), dynamic);
    CLayerManager::RemoveElement(&room, b, true, false, true);
    // The layer is looked up again by depth, because the pointer held in dynamic must not be
    // followed once the layer has been removed.
    EXPECT_EQ(CLayerManager::GetLayerWithDepth(&room, 77, true), nullptr);
    EXPECT_EQ(room.m_layers.m_count, 1);
    // An emptied layer that is not dynamic stays.
    CLayerManager::RemoveElement(&room, onFixed, true, false, true);
    EXPECT_EQ(CLayerManager::GetLayerFromID(&room, fixed->m_id), fixed);
    EXPECT_EQ(fixed->m_elements.m_count, 0);
}

// Removal has two steps: queueing marks the element but leaves it in its layer and in the id
// lookup, and processing the queue takes it out. Code that walks a layer can therefore queue an
// element without breaking the list.
TEST(LayerManager, DeferredRemovalHidesTheElementUntilTheStageEnds)
{
    CRoom room;
    const int32_t id = CLayerManager::AddNewElementAtDepth(&room, 5, CLayerManager::GetNewSpriteElement(), false, true);
    const int32_t other = CLayerManager::AddNewElementAtDepth(&room, 6, CLayerManager::GetNewSpriteElement(), false, true);
    CLayerElementBase* element = CLayerManager::GetElementFromID(&room, id);
    CLayer* layer = element->m_layer;
    CLayerManager::QueueElementRemoval(element);
    // Queueing the same element again adds no second entry, so it cannot be removed twice.
    CLayerManager::QueueElementRemoval(element);
    EXPECT_EQ(CLayerManager::PendingElementRemovalCount(), 1);
    // Still listed and mapped, but no longer a sprite.
    EXPECT_EQ(ElementAs<CLayerSpriteElement>(element), nullptr);
    EXPECT_EQ(CLayerManager::GetElementFromID(&room, id), element);
    EXPECT_EQ(layer->m_elements.m_count, 1);

    // Removing a layer takes its queued elements out of the queue.
    CLayerElementBase* second = CLayerManager::GetElementFromID(&room, other);
    // The queue now holds two elements. Removing the layer must drop this one, or the queue would
    // keep a pointer to an element that is already gone; the first element remains.
    CLayerManager::QueueElementRemoval(second);
    CLayerManager::RemoveLayer(&room, second->m_layer->m_id);
    EXPECT_EQ(CLayerManager::PendingElementRemovalCount(), 1);

    // Processing removes the element and then its emptied dynamic layer. As the other layer went
    // earlier, the room ends with no layers.
    CLayerManager::ProcessPendingElementRemovals(&room);
    EXPECT_EQ(CLayerManager::PendingElementRemovalCount(), 0);
    EXPECT_EQ(CLayerManager::GetElementFromID(&room, id), nullptr);
    EXPECT_EQ(CLayerManager::GetLayerWithDepth(&room, 5, false), nullptr);
    EXPECT_EQ(room.m_layers.m_count, 0);
}

// The counts follow from the growth step: 32 at first, 32 more at the 33rd take for 64, then 64
// more at the 65th take for 128.
TEST(LayerManager, PoolsRefillByTheirGrowthStepWhichDoubles)
{
    static LayerPool<CLayer> pool;   // its blocks live as long as the program
    pool.Create(32);
    std::vector<CLayer*> taken;
    for (int i = 0; i < 32; ++i) taken.push_back(pool.Take());
    EXPECT_EQ(pool.TotalCount(), 32);
    EXPECT_EQ(pool.FreeCount(), 0);
    taken.push_back(pool.Take());
    EXPECT_EQ(pool.TotalCount(), 64);
    while (pool.FreeCount() > 0) taken.push_back(pool.Take());
    taken.push_back(pool.Take());
    EXPECT_EQ(pool.TotalCount(), 128);
    // A layer fresh from the pool has the id -1 and is visible, so users start from known
    // defaults.
    EXPECT_EQ(taken.back()->m_id, -1);
    EXPECT_TRUE(taken.back()->m_visible);
    for (CLayer* layer : taken) pool.Return(layer);
    // 65 layers were taken and 63 were still free, so returning them all makes 128 again.
    EXPECT_EQ(pool.FreeCount(), 128);

    COldTileBlockList blocks;
    CLayerManager::GetTilesFromPool(0, blocks);
    EXPECT_EQ(blocks.m_pFirst, nullptr);
    // A block holds 32 tiles, so 33 tiles need a second block. A request for 0 leaves the list
    // empty.
    CLayerManager::GetTilesFromPool(33, blocks);
    ASSERT_EQ(blocks.m_count, 2);
    EXPECT_EQ(blocks.m_pFirst->m_next, blocks.m_pLast);
    // The blocks come with no tiles in use and with their slots cleared, up to the last slot, 31.
    EXPECT_EQ(blocks.m_pLast->m_count, 0);
    EXPECT_EQ(blocks.m_pLast->m_tiles[31].spriteIndex, 0);
    // The list is passed by reference and is empty afterwards, so it keeps no pointers to blocks
    // the pool may hand out again.
    CLayerManager::ReturnTilesToPool(blocks);
    EXPECT_EQ(blocks.m_count, 0);
}

// Packed cells inside a stand-in game file: decoding stops at the map's
// size and at the end of the file.
class TileCells : public ::testing::Test {
protected:
    // The file address and length are globals. Without this they would go on pointing into m_file
    // after the fixture is destroyed.
    void TearDown() override
    {
        g_pWADBaseAddress = m_savedBase;
        g_WADLength = m_savedLength;
    }

    // Decodes the packets as a map of the given size and returns the cells. The bytes are kept in
    // a member because the global file address points into them during decoding.
    std::vector<uint32_t> Decode(int32_t width, int32_t height, std::vector<uint8_t> packets)
    {
        m_file = packets;
        g_pWADBaseAddress = m_file.data();
        g_WADLength = uint32_t(m_file.size());
        CLayerTilemapElement* map = CLayerManager::GetNewTilemapElement();
        map->m_width = width;
        map->m_height = height;
        // The cell pointer starts inside the file range, which is how packed cells are recognised.
        // DecodeTilemapCells replaces it with a block outside the file.
        map->m_pCells = reinterpret_cast<uint32_t*>(m_file.data());
        DecodeTilemapCells(map);
        EXPECT_FALSE(MemoryInWad(map->m_pCells));
        std::vector<uint32_t> cells(map->m_pCells, map->m_pCells + width * height);
        // The decoded block is freed and the pointer cleared before the element goes back, so the
        // pool gets no element that points at freed memory.
        MemoryManager::Free(map->m_pCells);
        map->m_pCells = nullptr;
        CLayerManager::m_TilemapElementPool.Return(map);
        return cells;
    }

    std::vector<uint8_t> m_file;
    // Member initialisers run when the fixture is built, before Decode changes the globals, so
    // these are the values to restore.
    uint8_t* m_savedBase = g_pWADBaseAddress;
    uint32_t m_savedLength = g_WADLength;
};

// A packet starts with a header byte. With the top bit set, the next word is repeated by the low
// seven bits plus one: 0x80 gives 1, 0x89 gives 10, cut to 4 on a 2 by 2 map. With the top bit
// clear, the header is the number of words that follow, so 0x02 copies 7 and 8. Words have their
// low byte first.
TEST_F(TileCells, RunsLiteralsAndPacketsThatDescribeTooMuch)
{
    // A run header 0xFF repeats its word 128 times.
    EXPECT_EQ(Decode(16, 8, {0xFF, 5, 0, 0, 0}), std::vector<uint32_t>(128, 5));
    // A literal header 0 is a packet of one byte that writes nothing.
    EXPECT_EQ(Decode(3, 1, {0x00, 0x02, 7, 0, 0, 0, 8, 0, 0, 0, 0x80, 9, 0, 0, 0}),
              (std::vector<uint32_t>{7, 8, 9}));
    // A run longer than the map is cut.
    EXPECT_EQ(Decode(2, 2, {0x89, 1, 0, 0, 0}), std::vector<uint32_t>(4, 1));
    // Data that ends early leaves the rest of the map empty.
    EXPECT_EQ(Decode(3, 1, {0x03, 4, 0, 0, 0, 5, 0, 0, 0}), (std::vector<uint32_t>{0, 0, 0}));
    // The run 0x81 writes 4 twice. The header 0x05 then promises five words the data does not
    // have, so the third cell stays 0, and what was decoded before it is kept.
    EXPECT_EQ(Decode(3, 1, {0x81, 4, 0, 0, 0, 0x05}), (std::vector<uint32_t>{4, 4, 0}));
}

// A round trip through the encoder and Decode. A run packet covers at most 128 cells and a literal
// one at most 127, so the 300 equal cells need three packets or more and the 200 different ones at
// least two.
TEST_F(TileCells, TheWritersPacketsDecodeToTheSameCells)
{
    std::vector<uint32_t> cells;
    cells.insert(cells.end(), 300, 0x10000001u);          // runs longer than one packet
    for (uint32_t i = 0; i < 200; ++i) cells.push_back(i); // literals longer than one packet
    cells.push_back(7);
    cells.push_back(7);
    // A single cell after the short run of two sevens makes the encoder switch kinds once more at
    // the very end, and its value uses the top byte of the word.
    cells.push_back(0x40000003u);
    const std::vector<uint8_t> packets = solvane::gamedata::EncodeTileCells(cells);
    // All 503 cells are laid out as one row, so the map's size is exactly the number of cells.
    EXPECT_EQ(Decode(int32_t(cells.size()), 1, packets), cells);
}

} // namespace
