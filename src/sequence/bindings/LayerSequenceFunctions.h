// The sequence element functions of the layer registrar. They need the
// sequence instances, which lie above the layer functions' folder, so the
// start-up hands this adder to the layer registrar (SetSequenceLayerFamily)
// instead of the registrar naming it.
#pragma once

// layer_sequence_create to layer_sequence_get_length, then
// sequence_instance_exists.
void AddSequenceLayerFunctions();
