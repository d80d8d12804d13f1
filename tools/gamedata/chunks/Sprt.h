#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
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
  std::int32_t skeleton_version = 3;         // kind 2: empty texts and no textures
  std::int32_t shape_version = 8;            // kinds 1 and 3: lists page entries when high enough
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
