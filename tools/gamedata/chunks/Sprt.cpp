#include "gamedata/chunks/Sprt.h"

#include <cstdint>

#include "gamedata/ChunkBuilder.h"

namespace solvane::gamedata {

namespace {

// Labels private to one chunk, as in Tpag.cpp.
std::string RecordLabel(const ChunkBuilder& chunk, std::size_t i, const char* what) {
  return "$sprt " + std::to_string(reinterpret_cast<std::uintptr_t>(&chunk)) + " " + std::to_string(i) + " " + what;
}

void PutFrameRefs(ChunkBuilder& chunk, const std::vector<SpriteFrameRef>& frames) {
  for (const SpriteFrameRef& f : frames) {
    if (f.label) chunk.put_offset(*f.label);
    else chunk.put_u32(f.offset);
  }
}

std::int32_t FrameCount(const SpriteRecord& r) {
  return r.frame_count ? *r.frame_count : static_cast<std::int32_t>(r.frames.size());
}

void PutBitmapBlock(ChunkBuilder& chunk, const SpriteRecord& r, bool with_count) {
  if (with_count) chunk.put_s32(FrameCount(r));
  PutFrameRefs(chunk, r.frames);
  chunk.put_s32(r.mask_count ? *r.mask_count : static_cast<std::int32_t>(r.masks.size()));
  for (const std::vector<std::uint8_t>& mask : r.masks) chunk.put_bytes(mask);
}

void PutF32(ChunkBuilder& chunk, float f) { chunk.put_f32(f); }

std::int32_t Size(std::size_t n, std::size_t per) { return static_cast<std::int32_t>(n / per); }

void PutVectorFill(ChunkBuilder& chunk, const VectorFill& f) {
  chunk.put_s32(f.type);
  if (f.type == 1) {
    chunk.put_u32(f.colour);
  } else if (f.type == 2 || f.type == 3) {
    if (f.type == 2) {
      chunk.put_s32(f.gradient_kind);
      chunk.put_s32(f.page_entry);
    } else {
      chunk.put_s32(f.mode);
      chunk.put_s32(f.bitmap_id);
    }
    for (float v : f.matrix) PutF32(chunk, v);
    for (int i = 0; i < 3; ++i) chunk.put_s32(0);
    if (f.type == 2) {
      chunk.put_s32(static_cast<std::int32_t>(f.stops.size()));
      for (const auto& [ratio, colour] : f.stops) chunk.put_s32(ratio), chunk.put_u32(colour);
    }
  }
}

void PutVectorGeometry(ChunkBuilder& chunk, const VectorGeometry& g) {
  const std::array<std::int32_t, 10> real{Size(g.points.size(), 2),     Size(g.colours.size(), 1),
                                          Size(g.pairs.size(), 2),      Size(g.triangles.size(), 3),
                                          Size(g.line_points.size(), 2), Size(g.line_triangles.size(), 3),
                                          Size(g.fill_edges.size(), 2), Size(g.fill_aa.size(), 2),
                                          Size(g.line_edges.size(), 2), Size(g.line_aa.size(), 2)};
  chunk.put_s32(g.head0);
  chunk.put_s32(g.fill);
  chunk.put_s32(g.line);
  for (std::int32_t c : g.counts ? *g.counts : real) chunk.put_s32(c);
  for (float v : g.points) PutF32(chunk, v);
  for (std::uint32_t c : g.colours) chunk.put_u32(c);
  for (std::int32_t v : g.pairs) chunk.put_s32(v);
  for (std::int32_t v : g.triangles) chunk.put_s32(v);
  for (float v : g.line_points) PutF32(chunk, v);
  for (std::int32_t v : g.line_triangles) chunk.put_s32(v);
  for (std::int32_t v : g.fill_edges) chunk.put_s32(v);
  for (float v : g.fill_aa) PutF32(chunk, v);
  for (std::int32_t v : g.line_edges) chunk.put_s32(v);
  for (float v : g.line_aa) PutF32(chunk, v);
}

}  // namespace

void PutVectorData(ChunkBuilder& chunk, const VectorData& d, std::int32_t version) {
  if (version >= 4) {
    chunk.put_s32(d.frame_count ? *d.frame_count : static_cast<std::int32_t>(d.frames.size()));
    for (std::int32_t f : d.frames) chunk.put_s32(f);
    chunk.put_s32(d.shape_count ? *d.shape_count : static_cast<std::int32_t>(d.shapes.size()));
  }
  for (const VectorShapeData& shape : d.shapes) {
    chunk.put_s32(0);
    PutF32(chunk, shape.min_x), PutF32(chunk, shape.max_x), PutF32(chunk, shape.min_y), PutF32(chunk, shape.max_y);
    chunk.put_s32(static_cast<std::int32_t>(shape.subshapes.size()));
    for (const VectorSubShape& sub : shape.subshapes) {
      chunk.put_s32(static_cast<std::int32_t>(sub.fills.size()));
      chunk.put_s32(static_cast<std::int32_t>(sub.lines.size()));
      chunk.put_s32(static_cast<std::int32_t>(sub.records.size()));
      for (const VectorFill& f : sub.fills) PutVectorFill(chunk, f);
      for (std::uint32_t c : sub.lines) chunk.put_u32(c);
      for (const VectorGeometry& g : sub.records) PutVectorGeometry(chunk, g);
    }
  }
  chunk.put_s32(static_cast<std::int32_t>(d.masks.size()));
  if (!d.masks.empty()) {
    chunk.put_s32(d.mask_width);
    chunk.put_s32(d.mask_height);
    for (const std::vector<std::uint8_t>& m : d.masks) {
      chunk.put_s32(static_cast<std::int32_t>(m.size()));
      chunk.put_bytes(m);
      for (std::size_t i = m.size(); i % 4 != 0; ++i) chunk.put_u8(0);
    }
  }
}

std::string ScrambleSkeletonText(const std::string& text) {
  std::string out = text;
  std::uint8_t key = kSkeletonTextSeed;
  for (char& c : out) {
    c = static_cast<char>(static_cast<std::uint8_t>(c) + key);
    key = static_cast<std::uint8_t>(key + kSkeletonTextStep);
  }
  return out;
}

namespace {

void PutKindBlock(ChunkBuilder& chunk, const SpriteRecord& r) {
  switch (r.kind) {
  case 0: PutBitmapBlock(chunk, r, true); break;
  case 1:
  case 3:
    chunk.put_s32(r.shape_version);
    if (r.shape_version >= (r.kind == 1 ? 8 : 1)) {
      chunk.put_s32(FrameCount(r));
      PutFrameRefs(chunk, r.frames);
    }
    if (r.kind == 3) {
      // Without a vector block: one frame showing one empty shape.
      static const VectorData kEmpty{{0}, {VectorShapeData{}}, 0, 0, {}, std::nullopt, std::nullopt};
      PutVectorData(chunk, r.vector ? *r.vector : kEmpty, r.shape_version);
    }
    break;
  case 2:
    chunk.put_s32(FrameCount(r));
    PutFrameRefs(chunk, r.frames);
  {
    chunk.put_s32(r.skeleton_version);
    chunk.put_s32(0);      // reserved
    chunk.put_u32(static_cast<std::uint32_t>(r.skeleton_json.size()));
    chunk.put_u32(static_cast<std::uint32_t>(r.skeleton_atlas.size()));
    const std::string json = ScrambleSkeletonText(r.skeleton_json), atlas = ScrambleSkeletonText(r.skeleton_atlas);
    if (r.skeleton_version == 0 || r.skeleton_version == 1) {
      // The embedded texture's size, width and height; its bytes are zeros.
      const std::array<std::uint32_t, 3> t = r.skeleton_textures.empty() ? std::array<std::uint32_t, 3>{0, 0, 0}
                                                                          : r.skeleton_textures.front();
      chunk.put_u32(t[2]);
      chunk.put_u32(t[0]);
      chunk.put_u32(t[1]);
      chunk.put_bytes(std::vector<std::uint8_t>(json.begin(), json.end()));
      chunk.put_bytes(std::vector<std::uint8_t>(atlas.begin(), atlas.end()));
      for (std::uint32_t i = 0; i < t[2]; ++i) chunk.put_u8(0);
    } else if (r.skeleton_version == 2 || r.skeleton_version == 3) {
      chunk.put_u32(static_cast<std::uint32_t>(r.skeleton_textures.size()));
      chunk.put_bytes(std::vector<std::uint8_t>(json.begin(), json.end()));
      chunk.put_bytes(std::vector<std::uint8_t>(atlas.begin(), atlas.end()));
      for (const auto& t : r.skeleton_textures) {
        chunk.put_u32(t[0]);
        chunk.put_u32(t[1]);
        chunk.put_u32(t[2]);
      }
    }
    break;
  }
  default: break;
  }
}

} // namespace

std::uint64_t SpriteMaskStride(const SpriteRecord& r) {
  const std::int64_t width = std::int64_t{r.bbox_right} - r.bbox_left + 1 + 7;
  return width > 0 ? static_cast<std::uint64_t>(width / 8) : 0;
}

std::uint64_t SpriteMaskSize(const SpriteRecord& r) {
  // At most 2^29 bytes a row times 2^32 rows: no overflow in 64 bits.
  const std::int64_t rows = std::int64_t{r.bbox_bottom} - r.bbox_top + 1;
  return rows > 0 ? SpriteMaskStride(r) * static_cast<std::uint64_t>(rows) : 0;
}

void PutSprt(ChunkBuilder& chunk, const std::vector<std::optional<SpriteRecord>>& slots) {
  chunk.put_u32(static_cast<std::uint32_t>(slots.size()));
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (slots[i]) chunk.put_offset(RecordLabel(chunk, i, "record"));
    else chunk.put_u32(0);
  }
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (!slots[i]) continue;
    const SpriteRecord& r = *slots[i];
    chunk.align(4);
    chunk.mark(RecordLabel(chunk, i, "record"));
    chunk.put_string(r.name);
    for (std::int32_t v : {r.width, r.height, r.bbox_left, r.bbox_right, r.bbox_bottom, r.bbox_top,
                           std::int32_t{r.transparent}, std::int32_t{r.smooth}, std::int32_t{r.preload}, r.bbox_mode,
                           r.collision, r.x_origin, r.y_origin})
      chunk.put_s32(v);
    switch (r.layout) {
    case SpriteLayout::Counted:
      PutBitmapBlock(chunk, r, true);
      break;
    case SpriteLayout::ZeroCounted:
      chunk.put_s32(0);
      PutBitmapBlock(chunk, r, true);
      break;
    case SpriteLayout::Versioned: {
      chunk.put_s32(-1);
      chunk.put_s32(r.version);
      chunk.put_s32(r.kind);
      chunk.put_f32(r.speed);
      chunk.put_s32(r.speed_type);
      if (r.version >= 2) chunk.put_u32(r.sequence_offset);
      if (r.version >= 3) {
        if (r.nine_slice_offset) chunk.put_u32(*r.nine_slice_offset);
        else if (r.nine_slice) chunk.put_offset(RecordLabel(chunk, i, "nine-slice"));
        else chunk.put_u32(0);
      }
      PutKindBlock(chunk, r);
      if (r.version >= 3 && r.nine_slice && !r.nine_slice_offset) {
        chunk.mark(RecordLabel(chunk, i, "nine-slice"));
        for (std::int32_t v : *r.nine_slice) chunk.put_s32(v);
      }
      break;
    }
    }
  }
}

} // namespace solvane::gamedata
