// global_init { code "entry"|N ... }   (GLOB)
// game_end { code "entry"|N ... }      (QBEN)
#include <memory>
#include <string_view>
#include <vector>

#include "gamedata/GameDataWriter.h"
#include "gamedata/chunks/CodeList.h"
#include "gamedata/description/CodeReference.h"
#include "gamedata/description/PackContext.h"
#include "gamedata/description/Syntax.h"
#include "gamedata/description/Values.h"

namespace solvane::gamedata::description {

namespace {


// Works in two steps. The references are read and the chunk is added at once, which fixes its
// place in the file; the deferred step looks up the names and fills it, so a list can name entries
// of a code directive that comes later.
void PackCodeList(PackContext& context, const Statement& statement, std::string_view tag) {
  ExpectArgs(statement, 0, 0);
  ExpectBlock(statement);
  context.Once(statement);
  // Shared with the deferred step, which runs after this function has returned. The chunk is
  // captured by reference and must stay where it is until then.
  auto references = std::make_shared<std::vector<CodeReference>>();
  for (const Statement& inner : statement.block) {
    ExpectNoBlock(inner);
    if (!inner.atoms.front().is_word("code"))
      throw DescriptionError(inner.line, "unknown statement '" + inner.atoms.front().text + "' in " +
                                             statement.atoms.front().text);
    ExpectArgs(inner, 1, kMany);
    // References from all statements form one list in the order given: "code "a" 3" followed by
    // "code "b"" gives three.
    for (std::size_t i = 1; i < inner.atoms.size(); ++i) references->push_back(CodeReferenceArg(inner.atoms[i]));
  }
  ChunkBuilder& chunk = context.writer().add_chunk(tag);
  context.Defer(statement.line, [&context, &chunk, references] {
    std::vector<std::uint32_t> codes;
    for (const CodeReference& reference : *references) codes.push_back(ResolveCode(context, reference));
    PutCodeList(chunk, codes);
  });
}

} // namespace

void PackGlobalInit(PackContext& context, const Statement& statement) { PackCodeList(context, statement, "GLOB"); }

void PackGameEnd(PackContext& context, const Statement& statement) { PackCodeList(context, statement, "QBEN"); }

} // namespace solvane::gamedata::description
