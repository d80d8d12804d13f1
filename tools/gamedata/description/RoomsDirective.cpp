// rooms { room "name"|none { settings; view { ... }; instance { ... }; layer "name"|none { ... } }; empty }
// The statements are listed in docs/packer-format.md.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gamedata/GameDataWriter.h"
#include "gamedata/chunks/Room.h"
#include "gamedata/description/CodeReference.h"
#include "gamedata/description/PackContext.h"
#include "gamedata/description/Syntax.h"
#include "gamedata/description/Values.h"

namespace solvane::gamedata::description {

namespace {


// The cast reads the 32 bits as signed, so the pattern 0xFFFFFFFF comes out as -1.
std::int32_t I32(const Atom& atom) { return static_cast<std::int32_t>(FieldArg(atom, 32)); }
std::uint32_t U32(const Atom& atom) { return static_cast<std::uint32_t>(FieldArg(atom, 32)); }
float F32(const Atom& atom) { return static_cast<float>(FloatArg(atom)); }

// The statements a block accepts: each keyword with its argument counts and
// what it does. Fields are given at most once unless marked repeatable.
class Fields {
public:
  using Apply = std::function<void(const Statement&)>;

  // The text ends the message for an unknown keyword, as in "unknown statement 'x' in a view".
  explicit Fields(std::string where) : where_(std::move(where)) {}

  // Takes exactly args arguments after the keyword, without a block, and at most once per Run.
  Fields& Field(const char* keyword, std::size_t args, Apply apply) { return Add(keyword, args, args, false, std::move(apply)); }
  Fields& Repeated(const char* keyword, std::size_t min, std::size_t max, Apply apply, bool block = false) {
    return Add(keyword, min, max, true, std::move(apply), block);
  }
  // Like the others, but the statement must carry a block. The handler gets the whole statement
  // and usually passes it to a function that runs a Fields of its own.
  Fields& Block(const char* keyword, std::size_t min, std::size_t max, Apply apply, bool repeatable) {
    return Add(keyword, min, max, repeatable, std::move(apply), true);
  }

  // Handlers run at once and in source order, so list fields keep the order of the description,
  // and a field that is never given keeps the record's default. An error stops the run with the
  // earlier handlers already applied. Each statement must have at least one atom, since its front
  // is read unchecked.
  void Run(const std::vector<Statement>& block) const {
    // Local to one Run, so two sibling blocks may each give the same field.
    std::map<std::string, int, std::less<>> seen;
    for (const Statement& s : block) {
      const Atom& keyword = s.atoms.front();
      auto it = entries_.find(keyword.text);
      // An atom that is not a word is refused even if its text equals a keyword.
      if (!keyword.is_word() || it == entries_.end())
        throw DescriptionError(s.line, "unknown statement '" + keyword.text + "' in " + where_);
      const Entry& e = it->second;
      if (!e.repeatable) {
        // try_emplace keeps the line of the first use, which is the one the message names.
        auto [at, inserted] = seen.try_emplace(keyword.text, s.line);
        if (!inserted)
          throw DescriptionError(s.line, keyword.text + " is already given on line " + std::to_string(at->second));
      }
      if (e.block)
        ExpectBlock(s);
      else
        ExpectNoBlock(s);
      // Must precede apply: handlers index atoms[1] up to their minimum count without a check of
      // their own. "at", for example, reads atoms[1] and atoms[2].
      ExpectArgs(s, e.min, e.max);
      e.apply(s);
    }
  }

private:
  struct Entry {
    std::size_t min, max;
    bool repeatable;
    bool block;
    Apply apply;
  };
  Fields& Add(const char* keyword, std::size_t min, std::size_t max, bool repeatable, Apply apply, bool block = false) {
    // Adding a keyword a second time replaces its earlier entry.
    entries_[keyword] = Entry{min, max, repeatable, block, std::move(apply)};
    return *this;
  }
  std::string where_;
  std::map<std::string, Entry, std::less<>> entries_;
};

// A code field: none, an entry name or a number; resolved once every
// directive is read.
struct CodeField {
  std::optional<CodeReference> reference;   // nullopt: none
};

// The bare word none gives an empty reference, the same as a field that was never given. A quoted
// "none" is not a word and goes on to CodeReferenceArg.
CodeField CodeFieldArg(const Atom& atom) {
  if (atom.is_word("none")) return {};
  return {CodeReferenceArg(atom)};
}

// Called from the deferred step of PackRooms, when the code entries of the whole description are
// known. No reference becomes 0xFFFFFFFF, which is -1 when read as signed.
std::uint32_t Resolve(PackContext& context, const CodeField& field) {
  return field.reference ? ResolveCode(context, *field.reference) : 0xFFFFFFFFu;
}

// Quoted names get a message of their own, because objects are given by index here. The full
// signed range is accepted, negative numbers included.
std::int32_t ObjectArg(const Atom& atom) {
  if (!atom.is_word())
    throw DescriptionError(atom.line, "an instance names its object by index (a number), found \"" + atom.text + "\"");
  return static_cast<std::int32_t>(IntegerArg(atom, INT32_MIN, INT32_MAX));
}

// The code references wait beside the record, whose own code fields are filled by PackRooms once
// they can be resolved.
struct InstanceDraft {
  RoomInstance record;
  CodeField code, pre_create;
};

// Instances are kept here and not in room.instances until their code is resolved; PackRooms then
// moves them across in order.
struct RoomDraft {
  Room room;
  CodeField creation_code;
  std::vector<InstanceDraft> instances;
};

// Returns bits for the caller to combine: "views keep_display_buffer" gives 1 | 4 = 5.
std::uint32_t RoomFlagArg(const Atom& atom) {
  if (atom.is_word("views")) return 1u << 0;
  if (atom.is_word("clear_view_background")) return 1u << 1;
  if (atom.is_word("keep_display_buffer")) return 1u << 2;
  // Testing for a leading digit sends other input, such as -1 or a misspelt name, to the message
  // below that lists the choices. The text must be known to be non-empty before its first
  // character is read.
  if (atom.is_word() && !atom.text.empty() && atom.text[0] >= '0' && atom.text[0] <= '9')
    return static_cast<std::uint32_t>(IntegerArg(atom, 0, 0xFFFF));
  throw DescriptionError(atom.line, "unknown room flag '" + atom.text +
                                        "' (views, clear_view_background, keep_display_buffer or a number)");
}

RoomView ViewBlock(const Statement& s) {
  RoomView v;
  // The temporary Fields and its handlers live until the end of this whole expression. Run is its
  // last call, so capturing locals by reference works here and in the other blocks built this way.
  Fields("a view")
      .Field("visible", 1, [&](const Statement& f) { v.enabled = SwitchArg(f.atoms[1]); })
      .Field("view", 4, [&](const Statement& f) {
        v.xview = I32(f.atoms[1]), v.yview = I32(f.atoms[2]), v.wview = I32(f.atoms[3]), v.hview = I32(f.atoms[4]);
      })
      .Field("port", 4, [&](const Statement& f) {
        v.xport = I32(f.atoms[1]), v.yport = I32(f.atoms[2]), v.wport = I32(f.atoms[3]), v.hport = I32(f.atoms[4]);
      })
      .Field("border", 2, [&](const Statement& f) { v.hborder = I32(f.atoms[1]), v.vborder = I32(f.atoms[2]); })
      .Field("speed", 2, [&](const Statement& f) { v.hspeed = I32(f.atoms[1]), v.vspeed = I32(f.atoms[2]); })
      .Field("object", 1, [&](const Statement& f) { v.object = I32(f.atoms[1]); })
      .Run(s.block);
  return v;
}

InstanceDraft InstanceBlock(const Statement& s) {
  InstanceDraft d;
  RoomInstance& r = d.record;
  // ObjectArg accepts any 32-bit index, so no value of r.object could show that the field was left
  // out; a separate flag does.
  bool hasObject = false;
  Fields("an instance")
      .Field("at", 2, [&](const Statement& f) { r.x = I32(f.atoms[1]), r.y = I32(f.atoms[2]); })
      .Field("object", 1, [&](const Statement& f) { r.object = ObjectArg(f.atoms[1]), hasObject = true; })
      .Field("id", 1, [&](const Statement& f) { r.id = I32(f.atoms[1]); })
      .Field("code", 1, [&](const Statement& f) { d.code = CodeFieldArg(f.atoms[1]); })
      .Field("pre_create", 1, [&](const Statement& f) { d.pre_create = CodeFieldArg(f.atoms[1]); })
      .Field("scale", 2, [&](const Statement& f) { r.xscale = F32(f.atoms[1]), r.yscale = F32(f.atoms[2]); })
      .Field("image_speed", 1, [&](const Statement& f) { r.image_speed = F32(f.atoms[1]); })
      .Field("image_index", 1, [&](const Statement& f) { r.image_index = I32(f.atoms[1]); })
      .Field("colour", 1, [&](const Statement& f) { r.colour = U32(f.atoms[1]); })
      .Field("angle", 1, [&](const Statement& f) { r.angle = F32(f.atoms[1]); })
      .Run(s.block);
  if (!hasObject) throw DescriptionError(s.line, "an instance needs its object");
  return d;
}

// Statements shared by the element blocks of asset layers.
Fields& Placement(Fields& fields, std::int32_t& x, std::int32_t& y, float& xscale, float& yscale,
                  std::uint32_t& colour) {
  // These handlers run after Placement has returned. They capture reference parameters, so they
  // write to the caller's record; taking the parameters by value would leave them dangling.
  return fields.Field("at", 2, [&](const Statement& f) { x = I32(f.atoms[1]), y = I32(f.atoms[2]); })
      .Field("scale", 2, [&](const Statement& f) { xscale = F32(f.atoms[1]), yscale = F32(f.atoms[2]); })
      .Field("colour", 1, [&](const Statement& f) { colour = U32(f.atoms[1]); });
}

// Also returns the Fields it was given, so Named(Placement(...)) can wrap the start of a chain
// that goes on with the element's own fields.
Fields& Named(Fields& fields, std::optional<std::string>& name) {
  return fields.Field("name", 1, [&](const Statement& f) { name = OptionalStringArg(f.atoms[1]); });
}

RoomLegacyTile TileBlock(const Statement& s) {
  RoomLegacyTile t;
  // A named variable, because Placement takes a non-const reference, which a temporary cannot bind
  // to.
  Fields fields("a legacy tile");
  // Legacy tiles use Placement without Named, so a name statement inside one is refused as
  // unknown.
  Placement(fields, t.x, t.y, t.xscale, t.yscale, t.colour)
      .Field("sprite", 1, [&](const Statement& f) { t.sprite = I32(f.atoms[1]); })
      .Field("source", 4, [&](const Statement& f) {
        t.left = I32(f.atoms[1]), t.top = I32(f.atoms[2]), t.width = I32(f.atoms[3]), t.height = I32(f.atoms[4]);
      })
      .Field("depth", 1, [&](const Statement& f) { t.depth = I32(f.atoms[1]); })
      .Field("id", 1, [&](const Statement& f) { t.id = I32(f.atoms[1]); })
      .Run(s.block);
  return t;
}

// The image index is read as a float here, as it is for backgrounds, while InstanceBlock reads an
// integer.
RoomSprite SpriteBlock(const Statement& s) {
  RoomSprite e;
  Fields fields("a sprite element");
  Named(Placement(fields, e.x, e.y, e.xscale, e.yscale, e.colour), e.name)
      .Field("sprite", 1, [&](const Statement& f) { e.sprite = I32(f.atoms[1]); })
      .Field("image_speed", 1, [&](const Statement& f) { e.image_speed = F32(f.atoms[1]); })
      .Field("speed_type", 1, [&](const Statement& f) { e.speed_type = I32(f.atoms[1]); })
      .Field("image_index", 1, [&](const Statement& f) { e.image_index = F32(f.atoms[1]); })
      .Field("angle", 1, [&](const Statement& f) { e.angle = F32(f.atoms[1]); })
      .Run(s.block);
  return e;
}

RoomSequence SequenceBlock(const Statement& s) {
  RoomSequence e;
  Fields fields("a sequence element");
  // Placement registers its fields first and Named adds to the same object. The order of
  // registration has no effect on Run, which looks keywords up by name.
  Named(Placement(fields, e.x, e.y, e.xscale, e.yscale, e.colour), e.name)
      .Field("sequence", 1, [&](const Statement& f) { e.sequence = I32(f.atoms[1]); })
      .Field("playback_speed", 1, [&](const Statement& f) { e.playback_speed = F32(f.atoms[1]); })
      .Field("speed_type", 1, [&](const Statement& f) { e.speed_type = I32(f.atoms[1]); })
      .Field("head_position", 1, [&](const Statement& f) { e.head_position = F32(f.atoms[1]); })
      .Field("angle", 1, [&](const Statement& f) { e.angle = F32(f.atoms[1]); })
      .Run(s.block);
  return e;
}

RoomParticleSystem ParticlesBlock(const Statement& s) {
  RoomParticleSystem e;
  Fields fields("a particle system element");
  // "system" and "asset" fill two separate numbers, and neither is derived from the other or
  // required.
  Named(Placement(fields, e.x, e.y, e.xscale, e.yscale, e.colour), e.name)
      .Field("system", 1, [&](const Statement& f) { e.system_id = I32(f.atoms[1]); })
      .Field("asset", 1, [&](const Statement& f) { e.asset = I32(f.atoms[1]); })
      .Field("angle", 1, [&](const Statement& f) { e.angle = F32(f.atoms[1]); })
      .Run(s.block);
  return e;
}

RoomText TextBlock(const Statement& s) {
  RoomText e;
  Fields fields("a text element");
  Named(Placement(fields, e.x, e.y, e.xscale, e.yscale, e.colour), e.name)
      .Field("font", 1, [&](const Statement& f) { e.font = I32(f.atoms[1]); })
      .Field("angle", 1, [&](const Statement& f) { e.angle = F32(f.atoms[1]); })
      .Field("origin", 3, [&](const Statement& f) {
        // Two floats and then an integer: "origin 0.5 0 4" sets xorigin to 0.5, yorigin to 0 and
        // origin to 4.
        e.xorigin = F32(f.atoms[1]), e.yorigin = F32(f.atoms[2]), e.origin = I32(f.atoms[3]);
      })
      .Field("text", 1, [&](const Statement& f) { e.text = OptionalStringArg(f.atoms[1]); })
      .Field("alignment", 1, [&](const Statement& f) { e.alignment = U32(f.atoms[1]); })
      .Field("spacing", 3, [&](const Statement& f) {
        e.char_spacing = F32(f.atoms[1]), e.line_spacing = F32(f.atoms[2]), e.paragraph_spacing = F32(f.atoms[3]);
      })
      .Field("frame", 2, [&](const Statement& f) { e.frame_width = F32(f.atoms[1]), e.frame_height = F32(f.atoms[2]); })
      .Field("wrap", 2, [&](const Statement& f) { e.wrap = SwitchArg(f.atoms[1]), e.wrap_mode = I32(f.atoms[2]); })
      .Run(s.block);
  return e;
}

// No field is required, so an empty block yields a background with the defaults of RoomBackground.
RoomBackground BackgroundBlock(const Statement& s) {
  RoomBackground b;
  Fields("a background")
      .Field("visible", 1, [&](const Statement& f) { b.visible = SwitchArg(f.atoms[1]); })
      .Field("foreground", 1, [&](const Statement& f) { b.foreground = SwitchArg(f.atoms[1]); })
      .Field("sprite", 1, [&](const Statement& f) { b.sprite = I32(f.atoms[1]); })
      .Field("tiled", 2, [&](const Statement& f) { b.htiled = SwitchArg(f.atoms[1]), b.vtiled = SwitchArg(f.atoms[2]); })
      .Field("stretch", 1, [&](const Statement& f) { b.stretch = SwitchArg(f.atoms[1]); })
      .Field("colour", 1, [&](const Statement& f) { b.colour = U32(f.atoms[1]); })
      .Field("image_index", 1, [&](const Statement& f) { b.image_index = F32(f.atoms[1]); })
      .Field("image_speed", 1, [&](const Statement& f) { b.image_speed = F32(f.atoms[1]); })
      .Field("speed_type", 1, [&](const Statement& f) { b.speed_type = I32(f.atoms[1]); })
      .Run(s.block);
  return b;
}

// The three atoms read first are there because LayerBlock registers "tilemap" with exactly three
// arguments; another caller would have to ensure the same.
RoomTilemap TilemapBlock(const Statement& s) {
  RoomTilemap t;
  t.tileset = I32(s.atoms[1]);
  t.width = I32(s.atoms[2]);
  t.height = I32(s.atoms[3]);
  Fields("a tilemap")
      .Repeated("cells", 1, kMany, [&](const Statement& f) {
        // "cells" and "repeat" append to one list and may be mixed freely. "cells 1 2" followed by
        // "repeat 3 0" gives the five cells 1 2 0 0 0.
        for (std::size_t i = 1; i < f.atoms.size(); ++i) t.cells.push_back(U32(f.atoms[i]));
      })
      .Repeated("repeat", 2, 2, [&](const Statement& f) {
        // The bound of 16777216 cells holds for one repeat statement, so a mistyped count is
        // refused before the insert allocates memory for it. The sum of several repeats is not
        // limited here.
        const std::uint64_t n = IntegerArg(f.atoms[1], 0, std::uint64_t{1} << 24);
        t.cells.insert(t.cells.end(), static_cast<std::size_t>(n), U32(f.atoms[2]));
      })
      .Repeated("encoded", 1, kMany, [&](const Statement& f) {
        // Created before any bytes are read, since the mere presence of encoded data turns off the
        // cell count check below. Bytes from further "encoded" statements are appended.
        if (!t.encoded) t.encoded.emplace();
        for (std::size_t i = 1; i < f.atoms.size(); ++i) {
          std::vector<std::uint8_t> bytes = HexArg(f.atoms[i]);
          t.encoded->insert(t.encoded->end(), bytes.begin(), bytes.end());
        }
      })
      .Run(s.block);
  // A 4 x 3 map must list 12 cells. The signs are tested first because a negative size would turn
  // into a huge unsigned number, and the product is taken in 64 bits because 65536 x 65536 does
  // not fit in 32. Maps with encoded data or a negative size skip the check.
  if (!t.encoded && t.width >= 0 && t.height >= 0 &&
      t.cells.size() != static_cast<std::uint64_t>(t.width) * static_cast<std::uint64_t>(t.height))
    throw DescriptionError(s.line, "a " + std::to_string(t.width) + " x " + std::to_string(t.height) +
                                       " tilemap needs " + std::to_string(std::int64_t{t.width} * t.height) +
                                       " cells, found " + std::to_string(t.cells.size()));
  return t;
}

// Takes the kind as one of three words or as a plain number, so "colour" and 1 mean the same. The
// atoms up to index 3 exist because LayerBlock registers "property" with exactly three arguments.
RoomEffectProperty PropertyArgs(const Statement& s) {
  RoomEffectProperty p;
  const Atom& kind = s.atoms[1];
  if (kind.is_word("number"))
    p.kind = 0;
  else if (kind.is_word("colour"))
    p.kind = 1;
  else if (kind.is_word("text"))
    p.kind = 2;
  else
    p.kind = I32(kind);
  p.name = OptionalStringArg(s.atoms[2]);
  p.value = OptionalStringArg(s.atoms[3]);
  return p;
}

RoomLayer LayerBlock(const Statement& s) {
  RoomLayer layer;
  layer.name = OptionalStringArg(s.atoms[1]);
  // Stays 0 when no statement in the block sets a kind.
  layer.kind = 0;
  std::optional<std::pair<std::int32_t, int>> kind; // the kind and the line that set it
  // A layer's kind follows from its contents, and statements that agree may repeat it: a tile and
  // then a sprite both set the assets kind. A tile and then a tilemap is an error that names the
  // tile's line. An explicit "kind" must agree with the contents in the same way, whichever comes
  // first.
  auto setKind = [&](std::int32_t k, const Statement& f) {
    if (kind && kind->first != k)
      throw DescriptionError(f.line, "this layer's kind is already set on line " + std::to_string(kind->second));
    // Keeps the line of the first statement that set the kind, for the message above.
    if (!kind) kind = std::make_pair(k, f.line);
    layer.kind = k;
  };
  // Sets the kind and hands out the asset lists in one step, so no element can be added without
  // marking the layer as an asset layer. The "assets" statement calls it for the kind alone, which
  // allows an asset layer with no elements.
  auto assets = [&](const Statement& f) -> RoomAssets& {
    setKind(kRoomLayerAssets, f);
    return layer.assets;
  };
  Fields("a layer")
      .Field("id", 1, [&](const Statement& f) { layer.id = I32(f.atoms[1]); })
      .Field("depth", 1, [&](const Statement& f) { layer.depth = I32(f.atoms[1]); })
      .Field("offset", 2, [&](const Statement& f) { layer.x_offset = F32(f.atoms[1]), layer.y_offset = F32(f.atoms[2]); })
      .Field("scroll", 2, [&](const Statement& f) { layer.h_speed = F32(f.atoms[1]), layer.v_speed = F32(f.atoms[2]); })
      .Field("visible", 1, [&](const Statement& f) { layer.visible = SwitchArg(f.atoms[1]); })
      .Field("effect", 1, [&](const Statement& f) { layer.effect_type = OptionalStringArg(f.atoms[1]); })
      .Field("effect_enabled", 1, [&](const Statement& f) { layer.effect_enabled = SwitchArg(f.atoms[1]); })
      .Repeated("property", 3, 3, [&](const Statement& f) { layer.properties.push_back(PropertyArgs(f)); })
      .Field("kind", 1, [&](const Statement& f) { setKind(I32(f.atoms[1]), f); })
      .Field("effect_layer", 0, [&](const Statement& f) { setKind(kRoomLayerEffect, f); })
      .Block("background", 0, 0, [&](const Statement& f) {
        // Set before the block is read, so a clash of kinds is reported ahead of errors inside the
        // block.
        setKind(kRoomLayerBackground, f);
        layer.background = BackgroundBlock(f);
      }, false)
      .Repeated("instances", 0, kMany, [&](const Statement& f) {
        // Runs even when no ids follow, so a bare "instances" makes an empty instance layer.
        setKind(kRoomLayerInstances, f);
        for (std::size_t i = 1; i < f.atoms.size(); ++i) layer.instances.push_back(I32(f.atoms[i]));
      })
      .Field("assets", 0, [&](const Statement& f) { assets(f); })
      .Block("tile", 0, 0, [&](const Statement& f) {
        auto& list = assets(f).legacy_tiles;
        // The list comes into being with its first element. A layer without tiles thus has no list
        // at all, which differs from an empty one; the other element kinds below work the same
        // way.
        if (!list) list.emplace();
        list->push_back(TileBlock(f));
      }, true)
      .Block("sprite", 0, 0, [&](const Statement& f) {
        auto& list = assets(f).sprites;
        if (!list) list.emplace();
        list->push_back(SpriteBlock(f));
      }, true)
      .Block("sequence", 0, 0, [&](const Statement& f) {
        auto& list = assets(f).sequences;
        if (!list) list.emplace();
        list->push_back(SequenceBlock(f));
      }, true)
      .Block("particles", 0, 0, [&](const Statement& f) {
        auto& list = assets(f).particle_systems;
        if (!list) list.emplace();
        list->push_back(ParticlesBlock(f));
      }, true)
      .Block("text", 0, 0, [&](const Statement& f) {
        auto& list = assets(f).texts;
        if (!list) list.emplace();
        list->push_back(TextBlock(f));
      }, true)
      .Block("tilemap", 3, 3, [&](const Statement& f) {
        // Registered as not repeatable, so a layer holds one tilemap at most and the assignment
        // below cannot overwrite an earlier one.
        setKind(kRoomLayerTiles, f);
        layer.tilemap = TilemapBlock(f);
      }, false)
      .Run(s.block);
  return layer;
}

// Reads one room without resolving any code. Views, layers and instances are appended in the order
// they stand in the block.
RoomDraft RoomBlock(const Statement& s) {
  RoomDraft d;
  Room& r = d.room;
  r.name = OptionalStringArg(s.atoms[1]);
  Fields("a room")
      .Field("caption", 1, [&](const Statement& f) { r.caption = OptionalStringArg(f.atoms[1]); })
      .Field("size", 2, [&](const Statement& f) { r.width = I32(f.atoms[1]), r.height = I32(f.atoms[2]); })
      .Field("speed", 1, [&](const Statement& f) { r.speed = I32(f.atoms[1]); })
      .Field("persistent", 1, [&](const Statement& f) { r.persistent = SwitchArg(f.atoms[1]); })
      .Field("creation_code", 1, [&](const Statement& f) { d.creation_code = CodeFieldArg(f.atoms[1]); })
      .Repeated("flags", 1, kMany, [&](const Statement& f) {
        // Flags are added to those already set, so several "flags" statements combine and none can
        // clear a bit.
        for (std::size_t i = 1; i < f.atoms.size(); ++i) r.flags |= RoomFlagArg(f.atoms[i]);
      })
      .Field("version", 1, [&](const Statement& f) { r.version = static_cast<std::int32_t>(IntegerArg(f.atoms[1], -32768, 32767)); })
      .Block("view", 0, 0, [&](const Statement& f) { r.views.push_back(ViewBlock(f)); }, true)
      .Block("instance", 0, 0, [&](const Statement& f) { d.instances.push_back(InstanceBlock(f)); }, true)
      .Repeated("creation_order", 0, kMany, [&](const Statement& f) {
        // The ids are stored as given; they are not compared with the ids of the room's instances
        // here.
        for (std::size_t i = 1; i < f.atoms.size(); ++i) r.creation_order.push_back(I32(f.atoms[i]));
      })
      .Repeated("sequences", 0, kMany, [&](const Statement& f) {
        for (std::size_t i = 1; i < f.atoms.size(); ++i) r.sequences.push_back(I32(f.atoms[i]));
      })
      .Field("physics", 1, [&](const Statement& f) { r.physics = SwitchArg(f.atoms[1]); })
      .Field("gravity", 2, [&](const Statement& f) { r.gravity_x = F32(f.atoms[1]), r.gravity_y = F32(f.atoms[2]); })
      .Field("pixels_to_metres", 1, [&](const Statement& f) { r.pixels_to_metres = F32(f.atoms[1]); })
      .Field("old_backgrounds", 1, [&](const Statement& f) {
        // Just a count from 0 to 1024 is stored, with no contents to go with it.
        r.background_count = static_cast<std::uint32_t>(IntegerArg(f.atoms[1], 0, 1024));
      })
      .Field("old_tiles", 1, [&](const Statement& f) {
        r.tile_count = static_cast<std::uint32_t>(IntegerArg(f.atoms[1], 0, 1024));
      })
      .Block("layer", 1, 1, [&](const Statement& f) { r.layers.push_back(LayerBlock(f)); }, true)
      .Run(s.block);
  return d;
}

} // namespace

// Works in two stages: the block is parsed and the chunk added now, while the rooms are written in
// a deferred step, because code entries may be declared after this directive.
void PackRooms(PackContext& context, const Statement& statement) {
  ExpectArgs(statement, 0, 0);
  ExpectBlock(statement);
  context.Once(statement);
  // Shared with the deferred step, which runs after this function has returned and its locals are
  // gone.
  auto slots = std::make_shared<std::vector<std::optional<RoomDraft>>>();
  Fields("rooms")
      .Block("room", 1, 1, [&](const Statement& s) { slots->push_back(RoomBlock(s)); }, true)
      .Repeated("empty", 0, 0, [&](const Statement&) { slots->push_back(std::nullopt); })
      .Run(statement.block);
  // Rooms are noted right away and not in the deferred step; empty slots are left out.
  for (const std::optional<RoomDraft>& slot : *slots)
    if (slot) context.NoteRoom(statement.line);
  // Added now so that the chunk takes its place where the directive stands. The deferred step
  // keeps a reference to it, so the builder must stay alive and in place until then.
  ChunkBuilder& chunk = context.writer().add_chunk("ROOM");
  context.Defer(statement.line, [&context, &chunk, slots] {
    std::vector<std::optional<Room>> rooms;
    for (const std::optional<RoomDraft>& slot : *slots) {
      if (!slot) {
        // Adds an empty optional, which holds the place of an "empty" slot.
        rooms.emplace_back();
        continue;
      }
      // A copy, since the slots are read through const references; the resolved code goes into the
      // copy and the draft stays as parsed.
      Room room = slot->room;
      room.creation_code = Resolve(context, slot->creation_code);
      for (const InstanceDraft& instance : slot->instances) {
        RoomInstance record = instance.record;
        // Both references are resolved for each instance, and those never given come out as
        // 0xFFFFFFFF.
        record.creation_code = Resolve(context, instance.code);
        record.pre_create_code = Resolve(context, instance.pre_create);
        room.instances.push_back(record);
      }
      rooms.push_back(std::move(room));
    }
    PutRoom(chunk, rooms);
  });
}

} // namespace solvane::gamedata::description
