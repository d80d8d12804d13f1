// timelines {
//   timeline "NAME"|none { moment STEP "entry"|N|none|noevent ...; count N }
//   empty }
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gamedata/GameDataWriter.h"
#include "gamedata/chunks/Tmln.h"
#include "gamedata/description/CodeReference.h"
#include "gamedata/description/PackContext.h"
#include "gamedata/description/Syntax.h"
#include "gamedata/description/Values.h"

namespace solvane::gamedata::description {

namespace {


// One moment whose code entry may still be an unresolved reference. code is set when the entry has
// to be looked up later, and stays empty for none and noevent, where moment already holds the
// result.
struct MomentDraft {
  TimelineMoment moment;
  std::optional<CodeReference> code;
};

struct TimelineDraft {
  TimelineRecord record;
  std::vector<MomentDraft> moments;
};

TimelineDraft Timeline(const Statement& statement) {
  ExpectArgs(statement, 1, 1);
  TimelineDraft draft;
  draft.record.name = OptionalStringArg(statement.atoms[1]);
  bool counted = false;
  for (const Statement& s : statement.block) {
    ExpectNoBlock(s);
    const Atom& key = s.atoms.front();
    if (key.is_word("moment")) {
      ExpectArgs(s, 2, 2);
      MomentDraft m;
      m.moment.step = S32Arg(s.atoms[1]);
      const Atom& code = s.atoms[2];
      // none stores -1 as the code, while noevent leaves the code at its default and clears
      // has_event instead.
      if (code.is_word("none")) m.moment.code = -1;
      else if (code.is_word("noevent")) m.moment.has_event = false;
      else m.code = CodeReferenceArg(code);
      draft.moments.push_back(m);
    } else if (key.is_word("count")) {
      // A second count is refused even when it repeats the same number.
      if (counted) throw DescriptionError(s.line, "count is already given");
      counted = true;
      ExpectArgs(s, 1, 1);
      draft.record.count = S32Arg(s.atoms[1]);
    } else {
      throw DescriptionError(s.line, "unknown statement '" + key.text + "' in a timeline");
    }
  }
  return draft;
}

} // namespace

void PackTimelines(PackContext& context, const Statement& statement) {
  ExpectArgs(statement, 0, 0);
  ExpectBlock(statement);
  context.Once(statement);
  auto slots = std::make_shared<std::vector<std::optional<TimelineDraft>>>();
  for (const Statement& inner : statement.block) {
    const Atom& key = inner.atoms.front();
    if (key.is_word("timeline")) {
      ExpectBlock(inner);
      slots->push_back(Timeline(inner));
    } else if (key.is_word("empty")) {
      ExpectNoBlock(inner);
      ExpectArgs(inner, 0, 0);
      // An empty slot still takes up a position, so in the sequence timeline, empty, timeline the
      // last one stays at index 2.
      slots->push_back(std::nullopt);
    } else {
      throw DescriptionError(inner.line, "unknown statement '" + key.text + "' in timelines");
    }
  }
  // Code entries are known once the whole description is read.
  ChunkBuilder& chunk = context.writer().add_chunk("TMLN");
  // The callback shares ownership of slots, so the drafts outlive this function. context and chunk
  // are captured by reference and must still exist when it runs.
  context.Defer(statement.line, [&context, &chunk, slots] {
    std::vector<std::optional<TimelineRecord>> records;
    for (const std::optional<TimelineDraft>& slot : *slots) {
      if (!slot) {
        records.emplace_back();
        continue;
      }
      TimelineRecord record = slot->record;
      for (const MomentDraft& m : slot->moments) {
        TimelineMoment moment = m.moment;
        // The resolved entry goes into a copy of the moment, so the drafts stay as they were
        // parsed.
        if (m.code) moment.code = static_cast<std::int32_t>(ResolveCode(context, *m.code));
        record.moments.push_back(moment);
      }
      records.push_back(std::move(record));
    }
    PutTmln(chunk, records);
  });
}

} // namespace solvane::gamedata::description
