// options { marker N; version N; flags NAME|N...; window_colour N
//           constant "name"|none "value"|none; constant_count N }
#include <cctype>
#include <cstdint>
#include <map>
#include <string>

#include "gamedata/GameDataWriter.h"
#include "gamedata/chunks/Optn.h"
#include "gamedata/description/PackContext.h"
#include "gamedata/description/Syntax.h"
#include "gamedata/description/Values.h"

namespace solvane::gamedata::description {

namespace {


// Turns one flag into a mask. A name gives a single bit, so a flag with bit 3 gives 8, while a
// number is taken as a whole mask and may set several bits at once. The shift starts from a 64-bit
// one because shifting an int that far would be undefined for high bits.
std::uint64_t OptionFlagArg(const Atom& atom) {
  for (const OptionFlag& flag : OptionFlags())
    if (atom.is_word(flag.name)) return std::uint64_t{1} << flag.bit;
  if (atom.is_word() && !atom.text.empty() && std::isdigit(static_cast<unsigned char>(atom.text[0])) != 0)
    return IntegerArg(atom, 0, UINT64_MAX);
  std::string names;
  for (const OptionFlag& flag : OptionFlags()) names += (names.empty() ? "" : ", ") + std::string(flag.name);
  throw DescriptionError(atom.line, "unknown option flag '" + atom.text + "' (" + names + " or a number)");
}

// Reads one statement into the options. The caller owns `seen` and passes the same map for the
// whole block, which is how a repeated keyword is noticed; constants are exempt and pile up in the
// order given.
void PackOptionField(OptionsChunk& options, const Statement& s, std::map<std::string, int, std::less<>>& seen) {
  ExpectNoBlock(s);
  const Atom& keyword = s.atoms.front();
  if (!keyword.is_word("constant")) {
    auto [it, inserted] = seen.try_emplace(keyword.text, s.line);
    if (!inserted)
      throw DescriptionError(s.line, keyword.text + " is already given on line " + std::to_string(it->second));
  }
  if (keyword.is_word("marker")) {
    ExpectArgs(s, 1, 1);
    options.marker = static_cast<std::int32_t>(IntegerArg(s.atoms[1], INT32_MIN, INT32_MAX));
  } else if (keyword.is_word("version")) {
    ExpectArgs(s, 1, 1);
    options.version = static_cast<std::uint32_t>(IntegerArg(s.atoms[1], 0, UINT32_MAX));
  } else if (keyword.is_word("flags")) {
    ExpectArgs(s, 1, kMany);
    // Flags are combined with OR, so `flags 1 4` sets the same bits as `flags 5`, and naming a
    // flag twice changes nothing.
    for (std::size_t i = 1; i < s.atoms.size(); ++i) options.flags |= OptionFlagArg(s.atoms[i]);
  } else if (keyword.is_word("window_colour")) {
    ExpectArgs(s, 1, 1);
    options.window_colour = static_cast<std::uint32_t>(IntegerArg(s.atoms[1], 0, UINT32_MAX));
  } else if (keyword.is_word("constant")) {
    ExpectArgs(s, 2, 2);
    options.constants.emplace_back(OptionalStringArg(s.atoms[1]), OptionalStringArg(s.atoms[2]));
  } else if (keyword.is_word("constant_count")) {
    ExpectArgs(s, 1, 1);
    // Stored beside the list of constants and not compared with its size here.
    options.constant_count = static_cast<std::uint32_t>(IntegerArg(s.atoms[1], 0, UINT32_MAX));
  } else {
    throw DescriptionError(s.line, "unknown statement '" + keyword.text + "' in options");
  }
}

} // namespace

// Nothing here refers to other directives, so the chunk is written at once instead of through
// Defer. All fields are read before the chunk is added, so a bad statement throws with no OPTN
// chunk added by this call.
void PackOptions(PackContext& context, const Statement& statement) {
  ExpectArgs(statement, 0, 0);
  ExpectBlock(statement);
  context.Once(statement);
  OptionsChunk options;
  std::map<std::string, int, std::less<>> seen;
  for (const Statement& inner : statement.block) PackOptionField(options, inner, seen);
  PutOptn(context.writer().add_chunk("OPTN"), options);
}

} // namespace solvane::gamedata::description
