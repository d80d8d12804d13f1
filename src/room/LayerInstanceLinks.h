// What the layer code asks of an instance placed on a layer. The instance
// record lives with the objects; these are the only places the layer code
// reads it.
#pragma once

#include <cstdint>

class CInstance;

// The instance sits in its room's deactivated list.
bool LayerInstance_InDeactivatedList(const CInstance* instance);

// Binding an instance to a layer's element and taking it off again: the
// instance's layer id and its on-layer and UI-layer flags.
struct CLayer;
struct CLayerInstanceElement;
void LayerInstance_Bind(CLayerInstanceElement* element, CLayer* layer, CInstance* instance);
void LayerInstance_Unbind(CInstance* instance);

// Destroys the instance with that id, running its destroy event; set at
// start-up by the layer above that owns instance destruction.
using LayerInstanceDestroyHook = void (*)(int32_t instanceId);
// Answers the hook it replaces.
LayerInstanceDestroyHook LayerInstance_SetDestroyHook(LayerInstanceDestroyHook hook);
void LayerInstance_Destroy(int32_t instanceId);
