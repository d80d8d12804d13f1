// The extension packages a game declares: what the table holds after
// loading, option values by kind, and damaged tables, which load what lies
// inside the file and leave the game running.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/RValue.h"
#include "core/RefString.h"
#include "harness/GameHarness.h"
#include "platform/Extensions.h"

namespace {

// No code or objects are needed: the tests read the loaded table directly from C++ while the game
// runs, so one empty room is enough to keep it going for a frame.
std::string Game(const std::string& extn)
{
    return "header { version 17; room_order 0 }\nchunk \"EXTN\" {\n" + extn + "\n}\nrooms { room \"only\" { } }\n";
}

// Each record is a name, an encoded text and a kind. Kind 0 reads as a bool, 1 as a number and 2
// as a string; 7 is no known kind, so that option gives undefined although it has a text. flag and
// lower share kind 0, and their texts differ only in the first character, yet one is true and the
// other false.
const char* const kOptions = R"(
  label opts; u32 5; offset o1; offset o2; offset o3; offset o4; offset o5
  label o1; string "flag"; string "VHJ1ZQ=="; u32 0
  label o2; string "lower"; string "dHJ1ZQ=="; u32 0
  label o3; string "speed"; string "MC4x"; u32 1
  label o4; string "title"; string "SGVsbG8="; u32 2
  label o5; string "odd"; string "MQ=="; u32 7
)";

// Turns an option's value into text that shows its kind as well, so that a number and a string
// holding the same digits cannot be mistaken for each other in the expected lists.
std::string OptionText(int32_t package, const char* option)
{
    RValue v;
    Extension_Option_GetValue(package, option, &v);
    std::string text;
    switch (v.Kind()) {
    case VALUE_BOOL: text = v.val != 0 ? "true" : "false"; break;
    case VALUE_REAL: text = "number " + std::to_string(v.val); break;
    case VALUE_STRING: text = std::string("\"") + v.pRefString->m_thing + "\""; break;
    case VALUE_UNDEFINED: text = "undefined"; break;
    default: text = "kind " + std::to_string(v.Kind());
    }
    // to_string prints six decimals, so 0.1 as a double and 0.1 as a float would both read
    // 0.100000. The exact comparison tells them apart: the float widened to a double is about
    // 0.10000000149, and any other number gets the suffix.
    if (v.Kind() == VALUE_REAL && v.val != double(0.1f)) text += " (not the float 0.1)";
    // Has to come after the switch, which copies the characters out of the reference-counted
    // string; releasing the value first could free them.
    RELEASE_RValue(&v);
    return text;
}

TEST(Extensions, PackagesAndOptionValuesAsLoaded)
{
    // The table has an empty entry at index 0 and two packages with the same name. The empty entry
    // still takes up its index, so "pkg" is found at 1 of 3, and the first of the two wins over
    // twin, which has no options.
    const std::string extn = std::string(R"(
  u32 3; u32 0; offset pkg; offset twin
  label pkg; string "Ext"; string "pkg"; string "1.2.3"; string "PkgClass"; u32 0; offset opts
  label twin; string "Ext"; string "pkg"; string "9"; string none; u32 0; u32 0
)") + kOptions;
    std::vector<std::string> seen;
    solvane::harness::RunOptions options;
    options.frames = 1;
    // The table is read inside the callback because it exists only while the game does. With one
    // frame the callback adds a single set of lines to seen.
    options.afterTick = [&](int64_t) {
        const int32_t package = Extension_FindName("pkg");
        seen.push_back("index " + std::to_string(package) + " of " + std::to_string(g_ExtensionPackages.size()));
        // Names are matched with case, so "Pkg" is not found and gives -1.
        seen.push_back("Pkg " + std::to_string(Extension_FindName("Pkg")));
        for (const char* option : {"flag", "lower", "speed", "title", "odd", "none"})
            seen.push_back(std::string(option) + " " + OptionText(package, option));
        // Asking the empty entry for an option gives undefined, the same as an unknown option
        // name.
        seen.push_back("empty entry " + OptionText(0, "flag"));
    };
    const auto run = solvane::harness::RunDescription(Game(extn), options);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(seen, (std::vector<std::string>{"index 1 of 3", "Pkg -1", "flag true", "lower false",
                                              "speed number 0.100000", "title \"Hello\"", "odd undefined",
                                              "none undefined", "empty entry undefined"}));
    // Checked after the run has returned, when the game has ended and its packages must have been
    // dropped, so that the next game in this process does not start with them.
    EXPECT_TRUE(g_ExtensionPackages.empty()) << "the table goes with the game";
}

// Two packages: the first has a function with a negative id and 20 stored
// argument types, and one whose external name is another's name; the
// second a script file whose functions are found but never bound.
TEST(Extensions, FunctionsFoundByNameAndIdInFileOrder)
{
    // In each function record the words after the name are the id, kind and result type, followed
    // by the external name, the argument count and the types. 0xFFFFFFFF is read as the id -1. The
    // 7 is the sixteenth type, at index 15, and four more follow it; both the package list and
    // files1 also hold an empty entry, so the lookups have to step over these.
    const std::string extn = R"(
  u32 3; offset p1; u32 0; offset p2
  label p1; string "Ext"; string "first"; string "1"; string none; offset files1; u32 0
  label files1; u32 2; u32 0; offset file1
  label file1; string "a.so"; string none; string none; u32 1; u32 3; offset fa; offset fb; offset fc
  label fa; string "shared"; u32 0xFFFFFFFF; u32 0; u32 2; string "neg"; u32 20
    u32 1; u32 1; u32 2; u32 1; u32 1; u32 1; u32 1; u32 1; u32 1; u32 1; u32 1; u32 1; u32 1; u32 1; u32 1; u32 7
    u32 1; u32 1; u32 1; u32 1
  label fb; string "alpha"; u32 4; u32 12; u32 1; string "beta"; u32 0
  label fc; string "beta"; u32 5; u32 0; u32 2; string "gamma"; u32 0
  label p2; string "Ext"; string "second"; string "1"; string none; offset files2; u32 0
  label files2; u32 1; offset file2
  label file2; string "more.qbl"; string none; string none; u32 2; u32 1; offset fd
  label fd; string "shared"; u32 6; u32 0; u32 2; string "shared_ext"; u32 0
)";
    std::vector<std::string> seen;
    solvane::harness::RunOptions options;
    options.frames = 1;
    options.afterTick = [&](int64_t) {
        const CExtensionPackage& first = *g_ExtensionPackages[0];
        // Guards files[1] below. Inside a lambda a failed ASSERT leaves only the lambda, so the
        // test carries on and the comparison of seen fails as well.
        ASSERT_EQ(first.files.size(), 2u);
        EXPECT_TRUE(first.files[0].functions.empty()) << "an empty file entry keeps its defaults";
        const CExtensionFunction& negative = first.files[1].functions[0];
        // The count keeps the stored 20, but only the first 16 types are held. Indexes 0, 2 and 15
        // give 1, 2 and 7. Index 16 gives 2 although the file stores a 1 there, and -1 gives 2
        // too: an index out of range answers as a number.
        seen.push_back("args " + std::to_string(negative.argCount) + " types " +
                       std::to_string(negative.GetArgType(0)) + std::to_string(negative.GetArgType(2)) +
                       std::to_string(negative.GetArgType(15)) + " past " + std::to_string(negative.GetArgType(16)) +
                       std::to_string(negative.GetArgType(-1)));
        // "beta" is alpha's external name and beta's name: alpha comes first.
        seen.push_back("beta is id " + std::to_string(g_ExtensionPackages[0]->FunctionFindName("beta")->id));
        // "shared" has a negative id in the first package, 6 in the second.
        for (const char* name : {"shared", "alpha", "gamma", "nobody"})
            seen.push_back(std::string(name) + " " + std::to_string(Extension_Function_GetId(name)));
        // The reverse lookup gives a function's own name, not its external one: id 4 is alpha, not
        // beta. Id 6 belongs to the script file, so being unbound does not hide a function from
        // the lookup.
        for (int32_t id : {4, 6, 9}) {
            const char* name = Extension_Function_GetName(id);
            // An unknown id gives a null pointer, which must not be appended to a string.
            seen.push_back("id " + std::to_string(id) + " " + (name ? name : "none"));
        }
    };
    const auto run = solvane::harness::RunDescription(Game(extn), options);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(seen, (std::vector<std::string>{"args 20 types 127 past 22", "beta is id 4", "shared 6", "alpha 4",
                                              "gamma 5", "nobody -1", "id 4 alpha", "id 6 shared", "id 9 none"}));
}

// Every case has to load without stopping the game. Slots already counted stay in the table even
// when their record cannot be read: a package list of two with a bad second offset still has size
// 2, and an option list with one bad record still has size 1. A count that cannot fit in the file
// leaves its list empty.
TEST(Extensions, DamagedTablesLoadWhatLiesInsideTheFile)
{
    // The package numbers in the reports count from 0. 0x40000000 entries of four bytes make
    // 0x100000000 bytes, which is 0 in 32 bits, so a size check done in 32-bit arithmetic would
    // let those two counts through.
    const struct Case {
        const char* name;
        std::string extn;
        const char* report;  // the load error line, or null
        size_t packages;
        size_t options;  // of the last package read
    } cases[] = {
        {"a count beyond the file", "u32 0xFFFFFFFF", "Error on load: extension table outside the file", 0, 0},
        {"a package outside the file", "u32 2; offset pkg; u32 0x7FFFFFF0\n label pkg; string \"Ext\"; string \"pkg\"; "
                                       "string \"1\"; string none; u32 0; u32 0",
         "Error on load: extension package 1 outside the file", 2, 0},
        {"options outside the file", "u32 1; offset pkg\n label pkg; string \"Ext\"; string \"pkg\"; string \"1\"; "
                                     "string none; u32 0; u32 0x7FFFFFF0",
         "Error on load: options of extension package 0 outside the file", 1, 0},
        {"an option count beyond the file", "u32 1; offset pkg\n label pkg; string \"Ext\"; string \"pkg\"; "
                                            "string \"1\"; string none; u32 0; offset opts\n label opts; u32 0x40000000",
         "Error on load: options of extension package 0 outside the file", 1, 0},
        {"an option record outside the file", "u32 1; offset pkg\n label pkg; string \"Ext\"; string \"pkg\"; "
                                              "string \"1\"; string none; u32 0; offset opts\n label opts; u32 1; "
                                              "u32 0x7FFFFFF0",
         "Error on load: options of extension package 0 outside the file", 1, 1},
        {"a function outside the file", "u32 1; offset pkg\n label pkg; string \"Ext\"; string \"pkg\"; "
                                        "string \"1\"; string none; offset files; u32 0\n label files; u32 1; "
                                        "offset file\n label file; string \"a.so\"; string none; string none; "
                                        "u32 0; u32 1; u32 0x7FFFFFF0",
         "Error on load: files of extension package 0 outside the file", 1, 0},
        {"argument types beyond the file", "u32 1; offset pkg\n label pkg; string \"Ext\"; string \"pkg\"; "
                                           "string \"1\"; string none; offset files; u32 0\n label files; u32 1; "
                                           "offset file\n label file; string \"a.so\"; string none; string none; "
                                           "u32 0; u32 1; offset f\n label f; string \"f\"; u32 1; u32 0; u32 2; "
                                           "string \"f\"; u32 0x40000000",
         "Error on load: files of extension package 0 outside the file", 1, 0},
        {"texts outside the file", "u32 1; offset pkg\n label pkg; u32 0x7FFFFFF0; string \"pkg\"; u32 0xFFFFFFFF; "
                                   "string none; u32 0; u32 0",
         nullptr, 1, 0},
    };
    for (const Case& c : cases) {
        // No case expects 99, so if the callback never runs, both comparisons fail instead of
        // passing on a leftover 0.
        size_t packages = 99, options = 99;
        solvane::harness::RunOptions run;
        run.frames = 1;
        run.afterTick = [&](int64_t) {
            packages = g_ExtensionPackages.size();
            options = 0;
            // Empty slots are skipped and each later package overwrites the number, so it ends as
            // that of the last package present, or 0 when there is none.
            for (const auto& package : g_ExtensionPackages)
                if (package) options = package->options.size();
        };
        const auto result = solvane::harness::RunDescription(Game(c.extn), run);
        // EXPECT lets the remaining cases run after one has failed, so each message carries the
        // case's name.
        EXPECT_EQ(result.exitStatus, 0) << c.name << "\n" << result.log;
        // A null report means the log is not checked for that case. Text offsets outside the file
        // still leave the package in the table.
        if (c.report) {
            EXPECT_GE(result.LineOf(c.report), 0) << c.name << "\n" << result.log;
        }
        EXPECT_EQ(packages, c.packages) << c.name;
        EXPECT_EQ(options, c.options) << c.name;
    }
}

} // namespace
