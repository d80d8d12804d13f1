// Assembled code in files of the old code format (header version 14 and
// below): the runner renumbers old instruction words when it loads them, so
// the assembler's words are numbered the old way here.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "gamedata/asm/Assembler.h"

namespace solvane::gamedata::assembly {

// Rewrites the listed instructions in place. Throws DescriptionError at the
// line of an instruction the old format cannot hold (pushlocal, pushglobal,
// pushbuiltin, pushi, a comparison kind outside 1-6, a ref variable).
void ToOldFormat(std::vector<std::uint32_t>& words, std::span<const InstructionAt> instructions,
                 std::span<const CodeSite> variables);

} // namespace solvane::gamedata::assembly
