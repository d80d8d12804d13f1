/*
 * Holds the tables that tie assembly text to instruction words, and the lookups over them.
 * Assembling goes from name to number and printing from number to name through the same rows, so a
 * changed entry changes both directions together. The lookups are linear scans that return the
 * first match and report a miss with an empty optional or a null pointer, leaving the error
 * message to the caller. The tables are constant, so views and pointers handed out stay valid for
 * the whole run.
 */
#include "gamedata/asm/Isa.h"

#include <array>
#include <charconv>
#include <string>

namespace solvane::gamedata::assembly {

namespace {

// Indexed by type code; 0 means no operand words follow. Sizes must stay multiples of 4, since
// InstructionWords divides by 4.
constexpr std::array<int, 16> kOperandBytes = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};

// Index = type code; empty: written as its number.
constexpr std::array<std::string_view, 16> kTypeLetters = {"d", "f", "i", "l", "b", "v", "s", "p",
                                                           "",  "",  "",  "",  "",  "",  "",  "e"};

// One name and its number, searched by either member.
struct NamedKind {
  std::string_view name;
  std::int32_t kind;
};

// Names and numbers must each stay unique, or text would not read back to the same kind. There is
// no row for -11 and -12; FormatVariable prints such kinds in brackets, as "[-11]".
constexpr NamedKind kKinds[] = {
    {"self", -1},   {"other", -2},  {"all", -3},    {"noone", -4}, {"global", -5},
    {"builtin", -6}, {"local", -7}, {"auto", -8},   {"target", -9}, {"keyed", -10},
    {"arg", -13},   {"unset", -14}, {"argument", -15}, {"static", -16},
};

// The position is the comparison kind. Kinds start at 1, so entry 0 is a filler that both lookups
// skip.
constexpr std::array<std::string_view, 7> kComparisons = {"", "lt", "le", "eq", "ne", "ge", "gt"};

using F = Form;

// clang-format off
constexpr Mnemonic kMnemonics[] = {
    // name           opcode form             types  t1          t2  value
    {"push",          0,  F::Push,            1, 2},
    {"pushlocal",     1,  F::PushVar,         0, 2,  kVariable,  0,  kKindLocal},
    {"pushglobal",    2,  F::PushVar,         0, 2,  kVariable,  0,  kKindGlobal},
    {"pushbuiltin",   3,  F::PushVar,         0, 2,  kVariable,  0,  kKindBuiltin},
    {"pushi",         4,  F::PushImm,         0, 2,  kImmediate},
    {"pop",           5,  F::Pop,             2, 2},
    {"rotate",        5,  F::Rotate,          1, 1,  kImmediate},
    {"dup",           6,  F::Dup,             1, 1},
    {"swap",          6,  F::Swap,            1, 1},
    {"conv",          7,  F::Plain,           2, 2},
    {"mul",           8,  F::Plain,           2, 2},
    {"div",           9,  F::Plain,           2, 2},
    {"rem",           10, F::Plain,           2, 2},
    {"mod",           11, F::Plain,           2, 2},
    {"add",           12, F::Plain,           2, 2},
    {"sub",           13, F::Plain,           2, 2},
    {"and",           14, F::Plain,           2, 2},
    {"or",            15, F::Plain,           2, 2},
    {"xor",           16, F::Plain,           2, 2},
    {"neg",           17, F::Plain,           1, 2},
    {"not",           18, F::Plain,           1, 2},
    {"shl",           19, F::Plain,           2, 2},
    {"shr",           20, F::Shr,             2, 2},
    {"cmp",           21, F::Compare,         2, 2},
    {"b",             22, F::Branch,          0, 0},
    {"bt",            23, F::Branch,          0, 0},
    {"bf",            24, F::Branch,          0, 0},
    {"call",          25, F::Call,            0, 0,  kInt32},
    {"callv",         25, F::CallValue,       0, 0,  kVariable},
    {"pushenv",       26, F::PushEnv,         0, 0},
    {"popenv",        27, F::PopEnv,          0, 0},
    {"ret",           28, F::Plain,           1, 2},
    {"exit",          29, F::Plain,           0, 2},
    {"popnull",       30, F::Plain,           1, 2},
    {"popnull31",     31, F::Plain,           1, 2},
    {"break",         31, F::Break,           0, 0},
    {"checkindex",    31, F::BreakUtility,    0, 0,  0, 0, -1},
    {"getelement",    31, F::BreakUtility,    0, 0,  0, 0, -2},
    {"setelement",    31, F::BreakUtility,    0, 0,  0, 0, -3},
    {"elementref",    31, F::BreakUtility,    0, 0,  0, 0, -4},
    {"arrayowner",    31, F::BreakUtility,    0, 0,  0, 0, -5},
    {"staticsready",  31, F::BreakUtility,    0, 0,  0, 0, -6},
    {"markstatics",   31, F::BreakUtility,    0, 0,  0, 0, -7},
    {"saveset",       31, F::BreakUtility,    0, 0,  0, 0, -8},
    {"restoreset",    31, F::BreakUtility,    0, 0,  0, 0, -9},
    {"isnull",        31, F::BreakUtility,    0, 0,  0, 0, -10},
    {"pushasset",     31, F::PushAsset,       0, 0},
};
// clang-format on

} // namespace

// The mask keeps the index inside the 16 entries whatever is passed in.
int OperandBytes(std::uint32_t type) { return kOperandBytes[type & 15]; }

// The type's size counts only when the operand flag is set: a flagged double takes 1 + 8 / 4 = 3
// words, a flagged int32 takes 2, and any word without the flag takes 1.
std::size_t InstructionWords(std::uint32_t word) {
  return 1 + ((word & kOperandFlag) ? static_cast<std::size_t>(OperandBytes(Type1(word))) / 4 : 0);
}

// Tries the letters first, then a decimal number, so "v" and "5" both give 5.
std::optional<std::uint32_t> TypeFromSuffix(std::string_view suffix) {
  for (std::uint32_t t = 0; t < kTypeLetters.size(); ++t)
    if (!kTypeLetters[t].empty() && kTypeLetters[t] == suffix) return t;
  std::uint32_t number = 0;
  auto [end, error] = std::from_chars(suffix.data(), suffix.data() + suffix.size(), number);
  // The whole suffix has to be digits and at most 15: "5x", "16" and an empty suffix, as left by a
  // doubled dot, are refused.
  if (suffix.empty() || error != std::errc() || end != suffix.data() + suffix.size() || number > 15)
    return std::nullopt;
  return number;
}

// Types 8 to 14 have no letter and come out as their number, which TypeFromSuffix reads back.
std::string_view TypeSuffix(std::uint32_t type) {
  // Static because the function returns a view: the digits must outlive the call.
  static const std::array<std::string, 16> numbers = [] {
    std::array<std::string, 16> out;
    for (std::size_t t = 0; t < out.size(); ++t) out[t] = std::to_string(t);
    return out;
  }();
  type &= 15;
  return kTypeLetters[type].empty() ? std::string_view(numbers[type]) : kTypeLetters[type];
}

// The match is exact, including case.
std::optional<std::int32_t> KindFromName(std::string_view name) {
  for (const NamedKind& k : kKinds)
    if (k.name == name) return k.kind;
  return std::nullopt;
}

std::optional<std::string_view> KindName(std::int32_t kind) {
  for (const NamedKind& k : kKinds)
    if (k.kind == kind) return k.name;
  return std::nullopt;
}

// Starts at 1 so that an empty name, as in "cmp..i.v", cannot match the filler at 0.
std::optional<std::uint32_t> ComparisonFromName(std::string_view name) {
  for (std::uint32_t k = 1; k < kComparisons.size(); ++k)
    if (kComparisons[k] == name) return k;
  return std::nullopt;
}

// 0 and anything above 6 have no name, so the caller must be ready for an empty result.
std::optional<std::string_view> ComparisonName(std::uint32_t kind) {
  if (kind >= 1 && kind < kComparisons.size()) return kComparisons[kind];
  return std::nullopt;
}

std::span<const Mnemonic> Mnemonics() { return kMnemonics; }

// Searches by name because opcodes repeat: pop and rotate are both 5, dup and swap both 6.
const Mnemonic* FindMnemonic(std::string_view name) {
  for (const Mnemonic& m : kMnemonics)
    if (m.name == name) return &m;
  return nullptr;
}

} // namespace solvane::gamedata::assembly
