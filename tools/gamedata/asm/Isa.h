// The instruction set as the assembler and the disassembler see it: the
// fields of an instruction word, the type letters, the named instance kinds
// and one row per mnemonic. Both directions read these tables, so text and
// words always agree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace solvane::gamedata::assembly {

// Instruction word fields.
inline constexpr std::uint32_t kOperandFlag = 1u << 30;
inline constexpr std::uint32_t kBreakByte = 0xFFu; // bits 24-31 of a break word
inline constexpr std::uint32_t kBranchMask = 0x7FFFFF; // low 23 bits: signed word offset

inline constexpr std::uint32_t Word(std::uint32_t opcode, std::uint32_t t1, std::uint32_t t2, std::uint32_t low,
                                    bool operand) {
  return (operand ? kOperandFlag : 0) | (opcode & 0x1F) << 24 | (t2 & 15) << 20 | (t1 & 15) << 16 | (low & 0xFFFF);
}
// A break word: bits 24-31 all set (which includes the operand flag, so t1
// must give the operand's size: 4 bytes for the asset operand, none else).
inline constexpr std::uint32_t BreakWord(std::uint32_t t1, std::uint32_t t2, std::uint32_t low) {
  return kBreakByte << 24 | (t2 & 15) << 20 | (t1 & 15) << 16 | (low & 0xFFFF);
}
inline constexpr std::uint32_t Opcode(std::uint32_t word) { return (word >> 24) & 0x1F; }
inline constexpr std::uint32_t Type1(std::uint32_t word) { return (word >> 16) & 15; }
inline constexpr std::uint32_t Type2(std::uint32_t word) { return (word >> 20) & 15; }
inline constexpr bool IsBreakWord(std::uint32_t word) { return word >> 24 == kBreakByte; }

// Data types (t1, t2).
enum Type : std::uint32_t {
  kDouble = 0,
  kFloat = 1,
  kInt32 = 2,
  kInt64 = 3,
  kBool = 4,
  kVariable = 5,
  kString = 6,
  kPatchString = 7,
  kImmediate = 15,
};

// Operand bytes that follow a word with the operand flag, by t1.
int OperandBytes(std::uint32_t type);
// Words taken by the instruction and its operand.
std::size_t InstructionWords(std::uint32_t word);

// Type suffix letters: d f i l b v s p e, or the type number 0-15.
std::optional<std::uint32_t> TypeFromSuffix(std::string_view suffix);
// The letter of a type, or its number when it has none.
std::string_view TypeSuffix(std::uint32_t type);

// Variable reference operand bits.
inline constexpr std::uint32_t kSlotMask = 0x07FFFFFF;
inline constexpr std::uint32_t kRefBit = 1u << 28;        // reference / nested / configurable cleared
inline constexpr std::uint32_t kKindInWordBit = 1u << 29; // clear: the instance kind is popped
inline constexpr std::uint32_t kInstanceIdBit = 1u << 30; // 100000 added to the kind
inline constexpr std::uint32_t kNoIndexBit = 1u << 31;    // clear: an array index is popped
inline constexpr std::int32_t kInstanceIdBase = 100000;

// Named instance kinds (self -1 ... static -16).
std::optional<std::int32_t> KindFromName(std::string_view name);
std::optional<std::string_view> KindName(std::int32_t kind);
inline constexpr std::int32_t kKindSelf = -1;
inline constexpr std::int32_t kKindGlobal = -5;
inline constexpr std::int32_t kKindBuiltin = -6;
inline constexpr std::int32_t kKindLocal = -7;
inline constexpr std::int32_t kKindArg = -13;

// Comparison kinds of cmp (bits 8-11): lt le eq ne ge gt = 1..6.
std::optional<std::uint32_t> ComparisonFromName(std::string_view name);
std::optional<std::string_view> ComparisonName(std::uint32_t kind);

// How a mnemonic's operands are written.
enum class Form {
  Push,        // push.T constant-or-variable
  PushVar,     // pushlocal/pushglobal/pushbuiltin [ref] var   (a bare name takes the default kind)
  PushImm,     // pushi N
  Pop,         // pop.T1.T2 [ref] var
  Rotate,      // rotate.T D P
  Dup,         // dup.T [COUNT]
  Swap,        // swap.T L M
  Plain,       // no operand: conv, arithmetic, neg, not, ret, exit, popnull
  Shr,         // shr.T1.T2 [signed]
  Compare,     // cmp.KIND.T1.T2
  Branch,      // b/bt/bf LABEL|OFFSET
  PushEnv,     // pushenv [struct] LABEL|OFFSET
  PopEnv,      // popenv LABEL|OFFSET | popenv break
  Call,        // call NAME|INDEX ARGC
  CallValue,   // callv ARGC
  Break,       // break [LOW]
  BreakUtility,// checkindex ... isnull: a break word with a fixed low half
  PushAsset,   // pushasset TYPE INDEX | pushasset script NAME
};

struct Mnemonic {
  std::string_view name;
  std::uint32_t opcode;
  Form form;
  int min_types; // type suffixes required ...
  int max_types; // ... and allowed
  std::uint32_t t1 = 0; // defaults when a suffix is left out
  std::uint32_t t2 = 0;
  std::int32_t value = 0; // default instance kind (PushVar), low half (BreakUtility)
};

std::span<const Mnemonic> Mnemonics();
const Mnemonic* FindMnemonic(std::string_view name);

// Utility break words: the low half of the break word and its operand type.
inline constexpr std::uint32_t kBreakT1 = kImmediate;      // no operand
inline constexpr std::uint32_t kBreakT2 = kImmediate;
inline constexpr std::uint32_t kAssetT1 = kInt32;           // 32-bit asset operand
inline constexpr std::int32_t kAssetLow = -11;
inline constexpr std::uint32_t kAssetScript = 5;            // reference type of a script

// popenv's break form: bits 16-23 = 0xF0.
inline constexpr std::uint32_t kPopEnvBreakBits = 0xF0u << 16;
// pushenv's struct form: bit 23.
inline constexpr std::uint32_t kPushEnvStructBit = 1u << 23;
// shr with bit 15: the sign bit is kept.
inline constexpr std::uint32_t kShrSignedBit = 1u << 15;
// dup's exchange form: bit 15.
inline constexpr std::uint32_t kSwapBit = 1u << 15;

} // namespace solvane::gamedata::assembly
