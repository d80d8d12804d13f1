#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace solvane::gamedata {
class ChunkBuilder;
class GameDataWriter;
} // namespace solvane::gamedata

namespace solvane::gamedata::description {

struct Statement;

// State shared by the directives while one description is packed.
class PackContext {
public:
  explicit PackContext(GameDataWriter& writer) : writer_(writer) {}

  GameDataWriter& writer() { return writer_; }

  // Labels go through here so a missing or repeated one is reported at the
  // line that caused it rather than when the file is laid out.
  void MarkLabel(ChunkBuilder& chunk, const std::string& name, int line);
  void ReferenceLabel(const std::string& name, int line);
  void CheckLabels() const; // throws at the first reference to an undefined label

  // Directives that may be given once per description call this; throws
  // when the directive was already seen.
  void Once(const Statement& statement);

private:
  GameDataWriter& writer_;
  std::map<std::string, int, std::less<>> marks_;
  std::vector<std::pair<std::string, int>> references_;
  std::map<std::string, int, std::less<>> once_;
};

} // namespace solvane::gamedata::description
