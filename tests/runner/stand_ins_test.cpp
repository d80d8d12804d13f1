// The register of stand-ins: prints every stand-in (subsystem, name, what it
// answers) and checks each subsystem's table against the names its
// StandIns.h declares, so a stand-in added, renamed or replaced by real
// work without its table changing fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "runner/StandInRegister.h"

namespace {

namespace fs = std::filesystem;

// The functions and hooks a StandIns.h declares, without the table's own function.
std::vector<std::string> DeclaredNames(const fs::path& header)
{
    std::ifstream in(header);
    std::string text, line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find("//"));
        if (line.find('#') == 0) continue;
        text += line + ' ';
    }
    std::vector<std::string> names;
    std::stringstream statements(text);
    std::string statement;
    static const std::regex function(R"(([A-Za-z_]\w*)\s*\()");
    static const std::regex usingAlias(R"(^\s*using\b)");
    static const std::regex hook(R"(^\s*extern\b.*?\(\s*\*\s*([A-Za-z_]\w*)\s*\).*|^\s*extern\b.*?([A-Za-z_]\w*)\s*$)");
    while (std::getline(statements, statement, ';')) {
        std::smatch m;
        if (statement.find("StandInTable") != std::string::npos) continue;
        if (std::regex_search(statement, usingAlias)) continue;  // a hook's type, not a stand-in
        if (std::regex_match(statement, m, hook)) names.push_back(m[1].matched ? m[1] : m[2]);
        else if (std::regex_search(statement, m, function)) names.push_back(m[1]);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(StandIns, EveryOneIsListedWithWhatItAnswers)
{
    const fs::path src = fs::path(SOLVANE_SOURCE_DIR) / "src";
    std::map<std::string, std::vector<std::string>> declared;
    for (const auto& entry : fs::directory_iterator(src))
        if (fs::exists(entry.path() / "StandIns.h"))
            declared[entry.path().filename().string()] = DeclaredNames(entry.path() / "StandIns.h");
    ASSERT_FALSE(declared.empty());

    std::set<std::string> seenSubsystems, seenNames;
    size_t total = 0;
    for (const StandInTable& table : StandInRegister()) {
        EXPECT_TRUE(seenSubsystems.insert(table.subsystem).second) << table.subsystem << " has two tables";
        std::vector<std::string> listed;
        for (size_t i = 0; i < table.count; ++i) {
            const StandIn& s = table.entries[i];
            printf("%-9s %-40s %s\n", table.subsystem, s.name, s.answers);
            EXPECT_NE(std::string(s.answers), "") << s.name;
            EXPECT_TRUE(seenNames.insert(s.name).second) << s.name << " is listed twice";
            // A member is declared inside its class, without the class's name.
            const std::string name = s.name;
            listed.push_back(name.substr(name.rfind(':') == std::string::npos ? 0 : name.rfind(':') + 1));
        }
        total += table.count;
        std::sort(listed.begin(), listed.end());
        const auto header = declared.find(table.subsystem);
        if (header == declared.end()) {
            ADD_FAILURE() << table.subsystem << " lists stand-ins but has no StandIns.h";
            continue;
        }
        EXPECT_EQ(listed, header->second) << "src/" << table.subsystem << "/StandIns.h and its table differ";
    }
    printf("%zu stand-ins in %zu subsystems\n", total, seenSubsystems.size());
    for (const auto& [subsystem, names] : declared)
        EXPECT_TRUE(seenSubsystems.count(subsystem)) << "src/" << subsystem << "/StandIns.h is not in the register";
}

} // namespace
