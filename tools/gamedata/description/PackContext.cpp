/*
 * Holds the state that directives share while one description is packed, and puts off what cannot
 * be decided until all of it is read. Directives record labels, warnings, output files and
 * deferred work as they run. Finish then carries out the deferred work in the order it was added.
 * CheckLabels compares the references with the recorded labels, so it belongs after everything
 * that marks or declares one.
 */
#include "gamedata/description/PackContext.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "gamedata/ChunkBuilder.h"
#include "gamedata/GameDataError.h"
#include "gamedata/description/AudioDraft.h"
#include "gamedata/description/ProgramDraft.h"
#include "gamedata/description/Syntax.h"

namespace solvane::gamedata::description {

PackContext::PackContext(GameDataWriter& writer) : writer_(writer) {}
// Defined here, where ProgramDraft and AudioDraft are complete types; the header only declares
// them, and unique_ptr cannot delete an incomplete type.
PackContext::~PackContext() = default;

void PackContext::Defer(int line, std::function<void()> work) { deferred_.emplace_back(line, std::move(work)); }

// The first failure ends the loop, so later work does not run and the list is not cleared. Work
// must not call Defer itself, since growing the vector during this loop could invalidate the
// iteration.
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

// Created on first use, so all directives that ask for it add to the same draft.
AudioDraft& PackContext::audio() {
  if (!audio_) audio_ = std::make_unique<AudioDraft>();
  return *audio_;
}

ProgramDraft& PackContext::program() {
  if (!program_) program_ = std::make_unique<ProgramDraft>();
  return *program_;
}

// Shares marks_ with DeclareLabel, so a label marked by one and declared by the other counts as a
// repeat.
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

// Not checked yet, because a label may be referenced before it is defined.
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

std::vector<std::uint8_t> PackContext::ReadSourceFile(const std::string& name, int line) const {
  std::filesystem::path path(name);
  if (path.is_relative() && !source_folder_.empty()) path = std::filesystem::path(source_folder_) / path;
  // A path that does not exist gives false here instead of throwing, and is then reported by the
  // failed open below.
  std::error_code ignored;
  // On some platforms a directory can be opened as a stream and fails only when read, so it is
  // ruled out first.
  if (std::filesystem::is_directory(path, ignored)) throw DescriptionError(line, path.string() + " is a directory");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw DescriptionError(line, "cannot open " + path.string());
  // The extra parentheses around the first iterator stop the line from being parsed as a function
  // declaration.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw DescriptionError(line, "cannot read " + path.string());
  return bytes;
}

void PackContext::AddOutputFile(const std::string& name, std::vector<std::uint8_t> bytes, int line) {
  const std::filesystem::path path(name);
  if (name.empty() || path.is_absolute() || name.find("..") != std::string::npos)
    throw DescriptionError(line, "'" + name + "' is not a file name beside the game");
  // The runtime looks files up in the bundle by lower-case names with "_"
  // for spaces, so they are written under those names.
  std::string bundle_name = name;
  for (char& c : bundle_name) c = c == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Compared after the conversion, so "Big Song.ogg" and "big_song.ogg" count as the same file.
  for (const auto& file : output_files_)
    if (file.first == bundle_name) throw DescriptionError(line, "the file '" + name + "' is written twice");
  output_files_.emplace_back(bundle_name, std::move(bytes));
}

void PackContext::CheckRoomOrder() {
  // Lines are counted from 1, so 0 means that no room or no header was noted, and then there is
  // nothing to warn about.
  if (!rooms_line_ || !header_line_ || header_orders_rooms_) return;
  Warn(header_line_, "the header has no room_order, so the game starts in no room and shows an empty window: "
                     "add \"room_order 0\" to the header (the rooms to play, first room first)");
}

} // namespace solvane::gamedata::description
