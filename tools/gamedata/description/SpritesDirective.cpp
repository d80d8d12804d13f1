// sprites {
//   sprite "name"|none {
//     size W H; origin X Y; bbox L T R B
//     bbox_mode automatic|full|manual|N
//     collision box|precise|rotated|skeleton|N
//     transparent on|off; smooth on|off; preload on|off
//     layout counted|zero_counted|versioned; version N
//     kind bitmap|swf|skeleton|vector|N; speed X [per_second|per_frame]
//     frame LABEL|none|N ...; frames N            (N frames without entries)
//     mask { "#..#" ... }                          (rows over the box, '#' solid)
//     mask rect|ellipse|diamond                    (a shape filling the box)
//     nine_slice L T R B on|off [M M M M M]; nine_slice_offset N
//     sequence_offset N; skeleton_version N; shape_version N
//     skeleton_json "TEXT"; skeleton_atlas "TEXT"; skeleton_textures W H SIZE ... (kind skeleton)
//     frame_count N; mask_count N                  (written instead of the real counts)
//     vector { ... }                               (kind vector: see VectorSpriteBlock.cpp)
//     swf { ... }                                  (kind swf: see SwfSpriteBlock.cpp)
//   }
//   empty
// }
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "gamedata/GameDataWriter.h"
#include "gamedata/chunks/Sprt.h"
#include "gamedata/description/PackContext.h"
#include "gamedata/description/Syntax.h"
#include "gamedata/description/Values.h"
#include "gamedata/description/SwfSpriteBlock.h"
#include "gamedata/description/VectorSpriteBlock.h"

namespace solvane::gamedata::description {

namespace {

// A word and the number written for it. The tables below are the single place where the words are
// tied to numbers, and NamedArg also builds its error text from them.
struct NamedValue {
  const char* name;
  std::int32_t value;
};

constexpr NamedValue kBBoxModes[] = {{"automatic", 0}, {"full", 1}, {"manual", 2}};
constexpr NamedValue kCollisionKinds[] = {{"box", 0}, {"precise", 1}, {"rotated", 2}, {"skeleton", 3}};
constexpr NamedValue kKinds[] = {{"bitmap", 0}, {"swf", 1}, {"skeleton", 2}, {"vector", 3}};
// Tile mode 0 is stretch, which is also what a nine_slice without modes gets, because
// PackNineSlice starts from zeros.
constexpr NamedValue kTileModes[] = {{"stretch", 0}, {"repeat", 1}, {"mirror", 2}, {"single", 3}, {"hide", 4}};


// The array is taken by reference so that its length is deduced and a table can grow without a
// separate count.
template <std::size_t N>
std::int32_t NamedArg(const Atom& atom, const NamedValue (&names)[N]) {
  for (const NamedValue& n : names)
    if (atom.is_word(n.name)) return n.value;
  // Numbers are accepted next to the names, so values outside the table can be written. The test
  // for a leading digit or '-' sends other words to the error below, which lists the names that
  // are valid.
  if (atom.is_word() && !atom.text.empty() && (atom.text[0] == '-' || (atom.text[0] >= '0' && atom.text[0] <= '9')))
    return S32Arg(atom);
  std::string list;
  for (const NamedValue& n : names) list += (list.empty() ? "" : ", ") + std::string(n.name);
  throw DescriptionError(atom.line, "unknown value '" + atom.text + "' (" + list + " or a number)");
}

// The size of one more mask of the box, refused before anything is
// allocated when the sprite's masks would outgrow the limit.
std::size_t CheckedMaskSize(const SpriteRecord& r, int line) {
  const std::uint64_t size = SpriteMaskSize(r);
  std::uint64_t held = 0;
  for (const std::vector<std::uint8_t>& m : r.masks) held += m.size();
  // Written as a subtraction so that adding size cannot overflow. The difference cannot wrap
  // either: every mask passed this check before it was added, so held is at most the limit.
  if (size > kSpriteMaskBytesLimit - held) {
    // The box includes both edges, hence the + 1. The sums are made in 64 bits because a box can
    // span more than a 32-bit number holds.
    const std::int64_t width = std::int64_t{r.bbox_right} - r.bbox_left + 1;
    const std::int64_t height = std::int64_t{r.bbox_bottom} - r.bbox_top + 1;
    throw DescriptionError(line, "a mask of " + std::to_string(width) + " x " + std::to_string(height) +
                                     " pixels needs " + std::to_string(size) + " bytes; a sprite's masks may hold " +
                                     std::to_string(kSpriteMaskBytesLimit) + " bytes in all");
  }
  return static_cast<std::size_t>(size);
}

// A mask drawn as rows of '#' (solid) and '.' (clear) over the box.
std::vector<std::uint8_t> MaskFromRows(const SpriteRecord& r, const Statement& s) {
  ExpectArgs(s, 0, 0);
  const std::int64_t width = std::int64_t{r.bbox_right} - r.bbox_left + 1;
  const std::int64_t height = std::int64_t{r.bbox_bottom} - r.bbox_top + 1;
  // The row count is compared with the box before the size is worked out, so a description with
  // too few rows fails without an allocation.
  if (static_cast<std::int64_t>(s.block.size()) != height)
    throw DescriptionError(s.line, "the mask needs " + std::to_string(height) + " rows, one per row of the box");
  const std::size_t size = CheckedMaskSize(r, s.line);
  const std::size_t stride = static_cast<std::size_t>(SpriteMaskStride(r));
  std::vector<std::uint8_t> mask(size, 0);
  for (std::size_t y = 0; y < s.block.size(); ++y) {
    const Statement& row = s.block[y];
    ExpectNoBlock(row);
    std::string text;
    // A row can be bare or quoted, and may be split into several atoms, which are joined before
    // the width is checked.
    for (const Atom& a : row.atoms) text += a.is_word() ? a.text : StringArg(a);
    if (static_cast<std::int64_t>(text.size()) != width)
      throw DescriptionError(row.line, "a mask row needs " + std::to_string(width) + " pixels, found " +
                                           std::to_string(text.size()));
    for (std::size_t x = 0; x < text.size(); ++x) {
      // Eight pixels share a byte, the leftmost in the highest bit. Pixel 10 of a row is in the
      // row's byte 1 with the bit 0x80 >> 2 = 0x20. Each row begins at a multiple of the stride,
      // so the unused bits at its end stay 0.
      if (text[x] == '#') mask[y * stride + x / 8] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
      else if (text[x] != '.') throw DescriptionError(row.line, "mask pixels are '#' or '.'");
    }
  }
  return mask;
}

// A shape inscribed in the box, as the runtime builds shaped masks.
std::vector<std::uint8_t> MaskFromShape(const SpriteRecord& r, const Atom& shape) {
  const bool rect = shape.is_word("rect"), ellipse = shape.is_word("ellipse");
  if (!rect && !ellipse && !shape.is_word("diamond"))
    throw DescriptionError(shape.line, "a mask shape is rect, ellipse or diamond, found '" + shape.text + "'");
  const std::size_t size = CheckedMaskSize(r, shape.line);
  const std::size_t stride = static_cast<std::size_t>(SpriteMaskStride(r));
  std::vector<std::uint8_t> mask(size, 0);
  const float left = static_cast<float>(r.bbox_left), top = static_cast<float>(r.bbox_top);
  // Centre and radii are measured over whole pixels, which is what the added 0.5 is for. A box
  // from 0 to 7 has its centre at 3.5 and a radius of 4.
  const float cx = (left + static_cast<float>(r.bbox_right)) / 2.0f;
  const float cy = (top + static_cast<float>(r.bbox_bottom)) / 2.0f;
  const float rx = cx - left + 0.5f, ry = cy - top + 0.5f;
  // 64-bit counters: a box may end at the largest 32-bit coordinate.
  for (std::int64_t y = r.bbox_top; y <= r.bbox_bottom; ++y) {
    for (std::int64_t x = r.bbox_left; x <= r.bbox_right; ++x) {
      // A rect takes every pixel of the box and skips the float test below, so rounding cannot
      // affect it.
      bool inside = rect;
      if (!rect && rx > 0.0f && ry > 0.0f) {
        const float u = (static_cast<float>(x) - cx) / rx, v = (static_cast<float>(y) - cy) / ry;
        // Strictly less than 1, so pixels right on the edge stay clear. In an 8 x 8 box pixel (0,
        // 3) has u = -0.875 and v = -0.125: for the ellipse that gives about 0.78 and the pixel is
        // solid, for the diamond exactly 1 and it is clear.
        inside = ellipse ? u * u + v * v < 1.0f : std::fabs(u) + std::fabs(v) < 1.0f;
      }
      if (!inside) continue;
      // Bytes and bits are counted from the corner of the box, not from the sprite's origin, so a
      // box that starts at a negative coordinate still begins at byte 0.
      const std::size_t at = static_cast<std::size_t>(y - r.bbox_top) * stride + static_cast<std::size_t>(x - r.bbox_left) / 8;
      mask[at] |= static_cast<std::uint8_t>(0x80u >> ((x - r.bbox_left) % 8));
    }
  }
  return mask;
}

// A frame is empty (none), a fixed offset when it starts with a digit, or otherwise a label. A
// label therefore cannot start with a digit.
SpriteFrameRef FrameArg(PackContext& context, const Atom& atom) {
  SpriteFrameRef ref;
  if (atom.is_word("none")) return ref;
  if (!atom.text.empty() && atom.text[0] >= '0' && atom.text[0] <= '9') {
    ref.offset = static_cast<std::uint32_t>(IntegerArg(atom, 0, UINT32_MAX));
    return ref;
  }
  ref.label = WordArg(atom);
  // The label is registered together with its line, which lets the context report a problem with
  // it at the right place.
  context.ReferenceLabel(*ref.label, atom.line);
  return ref;
}

void PackNineSlice(SpriteRecord& r, const Statement& s) {
  // Six atoms are the keyword, four margins and the switch; five more are the tile modes. Any
  // number in between is refused, so the modes are given all together or not at all.
  if (s.atoms.size() != 6 && s.atoms.size() != 11)
    throw DescriptionError(s.line, "nine_slice takes L T R B on|off and optionally five tile modes");
  std::array<std::int32_t, 10> v{};
  for (int i = 0; i < 4; ++i) v[i] = S32Arg(s.atoms[1 + i]);
  v[4] = SwitchArg(s.atoms[5]) ? 1 : 0;
  // The array has no place for the keyword, so atom i goes to entry i - 1: the modes in atoms 6 to
  // 10 fill entries 5 to 9.
  for (std::size_t i = 6; i < s.atoms.size(); ++i) v[i - 1] = NamedArg(s.atoms[i], kTileModes);
  r.nine_slice = v;
}

void PackSpeed(SpriteRecord& r, const Statement& s) {
  ExpectArgs(s, 1, 2);
  r.speed = static_cast<float>(FloatArg(s.atoms[1]));
  // Three atoms mean that a unit was given. Without one the speed type keeps the record's default.
  if (s.atoms.size() == 3) {
    if (s.atoms[2].is_word("per_second")) r.speed_type = 0;
    else if (s.atoms[2].is_word("per_frame")) r.speed_type = 1;
    else throw DescriptionError(s.line, "speed units are per_second or per_frame");
  }
}

// The loop handles first the statements that may repeat or take a block; each of them ends in
// `continue`. All others pass the duplicate check and may not have a block, so a new statement
// must be placed on the right side of that check.
SpriteRecord SpriteArgs(PackContext& context, const Statement& statement) {
  ExpectArgs(statement, 1, 1);
  ExpectBlock(statement);
  SpriteRecord r;
  r.name = OptionalStringArg(statement.atoms[1]);
  // Whether the box is fixed, by `bbox` or by the first mask. Until then it depends on a size that
  // can still change.
  bool box_given = false;
  std::map<std::string, int, std::less<>> seen;
  for (const Statement& s : statement.block) {
    const Atom& keyword = s.atoms.front();
    if (keyword.is_word("frame")) {
      ExpectNoBlock(s);
      ExpectArgs(s, 1, static_cast<std::size_t>(-1));
      for (std::size_t i = 1; i < s.atoms.size(); ++i) r.frames.push_back(FrameArg(context, s.atoms[i]));
      continue;
    }
    if (keyword.is_word("swf")) {
      // These statements do not reach the map of seen keywords, so swf and vector each check for a
      // repeat on their own.
      if (r.swf) throw DescriptionError(s.line, "swf is already given");
      r.swf = PackSwfBlock(s);
      continue;
    }
    if (keyword.is_word("vector")) {
      if (r.vector) throw DescriptionError(s.line, "vector is already given");
      r.vector = PackVectorBlock(s);
      continue;
    }
    if (keyword.is_word("mask")) {
      // The box must be known before its mask is drawn.
      if (!box_given) r.bbox_right = r.width - 1, r.bbox_bottom = r.height - 1, box_given = true;
      if (s.has_block) r.masks.push_back(MaskFromRows(r, s));
      else {
        ExpectArgs(s, 1, 1);
        r.masks.push_back(MaskFromShape(r, s.atoms[1]));
      }
      continue;
    }
    // Keeps the line of the first use for the message about the second.
    auto [it, inserted] = seen.try_emplace(keyword.text, s.line);
    if (!inserted)
      throw DescriptionError(s.line, keyword.text + " is already given on line " + std::to_string(it->second));
    ExpectNoBlock(s);
    if (keyword.is_word("size")) {
      ExpectArgs(s, 2, 2);
      // A mask was drawn for the box as it was then. A new size or box afterwards would leave
      // masks whose rows no longer match it, so both statements are refused once there is one.
      if (!r.masks.empty()) throw DescriptionError(s.line, "give size before the masks");
      r.width = S32Arg(s.atoms[1]);
      r.height = S32Arg(s.atoms[2]);
    } else if (keyword.is_word("origin")) {
      ExpectArgs(s, 2, 2);
      r.x_origin = S32Arg(s.atoms[1]);
      r.y_origin = S32Arg(s.atoms[2]);
    } else if (keyword.is_word("bbox")) {
      ExpectArgs(s, 4, 4);
      if (!r.masks.empty()) throw DescriptionError(s.line, "give bbox before the masks");
      r.bbox_left = S32Arg(s.atoms[1]);
      r.bbox_top = S32Arg(s.atoms[2]);
      r.bbox_right = S32Arg(s.atoms[3]);
      r.bbox_bottom = S32Arg(s.atoms[4]);
      box_given = true;
    } else if (keyword.is_word("nine_slice")) {
      PackNineSlice(r, s);
    } else if (keyword.is_word("speed")) {
      PackSpeed(r, s);
    } else if (keyword.is_word("skeleton_textures")) {
      ExpectArgs(s, 3, 3 * 64);
      // The atoms without the keyword must divide by three. The limit of 3 * 64 arguments allows
      // 64 textures.
      if ((s.atoms.size() - 1) % 3) throw DescriptionError(s.line, "skeleton_textures takes W H SIZE per texture");
      for (std::size_t i = 1; i + 2 < s.atoms.size(); i += 3)
        r.skeleton_textures.push_back({static_cast<std::uint32_t>(IntegerArg(s.atoms[i], 0, UINT32_MAX)),
                                       static_cast<std::uint32_t>(IntegerArg(s.atoms[i + 1], 0, UINT32_MAX)),
                                       static_cast<std::uint32_t>(IntegerArg(s.atoms[i + 2], 0, 1 << 26))});
    } else if (keyword.is_word("layout")) {
      ExpectArgs(s, 1, 1);
      const Atom& v = s.atoms[1];
      if (v.is_word("counted")) r.layout = SpriteLayout::Counted;
      else if (v.is_word("zero_counted")) r.layout = SpriteLayout::ZeroCounted;
      else if (v.is_word("versioned")) r.layout = SpriteLayout::Versioned;
      else throw DescriptionError(s.line, "a layout is counted, zero_counted or versioned");
    } else {
      // Everything left takes exactly one argument, so it is checked once here. An unknown keyword
      // with another number of arguments thus fails on the count before its name is looked at.
      ExpectArgs(s, 1, 1);
      const Atom& v = s.atoms[1];
      if (keyword.is_word("bbox_mode")) r.bbox_mode = NamedArg(v, kBBoxModes);
      else if (keyword.is_word("collision")) r.collision = NamedArg(v, kCollisionKinds);
      else if (keyword.is_word("kind")) r.kind = NamedArg(v, kKinds);
      else if (keyword.is_word("transparent")) r.transparent = SwitchArg(v);
      else if (keyword.is_word("smooth")) r.smooth = SwitchArg(v);
      else if (keyword.is_word("preload")) r.preload = SwitchArg(v);
      else if (keyword.is_word("version")) r.version = S32Arg(v);
      else if (keyword.is_word("frames")) r.frames.resize(r.frames.size() + IntegerArg(v, 0, 1 << 20));
      else if (keyword.is_word("sequence_offset")) r.sequence_offset = static_cast<std::uint32_t>(IntegerArg(v, 0, UINT32_MAX));
      else if (keyword.is_word("nine_slice_offset")) r.nine_slice_offset = static_cast<std::uint32_t>(IntegerArg(v, 0, UINT32_MAX));
      else if (keyword.is_word("skeleton_version")) r.skeleton_version = S32Arg(v);
      else if (keyword.is_word("skeleton_json")) r.skeleton_json = StringArg(v);
      else if (keyword.is_word("skeleton_atlas")) r.skeleton_atlas = StringArg(v);
      else if (keyword.is_word("shape_version")) r.shape_version = S32Arg(v);
      else if (keyword.is_word("frame_count")) r.frame_count = S32Arg(v);
      else if (keyword.is_word("mask_count")) r.mask_count = S32Arg(v);
      else throw DescriptionError(s.line, "unknown statement '" + keyword.text + "' in sprite");
    }
  }
  // Reached when there was neither a `bbox` nor a mask. The default box is set only now because
  // `size` may be the last statement.
  if (!box_given) {
    r.bbox_right = r.width - 1;
    r.bbox_bottom = r.height - 1;
  }
  return r;
}

} // namespace

// Like the other chunks of slots, a sprite's number is its position here and `empty` keeps a
// number free. SPRT is written after all sprites were read, so an error in any of them comes
// before the chunk is added.
void PackSprites(PackContext& context, const Statement& statement) {
  ExpectArgs(statement, 0, 0);
  ExpectBlock(statement);
  context.Once(statement);
  std::vector<std::optional<SpriteRecord>> slots;
  for (const Statement& inner : statement.block) {
    const Atom& keyword = inner.atoms.front();
    if (keyword.is_word("sprite")) {
      slots.push_back(SpriteArgs(context, inner));
    } else if (keyword.is_word("empty")) {
      ExpectNoBlock(inner);
      ExpectArgs(inner, 0, 0);
      slots.push_back(std::nullopt);
    } else {
      throw DescriptionError(inner.line, "unknown statement '" + keyword.text + "' in sprites");
    }
  }
  PutSprt(context.writer().add_chunk("SPRT"), slots);
}

} // namespace solvane::gamedata::description
