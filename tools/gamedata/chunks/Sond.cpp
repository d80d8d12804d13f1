/*
 * Writes sound records, audio groups and audio data, each as a table of offsets followed by
 * aligned entries. The three chunk writers share PutSoundTable and then mark the labels it
 * referred to, so the name passed to both must match. AudioGroupFileBytes builds its file in a
 * plain byte vector instead, filling in offsets and lengths by hand with PutLe32.
 */
#include "gamedata/chunks/Sond.h"

#include "gamedata/ChunkBuilder.h"

namespace solvane::gamedata {

namespace {

std::string SoundLabel(const ChunkBuilder& chunk, const char* what, std::size_t i) {
  return std::string("$") + what + " " + std::to_string(reinterpret_cast<std::uintptr_t>(&chunk)) + " " +
         std::to_string(i);
}

std::optional<std::string_view> SoundText(const std::optional<std::string>& text) {
  return text ? std::optional<std::string_view>(*text) : std::nullopt;
}

// Slot may be any optional type, since only its presence is tested here; the caller writes the
// entries.
template <typename Slot>
void PutSoundTable(ChunkBuilder& chunk, const char* what, const std::vector<Slot>& slots) {
  chunk.put_u32(static_cast<std::uint32_t>(slots.size()));
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (slots[i]) chunk.put_offset(SoundLabel(chunk, what, i));
    else chunk.put_u32(0);
  }
}

// Overwrites four bytes that must already exist, lowest first: 0x01020304 is stored as 04 03 02
// 01.
void PutLe32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

} // namespace

void PutSond(ChunkBuilder& chunk, const std::vector<std::optional<SoundRecord>>& slots) {
  PutSoundTable(chunk, "sond", slots);
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (!slots[i]) continue;
    const SoundRecord& r = *slots[i];
    chunk.align(4);
    chunk.mark(SoundLabel(chunk, "sond", i));
    chunk.put_string(SoundText(r.name));
    chunk.put_s32(r.type);
    chunk.put_u32(0);
    chunk.put_string(SoundText(r.file_name));
    chunk.put_u32(0);
    chunk.put_f32(r.gain);
    chunk.put_u32(0);
    chunk.put_s32(r.group);
    chunk.put_s32(r.index);
    chunk.put_f32(r.duration);
  }
}

void PutAgrp(ChunkBuilder& chunk, const std::vector<std::optional<AudioGroupRecord>>& slots) {
  PutSoundTable(chunk, "agrp", slots);
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (!slots[i]) continue;
    chunk.align(4);
    chunk.mark(SoundLabel(chunk, "agrp", i));
    chunk.put_string(SoundText(slots[i]->name));
    chunk.put_string(SoundText(slots[i]->path));
  }
}

void PutAudo(ChunkBuilder& chunk, const std::vector<AudioBlock>& blocks) {
  PutSoundTable(chunk, "audo", blocks);
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (!blocks[i]) continue;
    chunk.align(4);
    chunk.mark(SoundLabel(chunk, "audo", i));
    chunk.put_u32(static_cast<std::uint32_t>(blocks[i]->size()));
    chunk.put_bytes(*blocks[i]);
  }
}

std::vector<std::uint8_t> AudioGroupFileBytes(const std::vector<AudioBlock>& blocks) {
  // The head is two tag and length pairs plus the block count, 20 bytes, then the table. Entries
  // of missing blocks keep the zero they are filled with here.
  std::vector<std::uint8_t> out(20 + 4 * blocks.size(), 0);
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (!blocks[i]) continue;
    while (out.size() % 4) out.push_back(0);
    PutLe32(out, 20 + 4 * i, static_cast<std::uint32_t>(out.size()));
    const std::size_t at = out.size();
    // Room for the length word has to be made before PutLe32 can store into it.
    out.resize(at + 4);
    PutLe32(out, at, static_cast<std::uint32_t>(blocks[i]->size()));
    out.insert(out.end(), blocks[i]->begin(), blocks[i]->end());
  }
  const char tags[] = "FORMAUDO";
  for (int i = 0; i < 4; ++i) {
    out[i] = static_cast<std::uint8_t>(tags[i]);
    out[8 + i] = static_cast<std::uint8_t>(tags[4 + i]);
  }
  // The lengths wait until the vector has its final size. One 3-byte block starts at 24 and ends
  // the file at 31 bytes, giving 23 here and 15 for the inner length.
  PutLe32(out, 4, static_cast<std::uint32_t>(out.size() - 8));
  PutLe32(out, 12, static_cast<std::uint32_t>(out.size() - 16));
  PutLe32(out, 16, static_cast<std::uint32_t>(blocks.size()));
  return out;
}

} // namespace solvane::gamedata
