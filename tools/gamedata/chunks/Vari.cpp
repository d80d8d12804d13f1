/*
 * Writes the variable chunk of a program: in the sub-function format a header of three counts,
 * then one record for each variable. PlanChains runs first, and its variable_counts run parallel
 * to program.variables, so index i means the same variable in both. Values set in the program or
 * record win over the computed ones.
 */
#include "gamedata/chunks/Vari.h"

#include <algorithm>

#include "gamedata/ChunkBuilder.h"
#include "gamedata/chunks/Code.h"
#include "gamedata/chunks/CodeChains.h"

namespace solvane::gamedata {

namespace {

std::uint32_t CountOfKind(const CodeProgram& program, std::int32_t kind) {
  return static_cast<std::uint32_t>(std::count_if(program.variables.begin(), program.variables.end(),
                                                  [kind](const VariableRecord& r) { return r.kind == kind; }));
}

// An empty program gives 0.
std::uint32_t LargestLocals(const CodeProgram& program) {
  std::uint32_t largest = 0;
  for (const CodeEntry& entry : program.entries) largest = std::max<std::uint32_t>(largest, entry.locals);
  return largest;
}

} // namespace

void PutVari(ChunkBuilder& chunk, const CodeProgram& program) {
  const ChainPlan plan = PlanChains(program);
  const bool sub = program.format == CodeFormat::SubFunctions;
  if (sub) {
    chunk.put_u32(program.globals.value_or(CountOfKind(program, kVariableKindGlobal)));
    chunk.put_u32(program.instances.value_or(CountOfKind(program, kVariableKindSelf)));
    chunk.put_u32(program.locals.value_or(LargestLocals(program)));
  }
  for (std::size_t i = 0; i < program.variables.size(); ++i) {
    const VariableRecord& record = program.variables[i];
    chunk.put_string(std::string_view(record.name));
    if (sub) {
      chunk.put_s32(record.kind);
      chunk.put_s32(record.id);
    }
    chunk.put_u32(record.count.value_or(static_cast<std::uint32_t>(plan.variable_counts[i])));
    // The test uses the planned count, not record.count, so overriding the count leaves the first
    // offset alone. A variable with no sites has no site 0 to point at and gets 0.
    if (record.first)
      chunk.put_u32(*record.first);
    else if (plan.variable_counts[i] > 0)
      chunk.put_offset(VariableSiteLabel(i, 0));
    else
      chunk.put_u32(0);
  }
}

} // namespace solvane::gamedata
