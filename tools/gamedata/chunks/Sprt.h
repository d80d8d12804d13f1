#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace solvane::gamedata {

class ChunkBuilder;

// Where a frame's texture-page entry is: a label (an entry of the TPAG
// chunk) or a raw absolute offset (0: the frame has no entry).
struct SpriteFrameRef {
  std::optional<std::string> label;
  std::uint32_t offset = 0;
};

// How a record lays out its frames:
//  Counted       the frame count at 56, page-entry offsets from 60
//  ZeroCounted   0 at 56, the frame count at 60, offsets from 64
//  Versioned     -1 at 56, version, kind, speed, speed type, then (as the
//                version allows) the sequence and nine-slice offsets and
//                the kind's data block
enum class SpriteLayout { Counted, ZeroCounted, Versioned };

// Vector sprite data (kind 3): shapes triangulated ahead, as the runtime
// reads them. Arrays are written with their length as the count unless a
// count is given to break the file.
struct VectorFill {
  std::int32_t type = 1;                     // 1 solid, 2 gradient, 3 bitmap, others: an empty slot
  std::uint32_t colour = 0xFFFFFFFF;         // solid: alpha << 24 | blue << 16 | green << 8 | red
  std::int32_t gradient_kind = 0;            // 0 linear, 1 radial
  std::int32_t page_entry = -1;
  std::array<float, 6> matrix{1, 0, 0, 0, 1, 0}; // a, c, tx, b, d, ty
  std::vector<std::pair<std::int32_t, std::uint32_t>> stops; // ratio, colour
  std::int32_t mode = 0, bitmap_id = 0;      // bitmap fills
};

struct VectorGeometry {
  std::int32_t head0 = 0;
  std::int32_t fill = -1, line = -1;
  std::vector<float> points;                 // x, y pairs
  std::vector<std::uint32_t> colours;        // one per point
  std::vector<std::int32_t> pairs;           // two each
  std::vector<std::int32_t> triangles;       // three point indices each
  std::vector<float> line_points;
  std::vector<std::int32_t> line_triangles;
  std::vector<std::int32_t> fill_edges;      // two point indices each
  std::vector<float> fill_aa;                // x, y offset per point
  std::vector<std::int32_t> line_edges;
  std::vector<float> line_aa;
  std::optional<std::array<std::int32_t, 10>> counts; // written instead of the real head counts 3..12
};

struct VectorSubShape {
  std::vector<VectorFill> fills;
  std::vector<std::uint32_t> lines;          // line colours
  std::vector<VectorGeometry> records;
};

struct VectorShapeData {
  float min_x = 0, max_x = 0, min_y = 0, max_y = 0;
  std::vector<VectorSubShape> subshapes;
};

struct VectorData {
  std::vector<std::int32_t> frames;          // shape per frame (version 4 and above)
  std::vector<VectorShapeData> shapes;
  std::int32_t mask_width = 0, mask_height = 0;
  std::vector<std::vector<std::uint8_t>> masks; // run-length bytes each
  std::optional<std::int32_t> frame_count, shape_count; // written instead of the real counts
};

// Skeleton texts are stored scrambled: each byte plus a keystream byte that
// starts at kSkeletonTextSeed for each text and grows by kSkeletonTextStep.
// The runtime's reader undoes it with the same two numbers.
constexpr std::uint8_t kSkeletonTextSeed = 0x5A;
constexpr std::uint8_t kSkeletonTextStep = 0x3B;
std::string ScrambleSkeletonText(const std::string& text);

// The vector data block after the version and page entries.
void PutVectorData(ChunkBuilder& chunk, const VectorData& data, std::int32_t version);

// SWF sprite data (kind 1, and sprite files): a dictionary of shapes and
// bitmaps and a timeline of frames placing them. Shapes and matrices are in
// twips (20 to a pixel), as are the bounds.
struct SwfItem {
  std::int32_t type = 1;                     // 1 shape, 2 bitmap, others: an empty item
  std::int32_t id = 0;
  VectorShapeData shape;
  std::int32_t page_entry = -1;              // bitmaps, version 8 and above
  std::int32_t bitmap_type = 9;              // bitmaps stored in place (below version 8)
  std::int32_t width = 0, height = 0;
  std::vector<std::uint8_t> data, alpha, table;
};

struct SwfObject {
  std::int32_t drawn = 1, item = 0, depth = 1, clip_depth = 0;
  std::array<std::int32_t, 4> mul{256, 256, 256, 256};
  std::array<std::int32_t, 4> add{0, 0, 0, 0};
  std::array<float, 4> bounds{0, 0, 0, 0};
  std::array<float, 6> matrix{1, 0, 0, 0, 1, 0}; // a, c, tx, b, d, ty
};

struct SwfFrame {
  std::array<float, 4> bounds{0, 0, 0, 0};
  std::vector<SwfObject> objects;
};

struct SwfData {
  std::int32_t version = 8;                  // 4 is written in the old head form
  std::vector<std::uint8_t> jpeg_tables;
  std::vector<SwfItem> items;
  std::array<float, 4> bounds{0, 0, 0, 0};   // minimum x, maximum x, minimum y, maximum y
  std::vector<SwfFrame> frames;
  std::int32_t mask_width = 0, mask_height = 0;
  std::vector<std::vector<std::uint8_t>> masks;
  std::optional<std::int32_t> item_count, frame_count;
};

void PutSwfData(ChunkBuilder& chunk, const SwfData& data);
// How many of a geometry record's ten counts (points, colours, pairs,
// triangles, line points, line triangles, fill edges, fill fringe, line
// edges, line fringe) the SWF data of a version stores: the arrays past
// them cannot be stored.
std::size_t SwfGeometryCounts(std::int32_t version);
// The bytes of a sprite file holding SWF data.
std::vector<std::uint8_t> SwfFileBytes(const SwfData& data);

struct SpriteRecord {
  std::optional<std::string> name;           // nullopt: name offset 0
  std::int32_t width = 1, height = 1;
  std::int32_t bbox_left = 0, bbox_top = 0, bbox_right = 0, bbox_bottom = 0;
  bool transparent = true, smooth = false, preload = true;
  std::int32_t bbox_mode = 0;                // 0 automatic, 1 full image, 2 manual
  std::int32_t collision = 1;                // 0 box, 1 precise, 2 rotated box, 3 skeleton
  std::int32_t x_origin = 0, y_origin = 0;
  SpriteLayout layout = SpriteLayout::Versioned;
  std::int32_t version = 3;
  std::int32_t kind = 0;                     // 0 bitmap, 1 SWF, 2 skeleton, 3 vector
  float speed = 30.0f;
  std::int32_t speed_type = 0;               // 0 frames per second, 1 frames per game frame
  std::uint32_t sequence_offset = 0;         // raw; the sequence record is not written here
  std::optional<std::array<std::int32_t, 10>> nine_slice; // insets, enabled, five tile modes
  std::optional<std::uint32_t> nine_slice_offset;         // raw, instead of the written record
  std::vector<SpriteFrameRef> frames;        // bitmap frames; atlas pages of other kinds
  std::vector<std::vector<std::uint8_t>> masks; // each one mask of the box's size
  std::int32_t skeleton_version = 3;         // kind 2
  std::string skeleton_json, skeleton_atlas; // kind 2: the texts, written scrambled
  // kind 2, versions 2 and 3: width, height, size of each atlas texture (one
  // per frame entry); versions 0 and 1 use the first as the embedded texture.
  std::vector<std::array<std::uint32_t, 3>> skeleton_textures;
  std::int32_t shape_version = 8;            // kinds 1 and 3: lists page entries when high enough
  std::optional<VectorData> vector;          // kind 3: the shapes after the page entries (none: one empty frame)
  std::optional<SwfData> swf;                // kind 1: the SWF data after the page entries (none: one empty frame)
  // Broken files: written instead of the real counts.
  std::optional<std::int32_t> frame_count;
  std::optional<std::int32_t> mask_count;
};

// Row stride and size in bytes of one mask of a box (inclusive corners):
// (right - left + 1 + 7) / 8 bytes a row, bottom - top + 1 rows. Exact for
// any box: a size beyond what a file can hold is the caller's to refuse.
std::uint64_t SpriteMaskStride(const SpriteRecord& record);
std::uint64_t SpriteMaskSize(const SpriteRecord& record);

// The most mask bytes one sprite may hold: two masks of a 16384 x 16384 box.
constexpr std::uint64_t kSpriteMaskBytesLimit = std::uint64_t{64} << 20;

// The SPRT chunk: u32 slot count, the absolute offset of each slot's
// record (0 for an empty slot), then the records.
void PutSprt(ChunkBuilder& chunk, const std::vector<std::optional<SpriteRecord>>& slots);

} // namespace solvane::gamedata
