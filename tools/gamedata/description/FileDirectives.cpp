// Whole-file hooks for broken files: form_length N, truncate N.
#include <cstdint>

#include "gamedata/GameDataWriter.h"
#include "gamedata/description/PackContext.h"
#include "gamedata/description/Syntax.h"
#include "gamedata/description/Values.h"

namespace solvane::gamedata::description {

void PackFormLength(PackContext& context, const Statement& statement) {
  ExpectArgs(statement, 1, 1);
  ExpectNoBlock(statement);
  context.Once(statement);
  // The number is not compared with the real contents, so a length that contradicts them is
  // accepted.
  context.writer().override_form_length(static_cast<std::uint32_t>(IntegerArg(statement.atoms[1], 0, UINT32_MAX)));
}

void PackTruncate(PackContext& context, const Statement& statement) {
  ExpectArgs(statement, 1, 1);
  ExpectNoBlock(statement);
  context.Once(statement);
  // The range is that of a 32-bit size although the writer takes a size_t. Zero is accepted, and
  // the value is not checked against the size of the file.
  context.writer().truncate_to(static_cast<std::size_t>(IntegerArg(statement.atoms[1], 0, UINT32_MAX)));
}

} // namespace solvane::gamedata::description
