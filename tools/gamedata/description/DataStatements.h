#pragma once

namespace solvane::gamedata {
class ChunkBuilder;
}

namespace solvane::gamedata::description {

class PackContext;
struct Statement;

// Data statements (u8 .. f64, hex, bytes, zeros, string, string_index,
// label, offset, align) append to a chunk. Any directive that builds bytes
// can accept them. Returns false when the keyword is not a data statement.
bool PackDataStatement(PackContext& context, ChunkBuilder& chunk, const Statement& statement);

} // namespace solvane::gamedata::description
