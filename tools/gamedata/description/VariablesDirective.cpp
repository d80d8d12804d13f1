// variables { globals N; instances N; locals N
//             global "name"; instance "name"; local "name"; variable "name" KIND ID
//             ... each record may end in [count N] [first N] }
#include <cstdint>

#include "gamedata/GameDataWriter.h"
#include "gamedata/description/PackContext.h"
#include "gamedata/description/ProgramDraft.h"
#include "gamedata/description/Syntax.h"
#include "gamedata/description/Values.h"

namespace solvane::gamedata::description {

namespace {

// Handles the three header counts. It returns false for other keywords, so that PackVariables goes
// on to read the statement as a record.
bool PackHeaderCount(CodeProgram& program, const Statement& statement) {
  const Atom& keyword = statement.atoms.front();
  std::optional<std::uint32_t>* target = keyword.is_word("globals")     ? &program.globals
                                         : keyword.is_word("instances") ? &program.instances
                                         : keyword.is_word("locals")    ? &program.locals
                                                                        : nullptr;
  if (!target) return false;
  ExpectArgs(statement, 1, 1);
  // The optional itself records that a count was given, so globals 0 followed by another globals
  // is still an error.
  if (*target) throw DescriptionError(statement.line, keyword.text + " is already given");
  *target = static_cast<std::uint32_t>(IntegerArg(statement.atoms[1], 0, UINT32_MAX));
  return true;
}

} // namespace

// Fills the shared program draft with counts and variable records. The VARI chunk is added here,
// but its contents are not written in this function.
void PackVariables(PackContext& context, const Statement& statement) {
  ExpectArgs(statement, 0, 0);
  ExpectBlock(statement);
  context.Once(statement);
  DeferProgram(context, statement.line);
  ProgramDraft& draft = context.program();
  // A chunk pointer that is already set means VARI has its place, so a second one must not be
  // added.
  if (draft.variables)
    throw DescriptionError(statement.line, "the code's assembly already placed VARI before CODE: put variables before code");
  draft.variables = &context.writer().add_chunk("VARI");
  CodeProgram& program = draft.program;
  // Each kind numbers its own records from 0. The sequence global, instance, global gets the ids
  // 0, 0 and 1. An explicit variable statement gives its own id and moves none of these counters.
  std::int32_t globals = 0, instances = 0, locals = 0;
  for (const Statement& inner : statement.block) {
    ExpectNoBlock(inner);
    if (PackHeaderCount(program, inner)) continue;
    const Atom& keyword = inner.atoms.front();
    VariableRecord record;
    // Index of the first atom after the fixed arguments, where count and first may follow: 2 after
    // keyword and name, 4 when a kind and an id come too.
    std::size_t options = 2;
    if (keyword.is_word("global")) {
      record.kind = kVariableKindGlobal;
      record.id = globals++;
    } else if (keyword.is_word("instance")) {
      record.kind = kVariableKindSelf;
      record.id = instances++;
    } else if (keyword.is_word("local")) {
      record.kind = kVariableKindLocal;
      record.id = locals++;
    } else if (keyword.is_word("variable")) {
      // This has to come before atoms 2 and 3 are read.
      if (inner.atoms.size() < 4) throw DescriptionError(inner.line, "variable takes a name, a kind and an id");
      // The 32-bit field takes either spelling, so -1 and 0xFFFFFFFF both end up as -1 after the
      // cast.
      record.kind = static_cast<std::int32_t>(FieldArg(inner.atoms[2], 32));
      record.id = static_cast<std::int32_t>(FieldArg(inner.atoms[3], 32));
      options = 4;
    } else {
      throw DescriptionError(inner.line, "unknown statement '" + keyword.text + "' in variables");
    }
    if (inner.atoms.size() < 2) throw DescriptionError(inner.line, keyword.text + " needs a quoted name");
    record.name = StringArg(inner.atoms[1]);
    RecordOverrides(inner, options, record.count, record.first);
    program.variables.push_back(std::move(record));
  }
}

} // namespace solvane::gamedata::description
