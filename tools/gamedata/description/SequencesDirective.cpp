// sequences {
//   sequence "NAME"|none { loop N; speed S; ...; message K L { channel C "m"|none ... }
//     track KIND "NAME"|none { ...; key K L { channel C VALUES [{ curve channels }] } }
//     event N "function"|none; moment K L { channel C F ["function"|none] } }
//   empty }
// The statements are listed in docs/packer-format.md.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gamedata/GameDataWriter.h"
#include "gamedata/chunks/Seqn.h"
#include "gamedata/description/CurveBlock.h"
#include "gamedata/description/PackContext.h"
#include "gamedata/description/Syntax.h"
#include "gamedata/description/Values.h"

namespace solvane::gamedata::description {

namespace {

// How a track kind's channel records are written after the channel number.
enum class SeqnLayout { None, Ints1, Ints3, Bool, String, Text, Colour, Real };

// One row of the track table: the word a description uses, the type name without its prefix, and
// the layout that decides how key channels are read.
struct SeqnKind {
  const char* word;
  const char* type_name;
  SeqnLayout layout;
};

// Adding a track kind takes only a row here as long as its layout exists; a new layout also needs
// a case in SeqnKeyChannel. The layout also decides whether a track has keys (None has not) and
// whether it has an interpolation (Colour and Real), so audio_effect, which is Real, takes both
// curves and an interpolation.
constexpr SeqnKind kSeqnKinds[] = {
    {"graphic", "GraphicTrack", SeqnLayout::Ints1},
    {"audio", "AudioTrack", SeqnLayout::Ints3},
    {"real", "RealTrack", SeqnLayout::Real},
    {"colour", "ColourTrack", SeqnLayout::Colour},
    {"bool", "BoolTrack", SeqnLayout::Bool},
    {"string", "StringTrack", SeqnLayout::String},
    {"sequence", "SequenceTrack", SeqnLayout::Ints1},
    {"clip_mask", "ClipMaskTrack", SeqnLayout::None},
    {"clip_mask_mask", "ClipMask_Mask", SeqnLayout::None},
    {"clip_mask_subject", "ClipMask_Subject", SeqnLayout::None},
    {"group", "GroupTrack", SeqnLayout::None},
    {"sprite_frames", "SpriteFramesTrack", SeqnLayout::Ints1},
    {"instance", "InstanceTrack", SeqnLayout::Ints1},
    {"text", "TextTrack", SeqnLayout::Text},
    {"particle", "ParticleTrack", SeqnLayout::Ints1},
    {"audio_effect", "AudioEffectTrack", SeqnLayout::Real},
};

// The prefix the type names carry; the runner skips it.
constexpr const char* kSeqnTypePrefix = "QB";
// The tag given to each curve that is written out in a track's own `curve` block; `curve_tag`
// supplies another tag without a curve.
constexpr const char* kSeqnCurveTag = "QBAnimCurve";

// SeqnNumber, SeqnReal, SeqnText and SeqnRaw turn values into the words of a channel record. This
// one leaves the word's kind at its default, which stands for a plain number; the real and text
// versions have to set it.
SeqnWord SeqnNumber(const Atom& atom) {
  SeqnWord w;
  w.number = static_cast<std::uint32_t>(FieldArg(atom, 32));
  return w;
}
SeqnWord SeqnReal(const Atom& atom) {
  SeqnWord w;
  w.kind = SeqnWord::Kind::Float;
  w.real = static_cast<float>(FloatArg(atom));
  return w;
}
SeqnWord SeqnText(const Atom& atom) {
  SeqnWord w;
  w.kind = SeqnWord::Kind::String;
  w.text = OptionalStringArg(atom);
  return w;
}
// For numbers the packer derives itself, such as counts and flags, where there is no atom to
// parse.
SeqnWord SeqnRaw(std::uint32_t value) {
  SeqnWord w;
  w.number = value;
  return w;
}

// The keyword of a statement. The statement must hold at least one atom, and the reference is good
// only as long as the statement is.
const Atom& Word(const Statement& s) { return s.atoms.front(); }

// min and max count the arguments after the keyword, so a statement with one argument has two
// atoms.
void NoBlockArgs(const Statement& s, std::size_t min, std::size_t max) {
  ExpectNoBlock(s);
  ExpectArgs(s, min, max);
}

// The curve of a block of curve channels (the statement's own arguments
// are not the curve's).
AnimCurveRecord SeqnCurveBlock(const Statement& s) {
  // Works on a copy, because the caller's statement is const and its arguments must go before the
  // curve is read. Only the keyword and the block remain: `channel 0 1.5 -1 { ... }` reaches the
  // curve reader as `channel { ... }`.
  Statement curve = s;
  curve.atoms.resize(1);
  return CurveFromStatement(curve, false);
}

// A keyframe: `KEY LENGTH { stretch [N]; disabled [N]; channel ... }`, each
// channel statement read by `channel`.
template <typename Channel>
SeqnKeyframe SeqnKeyframeBlock(const Statement& statement, Channel channel) {
  // The shared part of `key`, `message` and `moment`. It reads the times, the flags and the
  // channel number, then hands each channel statement to the callback, which appends its own words
  // to the record.
  ExpectArgs(statement, 2, 2);
  SeqnKeyframe k;
  k.key = static_cast<float>(FloatArg(statement.atoms[1]));
  k.length = static_cast<float>(FloatArg(statement.atoms[2]));
  for (const Statement& s : statement.block) {
    const Atom& w = Word(s);
    if (w.is_word("stretch") || w.is_word("disabled")) {
      NoBlockArgs(s, 0, 1);
      // A bare `stretch` or `disabled` means 1; a number replaces it, so that values other than 0
      // and 1 can be written too.
      const std::uint32_t value = s.atoms.size() > 1 ? static_cast<std::uint32_t>(FieldArg(s.atoms[1], 32)) : 1;
      (w.is_word("stretch") ? k.stretch : k.disabled) = value;
    } else if (w.is_word("channel")) {
      // The callbacks rely on this check: SeqnMessageChannel subtracts 2 from the atom count,
      // which would wrap around for a statement without a channel number.
      if (s.atoms.size() < 2) throw DescriptionError(s.line, "channel needs its number");
      SeqnChannel c;
      // The channel number is the first word of every record, so it must be pushed before the
      // callback adds the values.
      c.words.push_back(SeqnNumber(s.atoms[1]));
      channel(s, c);
      k.channels.push_back(std::move(c));
    } else {
      throw DescriptionError(s.line, "unknown statement '" + w.text + "' in a keyframe");
    }
  }
  return k;
}

// A key channel of a track of the given layout: the values after the channel.
void SeqnKeyChannel(SeqnLayout layout, const Statement& s, SeqnChannel& c) {
  // n counts the values after the channel number, and the two extra atoms are the keyword and that
  // number. An audio key such as `channel 0 5 0 1` has five atoms and passes args(3).
  const auto args = [&s](std::size_t n) {
    if (s.atoms.size() != n + 2) throw DescriptionError(s.line, "channel takes its number and " + std::to_string(n) + " values");
  };
  const bool curveLayout = layout == SeqnLayout::Colour || layout == SeqnLayout::Real;
  // Checked once, ahead of the switch, so the layouts without curves need not look for a block
  // themselves.
  if (s.has_block && !curveLayout) throw DescriptionError(s.line, "only colour and real keys take a curve");
  switch (layout) {
  case SeqnLayout::None: throw DescriptionError(s.line, "this kind of track has no keys");
  case SeqnLayout::Ints1:
    args(1);
    c.words.push_back(SeqnNumber(s.atoms[2]));
    break;
  case SeqnLayout::Ints3:
    args(3);
    for (std::size_t i = 2; i < 5; ++i) c.words.push_back(SeqnNumber(s.atoms[i]));
    break;
  case SeqnLayout::Bool:
    args(1);
    // The words on and off become 1 and 0; anything else is read as a number, so a bool key can
    // also hold other values.
    if (s.atoms[2].is_word("on") || s.atoms[2].is_word("off")) c.words.push_back(SeqnRaw(SwitchArg(s.atoms[2]) ? 1 : 0));
    else c.words.push_back(SeqnNumber(s.atoms[2]));
    break;
  case SeqnLayout::String:
    args(1);
    c.words.push_back(SeqnText(s.atoms[2]));
    break;
  case SeqnLayout::Text:
    // text, wrap, alignment, font, wrap mode, origin
    args(6);
    c.words.push_back(SeqnText(s.atoms[2]));
    // Atoms 3 to 7 are the five numbers after the text. With the channel number and the text the
    // record comes to seven words.
    for (std::size_t i = 3; i < 8; ++i) c.words.push_back(SeqnNumber(s.atoms[i]));
    break;
  case SeqnLayout::Colour:
  case SeqnLayout::Real:
    // value, curve owned, curve index; an owned curve follows the record
    args(2);
    c.words.push_back(layout == SeqnLayout::Colour ? SeqnNumber(s.atoms[2]) : SeqnReal(s.atoms[2]));
    // The flag comes from the presence of a block and is not written in the description. `channel
    // 0 1.5 -1` gives the words 0, 1.5, 0, -1; the same statement with a curve block has 1 as its
    // third word.
    c.words.push_back(SeqnRaw(s.has_block ? 1 : 0));
    c.words.push_back(SeqnNumber(s.atoms[3]));
    // The curve is kept beside the words, not among them, so the word count is the same with and
    // without an owned curve.
    if (s.has_block) c.curve = SeqnCurveBlock(s);
    break;
  }
}

// A linear search that returns a reference into the constant table, so the result stays valid for
// the whole run.
const SeqnKind& SeqnKindOf(const Atom& atom) {
  for (const SeqnKind& k : kSeqnKinds)
    if (atom.is_word(k.word)) return k;
  throw DescriptionError(atom.line, "unknown track kind '" + atom.text + "'");
}

// Reads one track and calls itself for nested `track` statements, so groups and clip masks can
// hold tracks to any depth.
SeqnTrack SeqnTrackBlock(const Statement& statement) {
  ExpectArgs(statement, 2, 2);
  ExpectBlock(statement);
  const SeqnKind& kind = SeqnKindOf(statement.atoms[1]);
  SeqnTrack t;
  // The kind `real` gives "QBRealTrack". A `type_name` statement replaces the whole name, prefix
  // included, but the layout still comes from the kind.
  t.type_name = std::string(kSeqnTypePrefix) + kind.type_name;
  t.name = OptionalStringArg(statement.atoms[2]);
  t.has_keys = kind.layout != SeqnLayout::None;
  // Setting the optional to 0 does two things: it is the default value, and it marks the track as
  // one that may have an interpolation. The `interpolation` statement below refuses tracks where
  // it is still unset.
  if (kind.layout == SeqnLayout::Colour || kind.layout == SeqnLayout::Real) t.interpolation = 0;
  for (const Statement& s : statement.block) {
    const Atom& w = Word(s);
    if (w.is_word("type_name")) {
      NoBlockArgs(s, 1, 1);
      t.type_name = OptionalStringArg(s.atoms[1]);
    } else if (w.is_word("subtype") || w.is_word("traits")) {
      NoBlockArgs(s, 1, 1);
      (w.is_word("subtype") ? t.builtin : t.traits) = static_cast<std::int32_t>(FieldArg(s.atoms[1], 32));
    } else if (w.is_word("creation")) {
      NoBlockArgs(s, 1, 1);
      t.creation = SwitchArg(s.atoms[1]);
    } else if (w.is_word("link")) {
      NoBlockArgs(s, 1, 1);
      // An override is a pair of kind and track number. `link` is kind 0 and the only one with a
      // number of its own; hidden (1), disabled (2) and `override N` store -1 there. The order of
      // the statements is kept.
      t.overrides.push_back({0, static_cast<std::int32_t>(FieldArg(s.atoms[1], 32))});
    } else if (w.is_word("hidden") || w.is_word("disabled")) {
      NoBlockArgs(s, 0, 0);
      t.overrides.push_back({w.is_word("hidden") ? 1 : 2, -1});
    } else if (w.is_word("override")) {
      NoBlockArgs(s, 1, 1);
      t.overrides.push_back({static_cast<std::int32_t>(FieldArg(s.atoms[1], 32)), -1});
    } else if (w.is_word("curve")) {
      ExpectBlock(s);
      ExpectArgs(s, 0, 0);
      t.curves.push_back({std::string(kSeqnCurveTag), SeqnCurveBlock(s)});
    } else if (w.is_word("curve_tag")) {
      NoBlockArgs(s, 1, 1);
      // A tag on its own, with no curve behind it; the empty optional keeps this apart from a
      // `curve` block.
      t.curves.push_back({OptionalStringArg(s.atoms[1]), std::nullopt});
    } else if (w.is_word("interpolation")) {
      NoBlockArgs(s, 1, 1);
      if (!t.interpolation) throw DescriptionError(s.line, "only colour and real tracks have an interpolation");
      t.interpolation = static_cast<std::int32_t>(FieldArg(s.atoms[1], 32));
    } else if (w.is_word("key")) {
      ExpectBlock(s);
      const SeqnLayout layout = kind.layout;
      // The lambda binds the track's layout, since SeqnKeyframeBlock passes its callback only the
      // statement and the record.
      t.keys.push_back(
          SeqnKeyframeBlock(s, [layout](const Statement& c, SeqnChannel& out) { SeqnKeyChannel(layout, c, out); }));
    } else if (w.is_word("track")) {
      t.tracks.push_back(SeqnTrackBlock(s));
    } else {
      throw DescriptionError(s.line, "unknown statement '" + w.text + "' in a track");
    }
  }
  // SeqnKeyChannel already refuses a channel in such a track. This check catches a key that has no
  // channels at all, which never reaches it.
  if (!t.has_keys && !t.keys.empty()) throw DescriptionError(statement.line, "this kind of track has no keys");
  return t;
}

// Writes the number of names and then the names: `channel 0 "a" "b"` becomes 0, 2, "a", "b". A
// channel without names is allowed and gets the count 0.
void SeqnMessageChannel(const Statement& s, SeqnChannel& c) {
  ExpectNoBlock(s);
  c.words.push_back(SeqnRaw(static_cast<std::uint32_t>(s.atoms.size() - 2)));
  for (std::size_t i = 2; i < s.atoms.size(); ++i) c.words.push_back(SeqnText(s.atoms[i]));
}

// channel C F ["function"|none]: the name is written when F is 1 or more.
void SeqnMomentChannel(const Statement& s, SeqnChannel& c) {
  ExpectNoBlock(s);
  ExpectArgs(s, 2, 3);
  // The flag is compared as a signed number, so a negative one counts as less than 1 and takes no
  // name.
  const std::int32_t flag = static_cast<std::int32_t>(FieldArg(s.atoms[2], 32));
  c.words.push_back(SeqnRaw(static_cast<std::uint32_t>(flag)));
  // Four atoms are the keyword, channel, flag and name. Both mismatches are refused: `channel 0 1`
  // lacks its name, and `channel 0 0 "f"` has one that would not be written.
  if ((flag >= 1) != (s.atoms.size() == 4))
    throw DescriptionError(s.line, "a moment channel carries a function name exactly when its flag is 1 or more");
  if (flag >= 1) c.words.push_back(SeqnText(s.atoms[3]));
}

// Expects a block but does not check for it; PackSequences does that first. A setting given twice
// keeps its last value, while messages, moments, events and tracks are added in the order written.
SeqnSequence SeqnSequenceBlock(const Statement& statement) {
  ExpectArgs(statement, 1, 1);
  SeqnSequence q;
  q.name = OptionalStringArg(statement.atoms[1]);
  for (const Statement& s : statement.block) {
    const Atom& w = Word(s);
    if (w.is_word("loop") || w.is_word("speed_type")) {
      NoBlockArgs(s, 1, 1);
      (w.is_word("loop") ? q.loop : q.speed_type) = static_cast<std::int32_t>(FieldArg(s.atoms[1], 32));
    } else if (w.is_word("speed") || w.is_word("length") || w.is_word("volume")) {
      NoBlockArgs(s, 1, 1);
      float& f = w.is_word("speed") ? q.speed : w.is_word("length") ? q.length : q.volume;
      f = static_cast<float>(FloatArg(s.atoms[1]));
    } else if (w.is_word("origin") || w.is_word("extra")) {
      NoBlockArgs(s, 2, 2);
      // Both pairs are parsed the same way as unsigned fields; only the origin is turned into
      // signed numbers when it is stored.
      const auto a = static_cast<std::uint32_t>(FieldArg(s.atoms[1], 32));
      const auto b = static_cast<std::uint32_t>(FieldArg(s.atoms[2], 32));
      if (w.is_word("origin")) {
        q.origin_x = static_cast<std::int32_t>(a);
        q.origin_y = static_cast<std::int32_t>(b);
      } else {
        q.extra[0] = a;
        q.extra[1] = b;
      }
    } else if (w.is_word("shift")) {
      NoBlockArgs(s, 1, 1);
      q.shift = static_cast<std::uint32_t>(IntegerArg(s.atoms[1], 0, 3));
    } else if (w.is_word("message")) {
      ExpectBlock(s);
      q.messages.push_back(SeqnKeyframeBlock(s, SeqnMessageChannel));
    } else if (w.is_word("moment")) {
      ExpectBlock(s);
      q.moments.push_back(SeqnKeyframeBlock(s, SeqnMomentChannel));
    } else if (w.is_word("event")) {
      NoBlockArgs(s, 2, 2);
      q.events.push_back({static_cast<std::int32_t>(FieldArg(s.atoms[1], 32)), OptionalStringArg(s.atoms[2])});
    } else if (w.is_word("track")) {
      q.tracks.push_back(SeqnTrackBlock(s));
    } else {
      throw DescriptionError(s.line, "unknown statement '" + w.text + "' in a sequence");
    }
  }
  return q;
}

} // namespace

// Each statement becomes one slot, so a sequence's number is its position in the block and `empty`
// keeps a number in use. The chunk is added only after the whole block was read, so an error in it
// leaves no half-written SEQN chunk.
void PackSequences(PackContext& context, const Statement& statement) {
  ExpectArgs(statement, 0, 0);
  ExpectBlock(statement);
  context.Once(statement);
  std::vector<std::optional<SeqnSequence>> slots;
  for (const Statement& inner : statement.block) {
    const Atom& key = inner.atoms.front();
    if (key.is_word("sequence")) {
      ExpectBlock(inner);
      slots.push_back(SeqnSequenceBlock(inner));
    } else if (key.is_word("empty")) {
      NoBlockArgs(inner, 0, 0);
      slots.push_back(std::nullopt);
    } else {
      throw DescriptionError(inner.line, "unknown statement '" + key.text + "' in sequences");
    }
  }
  PutSeqn(context.writer().add_chunk("SEQN"), slots);
}

} // namespace solvane::gamedata::description
