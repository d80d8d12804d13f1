// How the sites of a program link into occurrence chains; shared by the
// VARI, FUNC and CODE writers so that all three agree.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace solvane::gamedata {

struct CodeProgram;

// Where one site sits in its chain: the record it belongs to and its
// position in that record's chain.
struct ChainLink {
  std::size_t record = 0;
  std::size_t position = 0;
};

struct ChainPlan {
  // Per record, the number of sites in its chain.
  std::vector<std::size_t> variable_counts;
  std::vector<std::size_t> function_counts;
  // Per entry, per site (in the entry's listing order), its link.
  std::vector<std::vector<ChainLink>> variable_links;
  std::vector<std::vector<ChainLink>> function_links;
};

// Sites join the chain of the first record with their name, entry by entry
// in listing order. Names without a record throw GameDataError.
ChainPlan PlanChains(const CodeProgram& program);

// Label at the instruction word of a site.
std::string VariableSiteLabel(std::size_t record, std::size_t position);
std::string FunctionSiteLabel(std::size_t record, std::size_t position);
std::string EntryLabel(std::size_t entry);
std::string EntryWordsLabel(std::size_t entry);

} // namespace solvane::gamedata
