/*
 * Assigns each named site in the code to a record and a position in that record's chain, and
 * builds the labels that stand for those positions. The plan depends on nothing but the program,
 * so separate calls on an unchanged program agree and nothing has to be passed between the
 * callers.
 */
#include "gamedata/chunks/CodeChains.h"

#include <map>
#include <string_view>

#include "gamedata/GameDataError.h"
#include "gamedata/chunks/Code.h"

namespace solvane::gamedata {

namespace {

// Labels hold a space so that no description label (a word) can clash.
std::string Label(std::string_view kind, std::size_t a, std::size_t b) {
  return "$code " + std::string(kind) + " " + std::to_string(a) + " " + std::to_string(b);
}

template <typename Record>
std::map<std::string, std::size_t, std::less<>> FirstRecordOfEachName(const std::vector<Record>& records) {
  std::map<std::string, std::size_t, std::less<>> first;
  // try_emplace leaves an existing key alone, so a later record with the same name gets no sites
  // and its count stays 0.
  for (std::size_t i = 0; i < records.size(); ++i) first.try_emplace(records[i].name, i);
  return first;
}

void Link(const std::vector<CodeSite>& sites, const std::map<std::string, std::size_t, std::less<>>& records,
          std::vector<std::size_t>& counts, std::vector<ChainLink>& links, std::string_view what,
          const std::optional<std::string>& entry) {
  for (const CodeSite& site : sites) {
    auto it = records.find(site.name);
    if (it == records.end())
      throw GameDataError(std::string(what) + " '" + site.name + "' is used by code entry '" + entry.value_or("none") +
                          "' but has no " + std::string(what) + " record");
    // The count before the increment is the site's position: the first use gets 0, the second 1,
    // and the count ends at 2. Links are appended in site order, so links[s] belongs to sites[s].
    links.push_back({it->second, counts[it->second]++});
  }
}

} // namespace

ChainPlan PlanChains(const CodeProgram& program) {
  ChainPlan plan;
  plan.variable_counts.assign(program.variables.size(), 0);
  plan.function_counts.assign(program.functions.size(), 0);
  plan.variable_links.resize(program.entries.size());
  plan.function_links.resize(program.entries.size());
  const auto variables = FirstRecordOfEachName(program.variables);
  const auto functions = FirstRecordOfEachName(program.functions);
  // The counts carry over from entry to entry, so a chain begun in one entry continues in the next
  // that uses the name.
  for (std::size_t e = 0; e < program.entries.size(); ++e) {
    const CodeEntry& entry = program.entries[e];
    Link(entry.variables, variables, plan.variable_counts, plan.variable_links[e], "variable", entry.name);
    Link(entry.functions, functions, plan.function_counts, plan.function_links[e], "function", entry.name);
  }
  return plan;
}

std::string VariableSiteLabel(std::size_t record, std::size_t position) { return Label("var", record, position); }
std::string FunctionSiteLabel(std::size_t record, std::size_t position) { return Label("func", record, position); }
// Entries need one number only; the second is a constant 0.
std::string EntryLabel(std::size_t entry) { return Label("entry", entry, 0); }
std::string EntryWordsLabel(std::size_t entry) { return Label("words", entry, 0); }

} // namespace solvane::gamedata
