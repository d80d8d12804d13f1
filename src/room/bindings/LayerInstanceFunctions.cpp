// The instance an instance element places.
#include "core/RValue.h"
#include "room/LayerElements.h"
#include "room/bindings/LayerFunctionCommon.h"
#include "room/bindings/LayerFunctionFamilies.h"
#include "vm/FunctionTable.h"

namespace {

void F_LayerInstanceGetInstance(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Written before any check, so that a wrong argument count or an element that isn't found
    // still leaves a proper instance reference, to kNoone.
    SetRef(&result, kInstanceRefType, kNoone);
    if (!LayerArgCount("layer_instance_get_instance", argc, 1)) return;
    // The answer is the id stored in the element; the instance itself isn't looked up.
    if (auto* element = ElementArg<CLayerInstanceElement>(LayerTargetRoom(), args, 0))
        SetRef(&result, kInstanceRefType, element->m_instanceID);
}

} // namespace

void AddInstanceElementFunctions() { Function_Add("layer_instance_get_instance", F_LayerInstanceGetInstance, 1, true); }
