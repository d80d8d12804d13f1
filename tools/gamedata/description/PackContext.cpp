#include "gamedata/description/PackContext.h"

#include "gamedata/ChunkBuilder.h"
#include "gamedata/GameDataError.h"
#include "gamedata/description/ProgramDraft.h"
#include "gamedata/description/Syntax.h"

namespace solvane::gamedata::description {

PackContext::PackContext(GameDataWriter& writer) : writer_(writer) {}
PackContext::~PackContext() = default;

void PackContext::Defer(int line, std::function<void()> work) { deferred_.emplace_back(line, std::move(work)); }

void PackContext::Finish() {
  for (auto& [line, work] : deferred_) {
    try {
      work();
    } catch (const GameDataError& error) {
      throw DescriptionError(line, error.what());
    }
  }
  deferred_.clear();
}

ProgramDraft& PackContext::program() {
  if (!program_) program_ = std::make_unique<ProgramDraft>();
  return *program_;
}

void PackContext::MarkLabel(ChunkBuilder& chunk, const std::string& name, int line) {
  auto [it, inserted] = marks_.try_emplace(name, line);
  if (!inserted)
    throw DescriptionError(line, "label '" + name + "' is already defined on line " + std::to_string(it->second));
  chunk.mark(name);
}

void PackContext::DeclareLabel(const std::string& name, int line) {
  auto [it, inserted] = marks_.try_emplace(name, line);
  if (!inserted)
    throw DescriptionError(line, "label '" + name + "' is already defined on line " + std::to_string(it->second));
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
