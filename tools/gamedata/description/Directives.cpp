/*
 * Builds the directive table from DirectiveList.inc, which is included twice with two meanings of
 * SOLVANE_DIRECTIVE: first to declare the handlers, then to fill the rows. An entry added to the
 * list therefore gets both.
 */
#include "gamedata/description/Directives.h"

namespace solvane::gamedata::description {

#define SOLVANE_DIRECTIVE(keyword, handler) void handler(PackContext& context, const Statement& statement);
#include "gamedata/description/DirectiveList.inc"
#undef SOLVANE_DIRECTIVE

namespace {

constexpr Directive kDirectives[] = {
#define SOLVANE_DIRECTIVE(keyword, handler) {keyword, &handler},
#include "gamedata/description/DirectiveList.inc"
#undef SOLVANE_DIRECTIVE
};

} // namespace

std::span<const Directive> Directives() { return kDirectives; }

const Directive* FindDirective(std::string_view name) {
  // Exact, case-sensitive match.
  for (const Directive& directive : kDirectives)
    if (directive.name == name) return &directive;
  return nullptr;
}

} // namespace solvane::gamedata::description
