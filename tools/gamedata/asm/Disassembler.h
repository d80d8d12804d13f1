// Code words back to assembly text, for test failure messages and dumps.
// Every line assembles back to exactly the words it came from: what has no
// regular spelling (stray bits, a cut-off operand) prints as `word 0x...`.
// Names are not in the words, so variables print by slot ("self.12") and
// calls by index; branches print their word offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace solvane::gamedata::assembly {

// The instruction at words[at] with its operand words; *taken receives the
// number of words it used (at least 1).
std::string DisassembleAt(std::span<const std::uint32_t> words, std::size_t at, std::size_t* taken);

// One line per instruction, each prefixed with its word index: "0004: bf 3".
std::string Listing(std::span<const std::uint32_t> words);

} // namespace solvane::gamedata::assembly
