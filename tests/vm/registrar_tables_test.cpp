// The layout of the built-in function table. Game code can name a built-in
// by its index (a number passed where a function is expected), so every
// registrar must register its names in a fixed order with fixed argument
// counts: those of registrar_tables.txt.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "room/CameraManager.h"
#include "runner/InitQBLFunctions.h"
#include "runner/StandInRegister.h"
#include "vm/FunctionRegistrars.h"
#include "vm/FunctionTable.h"

namespace {

struct Entry {
    std::string name;
    int argc;
    bool operator==(const Entry&) const = default;
};

using Table = std::vector<Entry>;

// Every registrar, in the order the start-up runs them.
struct Registrar {
    const char* name;
    void (*run)();
};
const Registrar kRegistrars[] = {
    {"InitGameFunctions", InitGameFunctions},
    {"InitMathFunctions", InitMathFunctions},
    {"InitGraphicFunctions", InitGraphicFunctions},
    {"InitFileFunctions", InitFileFunctions},
    {"InitResourceFunctions", InitResourceFunctions},
    {"InitInteractionFunctions", InitInteractionFunctions},
    {"Init3DFunctions", Init3DFunctions},
    {"InitParticlesFunctions", InitParticlesFunctions},
    {"InitMiscFunctions", InitMiscFunctions},
    {"InitTimeFunctions", InitTimeFunctions},
    {"InitDataStructuresFunctions", InitDataStructuresFunctions},
    {"InitSoundFunctions", InitSoundFunctions},
    {"InitPhysicsFunctions", InitPhysicsFunctions},
    {"InitGamepadFunctions", InitGamepadFunctions},
    {"InitBufferFunctions", InitBufferFunctions},
    {"InitBufferVertexFunctions", InitBufferVertexFunctions},
    {"InitNetworkingFunctions", InitNetworkingFunctions},
    {"InitShaderFunctions", InitShaderFunctions},
    {"InitVertexFormats", InitVertexFormats},
    {"InitTamloFunctions", InitTamloFunctions},
    {"InitMetroFunctions", InitMetroFunctions},
    {"InitLayerFunctions", InitLayerFunctions},
    {"InitMultiplayerFunctions", InitMultiplayerFunctions},
    {"InitWallpaperFunctions", InitWallpaperFunctions},
};

// Registrars that start-up runs on their own, outside InitQBLFunctions.
const Registrar kOwnRegistrars[] = {
    {"CCameraManager::SetupQBLFunctions", CCameraManager::SetupQBLFunctions},
};

// The tables of the data file, by registrar. A malformed line, a count
// below -1 or a name listed twice in one table fails the test that loads it.
std::map<std::string, Table> LoadTables()
{
    const std::string path = std::string(SOLVANE_SOURCE_DIR) + "/tests/vm/registrar_tables.txt";
    std::ifstream in(path);
    EXPECT_TRUE(in) << "cannot read " << path;
    std::map<std::string, Table> tables;
    std::map<std::string, std::set<std::string>> seen;
    Table* current = nullptr;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string first, second, rest;
        words >> first >> second;
        const bool extra = static_cast<bool>(words >> rest);
        if (first == "registrar" && !second.empty() && !extra) {
            EXPECT_EQ(tables.count(second), 0u) << path << ":" << number << ": " << second << " has two tables";
            current = &tables[second];
            continue;
        }
        int argc = -2;
        try {
            size_t used = 0;
            argc = std::stoi(second, &used);
            if (used != second.size()) argc = -2;
        } catch (...) {
        }
        if (!current || extra || argc < -1) {
            ADD_FAILURE() << path << ":" << number << ": not a table line: " << line;
            continue;
        }
        current->push_back({first, argc});
    }
    for (const auto& [registrar, table] : tables) {
        std::set<std::string> names;
        for (const Entry& e : table)
            EXPECT_TRUE(names.insert(e.name).second) << registrar << " lists " << e.name << " twice";
    }
    return tables;
}

// What one registrar registers into an empty function table.
Table Registered(void (*run)())
{
    FINALIZE_Code_Function();
    run();
    Table out;
    for (int i = 0; i < g_FunctionCount; ++i) out.push_back({g_pFunctions[i].f_name, g_pFunctions[i].f_argnumb});
    FINALIZE_Code_Function();
    return out;
}

class RegistrarTables : public ::testing::Test {
protected:
    void SetUp() override { FINALIZE_Code_Function(); }
    void TearDown() override { FINALIZE_Code_Function(); }
};

TEST_F(RegistrarTables, EveryRegisteredNameHasItsPlaceAndCount)
{
    const std::map<std::string, Table> tables = LoadTables();
    std::set<std::string> known;
    std::vector<Registrar> all(std::begin(kRegistrars), std::end(kRegistrars));
    all.insert(all.end(), std::begin(kOwnRegistrars), std::end(kOwnRegistrars));
    for (const Registrar& r : all) known.insert(r.name);
    for (const auto& [name, table] : tables) EXPECT_TRUE(known.count(name)) << "a table for no registrar: " << name;

    for (const Registrar& r : all) {
        SCOPED_TRACE(r.name);
        const auto found = tables.find(r.name);
        const Table empty;
        const Table& table = found == tables.end() ? empty : found->second;
        std::map<std::string, size_t> place;
        for (size_t i = 0; i < table.size(); ++i) place[table[i].name] = i;

        const Table registered = Registered(r.run);
        std::set<std::string> present;
        // Each registered name must come later in the table than the one
        // registered before it: the names not built yet may be skipped,
        // nothing may be swapped.
        size_t next = 0;
        std::string previous = "(the start)";
        for (const Entry& e : registered) {
            present.insert(e.name);
            const auto at = place.find(e.name);
            if (at == place.end()) {
                ADD_FAILURE() << e.name << " is registered but not in the table";
                continue;
            }
            EXPECT_GE(at->second, next) << e.name << " is registered after " << previous
                                        << ", but the table puts it before";
            EXPECT_EQ(e.argc, table[at->second].argc) << "argument count of " << e.name;
            if (at->second >= next) next = at->second + 1;
            previous = e.name;
        }

        std::string missing;
        size_t count = 0;
        for (const Entry& e : table) {
            if (present.count(e.name)) continue;
            missing += (count++ ? " " : "") + e.name;
        }
        if (count)
            std::cout << r.name << ": " << count << " of " << table.size() << " names not registered yet: "
                      << missing << "\n";
    }
}

// A registrar that registers nothing stands in for a family not built yet:
// the register of stand-ins lists it, and lists no registrar that does
// register functions.
TEST_F(RegistrarTables, OneThatRegistersNothingIsAListedStandIn)
{
    std::set<std::string> listed;
    for (const StandInTable& table : StandInRegister())
        for (size_t i = 0; i < table.count; ++i) listed.insert(table.entries[i].name);
    std::vector<Registrar> all(std::begin(kRegistrars), std::end(kRegistrars));
    all.insert(all.end(), std::begin(kOwnRegistrars), std::end(kOwnRegistrars));
    for (const Registrar& r : all) {
        const bool registersNothing = Registered(r.run).empty();
        EXPECT_EQ(listed.count(r.name) == 1, registersNothing)
            << r.name << (registersNothing ? " registers nothing, but the register of stand-ins does not list it"
                                           : " registers functions, but the register of stand-ins lists it");
    }
}

TEST_F(RegistrarTables, StartUpRunsTheRegistrarsInOrder)
{
    Table expected;
    for (const Registrar& r : kRegistrars) {
        const Table part = Registered(r.run);
        expected.insert(expected.end(), part.begin(), part.end());
    }
    const Table all = Registered(InitQBLFunctions);
    ASSERT_EQ(all.size(), expected.size());
    for (size_t i = 0; i < all.size(); ++i)
        ASSERT_EQ(all[i], expected[i]) << "index " << i << ": " << all[i].name << " where " << expected[i].name
                                       << " belongs";
}

} // namespace
