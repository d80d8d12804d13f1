/*
 * Completes the program gathered in a ProgramDraft and writes its chunks. DeferProgram queues one
 * FinishProgram step, which runs over the shared draft in a fixed order: settle the format, add
 * missing records, renumber for the old format, check names and parents, resolve start labels, and
 * then fill the chunks that were reserved. Later steps rely on what earlier ones established, so
 * the order must be kept. The draft's line tables run parallel to its entries, which lets errors
 * point at the source line.
 */
#include "gamedata/description/ProgramDraft.h"

#include <map>
#include <set>

#include "gamedata/ChunkBuilder.h"
#include "gamedata/asm/OldFormat.h"
#include "gamedata/description/PackContext.h"
#include "gamedata/description/Syntax.h"
#include "gamedata/description/Values.h"

namespace solvane::gamedata::description {

namespace {

template <typename Record>
std::set<std::string, std::less<>> NamesOf(const std::vector<Record>& records) {
  std::set<std::string, std::less<>> names;
  for (const Record& record : records) names.insert(record.name);
  return names;
}

// Expects one row of site lines per entry and one line per site, under the same indices as the
// program's entries.
void CheckSiteNames(const ProgramDraft& draft) {
  const auto variables = NamesOf(draft.program.variables);
  const auto functions = NamesOf(draft.program.functions);
  for (std::size_t e = 0; e < draft.program.entries.size(); ++e) {
    const CodeEntry& entry = draft.program.entries[e];
    for (std::size_t s = 0; s < entry.variables.size(); ++s)
      if (!variables.contains(entry.variables[s].name))
        throw DescriptionError(draft.variable_site_lines[e][s],
                               "variable \"" + entry.variables[s].name + "\" is not listed in a variables directive");
    for (std::size_t s = 0; s < entry.functions.size(); ++s)
      if (!functions.contains(entry.functions[s].name))
        throw DescriptionError(draft.function_site_lines[e][s],
                               "function \"" + entry.functions[s].name + "\" is not listed in a functions directive");
  }
}

// Parents must name an entry that owns words; the old format has no children.
void CheckParents(const ProgramDraft& draft) {
  std::map<std::string, std::size_t, std::less<>> owners;
  for (std::size_t e = 0; e < draft.program.entries.size(); ++e) {
    const CodeEntry& entry = draft.program.entries[e];
    // A child entry is not an owner, so a child cannot be the parent of another child.
    if (entry.name && !entry.parent) owners.try_emplace(*entry.name, e);
  }
  for (std::size_t e = 0; e < draft.program.entries.size(); ++e) {
    const CodeEntry& entry = draft.program.entries[e];
    if (!entry.parent) continue;
    if (draft.program.format == CodeFormat::Old)
      throw DescriptionError(draft.entry_lines[e], "the old code format (header version 14 or below) has no parent entries");
    if (!owners.contains(*entry.parent))
      throw DescriptionError(draft.entry_lines[e], "no code entry \"" + *entry.parent + "\" with words of its own");
  }
}

// Needs CheckParents to have run: the parent pointer below is dereferenced on the strength of that
// check.
void ResolveStartLabels(ProgramDraft& draft) {
  for (const ProgramDraft::StartLabel& start : draft.start_labels) {
    CodeEntry& child = draft.program.entries[start.entry];
    const CodeEntry* parent = nullptr;
    for (const CodeEntry& entry : draft.program.entries)
      if (entry.name == child.parent && !entry.parent) {
        parent = &entry;
        break;
      }
    bool found = false;
    for (const auto& [word, label] : parent->labels)
      if (label == start.label) {
        // A start counts four per word, so a label on word 3 gives 12. The loop runs on after a
        // match, so if two words carry the label, the last one visited wins.
        child.start = static_cast<std::uint32_t>(4 * word);
        found = true;
      }
    if (!found)
      throw DescriptionError(start.line, "label '" + start.label + "' is not in code entry \"" + *child.parent + "\"");
  }
}

// Records for the names the assembly uses that no directive lists, in order
// of first use, numbered within their kind after the listed ones.
void AddNamedRecords(ProgramDraft& draft) {
  CodeProgram& program = draft.program;
  auto variables = NamesOf(program.variables);
  std::map<std::int32_t, std::int32_t> next_id;
  // The count of listed records of a kind is the next number for it: after three listed ones, the
  // first added gets 3. A kind with none listed starts at 0.
  for (const VariableRecord& record : program.variables) ++next_id[record.kind];
  for (const assembly::NameUse& use : draft.named_variables)
    if (variables.insert(use.name).second) program.variables.push_back({use.name, use.kind, next_id[use.kind]++});
  auto functions = NamesOf(program.functions);
  for (const assembly::NameUse& use : draft.named_functions)
    if (functions.insert(use.name).second) program.functions.push_back({use.name});
}

// Entry e must have its instructions at assembled[e]; the loop is bounded by assembled, not by the
// entries.
void RenumberForOldFormat(ProgramDraft& draft) {
  for (std::size_t e = 0; e < draft.assembled.size(); ++e) {
    CodeEntry& entry = draft.program.entries[e];
    assembly::ToOldFormat(entry.words, draft.assembled[e], entry.variables);
  }
}

void FinishProgram(PackContext& context) {
  ProgramDraft& draft = context.program();
  // Set first, because both the renumbering and CheckParents branch on the format.
  draft.program.format = CodeFormatForVersion(context.header_version());
  // Must come before CheckSiteNames, which would otherwise refuse names that appear just in the
  // assembly.
  AddNamedRecords(draft);
  if (draft.program.format == CodeFormat::Old) RenumberForOldFormat(draft);
  CheckSiteNames(draft);
  CheckParents(draft);
  ResolveStartLabels(draft);
  CheckProgram(draft.program);
  // A chunk pointer stays null when its directive is absent, and that chunk is then not written.
  if (draft.variables) PutVari(*draft.variables, draft.program);
  if (draft.functions) PutFunc(*draft.functions, draft.program);
  if (draft.code) PutCode(*draft.code, draft.program);
}

} // namespace

void RecordOverrides(const Statement& statement, std::size_t from, std::optional<std::uint32_t>& count,
                     std::optional<std::uint32_t>& first) {
  // Options come in pairs of key and number, in either order. With from at 1, "x count 5 first 2"
  // reads count at atom 1 and first at atom 3. An option not given leaves its optional empty.
  for (std::size_t i = from; i < statement.atoms.size(); i += 2) {
    const Atom& key = statement.atoms[i];
    std::optional<std::uint32_t>* target = key.is_word("count") ? &count : key.is_word("first") ? &first : nullptr;
    if (!target) throw DescriptionError(key.line, "expected count or first, found '" + key.text + "'");
    if (*target) throw DescriptionError(key.line, key.text + " is already given");
    if (i + 1 >= statement.atoms.size()) throw DescriptionError(key.line, key.text + " needs a number");
    *target = static_cast<std::uint32_t>(IntegerArg(statement.atoms[i + 1], 0, UINT32_MAX));
  }
}

// Call this before the directive stores its own chunk pointer. Afterwards the test below would see
// that pointer and return without registering anything.
void DeferProgram(PackContext& context, int line) {
  ProgramDraft& draft = context.program();
  // Registered by the first of the three directives only.
  if (draft.code || draft.variables || draft.functions) return;
  context.Defer(line, [&context] { FinishProgram(context); });
}

} // namespace solvane::gamedata::description
