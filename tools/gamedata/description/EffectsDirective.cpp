// effects { [version N]
//   effect "NAME" "JSON" ... }
#include <cstdint>
#include <vector>

#include "gamedata/GameDataWriter.h"
#include "gamedata/chunks/Feds.h"
#include "gamedata/description/PackContext.h"
#include "gamedata/description/Syntax.h"
#include "gamedata/description/Values.h"

namespace solvane::gamedata::description {

// Reads the whole block before adding the FEDS chunk, so a bad statement throws before the chunk
// exists and version may stand before or after the effects. Without a version statement 1 is
// written; if it is repeated, the last value counts. Effects keep the order of the text.
void PackEffects(PackContext& context, const Statement& statement)
{
  ExpectArgs(statement, 0, 0);
  ExpectBlock(statement);
  context.Once(statement);
  std::uint32_t version = 1;
  std::vector<EffectDefinition> effects;
  for (const Statement& inner : statement.block) {
    ExpectNoBlock(inner);
    const Atom& key = inner.atoms.front();
    if (key.is_word("version")) {
      ExpectArgs(inner, 1, 1);
      version = static_cast<std::uint32_t>(IntegerArg(inner.atoms[1], 0, UINT32_MAX));
    } else if (key.is_word("effect")) {
      ExpectArgs(inner, 2, 2);
      // The JSON is passed on as a plain string and is not parsed here.
      effects.push_back({StringArg(inner.atoms[1]), StringArg(inner.atoms[2])});
    } else {
      throw DescriptionError(inner.line, "unknown statement '" + key.text + "' in effects");
    }
  }
  PutFeds(context.writer().add_chunk("FEDS"), version, effects);
}

} // namespace solvane::gamedata::description
