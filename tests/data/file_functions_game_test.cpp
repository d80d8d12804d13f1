// Files from game code: text, binary and CSV files written and read back in
// the save area and read from the bundle, folders made, searched and
// removed; and every file function kept inside the file areas.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/FilePrePends.h"
#include "harness/GameHarness.h"
#include "support/GameScript.h"
#include "vm/InterpreterFixture.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Script;

std::string Game(const Script& s)
{
    return "header { version 17 }\nglobal_init { code \"init\" }\ncode {\n  entry \"init\" { locals 8; asm {\n" + s.Asm() +
           "exit\n  } }\n}\n";
}

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

solvane::harness::RunResult RunGame(const Script& s, solvane::harness::RunOptions options)
{
    options.frames = 1;
    solvane::harness::RunResult run;
    vmtest::RunOnScriptThread([&] { run = solvane::harness::RunDescription(Game(s), options); });
    return run;
}

// Shows what a one-argument call on a text answers.
Script& ShowCall(Script& s, const char* function, const std::string& text)
{
    return s.Text(text).Call(function, 1).Show();
}

TEST(FileFunctionsGame, GameWritesAndReadsFilesInTheSaveAreaAndTheBundle)
{
    Script s;
    s.Text("files start").Show();
    // A text file: "\n" is written as "\r\n"; numbers get a trailing space.
    s.Text("notes/a.txt").Call("file_text_open_write", 1).Store("t");
    s.Text("hello\\nworld").Var("t").Call("file_text_write_string", 2).Drop();
    s.Var("t").Call("file_text_writeln", 1).Drop();
    s.Num(1.5).Var("t").Call("file_text_write_real", 2).Drop();
    s.Var("t").Call("file_text_close", 1).Show();
    s.Text("notes/a.txt").Call("file_text_open_read", 1).Store("t");
    s.Var("t").Call("file_text_read_string", 1).Show();
    s.Var("t").Call("file_text_readln", 1).Call("string_length", 1).Show();
    s.Var("t").Call("file_text_read_string", 1).Show();
    s.Var("t").Call("file_text_readln", 1).Drop();
    s.Var("t").Call("file_text_read_real", 1).Show();
    s.Var("t").Call("file_text_eof", 1).Show();
    s.Var("t").Call("file_text_readln", 1).Drop();
    s.Var("t").Call("file_text_eof", 1).Show();
    // At the end a line reads as empty, not as the end marker's byte.
    s.Var("t").Call("file_text_readln", 1).Call("string_length", 1).Show();
    s.Var("t").Call("file_text_close", 1).Show();
    // Appending to a bundle file appends to the game's own copy of it.
    s.Text("shipped.txt").Call("file_text_open_append", 1).Store("t");
    s.Text(" and more").Var("t").Call("file_text_write_string", 2).Drop();
    s.Var("t").Call("file_text_close", 1).Show();
    s.Text("shipped.txt").Call("file_text_open_read", 1).Store("t");
    s.Var("t").Call("file_text_read_string", 1).Show();
    s.Var("t").Call("file_text_readln", 1).Drop();
    s.Var("t").Call("file_text_read_string", 1).Show();
    s.Var("t").Call("file_text_close", 1).Drop();
    s.Text("x,y").Call("file_text_open_from_string", 1).Store("t");
    s.Var("t").Call("file_text_read_string", 1).Show();
    s.Var("t").Call("file_text_close", 1).Drop();

    // A binary file: three bytes written, sized and read back.
    s.Num(1).Text("data/b.bin").Call("file_bin_open", 2).Store("b");
    for (int byte : {1, 2, 255}) s.Num(byte).Var("b").Call("file_bin_write_byte", 2).Drop();
    s.Var("b").Call("file_bin_size", 1).Show();
    s.Var("b").Call("file_bin_close", 1).Show();
    s.Num(0).Text("data/b.bin").Call("file_bin_open", 2).Store("b");
    for (int i = 0; i < 3; ++i) s.Var("b").Call("file_bin_read_byte", 1).Show();
    s.Var("b").Call("file_bin_position", 1).Show();
    s.Var("b").Call("file_bin_close", 1).Show();
    // A byte that cannot be held is a lost write: the close reports it.
    s.Num(1).Text("data/far.bin").Call("file_bin_open", 2).Store("b");
    s.Num(2147483647).Var("b").Call("file_bin_seek", 2).Drop();
    s.Num(7).Var("b").Call("file_bin_write_byte", 2).Drop();
    s.Var("b").Call("file_bin_close", 1).Show();

    // CSV from the bundle, and from a file the game wrote.
    s.Num(1).Num(1).Text("table.csv").Call("load_csv", 1).Call("ds_grid_get", 3).Show();
    s.Text("mine.csv").Call("file_text_open_write", 1).Store("t");
    s.Text("p,q\\n\\\"r,s\\\",t").Var("t").Call("file_text_write_string", 2).Drop();
    s.Var("t").Call("file_text_close", 1).Drop();
    s.Num(1).Num(0).Text("mine.csv").Call("load_csv", 1).Call("ds_grid_get", 3).Show();

    // Folders: made, filled, searched, copied from, removed.
    ShowCall(s, "directory_create", "saves/slot1");
    ShowCall(s, "directory_exists", "saves/slot1");
    s.Text("saves/slot1/p.txt").Call("file_text_open_write", 1).Store("t");
    s.Text("player").Var("t").Call("file_text_write_string", 2).Drop();
    s.Var("t").Call("file_text_close", 1).Drop();
    s.Text("saves/p2.txt").Text("saves/slot1/p.txt").Call("file_copy", 2).Show();
    // A file copied onto itself keeps its bytes.
    s.Text("saves/p2.txt").Text("saves/p2.txt").Call("file_copy", 2).Show();
    s.Num(0).Text("saves/*").Call("file_find_first", 2).Show();
    s.Call("file_find_next", 0).Show();
    s.Call("file_find_next", 0).Show();
    s.Call("file_find_close", 0).Drop();
    s.Text("saves/slot1").Call("directory_destroy", 1).Drop();
    ShowCall(s, "directory_exists", "saves/slot1");
    s.Text("saves/p3.txt").Text("saves/p2.txt").Call("file_rename", 2).Show();
    s.Text("saves/p3.txt").Call("file_text_open_read", 1).Store("t");
    s.Var("t").Call("file_text_read_string", 1).Show();
    s.Var("t").Call("file_text_close", 1).Drop();
    ShowCall(s, "file_delete", "saves/p3.txt");
    ShowCall(s, "file_exists", "saves/p3.txt");
    // Bundle files are never deleted.
    ShowCall(s, "file_delete", "table.csv");
    ShowCall(s, "file_exists", "table.csv");
    s.Text("files end").Show();

    solvane::harness::RunOptions options;
    options.bundleFiles = {{"games/shipped.txt", "from bundle\r\nline2"}, {"games/table.csv", "a,b\n1,2\n"}};
    std::string saved;
    options.afterTick = [&](int64_t) { saved = ReadAll(fs::path(GetSavePrePend()) / "notes/a.txt"); };
    const solvane::harness::RunResult run = RunGame(s, options);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    const int first = run.LineOf("files start");
    ASSERT_GE(first, 0) << run.log;
    const std::vector<std::string> expected = {
        "files start",
        "1", "hello", "2", "world", "1.50", "0", "1", "0", "0",  // text file
        "1", "from bundle", "line2 and more", "x,y",            // append to a bundle file, text from a string
        "3", "1", "1", "2", "255", "3", "0", "0",               // binary file; the lost write
        "2", "r,s",                                             // CSV
        "1", "1", "0", "0", "p2.txt", "slot1", "",              // folders, copies, search
        "0", "1", "player", "1", "0", "0", "1",                 // removal, rename, delete
        "files end"};
    EXPECT_EQ(vmtest::PrintedLines(run, first, expected.size()), expected) << run.log;
    EXPECT_EQ(saved, "hello\r\nworld\r\n1.5 ");
}

// Every file function given names that climb out of the save area or lie
// elsewhere answers its failure, logs the refusal, and nothing outside the
// save area is read, written or removed. The absolute name written to is a
// file of the test's own: the tests may run with the rights to change any
// system file, so those are only ever read.
TEST(FileFunctionsGame, NamesOutsideTheFileAreasAreRefusedByEveryFunction)
{
    solvane::harness::TempFolder outside("solvane-outside");
    const std::string victim = (outside.path / "victim").string();
    const std::string victimDir = (outside.path / "folder").string();
    fs::create_directories(victimDir);
    std::ofstream(victim) << "secret";
    std::ofstream(victimDir + "/inside") << "kept";
    const std::string passwd = ReadAll("/etc/passwd");

    // Each call takes its name from the local n.
    using Emit = void (*)(Script&);
    struct Row {
        const char* function;
        bool writes;  // false: also given /etc/passwd
        Emit emit;
        const char* failure;
    };
    const Row rows[] = {
        {"file_exists", false, [](Script& s) { s.Var("n").Call("file_exists", 1).Show(); }, "0"},
        {"file_text_open_read", false, [](Script& s) { s.Var("n").Call("file_text_open_read", 1).Show(); }, "-1"},
        {"file_bin_open 0", false, [](Script& s) { s.Num(0).Var("n").Call("file_bin_open", 2).Show(); }, "-1"},
        {"load_csv", false, [](Script& s) { s.Var("n").Call("load_csv", 1).Show(); }, "ref ds_grid -1"},
        {"directory_exists", false, [](Script& s) { s.Var("n").Call("directory_exists", 1).Show(); }, "0"},
        {"file_find_first", false, [](Script& s) { s.Num(0).Var("n").Call("file_find_first", 2).Show(); }, ""},
        {"file_copy from", false, [](Script& s) { s.Text("copy.txt").Var("n").Call("file_copy", 2).Show(); }, "-1"},
        {"file_text_open_write", true, [](Script& s) { s.Var("n").Call("file_text_open_write", 1).Show(); }, "-1"},
        {"file_text_open_append", true, [](Script& s) { s.Var("n").Call("file_text_open_append", 1).Show(); }, "-1"},
        {"file_bin_open 1", true, [](Script& s) { s.Num(1).Var("n").Call("file_bin_open", 2).Show(); }, "-1"},
        {"file_bin_open 2", true, [](Script& s) { s.Num(2).Var("n").Call("file_bin_open", 2).Show(); }, "-1"},
        {"file_delete", true, [](Script& s) { s.Var("n").Call("file_delete", 1).Show(); }, "0"},
        {"file_rename from", true, [](Script& s) { s.Text("got.txt").Var("n").Call("file_rename", 2).Show(); }, "0"},
        {"file_rename to", true, [](Script& s) { s.Var("n").Text("own.txt").Call("file_rename", 2).Show(); }, "0"},
        {"file_copy to", true, [](Script& s) { s.Var("n").Text("own.txt").Call("file_copy", 2).Show(); }, "-1"},
        {"directory_create", true,
         [](Script& s) { s.Var("n").Text("/made").Op("add.v.v").Call("directory_create", 1).Show(); }, "0"},
        {"directory_destroy", true, [](Script& s) { s.Var("n").Call("directory_destroy", 1).Drop().Text("-").Show(); }, "-"},
    };

    Script s;
    s.Text("own.txt").Call("file_text_open_write", 1).Store("t");
    s.Text("mine").Var("t").Call("file_text_write_string", 2).Drop();
    s.Var("t").Call("file_text_close", 1).Drop();
    s.Text("confinement start").Show();
    std::vector<std::string> expected = {"confinement start"};
    for (const Row& row : rows) {
        const bool folders = row.function == std::string("directory_destroy");
        struct Name {
            std::string label;
            std::string text;  // empty: the bundle's own absolute path (below)
        };
        std::vector<Name> names = {{"../x", "../x"}, {"a/../../x", "a/../../x"}, {"outside", folders ? victimDir : victim}};
        if (!row.writes) names.push_back({"/etc/passwd", "/etc/passwd"});
        // The bundle is readable by absolute path, never writable.
        else names.push_back({"bundle", ""});
        for (const Name& name : names) {
            const std::string label = std::string(row.function) + " " + name.label;
            s.Text(label).Show();
            if (!name.text.empty()) s.Text(name.text).Store("n");
            else {
                // The folder of the game file given on the command line.
                s.Num(1).Call("parameter_string", 1).Call("filename_dir", 1);
                if (!folders) s.Text("/../kept.txt").Op("add.v.v");
                s.Store("n");
            }
            row.emit(s);
            expected.insert(expected.end(), {label, row.failure});
        }
    }
    // The save area itself is not a folder the game may remove.
    s.Text(".").Call("directory_destroy", 1).Drop();
    s.Text("own.txt").Call("file_exists", 1).Show();
    expected.push_back("1");

    solvane::harness::RunOptions options;
    options.bundleFiles = {{"../x", "secret"}, {"kept.txt", "shipped"}};  // beside and in the bundle
    std::set<std::string> tree, save, bundle;
    std::string besides;
    options.afterTick = [&](int64_t) {
        const fs::path saveRoot = fs::path(GetSavePrePend()).parent_path();
        for (const auto& entry : fs::directory_iterator(saveRoot.parent_path())) tree.insert(entry.path().filename());
        for (const auto& entry : fs::recursive_directory_iterator(saveRoot))
            save.insert(fs::relative(entry.path(), saveRoot).string());
        besides = ReadAll(saveRoot.parent_path() / "x");
        for (const auto& entry : fs::recursive_directory_iterator(saveRoot.parent_path() / "bundle"))
            bundle.insert(fs::relative(entry.path(), saveRoot.parent_path() / "bundle").string() + ":" +
                          (entry.is_regular_file() ? ReadAll(entry.path()).substr(0, 7) : "folder"));
    };
    const solvane::harness::RunResult run = RunGame(s, options);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    const int first = run.LineOf("confinement start");
    ASSERT_GE(first, 0) << run.log;
    std::vector<std::string> shown;
    for (const std::string& line : vmtest::PrintedLines(run, first, run.lines.size()))
        if (line.rfind("LoadSave: ", 0) != 0 && line.rfind("ERROR!!! ", 0) != 0 && line.rfind("Error opening", 0) != 0 &&
            line.rfind("Unable to ", 0) != 0 && line.rfind("directory_destroy: ", 0) != 0)
            shown.push_back(line);
    shown.resize(std::min(shown.size(), expected.size()));
    EXPECT_EQ(shown, expected) << run.log;
    for (const char* refusal : {"refused file name \"../x\": it climbs out of the save area",
                                "refused file name \"a/../../x\": it climbs out of the save area",
                                "refused file name \"/etc/passwd\": it lies outside the save area"})
        EXPECT_TRUE(run.Contains(refusal)) << refusal;

    EXPECT_EQ(tree, (std::set<std::string>{"bundle", "save", "x"}));
    EXPECT_EQ(save, (std::set<std::string>{"own.txt"}));
    EXPECT_EQ(bundle.size(), 3u);
    EXPECT_TRUE(bundle.count("kept.txt:shipped") && bundle.count("games:folder")) << testing::PrintToString(bundle);
    EXPECT_EQ(besides, "secret");
    EXPECT_EQ(ReadAll(victim), "secret");
    EXPECT_EQ(ReadAll(victimDir + "/inside"), "kept");
    EXPECT_EQ(ReadAll("/etc/passwd"), passwd);
}

} // namespace
