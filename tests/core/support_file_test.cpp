// The game's temporary and cache directories: where they are made, what is
// admitted to the white lists, and what a failure leaves.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/Console.h"
#include "core/GameFile.h"
#include "core/SupportFile.h"
#include "harness/GameHarness.h"
#include "runner/ModuleHooks.h"

namespace {

// The hooks are plain function pointers and can't capture, so the folders they answer with live at
// file level. A test changes a hook's answer by assigning to these strings.
std::string g_root;
std::string g_cache;
std::vector<std::string> g_admitted;
// Points at the running fixture's lines, because the output function can't capture the fixture
// either.
std::vector<std::string>* g_lines = nullptr;

// Hooks pointing at a test folder; the start-up hooks come back afterwards.
class SupportFile : public ::testing::Test {
protected:
    solvane::harness::TempFolder folder{"solvane-support"};
    std::vector<std::string> lines;
    void (*savedOutput)(const char*) = nullptr;
    std::string savedProject;

    void SetUp() override
    {
        // Finalizing before and after each test keeps a temporary directory from one test out of
        // the next.
        FINALIZE_Support_File();
        g_root = folder.path.string() + "/";
        g_cache = folder.path.string() + "/cache/a/b";
        g_admitted.clear();
        g_lines = &lines;
        savedOutput = pOutputFunc;
        pOutputFunc = [](const char* text) { g_lines->push_back(text); };
        savedProject = g_Header.projectName;
        SupportFile_SetHooks({[] { return g_root.c_str(); }, [] { return g_cache.c_str(); },
                              [](const char* d) { g_admitted.push_back(d); }});
    }
    void TearDown() override
    {
        // This runs while the test's hooks and output function are still in place, so anything
        // printed goes to lines, which outlives TearDown.
        FINALIZE_Support_File();
        pOutputFunc = savedOutput;
        g_Header.projectName = savedProject;
        InstallModuleHooks();
    }
};

TEST_F(SupportFile, TempDirIsNamedAfterTheProjectAdmittedAndRemovedAtTheEnd)
{
    const struct {
        const char* project;
        const char* prefix;
    } cases[] = {{"", "Solvane."}, {"Quest", "Quest."}};
    for (const auto& c : cases) {
        g_Header.projectName = c.project;
        g_admitted.clear();
        INITIALIZE_Support_File();
        ASSERT_NE(File_TempDir(), nullptr) << c.project;
        const std::string dir = File_TempDir();
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(dir.rfind(g_root + c.prefix, 0), 0u) << dir;
        // For "Quest" the part after the root is 13 characters: "Quest." is 6, the unique part 6,
        // and the closing slash 1.
        EXPECT_EQ(dir.size(), g_root.size() + strlen(c.prefix) + 6 + 1) << dir << ": six characters made it unique";
        EXPECT_EQ(dir.back(), '/');
        EXPECT_TRUE(std::filesystem::is_directory(dir));
        EXPECT_EQ(g_admitted, std::vector<std::string>{dir});
        // A file left inside makes the directory non-empty, so the removal has to be recursive.
        std::ofstream(dir + "left.txt") << "x";
        FINALIZE_Support_File();
        EXPECT_EQ(File_TempDir(), nullptr);
        EXPECT_FALSE(std::filesystem::exists(dir)) << "removed with what was left in it";
    }
}

TEST_F(SupportFile, TempDirFailureIsLoggedAndLeavesNone)
{
    // This folder is never created, which gives the "No such file or directory" reason expected
    // below.
    g_root = folder.path.string() + "/missing";
    INITIALIZE_Support_File();
    EXPECT_EQ(File_TempDir(), nullptr);
    EXPECT_EQ(lines, std::vector<std::string>{"Unable to create temporary directory - No such file or directory\n"});
    EXPECT_TRUE(g_admitted.empty());
}

// A cache directory that could not be made is not handed out later.
TEST_F(SupportFile, CacheDirIsMadeOnFirstRequestAndAFailureIsAskedAgain)
{
    std::ofstream(folder.path / "file") << "x";
    // The parent of this path is a regular file, so the directory can't be made.
    g_cache = (folder.path / "file" / "cache").string();
    EXPECT_EQ(File_CacheDir(), nullptr);
    EXPECT_EQ(File_CacheDir(), nullptr) << "still not made";
    EXPECT_TRUE(g_admitted.empty());

    // Only the hook's answer changes here; the next request must ask it again for the earlier
    // failure not to stick.
    g_cache = folder.path.string() + "/cache/a/b";
    const char* made = File_CacheDir();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(std::string(made), g_cache);
    EXPECT_TRUE(std::filesystem::is_directory(g_cache));
    g_cache = folder.path.string() + "/other";
    EXPECT_STREQ(File_CacheDir(), made) << "remembered for the run";
    // One entry shows that the failed tries admitted nothing and that the repeated request did not
    // admit the directory twice.
    EXPECT_EQ(g_admitted, std::vector<std::string>{folder.path.string() + "/cache/a/b"});
}

} // namespace
