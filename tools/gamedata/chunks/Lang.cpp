/*
 * Writes the language table as one flat run without a record offset table: counts, string names,
 * then each language's fields. An overriding count changes only the number written; the real
 * entries still follow in full.
 */
#include "gamedata/chunks/Lang.h"

#include "gamedata/ChunkBuilder.h"

namespace solvane::gamedata {

void PutLang(ChunkBuilder& chunk, const LanguagesChunk& languages) {
  chunk.put_u32(0);
  chunk.put_s32(languages.language_count.value_or(static_cast<std::int32_t>(languages.languages.size())));
  chunk.put_s32(languages.string_count.value_or(static_cast<std::int32_t>(languages.string_names.size())));
  for (const auto& name : languages.string_names) chunk.put_string(name);
  for (const Language& language : languages.languages) {
    chunk.put_string(language.name);
    chunk.put_string(language.region);
    for (const auto& text : language.texts) chunk.put_string(text);
  }
}

} // namespace solvane::gamedata
