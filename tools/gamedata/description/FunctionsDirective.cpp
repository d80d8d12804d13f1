// functions { function "name" [count N] [first N] ... }
#include "gamedata/GameDataWriter.h"
#include "gamedata/description/PackContext.h"
#include "gamedata/description/ProgramDraft.h"
#include "gamedata/description/Syntax.h"
#include "gamedata/description/Values.h"

namespace solvane::gamedata::description {

// Adds function records to the ProgramDraft that the context shares between directives. This
// function writes no bytes into the chunk itself.
void PackFunctions(PackContext& context, const Statement& statement) {
  ExpectArgs(statement, 0, 0);
  ExpectBlock(statement);
  context.Once(statement);
  DeferProgram(context, statement.line);
  ProgramDraft& draft = context.program();
  // A chunk pointer that is already set means FUNC has its place in the file.
  if (draft.functions)
    throw DescriptionError(statement.line, "the code's assembly already placed FUNC before CODE: put functions before code");
  // Adding the chunk now fixes its position among the chunks. The draft keeps its address, so the
  // writer must not move it when more chunks are added.
  draft.functions = &context.writer().add_chunk("FUNC");
  for (const Statement& inner : statement.block) {
    ExpectNoBlock(inner);
    if (!inner.atoms.front().is_word("function"))
      throw DescriptionError(inner.line, "unknown statement '" + inner.atoms.front().text + "' in functions");
    if (inner.atoms.size() < 2) throw DescriptionError(inner.line, "function needs a quoted name");
    FunctionRecord record;
    record.name = StringArg(inner.atoms[1]);
    // Optional overrides start at atom 2, after the keyword and the name.
    RecordOverrides(inner, 2, record.count, record.first);
    draft.program.functions.push_back(std::move(record));
  }
}

} // namespace solvane::gamedata::description
