// What the layer code asks of an instance placed on a layer. The instance
// record lives with the objects; these are the only places the layer code
// reads it.
#pragma once

class CInstance;

// The instance sits in its room's deactivated list.
bool LayerInstance_InDeactivatedList(const CInstance* instance);
