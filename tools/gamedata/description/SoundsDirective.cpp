// audio_groups {
//   group "NAME"|none [{ file "PATH"|none }] ...
//   empty }
// sounds {
//   sound "NAME"|none { type wav|stream|ogg|ogg_load|placeholder|N; gain X; group N; index N;
//                       duration X; file "NAME"|none; data "PATH"; hex HEX...; no_data } ...
//   empty }
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "gamedata/GameDataWriter.h"
#include "gamedata/chunks/Sond.h"
#include "gamedata/description/AudioDraft.h"
#include "gamedata/description/PackContext.h"
#include "gamedata/description/Syntax.h"
#include "gamedata/description/Values.h"

namespace solvane::gamedata::description {

namespace {


// A number is accepted as well, so that types without a word here can still be described.
std::int32_t SoundTypeArg(const Atom& atom) {
  if (atom.is_word("stream")) return kSoundStreamed;
  if (atom.is_word("wav")) return kSoundWav;
  if (atom.is_word("ogg")) return kSoundOggStreamed;
  if (atom.is_word("ogg_load")) return kSoundOggDecoded;
  if (atom.is_word("placeholder")) return kSoundPlaceholder;
  return S32Arg(atom);
}

// Turns the sparse map into a list where the position is the block's index. Blocks at 0 and 3 give
// four entries, with 1 and 2 left empty. The map is ordered, so its last key sets the size; keys
// must not be negative, which PackSounds checks before it stores a block.
std::vector<AudioBlock> BlockList(const std::map<std::int32_t, std::vector<std::uint8_t>>& blocks) {
  std::vector<AudioBlock> out;
  if (blocks.empty()) return out;
  out.resize(static_cast<std::size_t>(blocks.rbegin()->first) + 1);
  for (const auto& [index, bytes] : blocks) out[static_cast<std::size_t>(index)] = bytes;
  return out;
}

// A sound as written, before its data has a place. PackSounds needs to know whether the index was
// given, because -1 or any other number could be given on purpose.
struct SoundDraft {
  SoundRecord record;
  bool index_given = false;
  std::optional<std::vector<std::uint8_t>> data;
  std::optional<std::vector<std::uint8_t>> hex;
};

// Only reads and checks one sound. Where its data goes and which index it gets depend on the other
// sounds, so PackSounds decides that.
SoundDraft Sound(PackContext& context, const Statement& statement) {
  ExpectArgs(statement, 1, 1);
  SoundDraft d;
  d.record.name = OptionalStringArg(statement.atoms[1]);
  std::set<std::string> seen;
  bool no_data = false;
  for (const Statement& s : statement.block) {
    ExpectNoBlock(s);
    const Atom& key = s.atoms.front();
    // Each keyword may appear once, apart from `hex`, whose lines are joined so that long data can
    // be split over many of them.
    if (!key.is_word("hex") && !seen.insert(key.text).second)
      throw DescriptionError(s.line, key.text + " is already given");
    if (key.is_word("type")) {
      ExpectArgs(s, 1, 1);
      d.record.type = SoundTypeArg(s.atoms[1]);
    } else if (key.is_word("gain")) {
      ExpectArgs(s, 1, 1);
      d.record.gain = static_cast<float>(FloatArg(s.atoms[1]));
    } else if (key.is_word("duration")) {
      ExpectArgs(s, 1, 1);
      d.record.duration = static_cast<float>(FloatArg(s.atoms[1]));
    } else if (key.is_word("group")) {
      ExpectArgs(s, 1, 1);
      d.record.group = S32Arg(s.atoms[1]);
    } else if (key.is_word("index")) {
      ExpectArgs(s, 1, 1);
      d.record.index = S32Arg(s.atoms[1]);
      d.index_given = true;
    } else if (key.is_word("file")) {
      ExpectArgs(s, 1, 1);
      d.record.file_name = OptionalStringArg(s.atoms[1]);
    } else if (key.is_word("data")) {
      ExpectArgs(s, 1, 1);
      d.data = context.ReadSourceFile(StringArg(s.atoms[1]), s.line);
    } else if (key.is_word("hex")) {
      ExpectArgs(s, 1, SIZE_MAX);
      // Created even if the bytes turn out to be empty: a present but empty block still takes an
      // index, unlike a sound without data.
      if (!d.hex) d.hex.emplace();
      for (std::size_t i = 1; i < s.atoms.size(); ++i) {
        const std::vector<std::uint8_t> bytes = HexArg(s.atoms[i]);
        d.hex->insert(d.hex->end(), bytes.begin(), bytes.end());
      }
    } else if (key.is_word("no_data")) {
      ExpectArgs(s, 0, 0);
      no_data = true;
    } else {
      throw DescriptionError(s.line, "unknown statement '" + key.text + "' in a sound");
    }
  }
  // Checked after the loop, since the statements may come in any order. `no_data` has no other
  // effect; a sound that has neither data nor hex is treated the same without it.
  if (d.data && d.hex) throw DescriptionError(statement.line, "a sound takes data or hex, not both");
  if (no_data && (d.data || d.hex)) throw DescriptionError(statement.line, "no_data with data");
  return d;
}

// Builds the files of the groups from 1 up, while group 0 goes into the AUDO chunk. The first loop
// makes sure every group that holds blocks has a file, the second writes the files.
void WriteGroupFiles(PackContext& context, const AudioDraft& draft) {
  for (const auto& [group, blocks] : draft.blocks) {
    if (group == 0) continue;
    const int line = draft.block_lines.at(group);
    // The order of the tests matters: the range must hold before the slot is read, and the slot
    // must be filled before its path is. With two slots, 0 and 1, a sound in group 2 with data is
    // reported here, at the line of the first such sound.
    if (group < 0 || static_cast<std::size_t>(group) >= draft.groups.size() || !draft.groups[group] ||
        !draft.groups[group]->path)
      throw DescriptionError(line, "audio group " + std::to_string(group) + " has no group file in audio_groups");
  }
  for (std::size_t g = 1; g < draft.groups.size(); ++g) {
    if (!draft.groups[g] || !draft.groups[g]->path) continue;
    const auto found = draft.blocks.find(static_cast<std::int32_t>(g));
    // A group that has a path but no blocks still gets its file, built from an empty list.
    const std::vector<AudioBlock> blocks =
        found == draft.blocks.end() ? std::vector<AudioBlock>() : BlockList(found->second);
    context.AddOutputFile(*draft.groups[g]->path, AudioGroupFileBytes(blocks), draft.groups_line);
  }
}

// Both directives reach the shared draft through this function. The flag makes sure the group
// files are queued once, even if a description has audio_groups as well as sounds.
AudioDraft& Draft(PackContext& context) {
  AudioDraft& draft = context.audio();
  if (!draft.files_pending) {
    draft.files_pending = true;
    // The files need the groups from one directive and the blocks from the other, so they are not
    // built here. The lambda fetches the draft again when it runs and thus sees what was added in
    // between.
    context.Defer(0, [&context] { WriteGroupFiles(context, context.audio()); });
  }
  return draft;
}

} // namespace

void PackAudioGroups(PackContext& context, const Statement& statement) {
  context.Once(statement);
  ExpectArgs(statement, 0, 0);
  ExpectBlock(statement);
  AudioDraft& draft = Draft(context);
  draft.groups_line = statement.line;
  for (const Statement& inner : statement.block) {
    const Atom& key = inner.atoms.front();
    if (key.is_word("group")) {
      ExpectArgs(inner, 1, 1);
      AudioGroupRecord g;
      g.name = OptionalStringArg(inner.atoms[1]);
      // The default name uses the slot number, which is the size before this group is pushed.
      // Empty slots count too: a group after one group and one `empty` gets audiogroup2.dat. A
      // `file` statement replaces the name.
      g.path = "audiogroup" + std::to_string(draft.groups.size()) + ".dat";
      for (const Statement& s : inner.block) {
        ExpectNoBlock(s);
        if (!s.atoms.front().is_word("file"))
          throw DescriptionError(s.line, "unknown statement '" + s.atoms.front().text + "' in an audio group");
        ExpectArgs(s, 1, 1);
        g.path = OptionalStringArg(s.atoms[1]);
      }
      draft.groups.push_back(g);
    } else if (key.is_word("empty")) {
      ExpectNoBlock(inner);
      ExpectArgs(inner, 0, 0);
      draft.groups.push_back(std::nullopt);
    } else {
      throw DescriptionError(inner.line, "unknown statement '" + key.text + "' in audio_groups");
    }
  }
  // This chunk holds the group records alone, so it can be written before the blocks of the groups
  // are known.
  PutAgrp(context.writer().add_chunk("AGRP"), draft.groups);
}

void PackSounds(PackContext& context, const Statement& statement) {
  context.Once(statement);
  ExpectArgs(statement, 0, 0);
  ExpectBlock(statement);
  AudioDraft& draft = Draft(context);
  std::vector<std::optional<SoundRecord>> slots;
  // The next free index of each group, where a group seen for the first time starts at 0.
  std::map<std::int32_t, std::int32_t> next_index;
  for (const Statement& inner : statement.block) {
    const Atom& key = inner.atoms.front();
    if (key.is_word("empty")) {
      ExpectNoBlock(inner);
      ExpectArgs(inner, 0, 0);
      slots.push_back(std::nullopt);
      continue;
    }
    if (!key.is_word("sound")) throw DescriptionError(inner.line, "unknown statement '" + key.text + "' in sounds");
    SoundDraft d = Sound(context, inner);
    SoundRecord& r = d.record;
    // Sound() has refused a sound with both, so this picks the only one present and hides no
    // conflict.
    std::optional<std::vector<std::uint8_t>> block = d.hex ? d.hex : d.data;
    // Tests d.data, not the block: a streamed sound given in hex has no source file, and its bytes
    // are stored as a block like those of other types.
    if (r.type == kSoundStreamed && d.data) {
      // A streamed sound's data is its file beside the game, not a block.
      if (!r.file_name) throw DescriptionError(inner.line, "a streamed sound with data needs its file name");
      context.AddOutputFile(*r.file_name, *d.data, inner.line);
      block.reset();
    }
    if (block) {
      // Without an index a sound follows the highest one used so far in its group. After sounds
      // with no index and with `index 5`, the next one without gets 6.
      if (!d.index_given) r.index = next_index[r.group];
      if (r.index < 0) throw DescriptionError(inner.line, "a sound with data needs an index of 0 or more");
      auto& group = draft.blocks[r.group];
      // A duplicate index is an error, never a replacement, because two sounds would otherwise end
      // up with the same data.
      if (!group.emplace(r.index, std::move(*block)).second)
        throw DescriptionError(inner.line, "audio group " + std::to_string(r.group) + " already has a block at index " +
                                               std::to_string(r.index));
      // try_emplace keeps the line of the first sound in the group. WriteGroupFiles looks it up
      // with at(), so every group that gets a block needs an entry here.
      draft.block_lines.try_emplace(r.group, inner.line);
      // The maximum keeps a lower index from moving the counter back: after 5 and then 2 it
      // remains 6.
      next_index[r.group] = std::max(next_index[r.group], r.index + 1);
    } else if (!d.index_given) {
      // -1 stands for no block. A sound whose streamed data went to its own file also ends up
      // here, unless its index was given.
      r.index = -1;
    }
    slots.push_back(r);
  }
  PutSond(context.writer().add_chunk("SOND"), slots);
  // Group 0's data follows the sounds, so that every block finds its sound.
  ChunkBuilder& audo = context.writer().add_chunk("AUDO");
  const auto found = draft.blocks.find(0);
  PutAudo(audo, found == draft.blocks.end() ? std::vector<AudioBlock>() : BlockList(found->second));
}

} // namespace solvane::gamedata::description
