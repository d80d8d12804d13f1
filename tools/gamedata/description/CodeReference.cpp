/*
 * Reads a reference to a code entry, by name or by number, and later turns it into the entry's
 * index once the code directive has filled the program draft.
 */
#include "gamedata/description/CodeReference.h"

#include "gamedata/description/PackContext.h"
#include "gamedata/description/ProgramDraft.h"
#include "gamedata/description/Syntax.h"
#include "gamedata/description/Values.h"

namespace solvane::gamedata::description {

CodeReference CodeReferenceArg(const Atom& atom) {
  CodeReference reference;
  reference.line = atom.line;
  // An unquoted atom is read as a number and a quoted one as a name, so an entry whose name is
  // "12" can still be reached by quoting it.
  if (atom.is_word())
    reference.index = static_cast<std::uint32_t>(FieldArg(atom, 32));
  else
    reference.entry = StringArg(atom);
  return reference;
}

std::uint32_t ResolveCode(PackContext& context, const CodeReference& reference) {
  // A number is passed on as it is, without a check that such an entry exists.
  if (!reference.entry) return reference.index;
  const std::vector<CodeEntry>& entries = context.program().program.entries;
  // The first match wins when two entries share a name. Entries declared with none have no name
  // and never match.
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (entries[i].name == *reference.entry) return static_cast<std::uint32_t>(i);
  throw DescriptionError(reference.line, "no code entry named '" + *reference.entry + "'");
}

} // namespace solvane::gamedata::description
