#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gamedata/chunks/Acrv.h"

namespace solvane::gamedata {

class ChunkBuilder;

// One word of a channel record: a number or a string field.
struct SeqnWord {
  enum class Kind { Number, Float, String } kind = Kind::Number;
  std::uint32_t number = 0;
  float real = 0;
  std::optional<std::string> text;
};

// A channel record: its words, then the curve that follows it (colour, real
// and audio-effect keys that own one).
struct SeqnChannel {
  std::vector<SeqnWord> words;
  std::optional<AnimCurveRecord> curve;
};

// The 20-byte keyframe header and its channel records.
struct SeqnKeyframe {
  float key = 0, length = 0;
  std::uint32_t stretch = 0, disabled = 0;
  std::vector<SeqnChannel> channels;
};

// An override entry: the kind, and the linked track index for a link (0).
struct SeqnOverride {
  std::int32_t kind = 0;
  std::int32_t link = -1;
};

// A curve entry of a track: the tag, then the curve record when one is given.
struct SeqnCurveEntry {
  std::optional<std::string> tag;
  std::optional<AnimCurveRecord> curve;
};

struct SeqnTrack {
  std::optional<std::string> type_name; // with its two-character prefix
  std::optional<std::string> name;
  std::int32_t builtin = 0, traits = 0;
  bool creation = false;
  std::vector<SeqnOverride> overrides;
  std::vector<SeqnCurveEntry> curves;
  std::vector<SeqnTrack> tracks;
  // Key data follows the sub-tracks, 4-byte aligned from the file's start:
  // the interpolation first when given, then the keyframe count.
  bool has_keys = true;
  std::optional<std::int32_t> interpolation;
  std::vector<SeqnKeyframe> keys;
};

struct SeqnEvent {
  std::int32_t event = 0;
  std::optional<std::string> function;
};

struct SeqnSequence {
  std::optional<std::string> name = std::string();
  std::int32_t loop = 0;
  float speed = 30;
  std::int32_t speed_type = 0;
  float length = 0;
  std::int32_t origin_x = 0, origin_y = 0;
  float volume = 1;
  std::uint32_t extra[2] = {0, 0};
  std::vector<SeqnKeyframe> messages;
  std::vector<SeqnTrack> tracks;
  std::vector<SeqnEvent> events;
  std::vector<SeqnKeyframe> moments;
  // Bytes put after the 4-byte boundary the record would start on (odd files).
  std::optional<std::uint32_t> shift;
};

// The SEQN chunk: a version word (1), u32 slot count, each slot's record
// offset (0: empty), then the records back to back.
void PutSeqn(ChunkBuilder& chunk, const std::vector<std::optional<SeqnSequence>>& slots);

} // namespace solvane::gamedata
