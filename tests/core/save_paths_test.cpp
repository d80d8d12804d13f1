// Lexical path handling and the per-user homes behind the save area.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "core/SavePaths.h"

namespace fs = std::filesystem;

namespace {

std::string Norm(const char* base, const char* path, size_t size = SavePaths::kPathCapacity)
{
    // The buffer starts with text in it, so an expected "fail:" with nothing after it also proves
    // that a failed call empties the output.
    char out[SavePaths::kPathCapacity] = "junk";
    bool ok = SavePaths::Normalise(base, path, out, size);
    return ok ? std::string(out) : "fail:" + std::string(out);
}

TEST(SavePathsTest, NormaliseResolvesDotsLexically)
{
    struct Case {
        const char* base;
        const char* path;
        std::string expected;
    };
    // A trailing slash survives, even behind a final "./", but a closing ".." leaves none: "/s/g/"
    // with ".." gives "/s", not "/s/".
    const Case cases[] = {
        {"/s/g/", "a/b", "/s/g/a/b"},
        {"/s/g/", "a/../b", "/s/g/b"},
        {"/s/g/", "../x", "/s/x"},
        {"/s/g/", "../../../../x", "/x"},  // ".." stops at the root
        {"/s/g/", "./a//b/./", "/s/g/a/b/"},
        {"/s/g/", "", "/s/g/"},
        {"/s/g", "", "/s/g"},
        {"/s/g/", "/abs/./p/../q", "/abs/q"},  // absolute paths ignore the base
        {"/s/g/", "..", "/s"},
        {"/", "..", "/"},
        {"/s/g/", "...", "/s/g/..."},  // only exactly ".." climbs
        {"/s/g/", "a/..b", "/s/g/a/..b"},
    };
    for (const auto& c : cases) EXPECT_EQ(Norm(c.base, c.path), c.expected) << c.base << " + " << c.path;
    // The size includes the terminator. "/s/abcd" is 7 characters and just fits 8 bytes;
    // "/s/abcdef" would need 10, and fails rather than being cut.
    EXPECT_EQ(Norm("/s/", "abcdef", 8), "fail:");
    EXPECT_EQ(Norm("/s/", "abcd", 8), "/s/abcd");
    EXPECT_EQ(Norm("/s/", nullptr), "fail:");

    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // With a null base the path is taken relative to the current directory.
    EXPECT_EQ(Norm(nullptr, "x"), (fs::path(cwd) / "x").lexically_normal().string());
}

TEST(SavePathsTest, IsInsideComparesWholeComponents)
{
    EXPECT_TRUE(SavePaths::IsInside("/a/b/c", "/a/b/"));
    EXPECT_TRUE(SavePaths::IsInside("/a/b", "/a/b/"));
    EXPECT_TRUE(SavePaths::IsInside("/a/b/c", "/a/b"));
    // "/a/bc" starts with the characters of "/a/b", yet it is a sibling: the match has to end at a
    // slash or at the end of the path.
    EXPECT_FALSE(SavePaths::IsInside("/a/bc", "/a/b/"));
    EXPECT_FALSE(SavePaths::IsInside("/a/bc", "/a/b"));
    EXPECT_FALSE(SavePaths::IsInside("/a", "/a/b/"));
    EXPECT_TRUE(SavePaths::IsInside("/anything", "/"));
    // An empty directory contains nothing; treating it as a prefix would let every path in.
    EXPECT_FALSE(SavePaths::IsInside("/a", ""));
}

// The environment belongs to the whole process, so the variables changed here are recorded first
// and put back even when an assertion ends the test early.
class SavePathsEnvTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"XDG_DATA_HOME", "HOME", "TMPDIR"}) {
            const char* v = getenv(name);
            // nullopt marks a variable that was not set, which differs from one set to an empty
            // string; TearDown unsets the first and restores the second.
            saved.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
        }
    }
    void TearDown() override
    {
        for (auto& [name, value] : saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

TEST_F(SavePathsEnvTest, DataHomeIgnoresRelativeXdgValues)
{
    char out[SavePaths::kPathCapacity];
    setenv("HOME", "/home/someone", 1);
    // The doubled slash at the end must collapse into one before the rest is appended.
    setenv("XDG_DATA_HOME", "/xdg/data//", 1);
    ASSERT_TRUE(SavePaths::DefaultSaveRoot("Game", out, sizeof out));
    EXPECT_STREQ(out, "/xdg/data/solvane/Game/");
    // A relative value is passed over as if unset, and the root falls back to .local/share under
    // HOME.
    setenv("XDG_DATA_HOME", "relative/data", 1);
    ASSERT_TRUE(SavePaths::DefaultSaveRoot("Game", out, sizeof out));
    EXPECT_STREQ(out, "/home/someone/.local/share/solvane/Game/");
    unsetenv("XDG_DATA_HOME");
    ASSERT_TRUE(SavePaths::DataHome(out, sizeof out));
    EXPECT_STREQ(out, "/home/someone/.local/share/");

    // Each of these would fail to name a single folder below the data home: nothing, the parent,
    // the folder itself, or a nested path.
    for (const char* bad : {"", "..", ".", "a/b"}) EXPECT_FALSE(SavePaths::DefaultSaveRoot(bad, out, sizeof out)) << bad;

    setenv("TMPDIR", "not/absolute", 1);
    ASSERT_TRUE(SavePaths::TempDirectory(out, sizeof out));
    EXPECT_STREQ(out, "/tmp/");
}

TEST(SavePathsTest, CreateParentDirectoriesMakesTheWholeChain)
{
    std::string tmpl = (fs::temp_directory_path() / "savepaths.XXXXXX").string();
    // mkdtemp writes the unique name over the six X characters, so it needs the string's own
    // writable buffer.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    std::string file = tmpl + "/a/b/c/file.txt";
    EXPECT_TRUE(SavePaths::CreateParentDirectories(file.c_str()));
    EXPECT_TRUE(fs::is_directory(tmpl + "/a/b/c"));
    // Only the parents are made; the last component is left for the caller to create.
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(SavePaths::CreateParentDirectories(file.c_str()));  // already there

    // A file standing where a directory is needed.
    std::string blocked = tmpl + "/a/b/c/file.txt/inner/x";
    fs::create_directories(tmpl + "/a/b/c");
    FILE* f = fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    // file.txt is now a regular file, so no directory "inner" can be made beneath it and the call
    // must report failure.
    EXPECT_FALSE(SavePaths::CreateParentDirectories(blocked.c_str()));
    fs::remove_all(tmpl);
}

}  // namespace
