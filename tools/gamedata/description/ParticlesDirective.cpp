// particle_emitters {
//   emitter "NAME"|none { enabled on|off; mode stream|burst|N; number X; relative on|off;
//                         delay MIN MAX [UNIT]; interval MIN MAX [UNIT]; distribution N; shape N;
//                         region CX CY W H; sprite N; particle_shape N; frame X; animate on|off;
//                         stretch on|off; random_frame on|off; colours C1 C2 C3; additive on|off;
//                         life MIN MAX; scale X Y; size MINX MAXX MINY MAXY;
//                         size_change INCX INCY WIGGLEX WIGGLEY; speed MIN MAX INCR WIGGLE;
//                         gravity AMOUNT DIR; direction MIN MAX INCR WIGGLE;
//                         orientation MIN MAX INCR WIGGLE; orientation_relative on|off;
//                         death TYPE NUMBER; step TYPE NUMBER } ...
//   empty }
// particle_systems {
//   system "NAME"|none { origin X Y; draw_order N; global_space on|off; emitters I...; count N } ...
//   empty }
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "gamedata/GameDataWriter.h"
#include "gamedata/chunks/Psys.h"
#include "gamedata/description/PackContext.h"
#include "gamedata/description/Syntax.h"
#include "gamedata/description/Values.h"

namespace solvane::gamedata::description {

namespace {

float ParticleF32(const Atom& atom) { return static_cast<float>(FloatArg(atom)); }

// seconds, frames or a number.
std::int32_t TimeUnit(const Atom& atom) {
  if (atom.is_word("seconds")) return 0;
  if (atom.is_word("frames")) return 1;
  return S32Arg(atom);
}

// One emitter statement: its argument counts and how it fills the record.
struct EmitterKey {
  // The counts leave out the keyword, but `fill` gets all atoms with the keyword at index 0, so
  // its arguments start at index 1. It indexes without checking and relies on Emitter having
  // tested the counts first.
  std::size_t min, max;
  std::function<void(ParticleEmitterRecord&, const std::vector<Atom>&)> fill;
};

template <std::size_t N>
EmitterKey FloatArray(float (ParticleEmitterRecord::*field)[N]) {
  // N is deduced from the array member, so the size of the field in the record fixes how many
  // numbers the statement takes. Argument i + 1 goes to element i, and changing the array size
  // changes the accepted syntax with it.
  return {N, N, [field](ParticleEmitterRecord& r, const std::vector<Atom>& a) {
            for (std::size_t i = 0; i < N; ++i) (r.*field)[i] = ParticleF32(a[i + 1]);
          }};
}
EmitterKey Float(float ParticleEmitterRecord::*field) {
  // The pointer to member is captured by value and names a field, not an object, so one table
  // entry can fill any number of records.
  return {1, 1, [field](ParticleEmitterRecord& r, const std::vector<Atom>& a) { r.*field = ParticleF32(a[1]); }};
}
EmitterKey Whole(std::int32_t ParticleEmitterRecord::*field) {
  return {1, 1, [field](ParticleEmitterRecord& r, const std::vector<Atom>& a) { r.*field = S32Arg(a[1]); }};
}
EmitterKey Flag(std::int32_t ParticleEmitterRecord::*field) {
  // The record keeps switches as 32-bit integers, so on becomes 1 and off becomes 0.
  return {1, 1, [field](ParticleEmitterRecord& r, const std::vector<Atom>& a) { r.*field = SwitchArg(a[1]) ? 1 : 0; }};
}
EmitterKey Pair(float ParticleEmitterRecord::*a, float ParticleEmitterRecord::*b) {
  // Here `a` and `b` are the two fields and `x` holds the atoms, unlike in the helpers above,
  // where `a` holds the atoms.
  return {2, 2, [a, b](ParticleEmitterRecord& r, const std::vector<Atom>& x) {
            r.*a = ParticleF32(x[1]);
            r.*b = ParticleF32(x[2]);
          }};
}
EmitterKey WholePair(std::int32_t ParticleEmitterRecord::*a, std::int32_t ParticleEmitterRecord::*b) {
  return {2, 2, [a, b](ParticleEmitterRecord& r, const std::vector<Atom>& x) {
            r.*a = S32Arg(x[1]);
            r.*b = S32Arg(x[2]);
          }};
}
// MIN MAX [UNIT]
EmitterKey Range(float ParticleEmitterRecord::*min, float ParticleEmitterRecord::*max,
                 std::int32_t ParticleEmitterRecord::*unit) {
  // The two bounds are stored as given, with no check that the first is the smaller.
  return {2, 3, [min, max, unit](ParticleEmitterRecord& r, const std::vector<Atom>& x) {
            r.*min = ParticleF32(x[1]);
            r.*max = ParticleF32(x[2]);
            // The size includes the keyword: `delay 1 2` has three atoms and keeps the record's
            // default unit, while `delay 1 2 frames` has four and sets the unit to 1.
            if (x.size() > 3) r.*unit = TimeUnit(x[3]);
          }};
}

// The table that defines the emitter syntax: a new statement needs only an entry here, as Emitter
// takes the argument counts and the way to store them from it.
const std::map<std::string, EmitterKey, std::less<>>& EmitterKeys() {
  using R = ParticleEmitterRecord;
  // Built on the first call and then reused, so the entries are not set up again for each
  // statement.
  static const std::map<std::string, EmitterKey, std::less<>> keys = {
      {"enabled", Flag(&R::enabled)},
      {"mode", {1, 1, [](R& r, const std::vector<Atom>& a) {
                  // The two words stand for 0 and 1; anything else is read as a number, so `burst`
                  // and `1` give the same mode.
                  r.mode = a[1].is_word("stream") ? 0 : a[1].is_word("burst") ? 1 : S32Arg(a[1]);
                }}},
      {"number", Float(&R::number)},
      {"relative", Flag(&R::relative)},
      {"delay", Range(&R::delay_min, &R::delay_max, &R::delay_unit)},
      {"interval", Range(&R::interval_min, &R::interval_max, &R::interval_unit)},
      {"distribution", Whole(&R::distribution)},
      {"shape", Whole(&R::shape)},
      {"region", {4, 4, [](R& r, const std::vector<Atom>& a) {
                    r.centre_x = ParticleF32(a[1]);
                    r.centre_y = ParticleF32(a[2]);
                    r.width = ParticleF32(a[3]);
                    r.height = ParticleF32(a[4]);
                  }}},
      {"sprite", Whole(&R::sprite)},
      {"particle_shape", Whole(&R::particle_shape)},
      {"frame", Float(&R::frame)},
      {"animate", Flag(&R::animate)},
      {"stretch", Flag(&R::stretch)},
      {"random_frame", Flag(&R::random_frame)},
      {"colours", {3, 3, [](R& r, const std::vector<Atom>& a) {
                     // The loop bound has to agree with the count of three in the entry, as both
                     // are written by hand here, unlike in FloatArray.
                     for (int i = 0; i < 3; ++i) r.colours[i] = static_cast<std::uint32_t>(FieldArg(a[i + 1], 32));
                   }}},
      {"additive", Flag(&R::additive)},
      {"life", Pair(&R::life_min, &R::life_max)},
      {"scale", Pair(&R::xscale, &R::yscale)},
      {"size", FloatArray(&R::size)},
      {"size_change", FloatArray(&R::size_change)},
      {"speed", FloatArray(&R::speed)},
      {"gravity", FloatArray(&R::gravity)},
      {"direction", FloatArray(&R::direction)},
      {"orientation", FloatArray(&R::orientation)},
      {"orientation_relative", Flag(&R::orientation_relative)},
      {"death", WholePair(&R::death_type, &R::death_number)},
      {"step", WholePair(&R::step_type, &R::step_number)},
  };
  return keys;
}

// Looks each statement up in EmitterKeys and lets the entry store the values. Statements that are
// absent leave the record's defaults in place. The block itself is not demanded here, because
// ParticleSlots has done that before calling.
ParticleEmitterRecord Emitter(const Statement& statement) {
  ExpectArgs(statement, 1, 1);
  ParticleEmitterRecord r;
  r.name = OptionalStringArg(statement.atoms[1]);
  std::map<std::string, int, std::less<>> seen;
  for (const Statement& s : statement.block) {
    ExpectNoBlock(s);
    const Atom& key = s.atoms.front();
    const auto found = EmitterKeys().find(key.text);
    // The lookup compares text alone, so is_word is needed as well to refuse a quoted string that
    // happens to spell a keyword.
    if (!key.is_word() || found == EmitterKeys().end())
      throw DescriptionError(s.line, "unknown statement '" + key.text + "' in an emitter");
    if (!seen.try_emplace(key.text, s.line).second) throw DescriptionError(s.line, key.text + " is already given");
    // Must come before `fill`, which reads atoms by index without looking at how many there are.
    ExpectArgs(s, found->second.min, found->second.max);
    found->second.fill(r, s.atoms);
  }
  return r;
}

// Reads one `system` block, again relying on ParticleSlots to have required the block. Each
// keyword may be given once, so all emitters of a system go in a single `emitters` statement.
ParticleSystemRecord System(const Statement& statement) {
  ExpectArgs(statement, 1, 1);
  ParticleSystemRecord r;
  r.name = OptionalStringArg(statement.atoms[1]);
  std::map<std::string, int, std::less<>> seen;
  for (const Statement& s : statement.block) {
    ExpectNoBlock(s);
    const Atom& key = s.atoms.front();
    // Runs before the keyword is known to be valid, which does no harm: an unknown one is refused
    // by the last branch the first time it appears.
    if (!seen.try_emplace(key.text, s.line).second) throw DescriptionError(s.line, key.text + " is already given");
    if (key.is_word("origin")) {
      ExpectArgs(s, 2, 2);
      r.xorigin = S32Arg(s.atoms[1]);
      r.yorigin = S32Arg(s.atoms[2]);
    } else if (key.is_word("draw_order")) {
      ExpectArgs(s, 1, 1);
      r.draw_order = S32Arg(s.atoms[1]);
    } else if (key.is_word("global_space")) {
      ExpectArgs(s, 1, 1);
      r.global_space = SwitchArg(s.atoms[1]) ? 1 : 0;
    } else if (key.is_word("emitters")) {
      // Has no upper limit and also accepts no numbers at all, which leaves the list empty.
      ExpectArgs(s, 0, SIZE_MAX);
      // Emitters are given by number, not by name, and keep their order: `emitters 0 2` appends 0
      // and then 2. They are not compared with the particle_emitters block here.
      for (std::size_t i = 1; i < s.atoms.size(); ++i) r.emitters.push_back(S32Arg(s.atoms[i]));
    } else if (key.is_word("count")) {
      ExpectArgs(s, 1, 1);
      // Kept apart from the emitter list, and not compared with its length here.
      r.count = static_cast<std::uint32_t>(IntegerArg(s.atoms[1], 0, UINT32_MAX));
    } else {
      throw DescriptionError(s.line, "unknown statement '" + key.text + "' in a particle system");
    }
  }
  return r;
}

// The slots of a particle block: `word` records, or `empty`.
template <typename Record>
std::vector<std::optional<Record>> ParticleSlots(const Statement& statement, const char* word, const char* where,
                                                 Record (*read)(const Statement&)) {
  // Both particle directives share this loop. `read` is Emitter or System, and the record type is
  // deduced from its signature; `word` is the keyword that introduces a record, and `where` is
  // used just for the error text.
  ExpectArgs(statement, 0, 0);
  ExpectBlock(statement);
  std::vector<std::optional<Record>> slots;
  for (const Statement& inner : statement.block) {
    const Atom& key = inner.atoms.front();
    if (key.is_word(word)) {
      // Emitter and System walk the block without asking for it, so a record without braces has to
      // be refused here.
      ExpectBlock(inner);
      slots.push_back(read(inner));
    } else if (key.is_word("empty")) {
      ExpectNoBlock(inner);
      ExpectArgs(inner, 0, 0);
      // An empty slot holds its place, so in a block of emitter, empty, emitter the last one has
      // index 2.
      slots.push_back(std::nullopt);
    } else {
      throw DescriptionError(inner.line, "unknown statement '" + key.text + "' in " + where);
    }
  }
  return slots;
}

} // namespace

// The slots are read in full before the chunk is added, so an error in the block is thrown with no
// PSEM chunk added by this call.
void PackParticleEmitters(PackContext& context, const Statement& statement) {
  context.Once(statement);
  const auto slots = ParticleSlots(statement, "emitter", "particle_emitters", Emitter);
  PutPsem(context.writer().add_chunk("PSEM"), slots);
}

// Once goes by the directive's keyword, so this block and particle_emitters can each be given once
// without clashing. Nothing here depends on which of them comes first.
void PackParticleSystems(PackContext& context, const Statement& statement) {
  context.Once(statement);
  const auto slots = ParticleSlots(statement, "system", "particle_systems", System);
  PutPsys(context.writer().add_chunk("PSYS"), slots);
}

} // namespace solvane::gamedata::description
