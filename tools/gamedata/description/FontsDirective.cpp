// fonts { [layout current|old]
//   font "NAME"|none { typeface "T"|none; size X; bold on|off; italic on|off;
//                      first N; last N; charset N; antialias N; page LABEL|none|N;
//                      scale X Y; ascender_offset N; ascender N; sdf_spread N;
//                      line_height N;
//                      glyph CHAR X Y W H SHIFT OFFSET YOFFSET [kern PREV AMOUNT]... } ...
//   empty }
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "gamedata/GameDataWriter.h"
#include "gamedata/chunks/Font.h"
#include "gamedata/description/PackContext.h"
#include "gamedata/description/Syntax.h"
#include "gamedata/description/Values.h"

namespace solvane::gamedata::description {

namespace {

// The limits passed to IntegerArg match the target type, so the cast loses nothing.
std::int16_t S16(const Atom& atom) { return static_cast<std::int16_t>(IntegerArg(atom, INT16_MIN, INT16_MAX)); }

// A character: a number, or a quoted string holding one UTF-8 character.
std::uint16_t CharArg(const Atom& atom) {
  // Quoting matters: the bare word 5 is code 5, while "5" in quotes is the digit character, code
  // 0x35.
  if (atom.is_word()) return static_cast<std::uint16_t>(IntegerArg(atom, 0, 0xFFFF));
  const std::string& t = atom.text;
  std::uint32_t code = 0;
  std::size_t n = 0;
  if (!t.empty()) {
    const auto b = static_cast<std::uint8_t>(t[0]);
    // The lead byte tells the length of the sequence. A stray continuation byte or the lead of a
    // four-byte sequence gives 0 and is refused below, as codes above 0xFFFF do not fit the
    // result.
    n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 0;
    // Drops the length bits of the lead byte; each following byte then adds six bits. For C3 A9
    // this is 3, then 3 << 6 | 0x29 = 0xE9.
    code = n == 1 ? b : n == 2 ? b & 0x1Fu : b & 0x0Fu;
    for (std::size_t i = 1; i < n && i < t.size(); ++i) code = code << 6 | (static_cast<std::uint8_t>(t[i]) & 0x3Fu);
  }
  // Refuses an empty string, a sequence cut short and text of more than one character.
  if (n == 0 || t.size() != n) throw DescriptionError(atom.line, "a glyph's character is a number or one character of the Basic Multilingual Plane");
  return static_cast<std::uint16_t>(code);
}

FontGlyphRecord Glyph(const Statement& s) {
  // The keyword and eight values make 9 atoms, and each kerning triple adds 3, so 9, 12 and 15 are
  // valid sizes. The indexing below depends on this check.
  if (s.atoms.size() < 9 || (s.atoms.size() - 9) % 3 != 0)
    throw DescriptionError(s.line, "glyph takes CHAR X Y W H SHIFT OFFSET YOFFSET and kern PREV AMOUNT triples");
  FontGlyphRecord g;
  g.ch = CharArg(s.atoms[1]);
  g.x = S16(s.atoms[2]);
  g.y = S16(s.atoms[3]);
  g.w = S16(s.atoms[4]);
  g.h = S16(s.atoms[5]);
  g.shift = S16(s.atoms[6]);
  g.offset = S16(s.atoms[7]);
  g.yoffset = S16(s.atoms[8]);
  for (std::size_t i = 9; i < s.atoms.size(); i += 3) {
    if (!s.atoms[i].is_word("kern")) throw DescriptionError(s.atoms[i].line, "expected kern PREV AMOUNT");
    // The previous character is stored signed, so codes from 0x8000 up become negative with the
    // same 16 bits: 0x8000 is stored as -32768.
    g.kerning.push_back({static_cast<std::int16_t>(CharArg(s.atoms[i + 1])), S16(s.atoms[i + 2])});
  }
  return g;
}

// Fills one record from a font block. Settings that are not given keep the defaults of FontRecord.
// Glyphs may repeat and keep their order, while any other key is allowed once.
FontRecord Font(PackContext& context, const Statement& statement) {
  ExpectArgs(statement, 1, 1);
  FontRecord r;
  r.name = OptionalStringArg(statement.atoms[1]);
  std::map<std::string, int, std::less<>> seen;
  for (const Statement& s : statement.block) {
    ExpectNoBlock(s);
    const Atom& key = s.atoms.front();
    if (key.is_word("glyph")) {
      r.glyphs.push_back(Glyph(s));
      continue;
    }
    if (!seen.try_emplace(key.text, s.line).second) throw DescriptionError(s.line, key.text + " is already given");
    const bool pair = key.is_word("scale");
    // Guarantees the atoms read below: scale needs two values, the other settings one.
    ExpectArgs(s, pair ? 2 : 1, pair ? 2 : 1);
    const Atom& a = s.atoms[1];
    if (key.is_word("typeface")) r.typeface = OptionalStringArg(a);
    else if (key.is_word("size")) r.size = static_cast<float>(FloatArg(a));
    else if (key.is_word("bold")) r.bold = SwitchArg(a);
    else if (key.is_word("italic")) r.italic = SwitchArg(a);
    else if (key.is_word("first")) r.first = static_cast<std::uint16_t>(IntegerArg(a, 0, 0xFFFF));
    else if (key.is_word("last")) r.last = static_cast<std::uint32_t>(IntegerArg(a, 0, UINT32_MAX));
    else if (key.is_word("charset")) r.charset = static_cast<std::uint8_t>(IntegerArg(a, 0, 255));
    else if (key.is_word("antialias")) r.antialias = static_cast<std::uint8_t>(IntegerArg(a, 0, 254));
    else if (key.is_word("page")) {
      // A page is nothing, a raw offset or a label, and a leading digit decides between the last
      // two: "page 64" sets offset 64, "page sheet" refers to the label sheet. A label that starts
      // with a digit cannot be used here.
      if (a.is_word("none")) r.page = {};
      else if (!a.text.empty() && a.text[0] >= '0' && a.text[0] <= '9') r.page.offset = static_cast<std::uint32_t>(IntegerArg(a, 0, UINT32_MAX));
      else {
        r.page.label = WordArg(a);
        // The line goes along with the name so that the use of the label can be traced to this
        // place in the text.
        context.ReferenceLabel(*r.page.label, a.line);
      }
    } else if (key.is_word("scale")) {
      r.scale_x = static_cast<float>(FloatArg(a));
      r.scale_y = static_cast<float>(FloatArg(s.atoms[2]));
    } else if (key.is_word("ascender_offset")) r.ascender_offset = S32Arg(a);
    else if (key.is_word("ascender")) r.ascender = S32Arg(a);
    else if (key.is_word("sdf_spread")) r.sdf_spread = S32Arg(a);
    else if (key.is_word("line_height")) r.line_height = S32Arg(a);
    else throw DescriptionError(s.line, "unknown statement '" + key.text + "' in a font");
  }
  return r;
}

} // namespace

// Collects all slots first and adds the FONT chunk last, so layout may stand anywhere in the block
// and still applies to every font.
void PackFonts(PackContext& context, const Statement& statement) {
  ExpectArgs(statement, 0, 0);
  ExpectBlock(statement);
  context.Once(statement);
  FontLayout layout = FontLayout::Current;
  std::vector<std::optional<FontRecord>> slots;
  for (const Statement& inner : statement.block) {
    const Atom& key = inner.atoms.front();
    if (key.is_word("layout")) {
      ExpectNoBlock(inner);
      ExpectArgs(inner, 1, 1);
      if (inner.atoms[1].is_word("current")) layout = FontLayout::Current;
      else if (inner.atoms[1].is_word("old")) layout = FontLayout::Old;
      else throw DescriptionError(inner.line, "layout is current or old");
    } else if (key.is_word("font")) {
      // Font reads the block without checking that there is one, so the check has to come first.
      ExpectBlock(inner);
      slots.push_back(Font(context, inner));
    } else if (key.is_word("empty")) {
      ExpectNoBlock(inner);
      ExpectArgs(inner, 0, 0);
      // An empty slot holds its place in the list: with font, empty, font the last font has index
      // 2, not 1.
      slots.push_back(std::nullopt);
    } else {
      throw DescriptionError(inner.line, "unknown statement '" + key.text + "' in fonts");
    }
  }
  PutFont(context.writer().add_chunk("FONT"), layout, slots);
}

} // namespace solvane::gamedata::description
