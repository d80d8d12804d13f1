/*
 * Writes UI layers as trees, each parent ahead of its children. A layer or kind 1 node puts down
 * its kind, an offset to its own data and a table of child offsets, then the data, then the
 * children recursively. Offsets go through labels, referenced in the table and marked later when
 * the target is written. One writer serves the whole chunk, so its counter does not repeat a label
 * across layers.
 */
#include "gamedata/chunks/Uilr.h"

#include <string>

#include "gamedata/ChunkBuilder.h"

namespace solvane::gamedata {

namespace {

class UilrWriter {
public:
  explicit UilrWriter(ChunkBuilder& chunk) : c_(chunk), prefix_("$uilr " + std::to_string(reinterpret_cast<std::uintptr_t>(&chunk)) + " ") {}

  void Layer(const UiLayer& layer, const std::string& label) {
    c_.mark(label);
    c_.put_s32(layer.kind);
    const std::string data = Next();
    c_.put_offset(data);
    // The child table belongs straight after the data offset, so it is written before the data
    // label is marked. Its labels are kept because the children themselves come only after the
    // layer's fields.
    const auto kids = Children(layer.children);
    c_.mark(data);
    c_.put_string(layer.name);
    c_.put_s32(layer.space);
    c_.put_s32(layer.visible);
    Container(layer.root);
    Nodes(layer.children, kids);
  }

private:
  // Numbers go out in the order asked for: if the first layer has two children, its data takes 0
  // and the children 1 and 2, and a first child of kind 1 then takes 3 for its own data.
  std::string Next() { return prefix_ + std::to_string(next_++); }

  // Child offsets after the node header; returns their labels.
  std::vector<std::string> Children(const std::vector<UiNode>& children) {
    c_.put_u32(static_cast<std::uint32_t>(children.size()));
    std::vector<std::string> labels;
    for (std::size_t i = 0; i < children.size(); ++i) {
      labels.push_back(Next());
      c_.put_offset(labels.back());
    }
    return labels;
  }

  void Nodes(const std::vector<UiNode>& nodes, const std::vector<std::string>& labels) {
    for (std::size_t i = 0; i < nodes.size(); ++i) Node(nodes[i], labels[i]);
  }

  void Value(const UiFlexValue& v) {
    c_.put_f32(v.value);
    c_.put_s32(v.unit);
  }

  void Container(const UiContainerProps& p) {
    c_.put_s32(p.align_items);
    c_.put_s32(p.flex_direction);
    c_.put_s32(p.flex_wrap);
    c_.put_s32(p.align_content);
    c_.put_f32(p.row_gap);
    c_.put_f32(p.column_gap);
    for (const UiFlexValue& v : p.padding) Value(v);
    c_.put_s32(p.justify_content);
    c_.put_s32(p.direction);
  }

  void Flex(const UiElementFlex& f) {
    for (std::int32_t v : {f.visible, f.anchor, f.stretch_width, f.stretch_height, f.tile_horizontal, f.tile_vertical,
                           f.keep_aspect})
      c_.put_s32(v);
  }

  void Node(const UiNode& n, const std::string& label) {
    c_.mark(label);
    c_.put_s32(n.kind);
    switch (n.kind) {
    case 1: {
      const std::string data = Next();
      c_.put_offset(data);
      const auto kids = Children(n.children);
      c_.mark(data);
      c_.put_string(n.name);
      for (const UiFlexValue* v : {&n.width, &n.height, &n.min_width, &n.min_height, &n.max_width, &n.max_height})
        Value(*v);
      for (const UiFlexValue& v : n.position) Value(v);
      c_.put_s32(n.clip_content);
      c_.put_s32(n.position_type);
      c_.put_s32(n.align_self);
      for (const UiFlexValue& v : n.margin) Value(v);
      c_.put_f32(n.flex_grow);
      c_.put_f32(n.flex_shrink);
      Container(n.container);
      Nodes(n.children, kids);
      return;
    }
    case 3:
      // These zeros fill the places where a kind 1 node has its data offset and child count. The
      // fields follow in line, and n.children is not written.
      c_.put_u32(0), c_.put_u32(0);
      c_.put_s32(n.offset_x), c_.put_s32(n.offset_y);
      c_.put_s32(n.asset), c_.put_s32(n.instance_id), c_.put_s32(n.creation_code);
      c_.put_f32(n.scale_x), c_.put_f32(n.scale_y), c_.put_f32(n.image_speed);
      c_.put_s32(n.image_index);
      c_.put_u32(n.colour);
      c_.put_f32(n.angle);
      c_.put_s32(n.pre_create_code);
      Flex(n.flex);
      return;
    // Both kinds share one layout; only the kind number written above tells them apart.
    case 4:
    case 5:
      c_.put_u32(0), c_.put_u32(0);
      c_.put_string(n.element_name);
      c_.put_s32(n.asset);
      c_.put_s32(n.offset_x), c_.put_s32(n.offset_y);
      c_.put_f32(n.scale_x), c_.put_f32(n.scale_y);
      c_.put_u32(n.colour);
      c_.put_f32(n.image_speed);
      c_.put_s32(n.speed_type);
      c_.put_f32(n.head_or_image);
      c_.put_f32(n.angle);
      Flex(n.flex);
      return;
    case 6:
      c_.put_u32(0), c_.put_u32(0);
      c_.put_string(n.element_name);
      // Position comes before the asset here, the reverse of kinds 4 and 5, so the cases cannot
      // share this run of fields.
      c_.put_s32(n.offset_x), c_.put_s32(n.offset_y);
      c_.put_s32(n.asset);
      c_.put_f32(n.scale_x), c_.put_f32(n.scale_y), c_.put_f32(n.angle);
      c_.put_u32(n.colour);
      c_.put_f32(n.origin_x), c_.put_f32(n.origin_y);
      c_.put_string(n.text);
      c_.put_s32(n.alignment);
      c_.put_f32(n.char_spacing), c_.put_f32(n.line_spacing), c_.put_f32(n.paragraph_spacing);
      c_.put_f32(n.frame_width), c_.put_f32(n.frame_height);
      c_.put_s32(n.wrap), c_.put_s32(n.wrap_mode), c_.put_s32(n.origin);
      Flex(n.flex);
      return;
    // Other kinds, 2 among them, still write a full 12-byte head, so the parent's offset has a
    // target.
    default:
      c_.put_u32(0), c_.put_u32(0);
      return;
    }
  }

  ChunkBuilder& c_;
  std::string prefix_;
  int next_ = 0;
};

} // namespace

void PutUilr(ChunkBuilder& chunk, const UilrChunk& uilr) {
  UilrWriter writer(chunk);
  chunk.put_u32(static_cast<std::uint32_t>(uilr.layers.size()));
  std::vector<std::string> labels;
  for (std::size_t i = 0; i < uilr.layers.size(); ++i) {
    // The separate prefix keeps root 0 apart from the writer's own label 0.
    labels.push_back("$uilr-root " + std::to_string(reinterpret_cast<std::uintptr_t>(&chunk)) + " " + std::to_string(i));
    chunk.put_offset(labels.back());
  }
  for (std::size_t i = 0; i < uilr.layers.size(); ++i) writer.Layer(uilr.layers[i], labels[i]);
}

} // namespace solvane::gamedata
