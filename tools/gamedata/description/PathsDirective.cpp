// paths {
//   path "NAME"|none { kind straight|smooth|N; closed on|off; precision N;
//                      point X Y [SPEED] ...; count N } ...
//   empty }
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "gamedata/GameDataWriter.h"
#include "gamedata/chunks/Path.h"
#include "gamedata/description/PackContext.h"
#include "gamedata/description/Syntax.h"
#include "gamedata/description/Values.h"

namespace solvane::gamedata::description {

namespace {


// Reads one `path` block. Points may repeat and are kept in order, so they are handled before the
// check for repeats that applies to the other statements.
PathRecord Path(const Statement& statement) {
  ExpectArgs(statement, 1, 1);
  PathRecord r;
  r.name = OptionalStringArg(statement.atoms[1]);
  std::map<std::string, int, std::less<>> seen;
  for (const Statement& s : statement.block) {
    ExpectNoBlock(s);
    const Atom& key = s.atoms.front();
    if (key.is_word("point")) {
      ExpectArgs(s, 2, 3);
      PathPointRecord p;
      p.x = static_cast<float>(FloatArg(s.atoms[1]));
      p.y = static_cast<float>(FloatArg(s.atoms[2]));
      // Four atoms mean that a speed was given: `point 10 20 50` sets it to 50, while `point 10
      // 20` keeps the default of PathPointRecord.
      if (s.atoms.size() > 3) p.speed = static_cast<float>(FloatArg(s.atoms[3]));
      r.points.push_back(p);
      continue;
    }
    if (!seen.try_emplace(key.text, s.line).second) throw DescriptionError(s.line, key.text + " is already given");
    ExpectArgs(s, 1, 1);
    const Atom& a = s.atoms[1];
    if (key.is_word("kind")) {
      // The words stand for 0 and 1; other kinds can be given as a number.
      if (a.is_word("straight")) r.kind = 0;
      else if (a.is_word("smooth")) r.kind = 1;
      else r.kind = S32Arg(a);
    } else if (key.is_word("closed")) r.closed = SwitchArg(a);
    else if (key.is_word("precision")) r.precision = S32Arg(a);
    else if (key.is_word("count")) r.count = static_cast<std::uint32_t>(IntegerArg(a, 0, UINT32_MAX));
    else throw DescriptionError(s.line, "unknown statement '" + key.text + "' in a path");
  }
  return r;
}

} // namespace

// Reads all slots first and then writes the chunk at once, since paths hold no names that need the
// rest of the description.
void PackPaths(PackContext& context, const Statement& statement) {
  ExpectArgs(statement, 0, 0);
  ExpectBlock(statement);
  context.Once(statement);
  std::vector<std::optional<PathRecord>> slots;
  for (const Statement& inner : statement.block) {
    const Atom& key = inner.atoms.front();
    if (key.is_word("path")) {
      // Path walks the block without asking for it, so a path without braces is refused here.
      ExpectBlock(inner);
      slots.push_back(Path(inner));
    } else if (key.is_word("empty")) {
      ExpectNoBlock(inner);
      ExpectArgs(inner, 0, 0);
      // Keeps the position free, so the paths after it keep their numbers.
      slots.push_back(std::nullopt);
    } else {
      throw DescriptionError(inner.line, "unknown statement '" + key.text + "' in paths");
    }
  }
  PutPath(context.writer().add_chunk("PATH"), slots);
}

} // namespace solvane::gamedata::description
