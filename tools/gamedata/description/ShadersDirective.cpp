// shaders {
//   shader "name"|none|N {
//     vertex TEXT; fragment TEXT; source I TEXT    (TEXT: "text", none, or an offset N)
//     type N; attributes TEXT ...; extension VERSION; block I "hex"
//     attribute_count N; at N                      (broken files)
//   }
//   empty
//   count N                                        (broken files)
// }
#include <cctype>
#include <cstdint>
#include <optional>
#include <string>

#include "gamedata/GameDataWriter.h"
#include "gamedata/chunks/Shdr.h"
#include "gamedata/description/PackContext.h"
#include "gamedata/description/Syntax.h"
#include "gamedata/description/Values.h"

namespace solvane::gamedata::description {

namespace {

// Tells an offset from a name or the word none. Only bare words count, so the quoted "12" remains
// text. The cast is needed because std::isdigit is undefined for negative char values, which bytes
// above 0x7F can be.
bool LooksNumeric(const Atom& atom) {
  return atom.is_word() && !atom.text.empty() && (std::isdigit(static_cast<unsigned char>(atom.text[0])) || atom.text[0] == '-');
}

// Fills exactly one side of the field: raw for a number, text for a quoted string or none. A word
// starting with '-' also goes down the number path, where the range from 0 refuses a negative
// value.
ShaderText TextArg(const Atom& atom) {
  ShaderText field;
  if (LooksNumeric(atom))
    field.raw = static_cast<std::uint32_t>(IntegerArg(atom, 0, 0xFFFFFFFFu));
  else
    field.text = OptionalStringArg(atom);
  return field;
}

ShaderRecord ShaderArgs(const Statement& s) {
  ExpectArgs(s, 1, 1);
  ShaderRecord record;
  record.name = TextArg(s.atoms[1]);
  // The block is optional: a shader with nothing but a name or an offset keeps the defaults of
  // every other field.
  if (!s.has_block) return record;
  for (const Statement& inner : s.block) {
    ExpectNoBlock(inner);
    const Atom& keyword = inner.atoms.front();
    if (keyword.is_word("vertex") || keyword.is_word("fragment")) {
      ExpectArgs(inner, 1, 1);
      // vertex and fragment are short names for sources 0 and 1. They share those slots with
      // `source 0` and `source 1`, and the last statement to set a slot wins.
      record.sources[keyword.is_word("vertex") ? 0 : 1] = TextArg(inner.atoms[1]);
    } else if (keyword.is_word("source")) {
      ExpectArgs(inner, 2, 2);
      // The bounds passed to IntegerArg, here and for `block`, are what keeps the index inside the
      // array, so they must change together with the array's size.
      record.sources[IntegerArg(inner.atoms[1], 0, 7)] = TextArg(inner.atoms[2]);
    } else if (keyword.is_word("type")) {
      ExpectArgs(inner, 1, 1);
      record.type = static_cast<std::uint32_t>(IntegerArg(inner.atoms[1], 0, 0x7FFFFFFF));
    } else if (keyword.is_word("attributes")) {
      ExpectArgs(inner, 0, 4096);
      // Appends, so several `attributes` statements build one list in the order written. A line
      // without arguments adds nothing.
      for (std::size_t i = 1; i < inner.atoms.size(); ++i) record.attributes.push_back(TextArg(inner.atoms[i]));
    } else if (keyword.is_word("extension")) {
      ExpectArgs(inner, 1, 1);
      record.extension = static_cast<std::int32_t>(FieldArg(inner.atoms[1], 32));
    } else if (keyword.is_word("block")) {
      ExpectArgs(inner, 2, 2);
      record.blocks[IntegerArg(inner.atoms[1], 0, 3)] = HexArg(inner.atoms[2]);
    } else if (keyword.is_word("attribute_count")) {
      ExpectArgs(inner, 1, 1);
      // Stored apart from the attribute list, which makes it possible to write a count that
      // differs from the real one.
      record.attribute_count = static_cast<std::uint32_t>(FieldArg(inner.atoms[1], 32));
    } else if (keyword.is_word("at")) {
      ExpectArgs(inner, 1, 1);
      record.at = static_cast<std::uint32_t>(FieldArg(inner.atoms[1], 32));
    } else {
      throw DescriptionError(inner.line, "unknown statement '" + keyword.text + "' in shader");
    }
  }
  return record;
}

} // namespace

// A slot's position is the shader's number, and `empty` holds a place. `count` takes up no slot;
// it only sets a separate field of the chunk data. PutShdr runs last, when all slots and the count
// are known.
void PackShaders(PackContext& context, const Statement& statement) {
  ExpectArgs(statement, 0, 0);
  ExpectBlock(statement);
  context.Once(statement);
  ShadersChunk shaders;
  for (const Statement& inner : statement.block) {
    const Atom& keyword = inner.atoms.front();
    if (keyword.is_word("shader")) {
      shaders.slots.push_back(ShaderArgs(inner));
    } else if (keyword.is_word("empty")) {
      ExpectArgs(inner, 0, 0);
      ExpectNoBlock(inner);
      shaders.slots.push_back(std::nullopt);
    } else if (keyword.is_word("count")) {
      ExpectArgs(inner, 1, 1);
      ExpectNoBlock(inner);
      shaders.count = static_cast<std::uint32_t>(FieldArg(inner.atoms[1], 32));
    } else {
      throw DescriptionError(inner.line, "unknown statement '" + keyword.text + "' in shaders");
    }
  }
  PutShdr(context.writer().add_chunk("SHDR"), shaders);
}

} // namespace solvane::gamedata::description
