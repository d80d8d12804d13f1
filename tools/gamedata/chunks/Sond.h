#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace solvane::gamedata {

class ChunkBuilder;

// Sound types as the record stores them.
enum SoundType : std::int32_t {
  kSoundStreamed = 100,    // an Ogg Vorbis file in the bundle, streamed
  kSoundWav = 101,         // a RIFF/WAVE image in memory
  kSoundOggStreamed = 102, // Ogg Vorbis in memory, decoded while playing
  kSoundOggDecoded = 103,  // Ogg Vorbis in memory, decoded when prepared
  kSoundPlaceholder = 104,
};

// A sound record: 40 bytes, words 2, 4 and 6 not read by the runner.
struct SoundRecord {
  std::optional<std::string> name = std::string();  // nullopt: offset 0
  std::int32_t type = kSoundWav;
  std::optional<std::string> file_name;  // the streamed file's name in the bundle
  float gain = 1;
  std::int32_t group = 0;
  std::int32_t index = 0;  // the data block's index in its group's audio data
  float duration = 0;
};

// An audio group record: its name and the path of its group file.
struct AudioGroupRecord {
  std::optional<std::string> name = std::string();
  std::optional<std::string> path = std::string();
};

// One data block of a group's audio data (nullopt: offset 0, no data).
using AudioBlock = std::optional<std::vector<std::uint8_t>>;

// The SOND chunk: u32 count, each slot's record offset (0: empty), then the
// records, 4-byte aligned.
void PutSond(ChunkBuilder& chunk, const std::vector<std::optional<SoundRecord>>& slots);
// The AGRP chunk: the same table; records are two string fields.
void PutAgrp(ChunkBuilder& chunk, const std::vector<std::optional<AudioGroupRecord>>& slots);
// The AUDO chunk (group 0's audio data): u32 count, each block's absolute
// offset (0: none), then the blocks, each a u32 byte count and the bytes,
// 4-byte aligned.
void PutAudo(ChunkBuilder& chunk, const std::vector<AudioBlock>& blocks);

// An audio group file: "FORM", u32 length of the rest, "AUDO", u32 length
// of the audio data, then the data as in the AUDO chunk with every offset
// counted from the file's first byte.
std::vector<std::uint8_t> AudioGroupFileBytes(const std::vector<AudioBlock>& blocks);

} // namespace solvane::gamedata
