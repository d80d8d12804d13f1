/*
 * Writes one record for each function of a program: its name, how often the code uses it and where
 * the first use sits. Counts come from the chain plan; the position is a label this code refers to
 * but does not mark itself.
 */
#include "gamedata/chunks/Func.h"

#include "gamedata/ChunkBuilder.h"
#include "gamedata/chunks/Code.h"
#include "gamedata/chunks/CodeChains.h"

namespace solvane::gamedata {

void PutFunc(ChunkBuilder& chunk, const CodeProgram& program) {
  const ChainPlan plan = PlanChains(program);
  const bool sub = program.format == CodeFormat::SubFunctions;
  if (sub) chunk.put_u32(static_cast<std::uint32_t>(program.functions.size()));
  for (std::size_t i = 0; i < program.functions.size(); ++i) {
    const FunctionRecord& record = program.functions[i];
    chunk.put_string(std::string_view(record.name));
    // An overriding count changes only this number; the position below still follows the planned
    // count.
    chunk.put_u32(record.count.value_or(static_cast<std::uint32_t>(plan.function_counts[i])));
    if (record.first)
      chunk.put_u32(*record.first);
    else if (plan.function_counts[i] > 0)
      // The sub-function format points at the operand, the old one at the instruction.
      chunk.put_offset(FunctionSiteLabel(i, 0), sub ? 4 : 0);
    else
      chunk.put_u32(0);
  }
}

} // namespace solvane::gamedata
