/*
 * Checks path splitting, directory creation, rounding up to a power of two and environment lookup.
 * Returned texts belong to the memory manager, so they go through Take, which copies and frees
 * them before the comparison; results expected to be null are compared directly. Directory
 * creation runs on the real file system, under a fresh temporary directory that is removed at the
 * end of the test.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/Environment.h"
#include "core/FileNames.h"
#include "core/MemoryManager.h"
#include "core/PowerOfTwo.h"

namespace {

// Takes ownership of a memory-manager text.
std::string Take(char* text)
{
    EXPECT_NE(text, nullptr);
    // EXPECT_NE does not stop the test, and a std::string must not be built from null, so a null
    // text becomes a visible marker here.
    std::string s = text ? text : "<null>";
    MEM_FREE(text);
    return s;
}

struct NameCase {
    const char* path;
    const char* dir;       // path part without the separator
    const char* dirKeep;   // with it
    const char* name;
    const char* ext;
};

TEST(FileNames, SplitsPaths)
{
    // The split is at the last separator of either kind, so a\b/c.txt gives a\b and c.txt. The
    // extension runs from the last dot of the name, dot included, so the name .. has a single dot
    // as its extension.
    const NameCase cases[] = {
        {"a/b/c.txt", "a/b", "a/b/", "c.txt", ".txt"},
        {"file.txt", "", "", "file.txt", ".txt"},
        {"/x", "", "/", "x", ""},
        {"a\\b/c.txt", "a\\b", "a\\b/", "c.txt", ".txt"},
        {"a/b\\c.txt", "a/b", "a/b\\", "c.txt", ".txt"},
        {"c.tar.gz", "", "", "c.tar.gz", ".gz"},
        {"readme", "", "", "readme", ""},
        // A dot in a directory name is not the file's extension.
        {"old.dir/readme", "old.dir", "old.dir/", "readme", ""},
        {"a/b/", "a/b", "a/b/", "", ""},
        {"", "", "", "", ""},
        {"..", "", "", "..", "."},
        {"../up.ini", "..", "../", "up.ini", ".ini"},
        {"d\xC3\xBC/\xC3\xA9.t\xC3\xA9", "d\xC3\xBC", "d\xC3\xBC/", "\xC3\xA9.t\xC3\xA9", ".t\xC3\xA9"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Take(ExtractFilePath(c.path, false)), c.dir);
        EXPECT_EQ(Take(ExtractFilePath(c.path, true)), c.dirKeep);
        EXPECT_EQ(Take(ExtractFileName(c.path)), c.name);
        EXPECT_EQ(Take(ExtractFileExt(c.path)), c.ext);
        // No drive is split off: the whole path comes back for every row.
        EXPECT_EQ(Take(ExtractFileDrive(c.path)), c.path);
    }
    // Null gives null, while the empty path in the table gives an empty text.
    EXPECT_EQ(ExtractFilePath(nullptr, true), nullptr);
    EXPECT_EQ(ExtractFileName(nullptr), nullptr);
    EXPECT_EQ(ExtractFileExt(nullptr), nullptr);
}

bool IsDirectory(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

TEST(FileNames, ForceDirectoriesMakesEveryParent)
{
    // mkdtemp writes the chosen name over the six X characters, so this must be a writable array.
    char root[] = "/tmp/force_dirs_XXXXXX";
    ASSERT_NE(mkdtemp(root), nullptr);
    const std::string base = root;

    EXPECT_TRUE(ForceDirectories((base + "/a/b/c").c_str()));
    EXPECT_TRUE(IsDirectory(base + "/a") && IsDirectory(base + "/a/b") && IsDirectory(base + "/a/b/c"));
    EXPECT_TRUE(ForceDirectories((base + "/a/b/c").c_str())); // already there
    EXPECT_TRUE(ForceDirectories((base + "/e/f/").c_str()));
    EXPECT_TRUE(IsDirectory(base + "/e/f"));

    // A file in the way is no directory, whether it is the path or a parent.
    FILE* f = fopen((base + "/file").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_FALSE(ForceDirectories((base + "/file").c_str()));
    EXPECT_FALSE(ForceDirectories((base + "/file/sub").c_str()));
    EXPECT_FALSE(ForceDirectories(""));
    EXPECT_FALSE(ForceDirectories(nullptr));

    std::string command = "rm -rf '" + base + "'";
    EXPECT_EQ(system(command.c_str()), 0);
}

TEST(FileNames, NextPowerOfTwo)
{
    // Zero and exact powers of two map to themselves. Above 0x80000000 the next power would be
    // 2^32, which does not fit in 32 bits, and the result is 0.
    const uint32_t cases[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {1024, 1024}, {1025, 2048},
                                 {0x80000000u, 0x80000000u}, {0x80000001u, 0}};
    for (const auto& c : cases) EXPECT_EQ(NextPowerOfTwo(c[0]), c[1]) << c[0];
}

TEST(FileNames, EnvironmentVariables)
{
    ASSERT_EQ(setenv("SOLVANE_TEST_VARIABLE", "some value", 1), 0);
    EXPECT_EQ(Take(EnvironmentGetVariable("SOLVANE_TEST_VARIABLE")), "some value");
    unsetenv("SOLVANE_TEST_VARIABLE");
    EXPECT_EQ(EnvironmentGetVariable("SOLVANE_TEST_VARIABLE"), nullptr);
    EXPECT_EQ(EnvironmentGetVariable(nullptr), nullptr);
}

} // namespace
