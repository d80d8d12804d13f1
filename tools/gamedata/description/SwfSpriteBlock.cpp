// swf {
//   version N                                      (4: the old head form; below 8 bitmaps are stored in place)
//   jpeg_tables HEX
//   shape ID MINX MAXX MINY MAXY { subshape { ... } }   (as in vector blocks; twips)
//   bitmap ID page N                               (version 8 and above)
//   bitmap ID pixels W H COLOUR ...                (32-bit pixels stored in place, type 9)
//   bitmap ID type T W H [data HEX] [alpha HEX] [table HEX]
//   item TYPE ID                                   (an item of another type: empty)
//   bounds MINX MAXX MINY MAXY                     (the timeline's, twips)
//   frame [MINX MAXX MINY MAXY] {
//     place ITEM [depth D] [clip C] [mul R G B A] [add R G B A] [matrix A C TX B D TY]
//           [bounds MINX MAXX MINY MAXY] [hidden]
//   }
//   mask_size W H; mask RUN-BYTES (hex)
//   item_count N; frame_count N                    (written instead of the real counts)
// }
#include "gamedata/description/SwfSpriteBlock.h"

#include <string>
#include <utility>

#include "gamedata/description/Values.h"
#include "gamedata/description/VectorSpriteBlock.h"

namespace solvane::gamedata::description {

namespace {

std::int32_t SInt(const Atom& a) { return static_cast<std::int32_t>(static_cast<std::int64_t>(IntegerArg(a, INT32_MIN, INT32_MAX))); }
float SFloat(const Atom& a) { return static_cast<float>(FloatArg(a)); }

std::vector<std::uint8_t> Hex(const Statement& s, std::size_t from, std::size_t to) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = from; i < to; ++i) {
    const std::vector<std::uint8_t> part = HexArg(s.atoms[i]);
    bytes.insert(bytes.end(), part.begin(), part.end());
  }
  return bytes;
}

template <std::size_t N, typename T, typename F>
std::size_t Take(const Statement& s, std::size_t i, std::array<T, N>& out, F convert, const char* what) {
  if (i + N >= s.atoms.size()) throw DescriptionError(s.line, std::string(what) + " takes " + std::to_string(N) + " numbers");
  for (std::size_t k = 0; k < N; ++k) out[k] = convert(s.atoms[i + 1 + k]);
  return i + N + 1;
}

SwfItem BitmapArgs(const Statement& s) {
  ExpectNoBlock(s);
  ExpectArgs(s, 3, static_cast<std::size_t>(-1));
  SwfItem item;
  item.type = 2;
  item.id = SInt(s.atoms[1]);
  const Atom& kind = s.atoms[2];
  if (kind.is_word("page")) {
    ExpectArgs(s, 3, 3);
    item.page_entry = SInt(s.atoms[3]);
  } else if (kind.is_word("pixels")) {
    ExpectArgs(s, 4, static_cast<std::size_t>(-1));
    item.width = SInt(s.atoms[3]);
    item.height = SInt(s.atoms[4]);
    for (std::size_t i = 5; i < s.atoms.size(); ++i) {
      const auto c = static_cast<std::uint32_t>(IntegerArg(s.atoms[i], 0, UINT32_MAX));
      for (int b = 0; b < 4; ++b) item.data.push_back(static_cast<std::uint8_t>(c >> (8 * b)));
    }
  } else if (kind.is_word("type")) {
    ExpectArgs(s, 5, static_cast<std::size_t>(-1));
    item.bitmap_type = SInt(s.atoms[3]);
    item.width = SInt(s.atoms[4]);
    item.height = SInt(s.atoms[5]);
    for (std::size_t i = 6; i < s.atoms.size(); i += 2) {
      if (i + 1 >= s.atoms.size()) throw DescriptionError(s.line, "a bitmap part takes its hex bytes");
      std::vector<std::uint8_t> bytes = Hex(s, i + 1, i + 2);
      if (s.atoms[i].is_word("data")) item.data = std::move(bytes);
      else if (s.atoms[i].is_word("alpha")) item.alpha = std::move(bytes);
      else if (s.atoms[i].is_word("table")) item.table = std::move(bytes);
      else throw DescriptionError(s.line, "a bitmap part is data, alpha or table");
    }
  } else {
    throw DescriptionError(s.line, "a bitmap is ID page N, ID pixels W H ... or ID type T W H ...");
  }
  return item;
}

SwfObject PlaceArgs(const Statement& s) {
  ExpectNoBlock(s);
  ExpectArgs(s, 1, static_cast<std::size_t>(-1));
  SwfObject o;
  o.item = SInt(s.atoms[1]);
  for (std::size_t i = 2; i < s.atoms.size();) {
    const Atom& k = s.atoms[i];
    auto one = [&](std::int32_t& out) {
      if (i + 1 >= s.atoms.size()) throw DescriptionError(s.line, k.text + " takes a number");
      out = SInt(s.atoms[i + 1]);
      i += 2;
    };
    if (k.is_word("depth")) one(o.depth);
    else if (k.is_word("clip")) one(o.clip_depth);
    else if (k.is_word("hidden")) o.drawn = 0, ++i;
    else if (k.is_word("mul")) i = Take(s, i, o.mul, SInt, "mul");
    else if (k.is_word("add")) i = Take(s, i, o.add, SInt, "add");
    else if (k.is_word("matrix")) i = Take(s, i, o.matrix, SFloat, "matrix");
    else if (k.is_word("bounds")) i = Take(s, i, o.bounds, SFloat, "bounds");
    else throw DescriptionError(s.line, "unknown word '" + k.text + "' in place");
  }
  return o;
}

SwfFrame FrameArgs(const Statement& s) {
  ExpectBlock(s);
  SwfFrame f;
  if (s.atoms.size() == 5) Take(s, 0, f.bounds, SFloat, "frame");
  else ExpectArgs(s, 0, 0);
  for (const Statement& p : s.block) {
    if (!p.atoms.front().is_word("place")) throw DescriptionError(p.line, "a frame holds place statements");
    f.objects.push_back(PlaceArgs(p));
  }
  return f;
}

// A record's arrays past the counts its version stores would be written
// without a count, and the runtime would read them as the next record.
void CheckShapeFitsVersion(const Statement& s, const VectorShapeData& shape, std::int32_t version) {
  const std::size_t counts = SwfGeometryCounts(version);
  for (const VectorSubShape& sub : shape.subshapes)
    for (const VectorGeometry& g : sub.records) {
      const char* refused = nullptr;
      if (counts < 8 && !g.fill_edges.empty()) refused = "fill_edges";
      else if (counts < 8 && !g.fill_aa.empty()) refused = "fill_aa";
      else if (counts < 10 && !g.line_edges.empty()) refused = "line_edges";
      else if (counts < 10 && !g.line_aa.empty()) refused = "line_aa";
      if (refused)
        throw DescriptionError(s.line, std::string("shape ") + s.atoms[1].text + ": " + refused +
                                           " is not stored by swf version " + std::to_string(version) + " (it needs " +
                                           (counts < 8 ? "5" : "6") + " or above)");
    }
}

} // namespace

SwfData PackSwfBlock(const Statement& statement) {
  ExpectArgs(statement, 0, 0);
  ExpectBlock(statement);
  SwfData d;
  std::vector<std::pair<std::size_t, const Statement*>> shapes;  // checked once the version is known
  for (const Statement& s : statement.block) {
    const Atom& k = s.atoms.front();
    if (k.is_word("shape")) {
      ExpectArgs(s, 5, 5);
      SwfItem item;
      item.type = 1;
      item.id = SInt(s.atoms[1]);
      item.shape = PackVectorShape(s, 2);
      shapes.emplace_back(d.items.size(), &s);
      d.items.push_back(std::move(item));
    } else if (k.is_word("frame")) {
      d.frames.push_back(FrameArgs(s));
    } else if (k.is_word("bitmap")) {
      d.items.push_back(BitmapArgs(s));
    } else {
      ExpectNoBlock(s);
      if (k.is_word("version")) ExpectArgs(s, 1, 1), d.version = SInt(s.atoms[1]);
      else if (k.is_word("jpeg_tables")) d.jpeg_tables = Hex(s, 1, s.atoms.size());
      else if (k.is_word("item")) {
        ExpectArgs(s, 2, 2);
        SwfItem item;
        item.type = SInt(s.atoms[1]);
        item.id = SInt(s.atoms[2]);
        d.items.push_back(std::move(item));
      } else if (k.is_word("bounds")) ExpectArgs(s, 4, 4), Take(s, 0, d.bounds, SFloat, "bounds");
      else if (k.is_word("mask_size")) ExpectArgs(s, 2, 2), d.mask_width = SInt(s.atoms[1]), d.mask_height = SInt(s.atoms[2]);
      else if (k.is_word("mask")) ExpectArgs(s, 1, static_cast<std::size_t>(-1)), d.masks.push_back(Hex(s, 1, s.atoms.size()));
      else if (k.is_word("item_count")) ExpectArgs(s, 1, 1), d.item_count = SInt(s.atoms[1]);
      else if (k.is_word("frame_count")) ExpectArgs(s, 1, 1), d.frame_count = SInt(s.atoms[1]);
      else throw DescriptionError(s.line, "unknown statement '" + k.text + "' in swf");
    }
  }
  for (const auto& [index, s] : shapes) CheckShapeFitsVersion(*s, d.items[index].shape, d.version);
  return d;
}

std::vector<std::uint8_t> PackSwfFile(std::string_view text) {
  const std::vector<Statement> statements = ParseSyntax(text);
  if (statements.size() != 1 || !statements.front().atoms.front().is_word("swf"))
    throw DescriptionError(1, "a sprite file is one swf { ... } block");
  return SwfFileBytes(PackSwfBlock(statements.front()));
}

} // namespace solvane::gamedata::description
