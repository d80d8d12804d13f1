// languages { strings "name"|none ...
//             language "name"|none "region"|none "text"|none ...
//             language_count N; string_count N }
#include <cstdint>
#include <map>
#include <string>

#include "gamedata/GameDataWriter.h"
#include "gamedata/chunks/Lang.h"
#include "gamedata/description/PackContext.h"
#include "gamedata/description/Syntax.h"
#include "gamedata/description/Values.h"

namespace solvane::gamedata::description {

namespace {


// Allows a keyword once per block and remembers its first line for the message. It is not called
// for language, which may repeat.
void Unique(const Statement& s, std::map<std::string, int, std::less<>>& seen) {
  auto [it, inserted] = seen.try_emplace(s.atoms.front().text, s.line);
  if (!inserted)
    throw DescriptionError(s.line, s.atoms.front().text + " is already given on line " + std::to_string(it->second));
}

} // namespace

void PackLanguages(PackContext& context, const Statement& statement) {
  ExpectArgs(statement, 0, 0);
  ExpectBlock(statement);
  context.Once(statement);
  LanguagesChunk chunk;
  std::map<std::string, int, std::less<>> seen;
  // Runs parallel to chunk.languages: index i in both is the same language, so the two must grow
  // together.
  std::vector<int> language_lines;
  for (const Statement& s : statement.block) {
    ExpectNoBlock(s);
    const Atom& keyword = s.atoms.front();
    if (keyword.is_word("strings")) {
      Unique(s, seen);
      // There is no argument check, so strings alone is valid and gives zero names.
      for (std::size_t i = 1; i < s.atoms.size(); ++i) chunk.string_names.push_back(OptionalStringArg(s.atoms[i]));
    } else if (keyword.is_word("language")) {
      // Name and region are required, though either may be none; the texts start at atom 3.
      ExpectArgs(s, 2, kMany);
      Language language;
      language.name = OptionalStringArg(s.atoms[1]);
      language.region = OptionalStringArg(s.atoms[2]);
      for (std::size_t i = 3; i < s.atoms.size(); ++i) language.texts.push_back(OptionalStringArg(s.atoms[i]));
      chunk.languages.push_back(std::move(language));
      language_lines.push_back(s.line);
    } else if (keyword.is_word("language_count")) {
      ExpectArgs(s, 1, 1);
      Unique(s, seen);
      // The full signed range is accepted, so a negative or mismatched count can be written.
      chunk.language_count = static_cast<std::int32_t>(IntegerArg(s.atoms[1], INT32_MIN, INT32_MAX));
    } else if (keyword.is_word("string_count")) {
      ExpectArgs(s, 1, 1);
      Unique(s, seen);
      chunk.string_count = static_cast<std::int32_t>(IntegerArg(s.atoms[1], INT32_MIN, INT32_MAX));
    } else {
      throw DescriptionError(s.line, "unknown statement '" + keyword.text + "' in languages");
    }
  }
  // Counts given by hand describe a broken file: write the texts as they are.
  if (!chunk.string_count && !chunk.language_count) {
    // Runs after the whole block because strings may follow the languages. With 3 strings, a
    // language with 2 texts fails and the message names that language's line. Giving either count
    // by hand turns the check off for all languages.
    for (std::size_t i = 0; i < chunk.languages.size(); ++i)
      if (chunk.languages[i].texts.size() != chunk.string_names.size())
        throw DescriptionError(language_lines[i], "language has " + std::to_string(chunk.languages[i].texts.size()) +
                                                      " texts for " + std::to_string(chunk.string_names.size()) +
                                                      " strings");
  }
  // The chunk is added only once the block has passed, so an error above adds nothing to the
  // writer.
  PutLang(context.writer().add_chunk("LANG"), chunk);
}

} // namespace solvane::gamedata::description
