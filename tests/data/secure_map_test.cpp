// Secure maps: a game saves a map with nested containers to a file and a
// buffer and loads them back; files altered or from another device are
// refused; names that leave the save area are refused; the layout is the
// device header and the Base64 of the JSON text with its zero byte.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/Base64.h"
#include "core/FilePrePends.h"
#include "data/DsMap.h"
#include "data/DsTable.h"
#include "data/SecureMaps.h"
#include "harness/GameHarness.h"
#include "support/BuiltinCaller.h"
#include "support/GameScript.h"
#include "support/TempFileAreas.h"
#include "vm/FunctionRegistrars.h"
#include "vm/InterpreterFixture.h"

namespace {

using testsupport::Script;
using testsupport::Num;
using testsupport::Str;

// Builds the data part as a secure map holds it. The size() + 1 takes the terminating zero byte
// into the Base64, so "{ }" is encoded as four bytes, not three.
std::string Encoded(const std::string& json)
{
    std::vector<char> out(Base64EncodedCapacity(json.size() + 1));
    return std::string(out.data(), Base64Encode(reinterpret_cast<const uint8_t*>(json.c_str()), json.size() + 1, out.data()));
}

TEST(SecureMaps, HeaderIsStableHexAndRefusesForeignOrDamagedData)
{
    const std::string header = SecureMapHeader();
    // Asserted because the cases below change the first digit and cut the header at 40, half of
    // its length.
    ASSERT_EQ(header.size(), 80u);
    EXPECT_EQ(header.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(SecureMapHeader(), header);

    // Changing one digit keeps the header well formed in length and alphabet, so the refusal can
    // come from nothing but the mismatch.
    std::string foreign = header;
    foreign[0] = foreign[0] == '0' ? '1' : '0';
    // The refused cases fail at different stages: header mismatch, too few bytes for a header, no
    // data after it, broken JSON, and valid JSON that is not an object.
    const struct {
        const char* name;
        std::string bytes;
        bool loads;
    } cases[] = {
        {"sound", header + Encoded("{\"a\":1}"), true},
        {"empty map text", header + Encoded("{ }"), true},
        {"another device", foreign + Encoded("{\"a\":1}"), false},
        {"header cut short", header.substr(0, 40), false},
        {"empty", "", false},
        {"not an object", header + Encoded("[1,2]"), false},
        {"not JSON", header + Encoded("{\"a\":"), false},
        {"no data", header, false},
    };
    for (const auto& c : cases) {
        const int32_t index = SecureMapDecode(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(index >= 0, c.loads) << c.name;
        if (index >= 0) {
            // A loaded map is removed by hand, with the data structure lock held. The object is
            // deleted first, because it is looked up through the index that Release then gives
            // back.
            DS_AutoMutex lock;
            delete DsAt<CDS_Map>(DS_CLASS_MAP, index);
            DsTableOf(DS_CLASS_MAP).Release(index);
        }
    }
}

// Fixture for calling the secure map functions directly, with temporary file areas so that real
// saves can be made and their bytes read back.
class SecureMapFunctions : public ::testing::Test, protected testsupport::BuiltinCaller {
protected:
    void SetUp() override
    {
        m_areas.Open("solvane-secure");
        InitDataStructuresFunctions();
    }
    void TearDown() override
    {
        FINALIZE_Code_Function();
        m_areas.Close();
    }
    testsupport::TempFileAreas m_areas;
};

TEST_F(SecureMapFunctions, RefusesNamesOutsideTheSaveAreaAndReportsFailedSaves)
{
    RValue map = Call("ds_map_create", {});
    // One name climbs out by a relative path, the other is absolute. Both must be refused by save
    // and by load.
    for (const char* name : {"../up.dat", "/tmp/elsewhere.dat"}) {
        Call("ds_map_secure_save", {map, Str(name)});
        RValue loaded = Call("ds_map_secure_load", {Str(name)});
        const std::string error = std::string("file name \"") + name + "\" lies outside the save area";
        // The two functions give the same reason, each under its own name, and a refused load
        // still answers a handle whose index is -1.
        EXPECT_EQ(Errors(), (std::vector<std::string>{"ds_map_secure_save :: " + error, "ds_map_secure_load :: " + error}));
        EXPECT_EQ(int32_t(loaded.v64), -1);
    }
    // A directory where the file belongs: the save cannot succeed.
    std::filesystem::create_directories(m_areas.m_root + "save/taken.dat");
    RValue failed = Call("ds_map_secure_save", {map, Str("taken.dat")});
    // A failed write is told through the answer, -1 against 0 for success, not through a script
    // error.
    EXPECT_EQ(failed.val, -1);
    RValue saved = Call("ds_map_secure_save", {map, Str("fine.dat")});
    EXPECT_EQ(saved.val, 0);
    std::ifstream in(m_areas.m_root + "save/fine.dat", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    // Compares the whole file, so any byte before, between or after the header and the Base64
    // would fail. An empty map is written as "{ }".
    EXPECT_EQ(bytes.str(), SecureMapHeader() + Encoded("{ }"));
    Call("ds_map_destroy", {map});
}

// Builds the game's script. Arguments are pushed last first, so 42, "score", m becomes
// ds_map_add(m, "score", 42). The map gets two plain values, an owned map and an owned list, which
// makes the round trip cover nesting as well.
std::string Game()
{
    Script s;
    s.Text("secure start").Show();
    s.Call("ds_map_create", 0).Store("m");
    s.Num(42).Text("score").Var("m").Call("ds_map_add", 3).Drop();
    s.Text("Ann").Text("name").Var("m").Call("ds_map_add", 3).Drop();
    s.Call("ds_map_create", 0).Store("inner");
    s.Num(2.5).Text("speed").Var("inner").Call("ds_map_add", 3).Drop();
    s.Var("inner").Text("options").Var("m").Call("ds_map_add_map", 3).Drop();
    s.Call("ds_list_create", 0).Store("l");
    s.Text("sword").Var("l").Call("ds_list_add", 2).Drop();
    s.Num(7).Var("l").Call("ds_list_add", 2).Drop();
    s.Var("l").Text("items").Var("m").Call("ds_map_add_list", 3).Drop();

    s.Text("progress.dat").Var("m").Call("ds_map_secure_save", 2).Show();
    s.Text("progress.dat").Call("ds_map_secure_load", 1).Store("f");
    s.Num(1).Num(1).Num(64).Call("buffer_create", 3).Store("b");
    // The save moves the buffer's position, so the script seeks back to the start before loading.
    s.Var("b").Var("m").Call("ds_map_secure_save_buffer", 2).Show();
    s.Num(0).Num(0).Var("b").Call("buffer_seek", 3).Drop();
    s.Var("b").Call("ds_map_secure_load_buffer", 1).Store("g");
    // f came from the file and g from the buffer. Running the same look-ups on both must print the
    // same six lines twice.
    for (const char* loaded : {"f", "g"}) {
        s.Text("score").Var(loaded).Call("ds_map_find_value", 2).Show();
        s.Text("name").Var(loaded).Call("ds_map_find_value", 2).Show();
        s.Text("options").Var(loaded).Call("ds_map_find_value", 2).Store("o");
        s.Text("speed").Var("o").Call("ds_map_find_value", 2).Show();
        s.Text("items").Var(loaded).Call("ds_map_is_list", 2).Show();
        s.Text("items").Var(loaded).Call("ds_map_find_value", 2).Store("i");
        s.Num(0).Var("i").Call("ds_list_find_value", 2).Show();
        s.Num(1).Var("i").Call("ds_list_find_value", 2).Show();
    }
    // Past the header's start nothing loads.
    s.Num(1).Num(0).Var("b").Call("buffer_seek", 3).Drop();
    // The position is now 1, so the bytes read as a header are shifted by one and the load answers
    // a map reference with index -1.
    s.Var("b").Call("ds_map_secure_load_buffer", 1).Show();
    s.Text("secure end").Show();
    return testsupport::InitGame(s);
}

TEST(SecureMapGame, SavesAndLoadsThroughAFileAndABuffer)
{
    const solvane::harness::RunResult run = vmtest::RunGameOneFrame(Game().c_str());
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    const int first = run.LineOf("secure start");
    ASSERT_GE(first, 0) << run.log;
    const std::vector<std::string> loaded = {"42", "Ann", "2.50", "1", "sword", "7"};
    // The two zeros are the answers of the save to the file and the save to the buffer.
    std::vector<std::string> expected = {"secure start", "0", "0"};
    expected.insert(expected.end(), loaded.begin(), loaded.end());
    expected.insert(expected.end(), loaded.begin(), loaded.end());
    expected.insert(expected.end(), {"ref ds_map -1", "secure end"});
    // Reads exactly as many lines as are expected, 17 in all: three at the start, six for each
    // load and two at the end.
    EXPECT_EQ(vmtest::PrintedLines(run, first, expected.size()), expected) << run.log;
}

} // namespace
