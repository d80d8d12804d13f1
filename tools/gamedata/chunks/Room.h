#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace solvane::gamedata {

class ChunkBuilder;

// One view of a room (a 56-byte record).
struct RoomView {
  bool enabled = false;
  std::int32_t xview = 0, yview = 0, wview = 640, hview = 480;
  std::int32_t xport = 0, yport = 0, wport = 640, hport = 480;
  std::int32_t hborder = 32, vborder = 32;
  std::int32_t hspeed = -1, vspeed = -1;
  std::int32_t object = -1;
};

// One instance of a room (a 48-byte record). The code fields are code
// indices, 0xFFFFFFFF for none.
struct RoomInstance {
  std::int32_t x = 0, y = 0;
  std::int32_t object = 0;
  std::int32_t id = 0;
  std::uint32_t creation_code = 0xFFFFFFFFu;
  float xscale = 1, yscale = 1;
  float image_speed = 1;
  std::int32_t image_index = 0;
  std::uint32_t colour = 0xFFFFFFFFu;
  float angle = 0;
  std::uint32_t pre_create_code = 0xFFFFFFFFu;
};

// A property of a layer effect: kind 0 number, 1 colour, 2 text.
struct RoomEffectProperty {
  std::int32_t kind = 0;
  std::optional<std::string> name;
  std::optional<std::string> value;
};

struct RoomBackground {
  bool visible = true, foreground = false;
  std::int32_t sprite = -1;
  bool htiled = false, vtiled = false, stretch = false;
  std::uint32_t colour = 0xFFFFFFFFu;
  float image_index = 0, image_speed = 1;
  std::int32_t speed_type = 0;
};

struct RoomLegacyTile {
  std::int32_t x = 0, y = 0, sprite = -1, left = 0, top = 0, width = 0, height = 0;
  std::int32_t depth = 0, id = 0; // written, not read by the runner
  float xscale = 1, yscale = 1;
  std::uint32_t colour = 0xFFFFFFFFu;
};

struct RoomSprite {
  std::optional<std::string> name;
  std::int32_t sprite = -1, x = 0, y = 0;
  float xscale = 1, yscale = 1;
  std::uint32_t colour = 0xFFFFFFFFu;
  float image_speed = 1;
  std::int32_t speed_type = 0;
  float image_index = 0, angle = 0;
};

struct RoomSequence {
  std::optional<std::string> name;
  std::int32_t sequence = -1, x = 0, y = 0;
  float xscale = 1, yscale = 1;
  std::uint32_t colour = 0xFFFFFFFFu;
  float playback_speed = 1;
  std::int32_t speed_type = 0;
  float head_position = 0, angle = 0;
};

struct RoomParticleSystem {
  std::optional<std::string> name;
  std::int32_t system_id = -1, asset = -1, x = 0, y = 0;
  float xscale = 1, yscale = 1;
  std::uint32_t colour = 0xFFFFFFFFu;
  float angle = 0;
};

struct RoomText {
  std::optional<std::string> name;
  std::int32_t x = 0, y = 0, font = -1;
  float xscale = 1, yscale = 1, angle = 0;
  std::uint32_t colour = 0xFFFFFFFFu;
  float xorigin = 0, yorigin = 0;
  std::optional<std::string> text;
  std::uint32_t alignment = 0; // byte 0 horizontal, byte 1 vertical
  float char_spacing = 0, line_spacing = 0, paragraph_spacing = 0;
  float frame_width = -1, frame_height = -1;
  bool wrap = false;
  std::int32_t wrap_mode = 0, origin = 0;
};

// Each asset list is written when present (a count and record offsets) and
// as offset 0 when absent.
struct RoomAssets {
  std::optional<std::vector<RoomLegacyTile>> legacy_tiles;
  std::optional<std::vector<RoomSprite>> sprites;
  std::optional<std::vector<RoomSequence>> sequences;
  std::optional<std::vector<RoomParticleSystem>> particle_systems;
  std::optional<std::vector<RoomText>> texts;
};

// Cells are run-length encoded by the writer unless `encoded` gives the
// packet bytes as they are (broken files).
struct RoomTilemap {
  std::int32_t tileset = 0, width = 0, height = 0;
  std::vector<std::uint32_t> cells;
  std::optional<std::vector<std::uint8_t>> encoded;
};

enum RoomLayerKind : std::int32_t {
  kRoomLayerBackground = 1,
  kRoomLayerInstances = 2,
  kRoomLayerAssets = 3,
  kRoomLayerTiles = 4,
  kRoomLayerEffect = 6,
};

struct RoomLayer {
  std::optional<std::string> name;
  std::int32_t id = 0;
  std::int32_t kind = kRoomLayerEffect; // any other number writes no kind data
  std::int32_t depth = 0;
  float x_offset = 0, y_offset = 0, h_speed = 0, v_speed = 0;
  bool visible = true;
  bool effect_enabled = true;
  std::optional<std::string> effect_type;
  std::vector<RoomEffectProperty> properties;
  RoomBackground background;                // kind 1
  std::vector<std::int32_t> instances;      // kind 2
  RoomAssets assets;                        // kind 3
  RoomTilemap tilemap;                      // kind 4
};

// One room record (100 bytes) with everything it points to.
struct Room {
  std::optional<std::string> name;
  std::optional<std::string> caption;
  std::int32_t width = 640, height = 480, speed = 30;
  bool persistent = false;
  std::uint32_t creation_code = 0xFFFFFFFFu;
  std::uint32_t flags = 0;     // bit 0 views, bit 1 clear view background, bit 2 keep the display buffer
  std::int32_t version = 4;    // bits 16-31 of the flags word
  std::vector<RoomView> views;
  std::vector<RoomInstance> instances;
  std::vector<std::int32_t> creation_order; // written from version 4
  std::vector<std::int32_t> sequences;      // the room's sequence list, written from version 3
  bool physics = false;
  float gravity_x = 0, gravity_y = 0, pixels_to_metres = 0;
  std::vector<RoomLayer> layers;            // written from version 2
  std::uint32_t background_count = 0;       // non-zero: an old-style list the runner refuses
  std::uint32_t tile_count = 0;
};

// Run-length packets for cells: runs of equal words (2 to 128) as a header
// byte 0x80 | (n - 1) and the word, other words in literal blocks of up to
// 127 (header n, then the words).
std::vector<std::uint8_t> EncodeTileCells(const std::vector<std::uint32_t>& cells);

// The ROOM chunk: u32 count, the absolute offset of each slot's record (0
// for an empty slot, nullopt here), then the records and their lists.
void PutRoom(ChunkBuilder& chunk, const std::vector<std::optional<Room>>& rooms);

} // namespace solvane::gamedata
