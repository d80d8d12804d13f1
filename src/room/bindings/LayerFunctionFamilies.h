// The families the layer-function registrar adds, each from its own file, in
// the order their names take in the built-in table.
#pragma once

// layer_get_id to layer_get_shader.
void AddGeneralLayerFunctions();
// layer_set_target_room to layer_get_type.
void AddLayerQueryFunctions();
// layer_background_*.
void AddBackgroundLayerFunctions();
// layer_sprite_*.
void AddSpriteLayerFunctions();
// instance_activate_layer and instance_deactivate_layer.
void AddLayerActivationFunctions();
// layer_tilemap_*.
void AddTilemapLayerFunctions();
// tilemap_*, tileset_*, draw_tilemap, draw_tile and tile_*.
void AddTilemapFunctions();
// layer_tile_*.
void AddTileLayerFunctions();
// layer_instance_get_instance.
void AddInstanceElementFunctions();
// layer_sequence_* and sequence_instance_exists: their handlers need the
// sequence instances, which lie above this folder, so the sequence side
// hands its adder over at start-up; until then none of them is added.
void SetSequenceLayerFamily(void (*addFamily)());
// layer_particle_*.
void AddParticleLayerFunctions();
// layer_text_*.
void AddTextLayerFunctions();
