/*
 * Collects the bytes of one chunk and remembers which words can only be filled in after layout.
 * Plain values are split into little-endian bytes at once, while layout-dependent words go through
 * put_computed, which leaves a zero word and queues a function for it. Strings and labels are
 * registered with the owning writer, held by reference, so the writer must outlive any use of the
 * builder.
 */
#include "gamedata/ChunkBuilder.h"

#include <cstring>

#include "gamedata/GameDataError.h"
#include "gamedata/GameDataWriter.h"
#include "gamedata/Layout.h"

namespace solvane::gamedata {

ChunkBuilder::ChunkBuilder(GameDataWriter& owner, std::string tag, Kind kind)
    : owner_(owner), tag_(std::move(tag)), kind_(kind) {}

void ChunkBuilder::put_u8(std::uint8_t value) { bytes_.push_back(value); }

void ChunkBuilder::put_u16(std::uint16_t value) {
  bytes_.push_back(static_cast<std::uint8_t>(value));
  bytes_.push_back(static_cast<std::uint8_t>(value >> 8));
}

void ChunkBuilder::put_u32(std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) bytes_.push_back(static_cast<std::uint8_t>(value >> shift));
}

void ChunkBuilder::put_u64(std::uint64_t value) {
  for (int shift = 0; shift < 64; shift += 8) bytes_.push_back(static_cast<std::uint8_t>(value >> shift));
}

void ChunkBuilder::put_f32(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  put_u32(bits);
}

void ChunkBuilder::put_f64(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  put_u64(bits);
}

void ChunkBuilder::put_bytes(std::span<const std::uint8_t> bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

void ChunkBuilder::put_text(std::string_view text) {
  bytes_.insert(bytes_.end(), text.begin(), text.end());
}

void ChunkBuilder::put_zeros(std::size_t count) { bytes_.resize(bytes_.size() + count, 0); }

void ChunkBuilder::pad_to(std::size_t size) {
  if (size > bytes_.size()) bytes_.resize(size, 0);
}

void ChunkBuilder::put_string(std::optional<std::string_view> text) {
  if (!text) {
    put_u32(0);
    return;
  }
  // Pooled right away, so the text is known to the writer before the queued lookup below asks for
  // its offset.
  owner_.add_string(*text);
  // The lambda keeps its own copy because the caller's view may be gone when it runs.
  put_computed([pooled = std::string(*text)](const Layout& layout) { return layout.string_offset(pooled); });
}

std::uint32_t ChunkBuilder::put_string_index(std::string_view text) {
  std::uint32_t index = owner_.add_string(text);
  put_u32(index);
  return index;
}

void ChunkBuilder::put_offset(std::string_view label, std::int64_t addend) {
  put_computed([name = std::string(label), addend](const Layout& layout) {
    return static_cast<std::uint32_t>(layout.offset_of(name) + addend);
  });
}

void ChunkBuilder::put_computed(Fixup fixup) {
  // The count of earlier align points is stored because the position alone is ambiguous: a word
  // put before align(16) and one put after it can both sit at byte 5, with counts 0 and 1.
  pending_.push_back({bytes_.size(), aligns_.size(), std::move(fixup)});
  put_u32(0);
}

void ChunkBuilder::mark(std::string_view label) { owner_.define_label(label, *this, bytes_.size(), aligns_.size()); }

void ChunkBuilder::align(std::uint32_t alignment) {
  if (alignment == 0) throw GameDataError("alignment must not be 0");
  if (alignment > 1) aligns_.push_back({bytes_.size(), alignment});
}

void ChunkBuilder::patch_u32(std::size_t position, std::uint32_t value) {
  // Comparing the remaining bytes avoids overflow in position + 4. With 10 bytes, position 6
  // passes and 7 throws.
  if (position > bytes_.size() || bytes_.size() - position < 4)
    throw GameDataError("patch_u32 past the end of chunk " + tag_);
  for (int i = 0; i < 4; ++i) bytes_[position + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

} // namespace solvane::gamedata
