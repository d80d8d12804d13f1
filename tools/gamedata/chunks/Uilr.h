#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace solvane::gamedata {

class ChunkBuilder;

// A flex value: unit 0 undefined, 1 point, 2 percent, 3 auto.
struct UiFlexValue {
  float value = 0;
  std::int32_t unit = 0;
};

// A container's flex properties, with Yoga's defaults for a new node
// (stretch items, flex-start content, column).
struct UiContainerProps {
  std::int32_t align_items = 4;
  std::int32_t flex_direction = 0;
  std::int32_t flex_wrap = 0;
  std::int32_t align_content = 1;
  float row_gap = 0;
  float column_gap = 0;
  UiFlexValue padding[4];  // left, right, top, bottom
  std::int32_t justify_content = 0;
  std::int32_t direction = 0;
};

// An element's anchor and stretch flags.
struct UiElementFlex {
  std::int32_t visible = 1;
  std::int32_t anchor = 0;
  std::int32_t stretch_width = 0, stretch_height = 0, tile_horizontal = 0, tile_vertical = 0, keep_aspect = 0;
};

// One node below a layer: a panel (kind 1) with children, or an element
// (3 instance, 4 sequence, 5 sprite, 6 text); any other kind is written as
// a bare node header.
struct UiNode {
  std::int32_t kind = 1;
  // Panels.
  std::optional<std::string> name;
  UiFlexValue width, height, min_width, min_height, max_width, max_height;
  UiFlexValue position[4];  // left, right, top, bottom
  std::int32_t clip_content = 0;
  std::int32_t position_type = 1;
  std::int32_t align_self = 0;
  UiFlexValue margin[4];  // left, right, top, bottom
  float flex_grow = 0, flex_shrink = 0;
  UiContainerProps container;
  std::vector<UiNode> children;
  // Elements.
  std::optional<std::string> element_name;
  std::int32_t asset = 0;  // object, sequence, sprite or font index
  std::int32_t offset_x = 0, offset_y = 0;
  float scale_x = 1, scale_y = 1;
  std::uint32_t colour = 0xFFFFFFFFu;
  float image_speed = 1;
  std::int32_t speed_type = 0;
  float head_or_image = 0;  // sequence head, sprite image
  float angle = 0;
  std::int32_t instance_id = -1, creation_code = -1, pre_create_code = -1, image_index = 0;
  std::string text;
  float origin_x = 0, origin_y = 0;
  std::int32_t origin = 0, alignment = 0;
  float char_spacing = 0, line_spacing = 0, paragraph_spacing = 0, frame_width = 0, frame_height = 0;
  std::int32_t wrap = 0, wrap_mode = 0;
  UiElementFlex flex;
};

struct UiLayer {
  std::int32_t kind = 0;  // a root of another kind is skipped at load
  std::string name;
  std::int32_t space = 1;  // 1 GUI, 2 view
  std::int32_t visible = 1;
  UiContainerProps root;
  std::vector<UiNode> children;
};

struct UilrChunk {
  std::vector<UiLayer> layers;
};

// The UILR chunk: u32 count, the offset of each root node; a node is s32
// kind, u32 offset of its data record, u32 child count and the offset of
// each child (panels and layers), or kind and two unused words followed by
// the element's record (elements). Layer records are 76 bytes, panel
// records 200.
void PutUilr(ChunkBuilder& chunk, const UilrChunk& uilr);

} // namespace solvane::gamedata
