/*
 * Ties each top-level keyword to the function that packs it, so the packing loop can look handlers
 * up by name.
 */
#pragma once

#include <span>
#include <string_view>

namespace solvane::gamedata::description {

class PackContext;
struct Statement;

using DirectiveHandler = void (*)(PackContext& context, const Statement& statement);

struct Directive {
  std::string_view name;
  DirectiveHandler handler;
};

// The top-level directives, listed in DirectiveList.inc.
std::span<const Directive> Directives();
// Returns nullptr for an unknown name.
const Directive* FindDirective(std::string_view name);

} // namespace solvane::gamedata::description
