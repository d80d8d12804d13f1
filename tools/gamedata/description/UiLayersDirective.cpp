// ui_layers {
//   layer "name" {                       (also: root N, a root node of another kind)
//     space gui|view|N; visible on|off
//     CONTAINER ...                      (the root node's container properties)
//     panel ["name"] { PANEL ...; CONTAINER ...; children ... }
//     sprite|sequence|instance INDEX { ELEMENT ... }
//     text FONT "text" { ELEMENT ...; TEXT ... }
//     node KIND                          (a bare node of any other kind)
//   }
// }
// CONTAINER: align_items A; direction column|column_reverse|row|row_reverse;
//   wrap no_wrap|wrap|wrap_reverse; align_content A; gap ROW COLUMN;
//   padding V [V V V] (left right top bottom); justify J; layout_direction inherit|ltr|rtl
// PANEL: width|height|min_width|min_height|max_width|max_height V;
//   left|right|top|bottom V; margin V [V V V]; clip on|off;
//   position_type static|relative|absolute; align_self A; grow F; shrink F
// V: a number (points), N% (percent), auto, or undefined.
// ELEMENT: name "n"; offset X Y; scale X Y; colour 0xAARRGGBB; image_speed F;
//   speed_type N; image F (sprite image, sequence head); angle F;
//   anchor TopLeft .. BottomRight|Custom|N; stretch [width] [height];
//   tile [horizontal] [vertical]; keep_aspect; hidden;
//   instance_id N; creation_code N; pre_create_code N; image_index N (instances)
// TEXT: origin X Y [N]; alignment N; spacing CHAR LINE PARAGRAPH; frame W H;
//   wrap [MODE]
#include <cstdint>
#include <string>
#include <string_view>

#include "gamedata/GameDataWriter.h"
#include "gamedata/chunks/Uilr.h"
#include "gamedata/description/PackContext.h"
#include "gamedata/description/Syntax.h"
#include "gamedata/description/Values.h"

namespace solvane::gamedata::description {

namespace {

// Pairs a word of the description with the number stored for it. NamedArg searches tables of
// these.
struct Named {
  const char* name;
  std::int32_t value;
};

// The numbering differs from kJustify, so the two tables can't be swapped: center is 2 here but 1
// there, because this one starts with auto.
constexpr Named kAlign[] = {{"auto", 0},          {"flex_start", 1},    {"center", 2},
                            {"flex_end", 3},      {"stretch", 4},       {"baseline", 5},
                            {"space_between", 6}, {"space_around", 7},  {"space_evenly", 8}};
constexpr Named kJustify[] = {{"flex_start", 0},    {"center", 1},       {"flex_end", 2},
                              {"space_between", 3}, {"space_around", 4}, {"space_evenly", 5}};
constexpr Named kDirection[] = {{"column", 0}, {"column_reverse", 1}, {"row", 2}, {"row_reverse", 3}};
constexpr Named kWrap[] = {{"no_wrap", 0}, {"wrap", 1}, {"wrap_reverse", 2}};
constexpr Named kLayoutDirection[] = {{"inherit", 0}, {"ltr", 1}, {"rtl", 2}};
constexpr Named kPositionType[] = {{"static", 0}, {"relative", 1}, {"absolute", 2}};
// Numbering starts at 1 here, unlike the other tables.
constexpr Named kSpace[] = {{"gui", 1}, {"view", 2}};
// The first nine run row by row, three to a row, so MiddleRight is 1 * 3 + 2 = 5. Custom follows
// the grid as 9.
constexpr Named kAnchor[] = {{"TopLeft", 0},     {"TopCentre", 1},   {"TopRight", 2},     {"MiddleLeft", 3},
                             {"MiddleCentre", 4}, {"MiddleRight", 5}, {"BottomLeft", 6},   {"BottomCentre", 7},
                             {"BottomRight", 8},  {"Custom", 9}};

float F32(const Atom& atom) { return static_cast<float>(FloatArg(atom)); }

// Turns a word into its number from the table, whose length N is deduced from the array. A plain
// number is accepted as well, so values without a name can still be written.
template <std::size_t N>
std::int32_t NamedArg(const Atom& atom, const Named (&names)[N]) {
  for (const Named& n : names)
    if (atom.is_word(n.name)) return n.value;
  // A leading digit or minus sign marks a number, which is then checked for the signed 32-bit
  // range but not against the table: space 7 gives 7. Other text, including a number with a plus
  // sign, ends in the error below.
  if (atom.is_word() && !atom.text.empty() && (atom.text[0] == '-' || (atom.text[0] >= '0' && atom.text[0] <= '9')))
    return S32Arg(atom);
  throw DescriptionError(atom.line, "unknown value '" + atom.text + "'");
}

// Builds a length as a number and a unit: 0 is undefined, 1 points, 2 percent and 3 auto. So 50%
// becomes {50, 2} and 12 becomes {12, 1}.
UiFlexValue ValueArg(const Atom& atom) {
  if (atom.is_word("auto")) return {0, 3};
  if (atom.is_word("undefined")) return {0, 0};
  // A lone % fails the size test and goes on to F32 below, which reports it with its full text.
  if (atom.is_word() && atom.text.size() > 1 && atom.text.back() == '%') {
    Atom number = atom;
    number.text.pop_back();
    return {F32(number), 2};
  }
  return {F32(atom), 1};
}

// Four edges from one value (all) or four (left right top bottom).
void EdgesArg(const Statement& s, UiFlexValue (&edges)[4]) {
  // This bound lets two or three values through, and the size check further down rejects them.
  // Sizes there include the keyword, so 2 means one value and 5 means four.
  ExpectArgs(s, 1, 4);
  if (s.atoms.size() == 2) {
    for (UiFlexValue& e : edges) e = ValueArg(s.atoms[1]);
    return;
  }
  if (s.atoms.size() != 5) throw DescriptionError(s.line, "give one value or four (left right top bottom)");
  for (int i = 0; i < 4; ++i) edges[i] = ValueArg(s.atoms[1 + i]);
}

// Applies a container property and returns true, or returns false for a key it doesn't know so
// that the caller can try something else. A known key with bad arguments throws.
bool ContainerStatement(const Statement& s, UiContainerProps& c) {
  const Atom& key = s.atoms.front();
  if (key.is_word("align_items")) {
    ExpectArgs(s, 1, 1), c.align_items = NamedArg(s.atoms[1], kAlign);
  } else if (key.is_word("direction")) {
    ExpectArgs(s, 1, 1), c.flex_direction = NamedArg(s.atoms[1], kDirection);
  } else if (key.is_word("wrap")) {
    ExpectArgs(s, 1, 1), c.flex_wrap = NamedArg(s.atoms[1], kWrap);
  } else if (key.is_word("align_content")) {
    ExpectArgs(s, 1, 1), c.align_content = NamedArg(s.atoms[1], kAlign);
  } else if (key.is_word("gap")) {
    ExpectArgs(s, 2, 2);
    // The row gap comes first, then the column gap.
    c.row_gap = F32(s.atoms[1]), c.column_gap = F32(s.atoms[2]);
  } else if (key.is_word("padding")) {
    EdgesArg(s, c.padding);
  } else if (key.is_word("justify")) {
    ExpectArgs(s, 1, 1), c.justify_content = NamedArg(s.atoms[1], kJustify);
  } else if (key.is_word("layout_direction")) {
    ExpectArgs(s, 1, 1), c.direction = NamedArg(s.atoms[1], kLayoutDirection);
  } else {
    return false;
  }
  return true;
}

// Applies one statement from an element's block to n. n.kind must already be set, because the text
// statements are accepted for kind 6 alone.
void ElementStatement(const Statement& s, UiNode& n) {
  ExpectNoBlock(s);
  const Atom& key = s.atoms.front();
  UiElementFlex& f = n.flex;
  if (key.is_word("name")) {
    ExpectArgs(s, 1, 1), n.element_name = StringArg(s.atoms[1]);
  } else if (key.is_word("offset")) {
    ExpectArgs(s, 2, 2), n.offset_x = S32Arg(s.atoms[1]), n.offset_y = S32Arg(s.atoms[2]);
  } else if (key.is_word("scale")) {
    ExpectArgs(s, 2, 2), n.scale_x = F32(s.atoms[1]), n.scale_y = F32(s.atoms[2]);
  } else if (key.is_word("colour")) {
    // The 32-bit field accepts signed and unsigned spellings, so -1 and 0xFFFFFFFF give the same
    // colour bits.
    ExpectArgs(s, 1, 1), n.colour = static_cast<std::uint32_t>(FieldArg(s.atoms[1], 32));
  } else if (key.is_word("image_speed")) {
    ExpectArgs(s, 1, 1), n.image_speed = F32(s.atoms[1]);
  } else if (key.is_word("speed_type")) {
    ExpectArgs(s, 1, 1), n.speed_type = S32Arg(s.atoms[1]);
  } else if (key.is_word("image")) {
    // One field serves both uses, the image of a sprite and the head position of a sequence.
    ExpectArgs(s, 1, 1), n.head_or_image = F32(s.atoms[1]);
  } else if (key.is_word("angle")) {
    ExpectArgs(s, 1, 1), n.angle = F32(s.atoms[1]);
  } else if (key.is_word("anchor")) {
    ExpectArgs(s, 1, 1), f.anchor = NamedArg(s.atoms[1], kAnchor);
  } else if (key.is_word("stretch")) {
    ExpectArgs(s, 1, 2);
    // The words may come in either order. Each one turns its flag on, and an axis that isn't named
    // keeps its default.
    for (std::size_t i = 1; i < s.atoms.size(); ++i) {
      if (s.atoms[i].is_word("width")) f.stretch_width = 1;
      else if (s.atoms[i].is_word("height")) f.stretch_height = 1;
      else throw DescriptionError(s.line, "stretch takes width and/or height");
    }
  } else if (key.is_word("tile")) {
    ExpectArgs(s, 1, 2);
    for (std::size_t i = 1; i < s.atoms.size(); ++i) {
      if (s.atoms[i].is_word("horizontal")) f.tile_horizontal = 1;
      else if (s.atoms[i].is_word("vertical")) f.tile_vertical = 1;
      else throw DescriptionError(s.line, "tile takes horizontal and/or vertical");
    }
  } else if (key.is_word("keep_aspect")) {
    ExpectArgs(s, 0, 0), f.keep_aspect = 1;
  } else if (key.is_word("hidden")) {
    ExpectArgs(s, 0, 0), f.visible = 0;
  } else if (key.is_word("instance_id")) {
    ExpectArgs(s, 1, 1), n.instance_id = S32Arg(s.atoms[1]);
  } else if (key.is_word("creation_code")) {
    ExpectArgs(s, 1, 1), n.creation_code = S32Arg(s.atoms[1]);
  } else if (key.is_word("pre_create_code")) {
    ExpectArgs(s, 1, 1), n.pre_create_code = S32Arg(s.atoms[1]);
  } else if (key.is_word("image_index")) {
    // The kind test is part of the key match, so origin on a sprite, for example, falls through to
    // the unknown statement error.
    ExpectArgs(s, 1, 1), n.image_index = S32Arg(s.atoms[1]);
  } else if (key.is_word("origin") && n.kind == 6) {
    ExpectArgs(s, 2, 3);
    n.origin_x = F32(s.atoms[1]), n.origin_y = F32(s.atoms[2]);
    // Four atoms are the keyword, X, Y and the optional third number. Without it n.origin keeps
    // its default.
    if (s.atoms.size() == 4) n.origin = S32Arg(s.atoms[3]);
  } else if (key.is_word("alignment") && n.kind == 6) {
    ExpectArgs(s, 1, 1), n.alignment = S32Arg(s.atoms[1]);
  } else if (key.is_word("spacing") && n.kind == 6) {
    ExpectArgs(s, 3, 3);
    n.char_spacing = F32(s.atoms[1]), n.line_spacing = F32(s.atoms[2]), n.paragraph_spacing = F32(s.atoms[3]);
  } else if (key.is_word("frame") && n.kind == 6) {
    ExpectArgs(s, 2, 2), n.frame_width = F32(s.atoms[1]), n.frame_height = F32(s.atoms[2]);
  } else if (key.is_word("wrap") && n.kind == 6) {
    ExpectArgs(s, 0, 1);
    // wrap on its own turns wrapping on and leaves wrap_mode at its default.
    n.wrap = 1;
    if (s.atoms.size() == 2) n.wrap_mode = S32Arg(s.atoms[1]);
  } else {
    throw DescriptionError(s.line, "unknown statement '" + key.text + "' in a UI element");
  }
}

std::vector<UiNode> Children(const std::vector<Statement>& block, UiContainerProps& container,
                             UiNode* panel);

// Builds a leaf node from its arguments and optional block. Text takes a font number and a string,
// while the other kinds passed in by Children take a single asset number.
UiNode Element(const Statement& s, std::int32_t kind) {
  UiNode n;
  n.kind = kind;
  if (kind == 6) {
    ExpectArgs(s, 2, 2);
    n.asset = S32Arg(s.atoms[1]);
    n.text = StringArg(s.atoms[2]);
    // Text starts out opaque white. This is set before the block is read, so a colour statement
    // there can replace it.
    n.colour = 0xFFFFFFFFu;
  } else {
    ExpectArgs(s, 1, 1);
    n.asset = S32Arg(s.atoms[1]);
  }
  // Statements apply in order, so a repeated single-value statement such as angle overwrites the
  // earlier one.
  if (s.has_block)
    for (const Statement& e : s.block) ElementStatement(e, n);
  return n;
}

// The panel counterpart of ContainerStatement, with the same contract: true when the key was
// applied, false when it is unknown, and an exception for bad arguments.
bool PanelStatement(const Statement& s, UiNode& p) {
  const Atom& key = s.atoms.front();
  // The pointers run parallel to kSizes below, so both lists must keep the same order. They point
  // into p, which is why this array is built on each call while the names are static.
  UiFlexValue* const sizes[] = {&p.width, &p.height, &p.min_width, &p.min_height, &p.max_width, &p.max_height};
  static constexpr std::string_view kSizes[] = {"width", "height", "min_width", "min_height", "max_width",
                                                "max_height"};
  for (int i = 0; i < 6; ++i)
    if (key.is_word(kSizes[i])) {
      ExpectArgs(s, 1, 1), *sizes[i] = ValueArg(s.atoms[1]);
      return true;
    }
  static constexpr std::string_view kEdges[] = {"left", "right", "top", "bottom"};
  // The index into position follows kEdges: left 0, right 1, top 2, bottom 3. EdgesArg fills
  // margin and padding in the same order.
  for (int i = 0; i < 4; ++i)
    if (key.is_word(kEdges[i])) {
      ExpectArgs(s, 1, 1), p.position[i] = ValueArg(s.atoms[1]);
      return true;
    }
  if (key.is_word("margin")) {
    EdgesArg(s, p.margin);
  } else if (key.is_word("clip")) {
    ExpectArgs(s, 1, 1), p.clip_content = SwitchArg(s.atoms[1]) ? 1 : 0;
  } else if (key.is_word("position_type")) {
    ExpectArgs(s, 1, 1), p.position_type = NamedArg(s.atoms[1], kPositionType);
  } else if (key.is_word("align_self")) {
    ExpectArgs(s, 1, 1), p.align_self = NamedArg(s.atoms[1], kAlign);
  } else if (key.is_word("grow")) {
    ExpectArgs(s, 1, 1), p.flex_grow = F32(s.atoms[1]);
  } else if (key.is_word("shrink")) {
    ExpectArgs(s, 1, 1), p.flex_shrink = F32(s.atoms[1]);
  } else {
    return false;
  }
  return true;
}

// Reads a block that mixes child nodes with properties of the node that owns it. Children are
// returned in statement order, while properties are written straight to container and panel. panel
// is null for a layer's own block, so panel properties such as width are rejected there.
std::vector<UiNode> Children(const std::vector<Statement>& block, UiContainerProps& container, UiNode* panel) {
  std::vector<UiNode> nodes;
  for (const Statement& s : block) {
    const Atom& key = s.atoms.front();
    if (key.is_word("panel")) {
      ExpectArgs(s, 0, 1);
      UiNode p;
      p.kind = 1;
      if (s.atoms.size() == 2) p.name = StringArg(s.atoms[1]);
      // The recursive call writes the nested properties into p through references and a pointer,
      // so p is moved into nodes after the call has returned.
      if (s.has_block) p.children = Children(s.block, p.container, &p);
      nodes.push_back(std::move(p));
    } else if (key.is_word("instance")) {
      nodes.push_back(Element(s, 3));
    } else if (key.is_word("sequence")) {
      nodes.push_back(Element(s, 4));
    } else if (key.is_word("sprite")) {
      nodes.push_back(Element(s, 5));
    } else if (key.is_word("text")) {
      nodes.push_back(Element(s, 6));
    } else if (key.is_word("node")) {
      ExpectArgs(s, 1, 1);
      ExpectNoBlock(s);
      UiNode n;
      // The kind is taken as a plain number and the other fields keep their defaults.
      n.kind = S32Arg(s.atoms[1]);
      nodes.push_back(std::move(n));
    } else {
      ExpectNoBlock(s);
      // Container properties are tried first, then panel properties if there is a panel. A key
      // that neither accepts is an error.
      if (ContainerStatement(s, container)) continue;
      if (panel && PanelStatement(s, *panel)) continue;
      throw DescriptionError(s.line, "unknown statement '" + key.text + "' in a UI layer");
    }
  }
  return nodes;
}

} // namespace

// Reads the whole ui_layers block into a UilrChunk and writes it at once. Nothing is deferred,
// since code entries are given here as plain numbers.
void PackUiLayers(PackContext& context, const Statement& statement) {
  ExpectArgs(statement, 0, 0);
  ExpectBlock(statement);
  context.Once(statement);
  UilrChunk chunk;
  for (const Statement& s : statement.block) {
    const Atom& key = s.atoms.front();
    UiLayer layer;
    if (key.is_word("root")) {
      ExpectArgs(s, 1, 1);
      ExpectNoBlock(s);
      layer.kind = S32Arg(s.atoms[1]);
      // A root entry takes its place among the layers in statement order, with just its kind set.
      chunk.layers.push_back(std::move(layer));
      continue;
    }
    if (!key.is_word("layer")) throw DescriptionError(s.line, "unknown statement '" + key.text + "' in ui_layers");
    ExpectArgs(s, 1, 1);
    layer.name = StringArg(s.atoms[1]);
    // space and visible belong to the layer itself and Children would reject them, so they are
    // taken out here. The remaining statements are copied in their original order.
    std::vector<Statement> rest;
    if (s.has_block)
      for (const Statement& l : s.block) {
        if (l.atoms.front().is_word("space")) {
          ExpectArgs(l, 1, 1), layer.space = NamedArg(l.atoms[1], kSpace);
        } else if (l.atoms.front().is_word("visible")) {
          ExpectArgs(l, 1, 1), layer.visible = SwitchArg(l.atoms[1]) ? 1 : 0;
        } else {
          rest.push_back(l);
        }
      }
    // The layer's container properties land in layer.root, and the null panel marks this as the
    // top level.
    layer.children = Children(rest, layer.root, nullptr);
    chunk.layers.push_back(std::move(layer));
  }
  PutUilr(context.writer().add_chunk("UILR"), chunk);
}

} // namespace solvane::gamedata::description
