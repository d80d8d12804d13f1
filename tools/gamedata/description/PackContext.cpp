#include "gamedata/description/PackContext.h"

#include "gamedata/ChunkBuilder.h"
#include "gamedata/description/Syntax.h"

namespace solvane::gamedata::description {

void PackContext::MarkLabel(ChunkBuilder& chunk, const std::string& name, int line) {
  auto [it, inserted] = marks_.try_emplace(name, line);
  if (!inserted)
    throw DescriptionError(line, "label '" + name + "' is already defined on line " + std::to_string(it->second));
  chunk.mark(name);
}

void PackContext::ReferenceLabel(const std::string& name, int line) { references_.emplace_back(name, line); }

void PackContext::CheckLabels() const {
  for (const auto& [name, line] : references_)
    if (!marks_.contains(name)) throw DescriptionError(line, "undefined label '" + name + "'");
}

void PackContext::Once(const Statement& statement) {
  const std::string& keyword = statement.atoms.front().text;
  auto [it, inserted] = once_.try_emplace(keyword, statement.line);
  if (!inserted)
    throw DescriptionError(statement.line, keyword + " is already given on line " + std::to_string(it->second));
}

} // namespace solvane::gamedata::description
