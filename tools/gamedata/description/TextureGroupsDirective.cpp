// texture_groups { [version N]
//   group "NAME" { directory "DIR"; extension ".EXT"; load_type N;
//                  textures N...; sprites N...; fonts N...; tilesets N... } ... }
#include <cstdint>
#include <map>
#include <string>

#include "gamedata/GameDataWriter.h"
#include "gamedata/chunks/Tgin.h"
#include "gamedata/description/PackContext.h"
#include "gamedata/description/Syntax.h"
#include "gamedata/description/Values.h"

namespace solvane::gamedata::description {

namespace {

// Reads every atom after the keyword as a number: "textures 3 7" gives 3, 7, and the keyword alone
// gives an empty list.
std::vector<std::uint32_t> Numbers(const Statement& s)
{
  std::vector<std::uint32_t> out;
  for (std::size_t i = 1; i < s.atoms.size(); ++i) out.push_back(static_cast<std::uint32_t>(IntegerArg(s.atoms[i], 0, UINT32_MAX)));
  return out;
}

// Builds one group from its block. The fields may come in any order, and one that is left out
// keeps the value TextureGroup starts with.
TextureGroup Group(const Statement& statement)
{
  ExpectArgs(statement, 1, 1);
  TextureGroup g;
  g.name = StringArg(statement.atoms[1]);
  std::map<std::string, int, std::less<>> seen;
  for (const Statement& s : statement.block) {
    ExpectNoBlock(s);
    const Atom& key = s.atoms.front();
    // Each keyword may appear once in a group, so a list must be complete in its one statement:
    // "textures 1 2" is accepted, while "textures 1" followed by "textures 2" is refused.
    if (!seen.try_emplace(key.text, s.line).second) throw DescriptionError(s.line, key.text + " is already given");
    if (key.is_word("directory")) {
      ExpectArgs(s, 1, 1);
      g.directory = StringArg(s.atoms[1]);
    } else if (key.is_word("extension")) {
      ExpectArgs(s, 1, 1);
      g.extension = StringArg(s.atoms[1]);
    } else if (key.is_word("load_type")) {
      ExpectArgs(s, 1, 1);
      g.load_type = static_cast<std::uint32_t>(IntegerArg(s.atoms[1], 0, UINT32_MAX));
    } else if (key.is_word("textures")) {
      g.textures = Numbers(s);
    } else if (key.is_word("sprites")) {
      g.sprites = Numbers(s);
    } else if (key.is_word("fonts")) {
      g.fonts = Numbers(s);
    } else if (key.is_word("tilesets")) {
      g.tilesets = Numbers(s);
    } else {
      throw DescriptionError(s.line, "unknown statement '" + key.text + "' in a texture group");
    }
  }
  return g;
}

} // namespace

void PackTextureGroups(PackContext& context, const Statement& statement)
{
  ExpectArgs(statement, 0, 0);
  ExpectBlock(statement);
  context.Once(statement);
  // Used when the block gives no version.
  std::uint32_t version = 1;
  std::vector<TextureGroup> groups;
  for (const Statement& inner : statement.block) {
    const Atom& key = inner.atoms.front();
    if (key.is_word("version")) {
      ExpectNoBlock(inner);
      ExpectArgs(inner, 1, 1);
      version = static_cast<std::uint32_t>(IntegerArg(inner.atoms[1], 0, UINT32_MAX));
    } else if (key.is_word("group")) {
      // Groups are kept in the order written, and names are not compared with each other here.
      groups.push_back(Group(inner));
    } else {
      throw DescriptionError(inner.line, "unknown statement '" + key.text + "' in texture_groups");
    }
  }
  // Written after the loop, so the version applies to the chunk wherever it stands among the
  // groups, and a fault in any group throws before TGIN is added.
  PutTgin(context.writer().add_chunk("TGIN"), version, groups);
}

} // namespace solvane::gamedata::description
