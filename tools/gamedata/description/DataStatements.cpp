/*
 * Turns data statements such as u8, string or offset into content of a chunk. PackDataStatement
 * looks up the keyword in a table, checks the arguments against the limits given there and calls
 * the entry's handler, which appends to the builder. Handlers rely on those checks and read their
 * arguments without testing that they exist. Labels and offsets also go through the PackContext,
 * which ties together names used in different directives.
 */
#include "gamedata/description/DataStatements.h"

#include <cstdint>
#include <string_view>

#include "gamedata/ChunkBuilder.h"
#include "gamedata/GameDataError.h"
#include "gamedata/description/PackContext.h"
#include "gamedata/description/Syntax.h"
#include "gamedata/description/Values.h"

namespace solvane::gamedata::description {

namespace {

// Limits that keep a typo from asking for gigabytes.
constexpr std::uint64_t kMaxZeros = std::uint64_t{1} << 26;
constexpr std::uint64_t kMaxAlignment = std::uint64_t{1} << 16;

using Handler = void (*)(PackContext&, ChunkBuilder&, const Statement&);

// The limits count the arguments only, not the keyword, so min_args of 1 makes atoms[1] valid in
// the handler.
struct DataStatement {
  std::string_view name;
  std::size_t min_args;
  std::size_t max_args;
  Handler handler;
};

// Writes each value with its lowest byte first: u16 0x1234 gives 34 12. The signed and unsigned
// keywords of a width share one instantiation, so s8 accepts exactly what u8 does.
template <int Bits>
void PutIntegers(PackContext&, ChunkBuilder& chunk, const Statement& statement) {
  for (std::size_t i = 1; i < statement.atoms.size(); ++i) {
    std::uint64_t value = FieldArg(statement.atoms[i], Bits);
    for (int shift = 0; shift < Bits; shift += 8) chunk.put_u8(static_cast<std::uint8_t>(value >> shift));
  }
}

void PutF32(PackContext&, ChunkBuilder& chunk, const Statement& statement) {
  for (std::size_t i = 1; i < statement.atoms.size(); ++i) chunk.put_f32(static_cast<float>(FloatArg(statement.atoms[i])));
}

void PutF64(PackContext&, ChunkBuilder& chunk, const Statement& statement) {
  for (std::size_t i = 1; i < statement.atoms.size(); ++i) chunk.put_f64(FloatArg(statement.atoms[i]));
}

void PutHex(PackContext&, ChunkBuilder& chunk, const Statement& statement) {
  for (std::size_t i = 1; i < statement.atoms.size(); ++i) chunk.put_bytes(HexArg(statement.atoms[i]));
}

// Serves the bytes keyword, whose arguments are strings; hex digits go through PutHex.
void PutText(PackContext&, ChunkBuilder& chunk, const Statement& statement) {
  for (std::size_t i = 1; i < statement.atoms.size(); ++i) chunk.put_text(StringArg(statement.atoms[i]));
}

// The limit is 67,108,864 bytes (64 MiB) for one statement.
void PutZeros(PackContext&, ChunkBuilder& chunk, const Statement& statement) {
  chunk.put_zeros(IntegerArg(statement.atoms[1], 0, kMaxZeros));
}

// An argument without a string is passed on as nullopt, which keeps it apart from an empty string.
void PutStringFields(PackContext&, ChunkBuilder& chunk, const Statement& statement) {
  for (std::size_t i = 1; i < statement.atoms.size(); ++i) {
    std::optional<std::string> text = OptionalStringArg(statement.atoms[i]);
    if (text)
      chunk.put_string(std::string_view(*text));
    else
      chunk.put_string(std::nullopt);
  }
}

void PutStringIndices(PackContext&, ChunkBuilder& chunk, const Statement& statement) {
  for (std::size_t i = 1; i < statement.atoms.size(); ++i) chunk.put_string_index(StringArg(statement.atoms[i]));
}

void PutLabel(PackContext& context, ChunkBuilder& chunk, const Statement& statement) {
  context.MarkLabel(chunk, WordArg(statement.atoms[1]), statement.line);
}

// The reference is reported with its line before the offset is put, and the label may be marked
// later or in another chunk. The addend is 0 unless given and can be negative.
void PutOffset(PackContext& context, ChunkBuilder& chunk, const Statement& statement) {
  const std::string& name = WordArg(statement.atoms[1]);
  std::int64_t addend = 0;
  if (statement.atoms.size() > 2)
    addend = static_cast<std::int64_t>(IntegerArg(statement.atoms[2], INT32_MIN, INT32_MAX));
  context.ReferenceLabel(name, statement.line);
  chunk.put_offset(name, addend);
}

void PutAlign(PackContext&, ChunkBuilder& chunk, const Statement& statement) {
  // The lower bound of 1 rejects an alignment of zero; the upper one is 65536.
  chunk.align(static_cast<std::uint32_t>(IntegerArg(statement.atoms[1], 1, kMaxAlignment)));
}

// A new keyword needs only a row here. Names must differ, since the search stops at the first
// match.
constexpr DataStatement kStatements[] = {
    {"u8", 1, kMany, &PutIntegers<8>},     {"s8", 1, kMany, &PutIntegers<8>},
    {"u16", 1, kMany, &PutIntegers<16>},   {"s16", 1, kMany, &PutIntegers<16>},
    {"u32", 1, kMany, &PutIntegers<32>},   {"s32", 1, kMany, &PutIntegers<32>},
    {"u64", 1, kMany, &PutIntegers<64>},   {"s64", 1, kMany, &PutIntegers<64>},
    {"f32", 1, kMany, &PutF32},            {"f64", 1, kMany, &PutF64},
    {"hex", 1, kMany, &PutHex},            {"bytes", 1, kMany, &PutText},
    {"zeros", 1, 1, &PutZeros},            {"string", 1, kMany, &PutStringFields},
    {"string_index", 1, kMany, &PutStringIndices},
    {"label", 1, 1, &PutLabel},            {"offset", 1, 2, &PutOffset},
    {"align", 1, 1, &PutAlign},
};

} // namespace

// False means that the keyword isn't a data statement, and the caller then reports it with the
// name of its own directive. A known keyword with bad arguments throws instead.
bool PackDataStatement(PackContext& context, ChunkBuilder& chunk, const Statement& statement) {
  const Atom& keyword = statement.atoms.front();
  // Quoted strings are never keywords, even when their text matches a name in the table.
  if (!keyword.is_word()) return false;
  for (const DataStatement& entry : kStatements) {
    if (keyword.text != entry.name) continue;
    ExpectArgs(statement, entry.min_args, entry.max_args);
    ExpectNoBlock(statement);
    // An error from the builder is thrown again with the statement's line, so that the message
    // points into the description.
    try {
      entry.handler(context, chunk, statement);
    } catch (const GameDataError& error) {
      throw DescriptionError(statement.line, error.what());
    }
    return true;
  }
  return false;
}

} // namespace solvane::gamedata::description
