// chunk "TAG" { data statements }   and   raw { data statements }
#include <cstdint>

#include "gamedata/ChunkBuilder.h"
#include "gamedata/GameDataWriter.h"
#include "gamedata/description/DataStatements.h"
#include "gamedata/description/PackContext.h"
#include "gamedata/description/Syntax.h"
#include "gamedata/description/Values.h"

namespace solvane::gamedata::description {

namespace {

// The length is counted in bytes, so a character that takes several bytes in UTF-8 counts more
// than once.
std::string TagArg(const Atom& atom) {
  if (atom.text.size() != 4)
    throw DescriptionError(atom.line, "a chunk tag has 4 characters, \"" + atom.text + "\" has " +
                                          std::to_string(atom.text.size()));
  return atom.text;
}

// declared_length N: the length written in the chunk header, for broken files.
bool PackDeclaredLength(ChunkBuilder& chunk, const Statement& statement, bool& seen) {
  // False leaves the statement untouched, so the caller can go on to try it as something else.
  if (!statement.atoms.front().is_word("declared_length")) return false;
  ExpectArgs(statement, 1, 1);
  ExpectNoBlock(statement);
  // The flag belongs to the caller, which keeps one for each body, so the limit is once per chunk
  // and not once per description.
  if (seen) throw DescriptionError(statement.line, "declared_length is already given");
  seen = true;
  chunk.override_declared_length(static_cast<std::uint32_t>(IntegerArg(statement.atoms[1], 0, UINT32_MAX)));
  return true;
}

// Each statement is tried as declared_length where that is allowed, then as a data statement. With
// allow_length false, declared_length matches neither and ends in the unknown statement error.
void PackBody(PackContext& context, ChunkBuilder& chunk, const Statement& statement, bool allow_length) {
  bool length_seen = false;
  for (const Statement& inner : statement.block) {
    if (allow_length && PackDeclaredLength(chunk, inner, length_seen)) continue;
    if (PackDataStatement(context, chunk, inner)) continue;
    throw DescriptionError(inner.line, "unknown statement '" + inner.atoms.front().text + "' in " +
                                           statement.atoms.front().text);
  }
}

} // namespace

// Unlike strings, this does not call Once, so a description can hold several chunk statements. The
// tag is checked before the chunk is added.
void PackChunk(PackContext& context, const Statement& statement) {
  ExpectArgs(statement, 1, 1);
  std::string tag = TagArg(statement.atoms[1]);
  ChunkBuilder& chunk = context.writer().add_chunk(tag);
  PackBody(context, chunk, statement, true);
}

// Raw bytes go in without a tag, and declared_length is refused because it concerns a chunk
// header.
void PackRaw(PackContext& context, const Statement& statement) {
  ExpectArgs(statement, 0, 0);
  ExpectBlock(statement);
  PackBody(context, context.writer().add_raw(), statement, false);
}

// The strings are added through the writer and not through the table's builder, which is used here
// only for declared_length. That statement is tried first, since the loop below would reject its
// unquoted keyword.
void PackStrings(PackContext& context, const Statement& statement) {
  ExpectArgs(statement, 0, 0);
  ExpectBlock(statement);
  context.Once(statement);
  ChunkBuilder& table = context.writer().add_string_table();
  bool length_seen = false;
  for (const Statement& inner : statement.block) {
    if (PackDeclaredLength(table, inner, length_seen)) continue;
    ExpectNoBlock(inner);
    // A line of strings has no keyword, so the loop starts at the first atom, and one line can
    // hold several strings.
    for (const Atom& atom : inner.atoms) {
      if (atom.kind != Atom::Kind::String)
        throw DescriptionError(atom.line, "strings holds quoted strings, found '" + atom.text + "'");
      context.writer().add_string(atom.text);
    }
  }
}

} // namespace solvane::gamedata::description
