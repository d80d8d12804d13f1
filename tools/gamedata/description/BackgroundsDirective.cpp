// backgrounds {
//   tileset "NAME"|none { page LABEL|none|N; transparent on|off; smooth on|off;
//                         preload on|off; version N; size W H; separator X Y;
//                         border X Y; columns N; sprite N; frame_length US;
//                         tile ID...; frame_count N; tile_count N } ...
//   empty }
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "gamedata/GameDataWriter.h"
#include "gamedata/chunks/Bgnd.h"
#include "gamedata/description/PackContext.h"
#include "gamedata/description/Syntax.h"
#include "gamedata/description/Values.h"

namespace solvane::gamedata::description {

namespace {


// Reads one tileset block. The caller has already checked that the block is there. Fields that are
// not given keep the defaults of TilesetRecord.
TilesetRecord Tileset(PackContext& context, const Statement& statement) {
  ExpectArgs(statement, 1, 1);
  TilesetRecord r;
  r.name = OptionalStringArg(statement.atoms[1]);
  // Holds the keywords already given, so each setting can appear once. Tile rows are handled
  // before this check and can repeat.
  std::map<std::string, int, std::less<>> seen;
  for (const Statement& s : statement.block) {
    ExpectNoBlock(s);
    const Atom& key = s.atoms.front();
    if (key.is_word("tile")) {
      // One tile statement is one tile, and its arguments are that tile's frames in order.
      ExpectArgs(s, 1, 4096);
      std::vector<std::uint32_t> row;
      for (std::size_t i = 1; i < s.atoms.size(); ++i)
        row.push_back(static_cast<std::uint32_t>(IntegerArg(s.atoms[i], 0, UINT32_MAX)));
      // The first row fixes the number of frames and later rows are compared with it: after "tile
      // 1 2", a "tile 3" is an error. This keeps the table rectangular.
      if (!r.tiles.empty() && row.size() != r.tiles.front().size())
        throw DescriptionError(s.line, "every tile has as many frames as the first");
      r.tiles.push_back(std::move(row));
      continue;
    }
    if (!seen.try_emplace(key.text, s.line).second) throw DescriptionError(s.line, key.text + " is already given");
    // Three keywords take two values and the others one. The exact count is checked here, before
    // the branches below read s.atoms[2] without a test of their own.
    const bool pair = key.is_word("size") || key.is_word("separator") || key.is_word("border");
    ExpectArgs(s, pair ? 2 : 1, pair ? 2 : 1);
    const Atom& a = s.atoms[1];
    // A page is none, a number or a label. A leading digit decides for a number, which is stored
    // as a raw offset, so a label starting with a digit can't be used here. A label is also
    // reported to the context with its line, as it may be declared elsewhere in the description.
    if (key.is_word("page")) {
      if (a.is_word("none")) r.page = {};
      else if (!a.text.empty() && a.text[0] >= '0' && a.text[0] <= '9')
        r.page.offset = static_cast<std::uint32_t>(IntegerArg(a, 0, UINT32_MAX));
      else {
        r.page.label = WordArg(a);
        context.ReferenceLabel(*r.page.label, a.line);
      }
    } else if (key.is_word("transparent")) r.transparent = SwitchArg(a);
    else if (key.is_word("smooth")) r.smooth = SwitchArg(a);
    else if (key.is_word("preload")) r.preload = SwitchArg(a);
    else if (key.is_word("version")) r.version = S32Arg(a);
    else if (key.is_word("size")) r.tile_width = S32Arg(a), r.tile_height = S32Arg(s.atoms[2]);
    else if (key.is_word("separator")) r.separator_x = S32Arg(a), r.separator_y = S32Arg(s.atoms[2]);
    else if (key.is_word("border")) r.border_x = S32Arg(a), r.border_y = S32Arg(s.atoms[2]);
    else if (key.is_word("columns")) r.columns = S32Arg(a);
    else if (key.is_word("sprite")) r.sprite = S32Arg(a);
    else if (key.is_word("frame_length")) r.frame_length = static_cast<std::int64_t>(IntegerArg(a, INT64_MIN, INT64_MAX));
    else if (key.is_word("frame_count")) r.frame_count = S32Arg(a);
    else if (key.is_word("tile_count")) r.tile_count = S32Arg(a);
    else throw DescriptionError(s.line, "unknown statement '" + key.text + "' in a tileset");
  }
  return r;
}

} // namespace

void PackBackgrounds(PackContext& context, const Statement& statement) {
  ExpectArgs(statement, 0, 0);
  ExpectBlock(statement);
  context.Once(statement);
  // An empty statement adds a slot without a record, so later tilesets keep their position:
  // tileset, empty, tileset puts the second one in slot 2.
  std::vector<std::optional<TilesetRecord>> slots;
  for (const Statement& inner : statement.block) {
    const Atom& key = inner.atoms.front();
    if (key.is_word("tileset")) {
      ExpectBlock(inner);
      slots.push_back(Tileset(context, inner));
    } else if (key.is_word("empty")) {
      ExpectNoBlock(inner);
      ExpectArgs(inner, 0, 0);
      slots.push_back(std::nullopt);
    } else {
      throw DescriptionError(inner.line, "unknown statement '" + key.text + "' in backgrounds");
    }
  }
  // Added after the loop, so an error in any tileset is thrown before BGND exists. The chunk's
  // place among the others is that of this directive.
  PutBgnd(context.writer().add_chunk("BGND"), slots);
}

} // namespace solvane::gamedata::description
