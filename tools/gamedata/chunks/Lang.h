#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace solvane::gamedata {

class ChunkBuilder;

// One language: its name, region and one text per string name.
struct Language {
  std::optional<std::string> name;
  std::optional<std::string> region;
  std::vector<std::optional<std::string>> texts;
};

struct LanguagesChunk {
  std::vector<std::optional<std::string>> string_names;
  std::vector<Language> languages;
  // Broken files: counts written instead of the real ones.
  std::optional<std::int32_t> language_count;
  std::optional<std::int32_t> string_count;
};

// LANG: u32 0 (not read), s32 language count, s32 string count, the string
// names' string fields, then per language its name, region and texts.
// Everything is written as given, also when a language's text count differs
// from the number of string names.
void PutLang(ChunkBuilder& chunk, const LanguagesChunk& languages);

} // namespace solvane::gamedata
