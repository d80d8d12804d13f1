// vector {
//   frames 0 0 1                                   (shape per frame; version 4 and above)
//   frame_count N; shape_count N                   (written instead of the real counts)
//   shape MINX MAXX MINY MAXY {
//     subshape {
//       fill solid COLOUR
//       fill linear|radial [page N] [matrix A C TX B D TY] stops RATIO COLOUR ...
//       fill bitmap MODE ID [matrix A C TX B D TY]
//       fill type N                                (an unknown type: an empty slot)
//       line COLOUR                                (one line colour)
//       record [fill N] [line N] {
//         points X Y ...; colours C ...; triangles I J K ...
//         line_points X Y ...; line_triangles I J K ...
//         fill_edges A B ...; fill_aa DX DY ...; line_edges A B ...; line_aa DX DY ...
//         pairs A B ...; head0 N; counts N x 10     (counts: written instead of the real ones)
//       }
//     }
//   }
//   mask_size W H; mask RUN-BYTES (hex)            (one run-length mask per statement)
// }
// Colours are alpha << 24 | blue << 16 | green << 8 | red.
#include "gamedata/description/VectorSpriteBlock.h"

#include <cstdint>
#include <string>

#include "gamedata/description/Values.h"

namespace solvane::gamedata::description {

namespace {

std::int32_t VInt(const Atom& a) { return static_cast<std::int32_t>(static_cast<std::int64_t>(IntegerArg(a, INT32_MIN, INT32_MAX))); }
std::uint32_t VColour(const Atom& a) { return static_cast<std::uint32_t>(IntegerArg(a, 0, UINT32_MAX)); }

template <typename T, typename F>
void Rest(const Statement& s, std::vector<T>& out, F convert) {
  for (std::size_t i = 1; i < s.atoms.size(); ++i) out.push_back(convert(s.atoms[i]));
}

float VFloat(const Atom& a) { return static_cast<float>(FloatArg(a)); }

// `matrix A C TX B D TY` from position i; returns the position after it.
std::size_t MatrixArgs(const Statement& s, std::size_t i, std::array<float, 6>& m) {
  if (i < s.atoms.size() && s.atoms[i].is_word("matrix")) {
    if (i + 6 >= s.atoms.size()) throw DescriptionError(s.line, "matrix takes six numbers: a c tx b d ty");
    for (int k = 0; k < 6; ++k) m[static_cast<std::size_t>(k)] = VFloat(s.atoms[i + 1 + static_cast<std::size_t>(k)]);
    return i + 7;
  }
  return i;
}

VectorFill FillArgs(const Statement& s) {
  ExpectNoBlock(s);
  ExpectArgs(s, 1, static_cast<std::size_t>(-1));
  VectorFill f;
  const Atom& kind = s.atoms[1];
  if (kind.is_word("solid")) {
    ExpectArgs(s, 2, 2);
    f.type = 1;
    f.colour = VColour(s.atoms[2]);
  } else if (kind.is_word("linear") || kind.is_word("radial")) {
    f.type = 2;
    f.gradient_kind = kind.is_word("radial") ? 1 : 0;
    std::size_t i = 2;
    if (i + 1 < s.atoms.size() && s.atoms[i].is_word("page")) f.page_entry = VInt(s.atoms[i + 1]), i += 2;
    i = MatrixArgs(s, i, f.matrix);
    if (i >= s.atoms.size() || !s.atoms[i].is_word("stops"))
      throw DescriptionError(s.line, "a gradient fill ends with stops RATIO COLOUR ...");
    if ((s.atoms.size() - i - 1) % 2 != 0) throw DescriptionError(s.line, "gradient stops come in pairs: ratio colour");
    for (++i; i < s.atoms.size(); i += 2) f.stops.emplace_back(VInt(s.atoms[i]), VColour(s.atoms[i + 1]));
  } else if (kind.is_word("bitmap")) {
    ExpectArgs(s, 3, 10);
    f.type = 3;
    f.mode = VInt(s.atoms[2]);
    f.bitmap_id = VInt(s.atoms[3]);
    if (MatrixArgs(s, 4, f.matrix) != s.atoms.size()) throw DescriptionError(s.line, "a bitmap fill: MODE ID [matrix ...]");
  } else if (kind.is_word("type")) {
    ExpectArgs(s, 2, 2);
    f.type = VInt(s.atoms[2]);
  } else {
    throw DescriptionError(s.line, "a fill is solid, linear, radial, bitmap or type N");
  }
  return f;
}

VectorGeometry RecordArgs(const Statement& s) {
  ExpectBlock(s);
  VectorGeometry g;
  for (std::size_t i = 1; i < s.atoms.size(); i += 2) {
    if (i + 1 >= s.atoms.size()) throw DescriptionError(s.line, "record takes fill N and line N");
    if (s.atoms[i].is_word("fill")) g.fill = VInt(s.atoms[i + 1]);
    else if (s.atoms[i].is_word("line")) g.line = VInt(s.atoms[i + 1]);
    else throw DescriptionError(s.line, "record takes fill N and line N");
  }
  for (const Statement& a : s.block) {
    ExpectNoBlock(a);
    const Atom& k = a.atoms.front();
    if (k.is_word("points")) Rest(a, g.points, VFloat);
    else if (k.is_word("colours")) Rest(a, g.colours, VColour);
    else if (k.is_word("pairs")) Rest(a, g.pairs, VInt);
    else if (k.is_word("triangles")) Rest(a, g.triangles, VInt);
    else if (k.is_word("line_points")) Rest(a, g.line_points, VFloat);
    else if (k.is_word("line_triangles")) Rest(a, g.line_triangles, VInt);
    else if (k.is_word("fill_edges")) Rest(a, g.fill_edges, VInt);
    else if (k.is_word("fill_aa")) Rest(a, g.fill_aa, VFloat);
    else if (k.is_word("line_edges")) Rest(a, g.line_edges, VInt);
    else if (k.is_word("line_aa")) Rest(a, g.line_aa, VFloat);
    else if (k.is_word("head0")) ExpectArgs(a, 1, 1), g.head0 = VInt(a.atoms[1]);
    else if (k.is_word("counts")) {
      ExpectArgs(a, 10, 10);
      std::array<std::int32_t, 10> c{};
      for (std::size_t i = 0; i < 10; ++i) c[i] = VInt(a.atoms[i + 1]);
      g.counts = c;
    } else {
      throw DescriptionError(a.line, "unknown statement '" + k.text + "' in record");
    }
  }
  return g;
}

VectorSubShape SubShapeArgs(const Statement& s) {
  ExpectArgs(s, 0, 0);
  ExpectBlock(s);
  VectorSubShape sub;
  for (const Statement& a : s.block) {
    const Atom& k = a.atoms.front();
    if (k.is_word("fill")) sub.fills.push_back(FillArgs(a));
    else if (k.is_word("line")) ExpectNoBlock(a), ExpectArgs(a, 1, 1), sub.lines.push_back(VColour(a.atoms[1]));
    else if (k.is_word("record")) sub.records.push_back(RecordArgs(a));
    else throw DescriptionError(a.line, "unknown statement '" + k.text + "' in subshape");
  }
  return sub;
}

} // namespace

VectorShapeData PackVectorShape(const Statement& s, std::size_t first_bound) {
  ExpectBlock(s);
  VectorShapeData shape;
  shape.min_x = VFloat(s.atoms[first_bound]), shape.max_x = VFloat(s.atoms[first_bound + 1]);
  shape.min_y = VFloat(s.atoms[first_bound + 2]), shape.max_y = VFloat(s.atoms[first_bound + 3]);
  for (const Statement& sub : s.block) {
    if (!sub.atoms.front().is_word("subshape")) throw DescriptionError(sub.line, "a shape holds subshape blocks");
    shape.subshapes.push_back(SubShapeArgs(sub));
  }
  return shape;
}

VectorData PackVectorBlock(const Statement& statement) {
  ExpectArgs(statement, 0, 0);
  ExpectBlock(statement);
  VectorData d;
  for (const Statement& s : statement.block) {
    const Atom& k = s.atoms.front();
    if (k.is_word("shape")) {
      ExpectArgs(s, 4, 4);
      d.shapes.push_back(PackVectorShape(s, 1));
      continue;
    }
    ExpectNoBlock(s);
    if (k.is_word("frames")) Rest(s, d.frames, VInt);
    else if (k.is_word("frame_count")) ExpectArgs(s, 1, 1), d.frame_count = VInt(s.atoms[1]);
    else if (k.is_word("shape_count")) ExpectArgs(s, 1, 1), d.shape_count = VInt(s.atoms[1]);
    else if (k.is_word("mask_size")) ExpectArgs(s, 2, 2), d.mask_width = VInt(s.atoms[1]), d.mask_height = VInt(s.atoms[2]);
    else if (k.is_word("mask")) {
      ExpectArgs(s, 1, static_cast<std::size_t>(-1));
      std::vector<std::uint8_t> bytes;
      for (std::size_t i = 1; i < s.atoms.size(); ++i) {
        const std::vector<std::uint8_t> part = HexArg(s.atoms[i]);
        bytes.insert(bytes.end(), part.begin(), part.end());
      }
      d.masks.push_back(std::move(bytes));
    }
    else throw DescriptionError(s.line, "unknown statement '" + k.text + "' in vector");
  }
  return d;
}

} // namespace solvane::gamedata::description
