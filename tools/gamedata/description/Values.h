#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace solvane::gamedata::description {

struct Atom;
struct Statement;

// Argument helpers shared by the directives. All throw DescriptionError at
// the atom's line.

// An integer (decimal, 0x hex or 0b binary, optional sign) between min and
// max, returned as its two's complement bits.
std::uint64_t IntegerArg(const Atom& atom, std::int64_t min, std::uint64_t max);
// A signed 32-bit integer.
inline std::int32_t S32Arg(const Atom& atom) { return static_cast<std::int32_t>(IntegerArg(atom, INT32_MIN, INT32_MAX)); }
// An integer that fits an N-bit field, signed or unsigned: -2^(N-1) .. 2^N-1.
std::uint64_t FieldArg(const Atom& atom, int bits);
double FloatArg(const Atom& atom);
// A quoted string.
const std::string& StringArg(const Atom& atom);
// A quoted string, or the word none (nullopt).
std::optional<std::string> OptionalStringArg(const Atom& atom);
// A word such as a label name or a keyword.
const std::string& WordArg(const Atom& atom);
// on/off, yes/no, true/false.
bool SwitchArg(const Atom& atom);
// Hexadecimal digits, whitespace allowed between byte pairs.
std::vector<std::uint8_t> HexArg(const Atom& atom);

// No upper bound on how often a statement may repeat.
inline constexpr std::size_t kMany = SIZE_MAX;

// Checks the number of atoms after the keyword and the absence or presence of a block.
void ExpectArgs(const Statement& statement, std::size_t min, std::size_t max);
void ExpectNoBlock(const Statement& statement);
void ExpectBlock(const Statement& statement);

} // namespace solvane::gamedata::description
