#pragma once

// The effect functions of the resource group: fx_create .. fx_set_single_layer
// and the layer ones, layer_set_fx .. layer_fx_is_enabled, in that order.
void InitEffectFunctions();
