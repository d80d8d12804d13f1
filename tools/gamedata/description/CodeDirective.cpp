// code { entry "name"|none { locals N; args N; flags N; parent "name"; start N|LABEL
//                            words W...; variable INSTR "name" [OPERAND]
//                            function INSTR "name"; label NAME
//                            asm { assembly lines (docs/assembler.md) } } ... }
#include <cctype>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "gamedata/GameDataWriter.h"
#include "gamedata/asm/Assembler.h"
#include "gamedata/description/PackContext.h"
#include "gamedata/description/ProgramDraft.h"
#include "gamedata/description/Syntax.h"
#include "gamedata/description/Values.h"

namespace solvane::gamedata::description {

namespace {

std::uint32_t Word32(const Atom& atom) { return static_cast<std::uint32_t>(FieldArg(atom, 32)); }

// Tells a start offset from a label name. A leading sign counts as a number, so "start -4" goes to
// the range check and is not taken for a label. The cast is needed because isdigit is undefined
// for negative char values.
bool LooksLikeNumber(const Atom& atom) {
  return atom.is_word() && !atom.text.empty() &&
         (std::isdigit(static_cast<unsigned char>(atom.text[0])) != 0 || atom.text[0] == '-' || atom.text[0] == '+');
}

// What is gathered while one entry is read. The assembler adds its strings through a reference to
// the writer, so the writer must outlive this state.
struct EntryState {
  explicit EntryState(GameDataWriter& writer)
      : code([&writer](std::string_view text) { return writer.add_string(text); }) {}
  CodeEntry entry;
  // Builds the words: raw words, explicit sites and assembly alike.
  assembly::Assembler code;
  // Kept apart from entry.start, because a label's position isn't known while the description is
  // still being read.
  std::optional<std::string> start_label;
  int start_line = 0;
  std::map<std::string, int, std::less<>> seen;
};

// Called for the settings that hold a single value (locals, args, flags, parent, start).
// Statements that add code don't call it and can repeat.
void Unique(EntryState& state, const Statement& statement) {
  const std::string& keyword = statement.atoms.front().text;
  auto [it, inserted] = state.seen.try_emplace(keyword, statement.line);
  if (!inserted)
    throw DescriptionError(statement.line, keyword + " is already given on line " + std::to_string(it->second));
}

// Settings go into the entry, while words, sites, labels and asm blocks all feed the same
// assembler in the order given. They can therefore be mixed, and that order is the order of the
// code.
void PackEntryStatement(PackContext& context, EntryState& state, const Statement& s) {
  CodeEntry& entry = state.entry;
  const Atom& keyword = s.atoms.front();
  // Handled before ExpectNoBlock, as asm is the one statement here that has a block.
  if (keyword.is_word("asm")) {
    ExpectArgs(s, 0, 0);
    ExpectBlock(s);
    for (const Statement& line : s.block) state.code.Line(line);
    return;
  }
  ExpectNoBlock(s);
  if (keyword.is_word("locals")) {
    ExpectArgs(s, 1, 1);
    Unique(state, s);
    entry.locals = static_cast<std::uint16_t>(IntegerArg(s.atoms[1], 0, 0xFFFF));
  } else if (keyword.is_word("args")) {
    ExpectArgs(s, 1, 1);
    Unique(state, s);
    // The limit is 13 bits (8191), narrower than the 16-bit cast; flags below are held to 3 bits
    // (0 to 7).
    entry.arguments = static_cast<std::uint16_t>(IntegerArg(s.atoms[1], 0, 0x1FFF));
  } else if (keyword.is_word("flags")) {
    ExpectArgs(s, 1, 1);
    Unique(state, s);
    entry.flags = static_cast<std::uint8_t>(IntegerArg(s.atoms[1], 0, 7));
  } else if (keyword.is_word("parent")) {
    ExpectArgs(s, 1, 1);
    Unique(state, s);
    entry.parent = StringArg(s.atoms[1]);
  } else if (keyword.is_word("start")) {
    ExpectArgs(s, 1, 1);
    Unique(state, s);
    state.start_line = s.line;
    if (LooksLikeNumber(s.atoms[1]))
      entry.start = static_cast<std::uint32_t>(IntegerArg(s.atoms[1], 0, UINT32_MAX));
    else
      state.start_label = WordArg(s.atoms[1]);
  } else if (keyword.is_word("words")) {
    ExpectArgs(s, 1, static_cast<std::size_t>(-1));
    for (std::size_t i = 1; i < s.atoms.size(); ++i) state.code.RawWord(Word32(s.atoms[i]));
  } else if (keyword.is_word("variable")) {
    ExpectArgs(s, 2, 3);
    const std::uint32_t instruction = Word32(s.atoms[1]);
    // The atoms are the keyword, the instruction, the name and then the operand, so a fourth atom
    // means that an operand was given. Without one it is 0.
    const std::uint32_t operand = s.atoms.size() > 3 ? Word32(s.atoms[3]) : 0;
    state.code.VariableSite(instruction, operand, StringArg(s.atoms[2]), s.line);
  } else if (keyword.is_word("function")) {
    ExpectArgs(s, 2, 2);
    const std::uint32_t instruction = Word32(s.atoms[1]);
    state.code.FunctionSite(instruction, StringArg(s.atoms[2]), s.line);
  } else if (keyword.is_word("label")) {
    ExpectArgs(s, 1, 1);
    const std::string& name = WordArg(s.atoms[1]);
    // The name is declared to the context, so other directives can refer to it, and then placed at
    // the current point of this entry's code.
    context.DeclareLabel(name, s.line);
    state.code.FileLabel(name);
  } else {
    throw DescriptionError(s.line, "unknown statement '" + keyword.text + "' in a code entry");
  }
}

} // namespace

// Reads every entry into the program draft and adds the CODE chunk, but writes no words into it
// here. The draft keeps pointers to the chunks for the deferred step, so the writer must not move
// them.
void PackCode(PackContext& context, const Statement& statement) {
  ExpectArgs(statement, 0, 0);
  ExpectBlock(statement);
  context.Once(statement);
  DeferProgram(context, statement.line);
  ProgramDraft& draft = context.program();
  for (const Statement& inner : statement.block) {
    if (!inner.atoms.front().is_word("entry"))
      throw DescriptionError(inner.line, "unknown statement '" + inner.atoms.front().text + "' in code");
    ExpectArgs(inner, 1, 1);
    EntryState state(context.writer());
    state.entry.name = OptionalStringArg(inner.atoms[1]);
    for (const Statement& s : inner.block) PackEntryStatement(context, state, s);
    assembly::AssembledCode code = state.code.Finish();
    // Checked only after the whole block has been read, because parent may come after start. The
    // check looks at seen, as start may have set either a number or a label.
    if (state.seen.contains("start") && !state.entry.parent)
      throw DescriptionError(state.start_line, "start needs a parent entry");
    if (state.entry.parent && !code.words.empty())
      throw DescriptionError(inner.line, "an entry with a parent shares its parent's words and has none of its own");
    // Taken before the push below, so it is the index this entry is about to get.
    const std::size_t index = draft.program.entries.size();
    if (state.start_label) draft.start_labels.push_back({index, *state.start_label, state.start_line});
    state.entry.words = std::move(code.words);
    state.entry.variables = std::move(code.variables);
    state.entry.functions = std::move(code.functions);
    state.entry.labels = std::move(code.labels);
    draft.program.entries.push_back(std::move(state.entry));
    // These line lists and assembled get one element for each entry, in step with program.entries.
    // Adding an entry without adding to all of them would shift the lines reported for later
    // entries.
    draft.entry_lines.push_back(inner.line);
    draft.variable_site_lines.push_back(std::move(code.variable_lines));
    draft.function_site_lines.push_back(std::move(code.function_lines));
    // The named variables and functions of all entries go into one flat list each, unlike the
    // lists above.
    draft.named_variables.insert(draft.named_variables.end(), code.named_variables.begin(), code.named_variables.end());
    draft.named_functions.insert(draft.named_functions.end(), code.named_functions.begin(), code.named_functions.end());
    draft.assembled.push_back(std::move(code.instructions));
  }
  // Assembly names its variables and functions without a directive listing
  // them; their chunks then stand just before CODE.
  if (!draft.variables && !draft.named_variables.empty()) draft.variables = &context.writer().add_chunk("VARI");
  // Each list is tested by itself, so assembly that names only functions adds FUNC here and no
  // VARI. When both are added, VARI comes first.
  if (!draft.functions && !draft.named_functions.empty()) draft.functions = &context.writer().add_chunk("FUNC");
  draft.code = &context.writer().add_chunk("CODE");
}

} // namespace solvane::gamedata::description
