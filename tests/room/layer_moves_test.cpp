// Layers moved to another depth (their place in the list, merging a dynamic
// layer into another), removal of layers with instances on them, elements
// whose kind word matches no kind, and UI layers held while rooms change.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/Console.h"
#include "core/Error.h"
#include "core/ErrorRecord.h"
#include "object/Instance.h"
#include "room/Layer.h"
#include "room/LayerElements.h"
#include "room/LayerInstanceLinks.h"
#include "room/LayerManager.h"
#include "room/LayerMaps.h"
#include "room/Room.h"
#include "vm/StringResult.h"
#include "vm/VariableTable.h"

namespace {

// Builds small rooms in memory and checks what CLayerManager does to their linked lists of layers
// and elements, and to the maps that find these by id. The tests turn a list into a string or
// vector and compare whole orders, so a misplaced link shows as a wrong sequence. The fixture adds
// real instances on layers and frees them afterwards. The destroy hook, the console output
// function and the held UI layers are shared by the whole process, so tests that touch them
// restore or empty them.
std::string Names(CRoom& room)
{
    std::string names;
    for (CLayer* l = room.m_layers.m_pFirst; l; l = l->m_next) names += l->m_name ? l->m_name : "?";
    return names;
}

// Copies the pointers in list order, so the result is a snapshot: it must be taken again after a
// change, and its pointers must not be used once their layer is removed.
std::vector<CLayerElementBase*> Elements(CLayer* layer)
{
    std::vector<CLayerElementBase*> elements;
    for (CLayerElementBase* e = layer->m_elements.m_pFirst; e; e = e->m_next) elements.push_back(e);
    return elements;
}

TEST(LayerMoves, AMovedLayerStandsBeforeEqualsGoingUpAndAfterThemGoingDown)
{
    CRoom room;
    CLayerManager::AddLayer(&room, 500, "U", kLayerTypeUIView);
    CLayer* a = CLayerManager::AddLayer(&room, 100, "A", kLayerTypeRoom);
    CLayer* b = CLayerManager::AddLayer(&room, 100, "B", kLayerTypeRoom);
    CLayer* c = CLayerManager::AddLayer(&room, 200, "C", kLayerTypeRoom);
    CLayer* d = CLayerManager::AddLayer(&room, 0, "D", kLayerTypeRoom);
    // Ordinary layers stand by ascending depth, and a newly added one goes after its equals: D at
    // 0, then A before B at 100, then C at 200. U leads in spite of its depth of 500 because it is
    // a UI layer.
    ASSERT_EQ(Names(room), "UDABC");
    // Each row starts from the order the row before it left, so rows cannot be reordered or
    // dropped alone. For example, C goes from 200 to 100 and lands before A and B, while D then
    // comes up from 0 and lands behind them.
    const struct {
        CLayer* layer;
        int32_t depth;
        const char* order;
    } moves[] = {
        {c, 100, "UDCAB"},     // towards the front: before the layers already at 100
        {d, 100, "UCABD"},     // towards the end: after them
        {b, -1000, "UBCAD"},   // never in front of a UI layer
        {a, 100, "UBCAD"},     // unchanged depth: nothing moves
        {c, 50, "UBCAD"},      // already in its place
    };
    for (const auto& m : moves) {
        CLayerManager::ChangeLayerDepth(&room, m.layer, m.depth, false);
        EXPECT_EQ(Names(room), m.order) << m.layer->m_name << " to " << m.depth;
        // The depth must be stored even when the layer keeps its place, as when C goes from 100 to
        // 50 between B at -1000 and A at 100.
        EXPECT_EQ(m.layer->m_depth, m.depth);
    }
    EXPECT_EQ(room.m_layers.m_count, 5);
    // D and A both end at depth 100, with D behind since the second move, so D closes the list.
    EXPECT_EQ(room.m_layers.m_pLast, d);
    EXPECT_EQ(room.m_layers.m_pLast->m_next, nullptr);
    EXPECT_EQ(room.m_layers.m_pFirst->m_prev, nullptr);
    // Walking back from the end meets every layer too.
    std::string backwards;
    for (CLayer* l = room.m_layers.m_pLast; l; l = l->m_prev) backwards += l->m_name;
    EXPECT_EQ(backwards, "DACBU");
}

// Instances on layers of an in-place room; `deactivated` ones sit in the
// room's deactivated list.
class LayerInstances : public ::testing::Test {
protected:
    // The layers are emptied while the instances they refer to still exist. The room member itself
    // is destroyed only after this body has run, which would be too late.
    ~LayerInstances() override
    {
        CLayerManager::CleanRoomLayers(&m_room);
        for (CInstance* instance : m_instances) delete instance;
        // Instances made outside a game make the variable tables; they go
        // again, as with a game, so that later loads show their errors.
        if (!m_hadTables) FINALIZE_Code_Variable();
    }

    // Makes an instance that the fixture owns and deletes at the end, and puts it on the layer.
    CInstance* Place(CLayer* layer, int32_t id, bool deactivated)
    {
        auto* instance = new CInstance(0, 0, id, -1, false);
        m_instances.push_back(instance);
        // Set before the instance joins the layer, because its state decides which run of elements
        // it belongs to.
        if (deactivated) instance->m_InstanceFlags |= INSTANCE_ON_DEACTIVE_LIST | INSTANCE_DEACTIVATED;
        CLayerManager::AddInstanceToLayer(&m_room, layer, instance, 0);
        return instance;
    }

    CLayerElementBase* Sprite(CLayer* layer)
    {
        const int32_t id = CLayerManager::AddNewElement(&m_room, layer, CLayerManager::GetNewSpriteElement(), true);
        return CLayerManager::GetElementFromID(&m_room, id);
    }

    // Dereferences the map entry without a check, so the instance must be on a layer of the room
    // at that moment.
    CLayerElementBase* ElementOf(const CInstance* instance)
    {
        return *m_room.m_instanceElementMap->Find(instance->m_ID);
    }

    // Read while the fixture is constructed, before any instance is placed, so it tells whether
    // the variable tables were there before this test.
    const bool m_hadTables = instanceVarLookup != nullptr;
    CRoom m_room;
    std::vector<CInstance*> m_instances;
};

// Both layers get one active instance, one sprite and one deactivated instance, so each of the
// three runs has an element from either side and the merged order shows which side goes first.
TEST_F(LayerInstances, AMergedDynamicLayerJoinsTheOtherRunByRun)
{
    CLayer* into = CLayerManager::AddDynamicLayer(&m_room, 50);
    CInstance* a = Place(into, 100001, false);
    CLayerElementBase* s1 = Sprite(into);
    CInstance* d = Place(into, 100002, true);
    CLayer* moving = CLayerManager::AddDynamicLayer(&m_room, 10);
    CInstance* b = Place(moving, 100003, false);
    CLayerElementBase* s2 = Sprite(moving);
    CInstance* e = Place(moving, 100004, true);
    // Kept in advance, since the merge removes the moving layer and its pointer must not be read
    // afterwards.
    const int32_t movingId = moving->m_id;

    // Without merging, the dynamic layers stand side by side.
    CLayer* other = CLayerManager::AddDynamicLayer(&m_room, 10);
    CLayerManager::ChangeLayerDepth(&m_room, other, 50, false);
    EXPECT_EQ(m_room.m_layers.m_count, 3);
    // Leaves `into` as the only dynamic layer at depth 50, so the merge below has a single layer
    // to join and the count falls from 2 to 1.
    CLayerManager::RemoveLayer(&m_room, other->m_id);

    CLayerManager::ChangeLayerDepth(&m_room, moving, 50, true);
    EXPECT_EQ(CLayerManager::GetLayerFromID(&m_room, movingId), nullptr);
    EXPECT_EQ(m_room.m_layers.m_count, 1);
    // Active instances first, other elements after them, the deactivated
    // instances last: each run of the moved layer in front of the same run
    // of the layer it joined.
    EXPECT_EQ(Elements(into),
              (std::vector<CLayerElementBase*>{ElementOf(b), ElementOf(a), s2, s1, ElementOf(e), ElementOf(d)}));
    EXPECT_EQ(into->m_elements.m_count, 6);
    // Moving the links is not enough: each element's layer pointer, and the layer id stored in
    // each instance, must name the layer that took them over.
    for (CLayerElementBase* element : Elements(into)) EXPECT_EQ(element->m_layer, into);
    EXPECT_EQ(b->m_LayerID, into->m_id);
    EXPECT_EQ(e->m_LayerID, into->m_id);
    EXPECT_EQ(into->m_elements.m_pLast->m_next, nullptr);
}

// The hook is a plain function that receives just an id, so it reaches the running test's vector
// through this pointer, which must be set before the hook is installed.
std::vector<int32_t>* g_Destroyed = nullptr;
void RecordDestroy(int32_t id) { g_Destroyed->push_back(id); }

TEST_F(LayerInstances, RemovingALayerDestroysItsInstancesRemovingAnElementNeedNot)
{
    std::vector<int32_t> destroyed;
    g_Destroyed = &destroyed;
    const LayerInstanceDestroyHook previous = LayerInstance_SetDestroyHook(RecordDestroy);
    CLayer* layer = CLayerManager::AddLayer(&m_room, 0, "L", kLayerTypeRoom);
    CInstance* kept = Place(layer, 100001, false);
    CInstance* gone = Place(layer, 100002, false);
    Sprite(layer);

    // With these flags the element goes but its instance lives on: the hook is not called, and the
    // instance loses its layer id and its on-layer flag.
    CLayerManager::RemoveElement(&m_room, ElementOf(kept)->m_id, true, false, true);
    EXPECT_TRUE(destroyed.empty());
    EXPECT_EQ(kept->m_LayerID, -1);
    EXPECT_FALSE(kept->m_InstanceFlags & INSTANCE_ON_LAYER);

    CLayerManager::RemoveLayer(&m_room, layer->m_id);
    // Only 100002 is reported: 100001 left the layer earlier, and the sprite has no instance to
    // destroy.
    EXPECT_EQ(destroyed, std::vector<int32_t>{100002});
    EXPECT_FALSE(gone->m_InstanceFlags & INSTANCE_ON_LAYER);
    EXPECT_EQ(m_room.m_instanceElementMap->Find(100002), nullptr);
    LayerInstance_SetDestroyHook(previous);
}

// What `raise` prints or throws as script errors and warnings.
template <typename F>
std::string Reported(F&& raise)
{
    // Static so that the lambda below can use it without a capture; a lambda that captures could
    // not be stored in the plain function pointer.
    static std::string* s_output = nullptr;
    std::string output;
    s_output = &output;
    const auto savedOutput = pOutputFunc;
    const bool savedNoWindow = fNoErrorWindow;
    fNoErrorWindow = true;
    pOutputFunc = [](const char* text) { *s_output += text; };
    try {
        raise();
    } catch (const QXQBLException& e) {
        // A thrown message is added behind what was already printed, so callers search one string
        // whichever way the error was reported.
        output += e.Error() ? e.Error()->message : "";
    }
    pOutputFunc = savedOutput;
    fNoErrorWindow = savedNoWindow;
    // Cleared so that an abort caused by the raised error does not carry over into later tests.
    g_ErrorAborted = false;
    return output;
}

TEST(LayerScripts, OnlyNumbersMethodsAndScriptsAreStored)
{
    CRoom room;
    CLayer* layer = CLayerManager::AddLayer(&room, 0, "L", kLayerTypeRoom);
    RValue number;
    SetReal(&number, 12);
    SetLayerBeginScript(layer, number);
    EXPECT_EQ(INT32_RValue(&layer->m_beginScript), 12);
    RValue text;
    SetUndefined(&text);
    QXCreateString(&text, "not a script");
    EXPECT_NE(Reported([&] { SetLayerEndScript(layer, text); }).find("layer_script_end :: invalid script reference"),
              std::string::npos);
    // After the refusal the slot holds the number -1 and nothing of the text.
    EXPECT_EQ(layer->m_endScript.Kind(), VALUE_REAL);
    EXPECT_EQ(INT32_RValue(&layer->m_endScript), -1);
    RELEASE_RValue(&text);
}

TEST(LayerElementKinds, AnInstanceElementWithoutItsInstanceGoesWithItsEmptyDynamicLayer)
{
    CRoom room;
    CLayer* other = CLayerManager::AddLayer(&room, 0, "O", kLayerTypeRoom);
    CLayer* dynamic = CLayerManager::AddDynamicLayer(&room, 7);
    CLayerInstanceElement* element = CLayerManager::GetNewInstanceElement();
    // Just the id is filled in; no CInstance with id 100050 is made, so removal has to manage with
    // the element alone.
    element->m_instanceID = 100050;
    CLayerManager::AddNewElement(&room, dynamic, element, false);
    // Asking the wrong layer reports the error and changes nothing, so the element still counts on
    // its own layer afterwards.
    EXPECT_NE(Reported([&] { CLayerManager::RemoveStorageInstanceFromLayer(&room, other, 100050); })
                  .find("Layer system integrity compromised, instance 100050 not on layer"),
              std::string::npos);
    EXPECT_EQ(dynamic->m_elements.m_count, 1);
    CLayerManager::RemoveStorageInstanceFromLayer(&room, dynamic, 100050);
    EXPECT_EQ(room.m_instanceElementMap->Find(100050), nullptr);
    // Taking out its last element removes the dynamic layer too, leaving O as the single layer.
    EXPECT_EQ(CLayerManager::GetLayerWithDepth(&room, 7, false), nullptr);
    EXPECT_EQ(room.m_layers.m_count, 1);
}

TEST(LayerElementKinds, AnElementOfNoKnownKindStaysFindableUntilItsLayerGoes)
{
    CRoom room;
    CLayer* layer = CLayerManager::AddLayer(&room, 0, "L", kLayerTypeRoom);
    const int32_t kept = CLayerManager::AddNewElement(&room, layer, CLayerManager::GetNewSpriteElement(), true);
    const int32_t odd = CLayerManager::AddNewElement(&room, layer, CLayerManager::GetNewSpriteElement(), true);
    CLayerElementBase* element = CLayerManager::GetElementFromID(&room, odd);
    element->m_type = 42;   // a damaged kind word
    // Without this lookup, the later search for `odd` could be answered from the remembered
    // element and would not show that the room still lists it.
    CLayerManager::GetElementFromID(&room, kept);   // the last element found is another one

    const std::string output = Reported([&] { CLayerManager::RemoveElement(&room, odd, true, false, true); });
    EXPECT_NE(output.find("Trying to remove layer element of unknown type: 42"), std::string::npos) << output;
    // Still listed and still found: nothing refers to an element that is gone.
    EXPECT_EQ(CLayerManager::GetElementFromID(&room, odd), element);
    EXPECT_EQ(layer->m_elements.m_count, 2);
    EXPECT_EQ(element->m_layer, layer);

    // Removing the whole layer takes it out with the rest.
    CLayerManager::RemoveLayer(&room, layer->m_id);
    EXPECT_EQ(CLayerManager::GetElementFromID(&room, odd), nullptr);
    EXPECT_EQ(CLayerManager::GetElementFromID(&room, kept), nullptr);
    EXPECT_EQ(room.m_layers.m_count, 0);
}

TEST(UILayerHold, HeldLayersLeaveTheOldRoomsMapsAndComeBackSwapped)
{
    // The held layers hang on static members of CLayerManager, not on a room, so leftovers would
    // enter this test's second room.
    CLayerManager::DiscardHeldUILayers();   // what rooms of earlier tests left behind
    CRoom left, entered;
    CLayer* ordinary = CLayerManager::AddLayer(&left, 0, "O", kLayerTypeRoom);
    const int32_t stays = CLayerManager::AddNewElement(&left, ordinary, CLayerManager::GetNewSpriteElement(), true);
    CLayer* first = CLayerManager::AddLayer(&left, 5, "1", kLayerTypeUIView);
    CLayer* second = CLayerManager::AddLayer(&left, 5, "2", kLayerTypeUIGui);
    const int32_t sprite = CLayerManager::AddNewElement(&left, first, CLayerManager::GetNewSpriteElement(), true);
    CLayerInstanceElement* placed = CLayerManager::GetNewInstanceElement();
    placed->m_instanceID = 100777;
    const int32_t instanceElement = CLayerManager::AddNewElement(&left, second, placed, false);
    ASSERT_NE(CLayerManager::GetElementFromID(&left, sprite), nullptr);   // now the last element found

    CLayerManager::TransitionUILayers(&left);
    EXPECT_EQ(Names(left), "O");
    EXPECT_EQ(left.m_layers.m_count, 1);
    EXPECT_EQ(CLayerManager::GetLayerFromID(&left, first->m_id), nullptr);
    // The sprite was the last element found, so this also shows that a remembered find does not
    // outlast the layer's departure.
    EXPECT_EQ(CLayerManager::GetElementFromID(&left, sprite), nullptr);
    EXPECT_EQ(CLayerManager::GetElementFromID(&left, instanceElement), nullptr);
    EXPECT_EQ(left.m_instanceElementMap->Find(100777), nullptr);
    EXPECT_NE(CLayerManager::GetElementFromID(&left, stays), nullptr);

    CLayerManager::AddLayer(&entered, -10, "E", kLayerTypeRoom);
    CLayerManager::RestoreUILayers(&entered);
    // Layers made in the order 1, 2 return as 2, 1. Both stand before E, although their depth of 5
    // is greater than its -10.
    EXPECT_EQ(Names(entered), "21E");
    EXPECT_EQ(CLayerManager::m_TransitionCount, 0);
    EXPECT_EQ(CLayerManager::m_pTransitionFirst, nullptr);
    // The same layer object returns under its old id; it is not rebuilt, and neither is the
    // instance element checked below.
    EXPECT_EQ(CLayerManager::GetLayerFromID(&entered, first->m_id), first);
    CLayer* found = nullptr;
    EXPECT_EQ(CLayerManager::GetElementFromID(&entered, sprite, &found)->m_id, sprite);
    EXPECT_EQ(found, first);
    EXPECT_EQ(*entered.m_instanceElementMap->Find(100777), placed);

    // Gone before the rooms go, so that no later room receives them.
    const LayerInstanceDestroyHook previous = LayerInstance_SetDestroyHook(nullptr);
    // The hook is off during these removals because no instance was made for id 100777.
    CLayerManager::RemoveLayer(&entered, first->m_id);
    CLayerManager::RemoveLayer(&entered, second->m_id);
    LayerInstance_SetDestroyHook(previous);
}

} // namespace
