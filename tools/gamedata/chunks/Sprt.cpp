/*
 * Writes sprite records in three layouts, along with the vector, SWF and skeleton data they can
 * carry. PutSprt writes the offset table and the common fields, then either a bitmap block or, for
 * the versioned layout, a header and whatever PutKindBlock selects by kind. Shape data goes down
 * through PutShapeBody to fills and geometry, shared by the vector and SWF writers. Most lists are
 * written as a count followed by the entries, and optional count fields replace the count word
 * without changing the entries.
 */
#include "gamedata/chunks/Sprt.h"

#include <cstdint>

#include "gamedata/ChunkBuilder.h"
#include "gamedata/GameDataWriter.h"

namespace solvane::gamedata {

namespace {

// Labels private to one chunk, as in Tpag.cpp.
std::string RecordLabel(const ChunkBuilder& chunk, std::size_t i, const char* what) {
  return "$sprt " + std::to_string(reinterpret_cast<std::uintptr_t>(&chunk)) + " " + std::to_string(i) + " " + what;
}

// A label takes precedence over the stored offset, which is written unchanged when there is no
// label.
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

// Turns a flat array length into a number of elements, rounding down: 7 indices at 3 per triangle
// count as 2, although the caller still writes all 7.
std::int32_t Size(std::size_t n, std::size_t per) { return static_cast<std::int32_t>(n / per); }

// Types 2 and 3 share the matrix and the three zero words and differ in what stands around them; a
// type outside 1 to 3 is just its type word.
void PutVectorFill(ChunkBuilder& chunk, const VectorFill& f, bool gradient_page_entry = true) {
  chunk.put_s32(f.type);
  if (f.type == 1) {
    chunk.put_u32(f.colour);
  } else if (f.type == 2 || f.type == 3) {
    if (f.type == 2) {
      chunk.put_s32(f.gradient_kind);
      // SWF data before version 8 has no such word, so PutSwfData turns it off through
      // PutShapeBody.
      if (gradient_page_entry) chunk.put_s32(f.page_entry);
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

void PutVectorGeometry(ChunkBuilder& chunk, const VectorGeometry& g, std::size_t head_counts = 10) {
  // The order here must match the order of the arrays written below, as the counts are all a
  // reader has to split them.
  const std::array<std::int32_t, 10> real{Size(g.points.size(), 2),     Size(g.colours.size(), 1),
                                          Size(g.pairs.size(), 2),      Size(g.triangles.size(), 3),
                                          Size(g.line_points.size(), 2), Size(g.line_triangles.size(), 3),
                                          Size(g.fill_edges.size(), 2), Size(g.fill_aa.size(), 2),
                                          Size(g.line_edges.size(), 2), Size(g.line_aa.size(), 2)};
  chunk.put_s32(g.head0);
  chunk.put_s32(g.fill);
  chunk.put_s32(g.line);
  const std::array<std::int32_t, 10>& counts = g.counts ? *g.counts : real;
  // A smaller head_counts shortens this head only. The array loops below do not look at it, so
  // arrays whose counts are dropped are still written if they hold anything.
  for (std::size_t i = 0; i < head_counts; ++i) chunk.put_s32(counts[i]);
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

// Padding depends on the length of the bytes, not on the position in the chunk: 5 bytes get 3
// zeros. Words that follow are aligned only if the data began on a 4-byte boundary.
void PutPadded(ChunkBuilder& chunk, const std::vector<std::uint8_t>& bytes) {
  chunk.put_bytes(bytes);
  for (std::size_t i = bytes.size(); i % 4 != 0; ++i) chunk.put_u8(0);
}

void PutMaskRuns(ChunkBuilder& chunk, const std::vector<std::vector<std::uint8_t>>& masks) {
  for (const std::vector<std::uint8_t>& m : masks) {
    // The length leaves out the padding, so a reader must round it up to find the next mask.
    chunk.put_s32(static_cast<std::int32_t>(m.size()));
    PutPadded(chunk, m);
  }
}

// Bounds, sub-shape count and sub-shapes; head_counts of the ten counts of
// each geometry record head (older SWF data stores fewer).
void PutShapeBody(ChunkBuilder& chunk, const VectorShapeData& shape, bool gradient_page_entry,
                  std::size_t head_counts) {
  PutF32(chunk, shape.min_x), PutF32(chunk, shape.max_x), PutF32(chunk, shape.min_y), PutF32(chunk, shape.max_y);
  chunk.put_s32(static_cast<std::int32_t>(shape.subshapes.size()));
  for (const VectorSubShape& sub : shape.subshapes) {
    chunk.put_s32(static_cast<std::int32_t>(sub.fills.size()));
    chunk.put_s32(static_cast<std::int32_t>(sub.lines.size()));
    chunk.put_s32(static_cast<std::int32_t>(sub.records.size()));
    for (const VectorFill& f : sub.fills) PutVectorFill(chunk, f, gradient_page_entry);
    for (std::uint32_t c : sub.lines) chunk.put_u32(c);
    for (const VectorGeometry& g : sub.records) PutVectorGeometry(chunk, g, head_counts);
  }
}

}  // namespace

// From version 4 the frame list and shape count lead the data; below that neither is written and
// the shapes start at once. The shape bodies themselves are the same for every version.
void PutVectorData(ChunkBuilder& chunk, const VectorData& d, std::int32_t version) {
  if (version >= 4) {
    chunk.put_s32(d.frame_count ? *d.frame_count : static_cast<std::int32_t>(d.frames.size()));
    for (std::int32_t f : d.frames) chunk.put_s32(f);
    chunk.put_s32(d.shape_count ? *d.shape_count : static_cast<std::int32_t>(d.shapes.size()));
  }
  for (const VectorShapeData& shape : d.shapes) {
    chunk.put_s32(0);
    PutShapeBody(chunk, shape, true, 10);
  }
  chunk.put_s32(static_cast<std::int32_t>(d.masks.size()));
  // The mask size is present only when there are masks, unlike in PutSwfData, which writes it even
  // for a count of 0.
  if (!d.masks.empty()) {
    chunk.put_s32(d.mask_width);
    chunk.put_s32(d.mask_height);
    PutMaskRuns(chunk, d.masks);
  }
}

// Gives how many counts a geometry head holds: 6 for version 4, 8 for version 5 and 10 from
// version 6.
std::size_t SwfGeometryCounts(std::int32_t version) { return version < 5 ? 6 : version == 5 ? 8 : 10; }

void PutSwfData(ChunkBuilder& chunk, const SwfData& d) {
  const auto tables = static_cast<std::uint32_t>(d.jpeg_tables.size());
  // Version 4 is the unmarked form. Any other version sets bit 31 of the table length to announce
  // the version word after it, which leaves 31 bits for the length itself.
  if (d.version == 4) {
    chunk.put_u32(tables);
  } else {
    chunk.put_u32(tables | 0x80000000u);
    chunk.put_s32(d.version);
  }
  PutPadded(chunk, d.jpeg_tables);
  const std::size_t head_counts = SwfGeometryCounts(d.version);
  chunk.put_s32(d.item_count ? *d.item_count : static_cast<std::int32_t>(d.items.size()));
  for (const SwfItem& item : d.items) {
    chunk.put_s32(item.type);
    chunk.put_s32(item.id);
    if (item.type == 1) {
      PutShapeBody(chunk, item.shape, d.version >= 8, head_counts);
    } else if (item.type == 2 && d.version >= 8) {
      for (int i = 0; i < 3; ++i) chunk.put_s32(0);
      chunk.put_s32(item.page_entry);
    } else if (item.type == 2) {
      chunk.put_s32(item.bitmap_type);
      chunk.put_s32(item.width);
      chunk.put_s32(item.height);
      chunk.put_s32(static_cast<std::int32_t>(item.data.size()));
      chunk.put_s32(static_cast<std::int32_t>(item.alpha.size()));
      chunk.put_s32(static_cast<std::int32_t>(item.table.size()));
      // The three parts have separate lengths but are padded as one run, so no gap may appear
      // between them: 5, 2 and 4 bytes make 11 and get a single zero.
      std::vector<std::uint8_t> all = item.data;
      all.insert(all.end(), item.alpha.begin(), item.alpha.end());
      all.insert(all.end(), item.table.begin(), item.table.end());
      PutPadded(chunk, all);
    }
  }
  chunk.put_s32(0);
  chunk.put_s32(d.frame_count ? *d.frame_count : static_cast<std::int32_t>(d.frames.size()));
  for (float v : d.bounds) PutF32(chunk, v);
  // Only the mask count and size stand here; the mask bytes come after the last frame.
  chunk.put_s32(static_cast<std::int32_t>(d.masks.size()));
  chunk.put_s32(d.mask_width);
  chunk.put_s32(d.mask_height);
  for (const SwfFrame& f : d.frames) {
    chunk.put_s32(static_cast<std::int32_t>(f.objects.size()));
    for (float v : f.bounds) PutF32(chunk, v);
    for (const SwfObject& o : f.objects) {
      chunk.put_s32(o.drawn);
      chunk.put_s32(o.item);
      chunk.put_s32(o.depth);
      chunk.put_s32(o.clip_depth);
      for (std::int32_t v : o.mul) chunk.put_s32(v);
      for (std::int32_t v : o.add) chunk.put_s32(v);
      for (float v : o.bounds) PutF32(chunk, v);
      for (float v : o.matrix) PutF32(chunk, v);
      for (int i = 0; i < 3; ++i) chunk.put_s32(0);
    }
  }
  PutMaskRuns(chunk, d.masks);
}

// Runs PutSwfData through a temporary writer, so the standalone bytes follow the same layout code
// as a sprite's embedded block.
std::vector<std::uint8_t> SwfFileBytes(const SwfData& data) {
  // A raw block in an otherwise empty file: the bytes after the file head.
  GameDataWriter writer;
  PutSwfData(writer.add_raw(), data);
  std::vector<std::uint8_t> file = writer.Finish();
  file.erase(file.begin(), file.begin() + 8);
  return file;
}

// Adds a running key to each byte, so the result depends on position: the third byte gets the seed
// plus twice the step, modulo 256. Every call starts again from the seed, and the length does not
// change.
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
    // The frame list appears from shape version 8 for kind 1 but from version 1 for kind 3.
    if (r.shape_version >= (r.kind == 1 ? 8 : 1)) {
      chunk.put_s32(FrameCount(r));
      PutFrameRefs(chunk, r.frames);
    }
    if (r.kind == 1) {
      // Without an SWF block: one empty frame.
      static const SwfData kEmptySwf{4, {}, {}, {0, 0, 0, 0}, {SwfFrame{}}, 0, 0, {}, std::nullopt, std::nullopt};
      // The block's layout follows its own version field, not shape_version, which only decides on
      // the frame list above.
      PutSwfData(chunk, r.swf ? *r.swf : kEmptySwf);
    }
    if (r.kind == 3) {
      // Without a vector block: one frame showing one empty shape.
      static const VectorData kEmpty{{0}, {VectorShapeData{}}, 0, 0, {}, std::nullopt, std::nullopt};
      PutVectorData(chunk, r.vector ? *r.vector : kEmpty, r.shape_version);
    }
    break;
  // Skeleton sprites write frame references but no collision masks, so PutBitmapBlock is not used
  // here.
  case 2:
    chunk.put_s32(FrameCount(r));
    PutFrameRefs(chunk, r.frames);
  {
    chunk.put_s32(r.skeleton_version);
    chunk.put_s32(0);      // reserved
    // These lengths are taken from the plain texts, which works because scrambling keeps the size.
    chunk.put_u32(static_cast<std::uint32_t>(r.skeleton_json.size()));
    chunk.put_u32(static_cast<std::uint32_t>(r.skeleton_atlas.size()));
    const std::string json = ScrambleSkeletonText(r.skeleton_json), atlas = ScrambleSkeletonText(r.skeleton_atlas);
    if (r.skeleton_version == 0 || r.skeleton_version == 1) {
      // The embedded texture's size, width and height; its bytes are zeros.
      const std::array<std::uint32_t, 3> t = r.skeleton_textures.empty() ? std::array<std::uint32_t, 3>{0, 0, 0}
                                                                          : r.skeleton_textures.front();
      // Each entry holds width, height and size, but here the size goes first. An entry of 4, 4,
      // 64 is written as 64, 4, 4 and adds 64 zero bytes after the texts; entries past the first
      // are ignored.
      chunk.put_u32(t[2]);
      chunk.put_u32(t[0]);
      chunk.put_u32(t[1]);
      chunk.put_bytes(std::vector<std::uint8_t>(json.begin(), json.end()));
      chunk.put_bytes(std::vector<std::uint8_t>(atlas.begin(), atlas.end()));
      for (std::uint32_t i = 0; i < t[2]; ++i) chunk.put_u8(0);
    } else if (r.skeleton_version == 2 || r.skeleton_version == 3) {
      // Here the word is the number of textures, and their entries follow the texts in stored
      // order with no texture bytes. For a version outside 0 to 3 the record ends after the two
      // text lengths.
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

// Bytes in one mask row at one bit per pixel. Both edges are inclusive, hence the 1, and the 7
// rounds up: left 0 and right 8 are 9 pixels and need 2 bytes. Widening to 64 bits first keeps
// extreme edges from overflowing, and an inverted box gives 0.
std::uint64_t SpriteMaskStride(const SpriteRecord& r) {
  const std::int64_t width = std::int64_t{r.bbox_right} - r.bbox_left + 1 + 7;
  return width > 0 ? static_cast<std::uint64_t>(width / 8) : 0;
}

std::uint64_t SpriteMaskSize(const SpriteRecord& r) {
  // At most 2^29 bytes a row times 2^32 rows: no overflow in 64 bits.
  const std::int64_t rows = std::int64_t{r.bbox_bottom} - r.bbox_top + 1;
  // Rows are inclusive too: top 0 and bottom 9 with a stride of 2 make 20 bytes.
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
    // The box is written left, right, bottom, top, so the vertical pair is in the reverse order of
    // the horizontal one.
    for (std::int32_t v : {r.width, r.height, r.bbox_left, r.bbox_right, r.bbox_bottom, r.bbox_top,
                           std::int32_t{r.transparent}, std::int32_t{r.smooth}, std::int32_t{r.preload}, r.bbox_mode,
                           r.collision, r.x_origin, r.y_origin})
      chunk.put_s32(v);
    // The first word tells the layouts apart: Counted starts straight with the frame count,
    // ZeroCounted puts a 0 before it, and Versioned has -1 in that place.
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
        // A given offset wins over nine-slice data, and the data is then not written at all.
        if (r.nine_slice_offset) chunk.put_u32(*r.nine_slice_offset);
        else if (r.nine_slice) chunk.put_offset(RecordLabel(chunk, i, "nine-slice"));
        else chunk.put_u32(0);
      }
      PutKindBlock(chunk, r);
      // This condition must mirror the choice made in the header, so that the label is marked
      // exactly when it was referred to. The data can only go here because the kind block before
      // it varies in length.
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
