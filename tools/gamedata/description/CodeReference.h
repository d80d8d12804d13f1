// Code entries named by the script and code-list directives: by the entry's
// name in the code directive, or by number.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace solvane::gamedata::description {

class PackContext;
struct Atom;

struct CodeReference {
  std::optional<std::string> entry; // a named entry, looked up once the description is read
  std::uint32_t index = 0;          // otherwise the code word as given (bit 31 included)
  int line = 0;
};

// A quoted entry name, or a number that fits 32 bits.
CodeReference CodeReferenceArg(const Atom& atom);
// The entry's code index; throws DescriptionError at the reference's line
// when no entry has that name. Call from a deferred step, after every
// directive has been read.
std::uint32_t ResolveCode(PackContext& context, const CodeReference& reference);

} // namespace solvane::gamedata::description
