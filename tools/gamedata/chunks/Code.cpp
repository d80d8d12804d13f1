/*
 * Turns a code program into its chunk and first checks the rules the writing relies on. A chain
 * plan gives each use of a name a position, each use gets a label, and its operand becomes the
 * distance to the next label, worked out once the layout is known. Entries either own words or
 * point into those of a parent, which is found by name. The check has to come before the writing,
 * which looks up parents without a message of its own.
 */
#include "gamedata/chunks/Code.h"

#include <functional>
#include <map>
#include <set>

#include "gamedata/ChunkBuilder.h"
#include "gamedata/GameDataError.h"
#include "gamedata/GameDataWriter.h"
#include "gamedata/Layout.h"
#include "gamedata/chunks/CodeChains.h"

namespace solvane::gamedata {

namespace {

// The largest value that fits in 13 bits, 8191; the three flag bits sit above it in the same word.
constexpr std::uint16_t kMaxArguments = 0x1FFF;
constexpr std::uint8_t kMaxArgumentFlags = 7;

std::string EntryName(const CodeEntry& entry) { return "'" + entry.name.value_or("none") + "'"; }

// Index of the first entry that owns words under each name.
std::map<std::string, std::size_t, std::less<>> OwnersByName(const CodeProgram& program) {
  std::map<std::string, std::size_t, std::less<>> owners;
  for (std::size_t i = 0; i < program.entries.size(); ++i) {
    const CodeEntry& entry = program.entries[i];
    // Entries with a parent are left out, so a lookup here can never end at an entry that itself
    // shares words. With duplicate names try_emplace keeps the first.
    if (entry.name && !entry.parent) owners.try_emplace(*entry.name, i);
  }
  return owners;
}

// Low bits of a variable operand that carry the chain distance.
std::uint32_t DistanceMask(CodeFormat format) { return format == CodeFormat::Old ? 0x1FFFFFFFu : 0x0FFFFFFFu; }

// The caller passes the same two sets for variables and functions, so a variable and a function at
// one word also count as a duplicate.
void CheckSites(const CodeEntry& entry, const std::vector<CodeSite>& sites, std::set<std::size_t>& operands,
                std::set<std::size_t>& instructions, const char* what) {
  for (const CodeSite& site : sites) {
    // The instruction cannot be the last word: in an entry of 4 words, a site at word 2 passes and
    // one at word 3 throws.
    if (site.word + 1 >= entry.words.size())
      throw GameDataError(std::string(what) + " '" + site.name + "' at word " + std::to_string(site.word) +
                          " of code entry " + EntryName(entry) + " has no operand word after it");
    if (!operands.insert(site.word + 1).second || !instructions.insert(site.word).second)
      throw GameDataError("code entry " + EntryName(entry) + " has two names at word " + std::to_string(site.word));
  }
}

// Works in two steps: the sites fill the two maps, then one walk over the words marks labels and
// writes either the prepared operand or the word as given. Sites may therefore be listed in any
// word order.
void PutWords(ChunkBuilder& chunk, const CodeProgram& program, const ChainPlan& plan, std::size_t index) {
  const CodeEntry& entry = program.entries[index];
  const std::uint32_t mask = DistanceMask(program.format);
  // Per word: labels to mark before it, and what to put in it.
  std::multimap<std::size_t, std::string> marks;
  std::map<std::size_t, std::function<void()>> operands;
  for (const auto& [word, label] : entry.labels) marks.emplace(word, label);
  for (std::size_t s = 0; s < entry.variables.size(); ++s) {
    const CodeSite& site = entry.variables[s];
    const ChainLink link = plan.variable_links[index][s];
    const std::string here = VariableSiteLabel(link.record, link.position);
    marks.emplace(site.word, here);
    // Only the bits above the mask survive from the given operand: in the sub-function format
    // 0xA0000005 leaves 0xA0000000.
    const std::uint32_t flags = entry.words[site.word + 1] & ~mask;
    // With three sites in a chain, positions 0 and 1 link onward and position 2 takes the branch
    // that ends it.
    if (link.position + 1 < plan.variable_counts[link.record]) {
      const std::string next = VariableSiteLabel(link.record, link.position + 1);
      operands[site.word + 1] = [&chunk, here, next, flags, mask] {
        // The distance runs in bytes from instruction to instruction: sites at 0x100 and 0x120
        // with flags 0x80000000 give 0x80000020. It is deferred because the next site may lie in
        // an entry not written yet, and the names are captured by copy because the loop's strings
        // are gone by then.
        chunk.put_computed([=](const Layout& layout) {
          return flags | ((layout.offset_of(next) - layout.offset_of(here)) & mask);
        });
      };
    } else {
      // The last site of a chain keeps its flags and has distance 0.
      operands[site.word + 1] = [&chunk, flags] { chunk.put_u32(flags); };
    }
  }
  for (std::size_t s = 0; s < entry.functions.size(); ++s) {
    const CodeSite& site = entry.functions[s];
    const ChainLink link = plan.function_links[index][s];
    const std::string here = FunctionSiteLabel(link.record, link.position);
    marks.emplace(site.word, here);
    if (link.position + 1 < plan.function_counts[link.record]) {
      const std::string next = FunctionSiteLabel(link.record, link.position + 1);
      operands[site.word + 1] = [&chunk, here, next] {
        chunk.put_computed([=](const Layout& layout) { return layout.offset_of(next) - layout.offset_of(here); });
      };
    } else {
      operands[site.word + 1] = [&chunk] { chunk.put_u32(0); };
    }
  }
  // The walk goes one step past the last word so that a label standing at the end of the entry is
  // still marked.
  for (std::size_t w = 0; w <= entry.words.size(); ++w) {
    auto [from, to] = marks.equal_range(w);
    for (auto it = from; it != to; ++it) chunk.mark(it->second);
    if (w == entry.words.size()) break;
    auto operand = operands.find(w);
    if (operand != operands.end())
      operand->second();
    else
      chunk.put_u32(entry.words[w]);
  }
}

} // namespace

CodeFormat CodeFormatForVersion(std::uint8_t version) {
  return version > 14 ? CodeFormat::SubFunctions : CodeFormat::Old;
}

std::uint16_t ArgumentWord(const CodeEntry& entry) {
  // 3 arguments with flags 1 give 3 | 8192 = 8195. More than 8191 arguments would run into the
  // flag bits, which CheckProgram rules out.
  return static_cast<std::uint16_t>(entry.arguments | entry.flags << 13);
}

void CheckProgram(const CodeProgram& program) {
  // The plan is discarded; the call is made because it throws when a used name has no record.
  PlanChains(program);
  const auto owners = OwnersByName(program);
  for (const CodeEntry& entry : program.entries) {
    if (entry.arguments > kMaxArguments)
      throw GameDataError("code entry " + EntryName(entry) + ": at most 8191 arguments");
    if (entry.flags > kMaxArgumentFlags)
      throw GameDataError("code entry " + EntryName(entry) + ": argument flags are 3 bits (0 to 7)");
    std::set<std::size_t> operands;
    std::set<std::size_t> instructions;
    CheckSites(entry, entry.variables, operands, instructions, "variable");
    CheckSites(entry, entry.functions, operands, instructions, "function");
    // Sites at words 4 and 5 give instructions 4, 5 and operands 5, 6. Word 5 would have to be
    // both, so this throws.
    for (std::size_t word : instructions)
      if (operands.contains(word))
        throw GameDataError("code entry " + EntryName(entry) + ": word " + std::to_string(word) +
                            " is both an instruction and an operand");
    for (const auto& [word, label] : entry.labels)
      if (word > entry.words.size())
        throw GameDataError("label '" + label + "' lies past the end of code entry " + EntryName(entry));
    if (!entry.parent) continue;
    if (program.format == CodeFormat::Old)
      throw GameDataError("code entry " + EntryName(entry) + ": the old code format cannot share words");
    if (!entry.words.empty() || !entry.variables.empty() || !entry.functions.empty())
      throw GameDataError("code entry " + EntryName(entry) + " shares the words of '" + *entry.parent +
                          "' and cannot have words of its own");
    // The owners hold no sharing entries, so this rejects an unknown parent and a parent that is
    // itself a child.
    if (!owners.contains(*entry.parent))
      throw GameDataError("code entry " + EntryName(entry) + ": no entry '" + *entry.parent + "' owns words to share");
  }
}

void PutCode(ChunkBuilder& chunk, const CodeProgram& program) {
  const ChainPlan plan = PlanChains(program);
  const auto owners = OwnersByName(program);
  const bool sub = program.format == CodeFormat::SubFunctions;
  const std::size_t count = program.entries.size();
  chunk.put_u32(static_cast<std::uint32_t>(count));
  for (std::size_t i = 0; i < count; ++i) chunk.put_offset(EntryLabel(i));
  for (std::size_t i = 0; i < count; ++i) {
    const CodeEntry& entry = program.entries[i];
    // A sharing entry resolves to its owner in one step; at() throws std::out_of_range if the
    // parent was not checked before.
    const std::size_t owner = entry.parent ? owners.at(*entry.parent) : i;
    chunk.align(4);
    chunk.mark(EntryLabel(i));
    if (entry.name)
      chunk.put_string(std::string_view(*entry.name));
    else
      chunk.put_string(std::nullopt);
    // Length in bytes, 4 per word. A child writes the full length of its owner's words, not the
    // part after its start.
    chunk.put_u32(static_cast<std::uint32_t>(4 * program.entries[owner].words.size()));
    if (!sub) {
      PutWords(chunk, program, plan, i);
      continue;
    }
    chunk.put_u16(entry.locals);
    chunk.put_u16(ArgumentWord(entry));
    // The offset is relative to this field, which stands 12 bytes into the entry: with the entry
    // at 1000 and the words at 1200, it is 1200 - 1012 = 188. A child uses its owner's label.
    chunk.put_computed([words = EntryWordsLabel(owner), self = EntryLabel(i)](const Layout& layout) {
      return layout.offset_of(words) - (layout.offset_of(self) + 12);
    });
    chunk.put_u32(entry.start);
  }
  // In the old format the words already followed each entry's length, so there is no second pass.
  if (!sub) return;
  for (std::size_t i = 0; i < count; ++i) {
    if (program.entries[i].parent) continue;
    chunk.align(4);
    chunk.mark(EntryWordsLabel(i));
    PutWords(chunk, program, plan, i);
  }
}

void WriteProgram(GameDataWriter& writer, const CodeProgram& program) {
  // Checking first means a bad program throws before any chunk is added to the writer.
  CheckProgram(program);
  PutCode(writer.add_chunk("CODE"), program);
  PutVari(writer.add_chunk("VARI"), program);
  PutFunc(writer.add_chunk("FUNC"), program);
}

} // namespace solvane::gamedata
