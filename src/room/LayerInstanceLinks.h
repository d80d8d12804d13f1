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
// After an instance's layer flags changed: when it stands in a collision
// tree and its collision domain is no longer the one in flagsBefore, its
// box is marked out of date, so that the next tree update takes its entry
// out of the old domain's tree and files it in the new one's. Binding and
// unbinding call it themselves.
void LayerInstance_DomainMoved(CInstance* instance, uint32_t flagsBefore);

// Destroys the instance with that id, running its destroy event; set at
// start-up by the layer above that owns instance destruction.
using LayerInstanceDestroyHook = void (*)(int32_t instanceId);
// Answers the hook it replaces.
LayerInstanceDestroyHook LayerInstance_SetDestroyHook(LayerInstanceDestroyHook hook);
void LayerInstance_Destroy(int32_t instanceId);
