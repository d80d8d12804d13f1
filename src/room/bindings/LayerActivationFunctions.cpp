// Activating and deactivating every instance of a layer. On an ordinary
// layer the elements of active instances stand before those of deactivated
// ones, but only once the stage's activation changes are applied: an
// instance (de)activated earlier in the same stage still stands where it
// was. So each walk starts from its end of the list and goes on to the
// other end, passing over instances already as wanted, rather than taking
// the first of them as the end of the rest. The moves between the room's
// lists happen after the stage, as for the other activation functions.
#include "core/RValue.h"
#include "object/Instance.h"
#include "object/InstanceDeferred.h"
#include "room/Layer.h"
#include "room/LayerElements.h"
#include "room/bindings/LayerFunctionCommon.h"
#include "room/bindings/LayerFunctionFamilies.h"
#include "vm/FunctionTable.h"

namespace {

CInstance* InstanceOf(CLayerElementBase* e)
{
    return e->m_type == kElementInstance ? static_cast<CLayerInstanceElement*>(e)->m_pInstance : nullptr;
}

bool IsDeactivated(const CInstance* instance) { return (instance->m_InstanceFlags & INSTANCE_DEACTIVATED) != 0; }

// Sets the layer's instances to `deactivate`, from the end where the others stand.
void SetLayerActivation(const char* name, bool deactivate, RValue& result, int argc, RValue* args)
{
    SetReal(&result, 0);
    if (!LayerArgCount(name, argc, 1)) return;
    CLayer* layer = LayerArg(LayerTargetRoom(), args, 0);
    if (!layer) return;
    CLayerElementBase* e = deactivate ? layer->m_elements.m_pFirst : layer->m_elements.m_pLast;
    for (; e; e = deactivate ? e->m_next : e->m_prev) {
        CInstance* instance = InstanceOf(e);
        if (!instance) continue;
        if (IsDeactivated(instance) == deactivate) continue;
        instance->SetDeactivated(deactivate);
        PendingActivations().Insert(instance, 1);
    }
}

void F_LayerActivate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetLayerActivation("instance_activate_layer", false, result, argc, args);
}

void F_LayerDeactivate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetLayerActivation("instance_deactivate_layer", true, result, argc, args);
}

} // namespace

void AddLayerActivationFunctions()
{
    Function_Add("instance_activate_layer", F_LayerActivate, 1, true);
    Function_Add("instance_deactivate_layer", F_LayerDeactivate, 1, true);
}
