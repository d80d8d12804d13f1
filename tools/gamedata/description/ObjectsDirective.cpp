// objects {
//   object "name"|none {
//     sprite N; mask N; depth N; parent "object"|N|none
//     visible on|off; solid on|off; persistent on|off; managed on|off
//     physics { shape N; sensor on|off; density X; restitution X; group N
//               linear_damping X; angular_damping X; friction X; awake on|off
//               kinematic on|off; point X Y; point_count N }
//     event TYPE SUBTYPE|"object" "entry"|N|none|noaction
//   }
//   empty
// }
#include <cctype>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gamedata/GameDataWriter.h"
#include "gamedata/chunks/Objt.h"
#include "gamedata/description/CodeReference.h"
#include "gamedata/description/PackContext.h"
#include "gamedata/description/Syntax.h"
#include "gamedata/description/Values.h"

namespace solvane::gamedata::description {

namespace {

struct NamedEventType {
  const char* name;
  std::int32_t type;
};

// No entry has the number 11, so an event of that type can be written only as a number, which
// EventTypeArg also accepts.
constexpr NamedEventType kEventTypes[] = {
    {"create", 0},   {"destroy", 1}, {"alarm", 2},     {"step", 3},       {"collision", 4},
    {"keyboard", 5}, {"mouse", 6},   {"other", 7},     {"draw", 8},       {"keypress", 9},
    {"keyrelease", 10}, {"cleanup", 12}, {"gesture", 13}, {"precreate", 14},
};

// An object named by its quoted name (resolved once every object is read) or a number.
struct ObjectReference {
  // Set for a quoted reference alone. When it is empty, index already holds the answer, with -1
  // standing for none.
  std::optional<std::string> name;
  std::int32_t index = -1;
  // Kept so that ResolveObject can report an unknown name where it was written, although the
  // lookup runs after the whole block is read.
  int line = 0;
};

// An event as parsed, with up to two parts still open: PackObjects fills the subtype from `other`
// once the slots are complete, and its deferred work fills the code number from `code`. A part
// that is not set means the value in `event` is already final.
struct EventDraft {
  ObjectEvent event;
  std::optional<ObjectReference> other;   // a collision event's object, by name
  std::optional<CodeReference> code;      // resolved once the code is read
};

// The events stay in this list, not in record.events, until the deferred work has resolved their
// code and copies them into the final record.
struct ObjectDraft {
  ObjectRecord record;
  std::optional<ObjectReference> parent;
  std::vector<EventDraft> events;
};


// "none" is a word as well, so it has to be tested before the branch that reads a word as a
// number. Quoted names are not looked up here, because the object may be defined further down.
ObjectReference ObjectReferenceArg(const Atom& atom) {
  ObjectReference reference;
  reference.line = atom.line;
  if (atom.is_word("none"))
    reference.index = -1;
  else if (atom.is_word())
    reference.index = S32Arg(atom);
  else
    reference.name = StringArg(atom);
  return reference;
}

// Tries the names first, then a word that starts with a digit: both `step` and `3` give 3. A word
// such as `-1` matches neither and ends in the error that lists the names.
std::int32_t EventTypeArg(const Atom& atom) {
  for (const NamedEventType& t : kEventTypes)
    if (atom.is_word(t.name)) return t.type;
  // isdigit is undefined for negative values other than EOF, and a plain char may be negative for
  // bytes above 127, hence the cast.
  if (atom.is_word() && !atom.text.empty() && (std::isdigit(static_cast<unsigned char>(atom.text[0])) != 0))
    return static_cast<std::int32_t>(IntegerArg(atom, 0, INT32_MAX));
  std::string names;
  for (const NamedEventType& t : kEventTypes) names += (names.empty() ? "" : ", ") + std::string(t.name);
  throw DescriptionError(atom.line, "unknown event type '" + atom.text + "' (" + names + " or a number)");
}

// The argument counts leave out the keyword, so three arguments are atoms[1] to atoms[3]. For
// example, `event collision "wall" none` gives type 4, a pending reference to "wall" and code -1.
// What form the subtype takes is decided by whether it is a word, not by the event type.
EventDraft EventArgs(const Statement& s) {
  ExpectArgs(s, 3, 3);
  EventDraft draft;
  draft.event.type = EventTypeArg(s.atoms[1]);
  if (s.atoms[2].is_word())
    draft.event.subtype = S32Arg(s.atoms[2]);
  else
    draft.other = ObjectReferenceArg(s.atoms[2]);
  const Atom& code = s.atoms[3];
  if (code.is_word("none")) {
    // "none" and "noaction" differ: the first sets the code to -1 and leaves has_action alone,
    // while the second clears has_action and leaves the code alone.
    draft.event.code = -1;
  } else if (code.is_word("noaction")) {
    draft.event.has_action = false;
  } else {
    draft.code = CodeReferenceArg(code);
  }
  return draft;
}

// Fills the physics part of a record in place. The presence of the block is what enables physics,
// so an empty block still sets the flag and keeps the defaults for the rest.
void PackPhysics(ObjectPhysics& p, const Statement& statement) {
  ExpectArgs(statement, 0, 0);
  ExpectBlock(statement);
  p.enabled = true;
  for (const Statement& s : statement.block) {
    ExpectNoBlock(s);
    const Atom& keyword = s.atoms.front();
    // Handled ahead of the other keywords because it takes two values where they take one. Each
    // point is appended, so the points keep the order they are written in.
    if (keyword.is_word("point")) {
      ExpectArgs(s, 2, 2);
      p.points.emplace_back(static_cast<float>(FloatArg(s.atoms[1])), static_cast<float>(FloatArg(s.atoms[2])));
      continue;
    }
    ExpectArgs(s, 1, 1);
    const Atom& value = s.atoms[1];
    if (keyword.is_word("shape")) p.shape = S32Arg(value);
    else if (keyword.is_word("sensor")) p.sensor = SwitchArg(value);
    else if (keyword.is_word("density")) p.density = static_cast<float>(FloatArg(value));
    else if (keyword.is_word("restitution")) p.restitution = static_cast<float>(FloatArg(value));
    else if (keyword.is_word("group")) p.group = S32Arg(value);
    else if (keyword.is_word("linear_damping")) p.linear_damping = static_cast<float>(FloatArg(value));
    else if (keyword.is_word("angular_damping")) p.angular_damping = static_cast<float>(FloatArg(value));
    else if (keyword.is_word("friction")) p.friction = static_cast<float>(FloatArg(value));
    else if (keyword.is_word("awake")) p.awake = SwitchArg(value);
    else if (keyword.is_word("kinematic")) p.kinematic = SwitchArg(value);
    else if (keyword.is_word("point_count")) p.point_count = S32Arg(value);
    else throw DescriptionError(s.line, "unknown statement '" + keyword.text + "' in physics");
  }
}

// Builds one draft from an `object` block. Fields that are not mentioned keep the defaults of
// ObjectRecord, and a parent stays a reference until all slots exist.
ObjectDraft ObjectArgs(const Statement& statement) {
  ExpectArgs(statement, 1, 1);
  ExpectBlock(statement);
  ObjectDraft draft;
  draft.record.name = OptionalStringArg(statement.atoms[1]);
  // Maps a keyword to the line that first gave it. Events skip this check because an object may
  // have many; a second physics block is refused like a second sprite.
  std::map<std::string, int, std::less<>> seen;
  for (const Statement& s : statement.block) {
    const Atom& keyword = s.atoms.front();
    if (keyword.is_word("event")) {
      ExpectNoBlock(s);
      draft.events.push_back(EventArgs(s));
      continue;
    }
    auto [it, inserted] = seen.try_emplace(keyword.text, s.line);
    if (!inserted)
      throw DescriptionError(s.line, keyword.text + " is already given on line " + std::to_string(it->second));
    // Has to come before ExpectNoBlock below, since physics is the one statement checked here that
    // carries a block.
    if (keyword.is_word("physics")) {
      PackPhysics(draft.record.physics, s);
      continue;
    }
    ExpectNoBlock(s);
    ExpectArgs(s, 1, 1);
    const Atom& value = s.atoms[1];
    ObjectRecord& r = draft.record;
    if (keyword.is_word("sprite")) r.sprite = S32Arg(value);
    else if (keyword.is_word("mask")) r.mask = S32Arg(value);
    else if (keyword.is_word("depth")) r.depth = S32Arg(value);
    else if (keyword.is_word("parent")) draft.parent = ObjectReferenceArg(value);
    else if (keyword.is_word("visible")) r.visible = SwitchArg(value);
    else if (keyword.is_word("solid")) r.solid = SwitchArg(value);
    else if (keyword.is_word("persistent")) r.persistent = SwitchArg(value);
    else if (keyword.is_word("managed")) r.managed = SwitchArg(value);
    else throw DescriptionError(s.line, "unknown statement '" + keyword.text + "' in object");
  }
  return draft;
}

// An object's number is its position among the slots, and empty slots count: with "a", empty, "b",
// the name "b" gives 2. If two objects share a name, the first one is taken. A reference without a
// name returns its number as it stands.
std::int32_t ResolveObject(const std::vector<std::optional<ObjectDraft>>& slots, const ObjectReference& reference) {
  if (!reference.name) return reference.index;
  for (std::size_t i = 0; i < slots.size(); ++i)
    if (slots[i] && slots[i]->record.name == *reference.name) return static_cast<std::int32_t>(i);
  throw DescriptionError(reference.line, "no object named '" + *reference.name + "'");
}

} // namespace

// Works in three passes: read every slot into a draft, resolve object names to slot numbers, then
// leave the code lookup and the writing of the chunk to PackContext::Finish.
void PackObjects(PackContext& context, const Statement& statement) {
  ExpectArgs(statement, 0, 0);
  ExpectBlock(statement);
  context.Once(statement);
  // Shared ownership keeps the drafts alive after this function returns, as the deferred work
  // still reads them. It also keeps that work copyable, which std::function requires.
  auto slots = std::make_shared<std::vector<std::optional<ObjectDraft>>>();
  for (const Statement& inner : statement.block) {
    const Atom& keyword = inner.atoms.front();
    if (keyword.is_word("object")) {
      slots->push_back(ObjectArgs(inner));
    } else if (keyword.is_word("empty")) {
      ExpectNoBlock(inner);
      ExpectArgs(inner, 0, 0);
      // The gap has to stay in the list, or the objects after it would get lower numbers.
      slots->push_back(std::nullopt);
    } else {
      throw DescriptionError(inner.line, "unknown statement '" + keyword.text + "' in objects");
    }
  }
  // Names of parents and collision objects are checked now; code entries
  // and the header version are known once the whole description is read.
  for (std::optional<ObjectDraft>& slot : *slots) {
    if (!slot) continue;
    if (slot->parent) slot->record.parent = ResolveObject(*slots, *slot->parent);
    for (EventDraft& e : slot->events)
      if (e.other) e.event.subtype = ResolveObject(*slots, *e.other);
  }
  ChunkBuilder& chunk = context.writer().add_chunk("OBJT");
  // The context and the chunk are captured by reference, so both must still exist when Finish
  // runs.
  context.Defer(statement.line, [&context, &chunk, slots] {
    std::vector<std::optional<ObjectRecord>> records;
    for (const std::optional<ObjectDraft>& slot : *slots) {
      if (!slot) {
        records.emplace_back();
        continue;
      }
      // A copy, so that the resolved events are added to it and the shared draft stays unchanged.
      ObjectRecord record = slot->record;
      for (const EventDraft& e : slot->events) {
        ObjectEvent event = e.event;
        // Events without a code reference keep what EventArgs left in the event.
        if (e.code) event.code = static_cast<std::int32_t>(ResolveCode(context, *e.code));
        record.events.push_back(event);
      }
      records.push_back(std::move(record));
    }
    PutObjt(chunk, records, context.header_version());
  });
}

} // namespace solvane::gamedata::description
