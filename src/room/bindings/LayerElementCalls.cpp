/*
 * Carries out the steps shared by script calls that look up, move, create and remove layer
 * elements. Calls that can be refused write their default result before checking anything, so a
 * bare return already answers the script. To create an element, a caller takes the layer and room
 * from CreationLayer and hands both to AddCreatedElement, which replaces the -1 with the new id.
 */
#include "room/bindings/LayerElementCalls.h"

#include <strings.h>

#include "core/Error.h"
#include "core/RunGlobals.h"
#include "room/Layer.h"
#include "room/LayerElements.h"
#include "room/LayerManager.h"
#include "ui/UILayerElement.h"
#include "ui/UILayers.h"
#include "vm/ArgumentReaders.h"

CLayerElementBase* ElementCall(RValue& result, const char* name, int argc, int wanted, RValue* args, double initial,
                               double missing, int32_t kind)
{
    SetReal(&result, initial);
    if (!LayerArgCount(name, argc, wanted)) return nullptr;
    SetReal(&result, missing);
    return ElementArg(LayerTargetRoom(), args, 0, kind);
}

bool MoveUIPlaced(CLayerElementBase* element, const float* place, float value, bool vertical)
{
    if (!element->m_layer || !element->m_layer->IsUILayer()) return false;
    qb::uilayer::UILayerElement* item = UILayers_Find_Element(element);
    if (!item) return false;
    // The layout must run before *place is read, since it may rewrite that coordinate. If the
    // layout puts x at 40 and the script asks for 100, the offset moves by 60; a stale x would
    // give a wrong change.
    UILayer_UpdateLayout(UILayers_Get_By_Layer(element->m_layer));
    const float change = value - *place;
    item->move_offset(vertical ? 0 : change, vertical ? change : 0);
    return true;
}

void DestroyElementCall(RValue& result, const char* name, int argc, RValue* args)
{
    SetReal(&result, -1);
    if (!LayerArgCount(name, argc, 1)) return;
    CRoom* room = LayerTargetRoom();
    const int32_t id = QXGetInt32(args, 0);
    if (!room) return;
    if (room != g_RunningRoom) {
        CLayerManager::RemoveElement(room, id, true, false, true);
        return;
    }
    CLayerManager::QueueElementRemoval(CLayerManager::GetElementFromID(room, id));
}

CLayer* CreationLayer(RValue& result, int argc, RValue* args, int wanted, const char* countText,
                      const char* missingText, CRoom*& room)
{
    SetReal(&result, -1);
    if (!LayerArgCountText(argc, wanted, countText)) return nullptr;
    room = LayerTargetRoom();
    CLayer* layer = LayerArg(room, args, 0);
    if (!layer) QXErrorC(missingText);
    return layer;
}

void AddCreatedElement(RValue& result, CRoom* room, CLayer* layer, CLayerElementBase* element)
{
    SetReal(&result, CLayerManager::AddNewElement(room, layer, element, room == g_RunningRoom));
}

void ElementExistsCall(RValue& result, const char* name, int argc, RValue* args, int32_t kind)
{
    SetReal(&result, 0);
    if (!LayerArgCount(name, argc, 2)) return;
    const CLayer* layer = LayerArg(LayerTargetRoom(), args, 0);
    if (!layer) return;
    const int32_t id = QXGetInt32(args, 1);
    // Only this layer's list is walked, so an id that belongs to an element of another layer
    // answers 0.
    for (CLayerElementBase* e = layer->m_elements.m_pFirst; e; e = e->m_next)
        if (e->m_id == id) {
            SetReal(&result, e->m_type == kind ? 1 : 0);
            return;
        }
}

CLayerElementBase* FirstElementNamed(const CLayer* layer, const char* name)
{
    // The null test has to come before strcasecmp, which may not be given a null pointer.
    for (CLayerElementBase* e = layer->m_elements.m_pFirst; e; e = e->m_next)
        if (e->m_name && strcasecmp(e->m_name, name) == 0) return e;
    return nullptr;
}
