// scripts { script "name"|none code "entry"|N; script "name"|none text "source"; empty ... }
#include <memory>
#include <optional>
#include <vector>

#include "gamedata/GameDataWriter.h"
#include "gamedata/chunks/Scpt.h"
#include "gamedata/description/CodeReference.h"
#include "gamedata/description/PackContext.h"
#include "gamedata/description/Syntax.h"
#include "gamedata/description/Values.h"

namespace solvane::gamedata::description {

namespace {

// ScriptArgs fills either code or the record's source, never both.
struct ScriptDraft {
  ScriptRecord record;
  std::optional<CodeReference> code; // resolved when the whole description is read
};

ScriptDraft ScriptArgs(const Statement& s) {
  // The four atoms are the keyword itself, the name, the word code or text, and its value. Testing
  // the count here makes the indexing below valid.
  if (s.atoms.size() != 4)
    throw DescriptionError(s.line, "script takes a name and then code \"entry\"|N or text \"source\"");
  ScriptDraft draft;
  draft.record.name = OptionalStringArg(s.atoms[1]);
  const Atom& how = s.atoms[2];
  // The choice must be a bare word; a quoted "code" ends in the error below.
  if (how.is_word("code"))
    draft.code = CodeReferenceArg(s.atoms[3]);
  else if (how.is_word("text"))
    draft.record.source = StringArg(s.atoms[3]);
  else
    throw DescriptionError(how.line, "expected code or text, found '" + how.text + "'");
  return draft;
}

} // namespace

// Parses the block now and writes the chunk in a deferred step, as a script may refer to code that
// is declared further on.
void PackScripts(PackContext& context, const Statement& statement) {
  ExpectArgs(statement, 0, 0);
  ExpectBlock(statement);
  context.Once(statement);
  // Shared ownership keeps the slots alive for the deferred step after this call returns.
  auto slots = std::make_shared<std::vector<std::optional<ScriptDraft>>>();
  for (const Statement& inner : statement.block) {
    ExpectNoBlock(inner);
    const Atom& keyword = inner.atoms.front();
    if (keyword.is_word("script")) {
      slots->push_back(ScriptArgs(inner));
    } else if (keyword.is_word("empty")) {
      ExpectArgs(inner, 0, 0);
      // An empty slot still counts: a script that follows one "empty" at the start has index 1.
      slots->push_back(std::nullopt);
    } else {
      throw DescriptionError(inner.line, "unknown statement '" + keyword.text + "' in scripts");
    }
  }
  // Added here to fix the chunk's position among the others; its contents follow later.
  ChunkBuilder& chunk = context.writer().add_chunk("SCPT");
  context.Defer(statement.line, [&context, &chunk, slots] {
    std::vector<std::optional<ScriptRecord>> records;
    for (const std::optional<ScriptDraft>& slot : *slots) {
      if (!slot) {
        records.emplace_back();
        continue;
      }
      ScriptRecord record = slot->record;
      // A script given as text has no reference, so its code field keeps the default of
      // ScriptRecord.
      if (slot->code) record.code = ResolveCode(context, *slot->code);
      records.push_back(std::move(record));
    }
    PutScpt(chunk, records);
  });
}

} // namespace solvane::gamedata::description
