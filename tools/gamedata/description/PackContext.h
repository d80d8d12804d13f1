#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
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
struct ProgramDraft;
struct AudioDraft;

// State shared by the directives while one description is packed.
class PackContext {
public:
  explicit PackContext(GameDataWriter& writer);
  ~PackContext();

  GameDataWriter& writer() { return writer_; }

  // Labels go through here so a missing or repeated one is reported at the
  // line that caused it rather than when the file is laid out.
  void MarkLabel(ChunkBuilder& chunk, const std::string& name, int line);
  // A label that a writer will mark later (code words): checked here for
  // repeats, marked by whoever writes the bytes.
  void DeclareLabel(const std::string& name, int line);
  void ReferenceLabel(const std::string& name, int line);
  void CheckLabels() const; // throws at the first reference to an undefined label

  // Directives that may be given once per description call this; throws
  // when the directive was already seen.
  void Once(const Statement& statement);

  // Work that needs the whole description (chunks that refer to each
  // other): run in order by Finish, after every directive. A GameDataError
  // is reported at the given line.
  void Defer(int line, std::function<void()> work);
  void Finish();

  // The header version given by the header directive (17 when none).
  void set_header_version(std::uint8_t version) { header_version_ = version; }
  std::uint8_t header_version() const { return header_version_; }

  // What the rooms and the header say of the game's first room: a header
  // that orders no rooms while rooms are defined leaves the game with none
  // to start in (CheckRoomOrder warns then).
  void NoteRoom(int line) { if (!rooms_line_) rooms_line_ = line; }
  void NoteRoomOrder(int header_line, bool orders_rooms) {
    header_line_ = header_line;
    header_orders_rooms_ = orders_rooms;
  }
  void CheckRoomOrder();

  // Lines that do not stop the packing but point at a likely mistake, as
  // (line, text).
  void Warn(int line, std::string text) { warnings_.emplace_back(line, std::move(text)); }
  const std::vector<std::pair<int, std::string>>& warnings() const { return warnings_; }

  // Variables, functions and code, gathered by their directives.
  ProgramDraft& program();
  // Audio groups and sounds, gathered by their directives.
  AudioDraft& audio();

  // The folder that file names in the description are relative to (the
  // description file's folder; empty: the current folder).
  void set_source_folder(std::string folder) { source_folder_ = std::move(folder); }
  // Reads a file named in the description; throws at the line when it cannot.
  std::vector<std::uint8_t> ReadSourceFile(const std::string& name, int line) const;
  // Files written beside the game data file (audio group files, streamed
  // sounds), by their name relative to it; a name given twice is refused.
  void AddOutputFile(const std::string& name, std::vector<std::uint8_t> bytes, int line);
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& output_files() { return output_files_; }

private:
  GameDataWriter& writer_;
  std::map<std::string, int, std::less<>> marks_;
  std::vector<std::pair<std::string, int>> references_;
  std::map<std::string, int, std::less<>> once_;
  std::vector<std::pair<int, std::function<void()>>> deferred_;
  std::uint8_t header_version_ = 17;
  std::unique_ptr<ProgramDraft> program_;
  std::unique_ptr<AudioDraft> audio_;
  std::string source_folder_;
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> output_files_;
  int rooms_line_ = 0;
  int header_line_ = 0;
  bool header_orders_rooms_ = false;
  std::vector<std::pair<int, std::string>> warnings_;
};

} // namespace solvane::gamedata::description
