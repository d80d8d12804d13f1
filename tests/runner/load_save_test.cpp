// Bundle and save-area files: name mapping, whole-file reads and writes, and
// the in-memory file stream, over a temporary bundle and save area.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/FilePrePends.h"
#include "core/FileStream.h"
#include "core/FileWhiteList.h"
#include "core/LoadSave.h"
#include "core/MemoryManager.h"
#include "core/SystemLog.h"
#include "core/WorkingDirectory.h"
#include "gamedata/GameDataWriter.h"
#include "gamedata/chunks/Gen8.h"
#include "harness/GameHarness.h"

namespace fs = std::filesystem;

namespace {

// Goes straight to the disk rather than through LoadSave, so a fixture or a check does not depend
// on the code under test. Missing parent folders are made first because ofstream creates files but
// not folders. The unnamed stream is destroyed, and so flushed and closed, at the end of the
// statement: the bytes can be read back on the next line.
void WriteRaw(const std::string& path, const std::string& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Keeps "could not open" apart from "empty": a missing file gives nullopt, an empty one gives "".
// A comparison with "" therefore also proves that the file exists.
std::optional<std::string> ReadRaw(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    // For an empty file this insertion sets the fail bit on text, which does no harm, as str()
    // still returns "".
    text << in.rdbuf();
    return text.str();
}

// Folds the return code and the buffer into one string, so a table can compare both at once. The
// buffer starts as "x": a result of exactly "refused:" shows that the call failed and also emptied
// the buffer.
std::string SaveName(const char* name)
{
    char out[2048] = "x";
    int rc = LoadSave::_GetSaveFileName(out, sizeof out, name);
    return rc == 0 ? std::string(out) : "refused:" + std::string(out);
}

// Works like SaveName, but there are three outcomes to tell apart. A name that maps gives its
// path, one that leads out of the bundle gives return code 0 with an empty buffer and so "", and a
// null or too long name gives "failed:".
std::string BundleName(const char* name)
{
    char out[2048] = "x";
    int rc = LoadSave::_GetBundleFileName(out, sizeof out, name);
    return rc == 0 ? std::string(out) : "failed:" + std::string(out);
}

// Gives each test its own temporary root, with bundle/ and save/ side by side, and points the
// process-wide roots, working directory and log sink at it. All of that state is global, so
// whatever SetUp or a test changes has to be undone in TearDown before the next test runs.
class LoadSaveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, so it needs a writable string and not a
        // literal.
        std::string tmpl = (fs::temp_directory_path() / "loadsave.XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        // Expected paths are compared as text with mapped names, so the root must already be in
        // normal form; a doubled slash in the temporary path would otherwise break the
        // comparisons.
        root = fs::path(tmpl).lexically_normal().string() + "/";
        bundle = root + "bundle/";
        save = root + "save/";
        games = bundle + "games/";
        fs::create_directories(games);
        fs::create_directories(save);
        ASSERT_TRUE(LoadSave_SetBundleRoot(bundle.c_str()));
        ASSERT_TRUE(LoadSave_SetSaveRoot(save.c_str()));
        // pWorkingDirectory points into this member's own buffer. The string must not be
        // reassigned or resized while the pointer is set, and TearDown clears the pointer before
        // the string dies.
        workingDirectory = games;
        pWorkingDirectory = workingDirectory.data();
        // The sink captures this, so it must be replaced before the fixture is destroyed. The lock
        // protects log, which Logged reads.
        previousSink = SystemLog_SetSink([this](std::string_view line) {
            std::lock_guard<std::mutex> hold(logLock);
            log.emplace_back(line);
        });
    }

    void TearDown() override
    {
        SystemLog_SetSink(previousSink);
        pWorkingDirectory = nullptr;
        // Tests add to these global lists; entries left behind would widen what the next test may
        // read or write.
        FreeWhiteList(&g_pLoadWhiteList);
        FreeWhiteList(&g_pSaveWhiteList);
        LoadSave_SetBundleRoot(nullptr);
        LoadSave_SetSaveRoot(nullptr);
        fs::remove_all(root);
    }

    // Searches for part anywhere in a line, over all lines collected since SetUp. Nothing clears
    // the log between checks, so a line from an earlier step can satisfy a later one.
    bool Logged(const std::string& part)
    {
        std::lock_guard<std::mutex> hold(logLock);
        for (const auto& line : log)
            if (line.find(part) != std::string::npos) return true;
        return false;
    }

    // Reads a whole save-area file through a stream opened with mode.
    std::string StreamText(const char* name, const char* mode)
    {
        _QXFILE* f = LoadSave::fopen(name, mode);
        if (!f) return "<null>";
        // The loop asks qxfeof and not the result of fgetc, because a 0xFF byte also comes back as
        // -1 and would end the text early.
        std::string text;
        while (!LoadSave::qxfeof(f)) text += static_cast<char>(LoadSave::fgetc(f));
        LoadSave::fclose(f);
        return text;
    }

    // The directory strings all end in "/", so tests append file names to them directly.
    std::string root, bundle, save, games, workingDirectory;
    LogSink previousSink;
    std::mutex logLock;
    std::vector<std::string> log;
};

TEST_F(LoadSaveTest, SaveNamesMapIntoTheSaveAreaAndCannotLeaveIt)
{
    WriteRaw(bundle + "readme.txt", "r");
    struct Case {
        std::string name, expected;
    };
    // Climbing is judged on the whole path: "a/../b.txt" goes down and back up and stays inside,
    // while "a/../../x" ends one level above the save area. Backslashes count as separators, so
    // "\etc\passwd" is treated as the absolute path /etc/passwd.
    const std::vector<Case> cases = {
        {"score.txt", save + "score.txt"},
        {"Sub Dir\\My File.TXT", save + "Sub Dir/My File.TXT"},  // case and spaces kept
        {"a/../b.txt", save + "b.txt"},
        {"a//./b/", save + "a/b/"},
        {"", save},
        {games + "level1.dat", save + "level1.dat"},          // working directory re-rooted
        {games + "x/../Deep/f", save + "Deep/f"},
        {save + "kept/f.txt", save + "kept/f.txt"},           // absolute inside
        {bundle + "readme.txt", bundle + "readme.txt"},       // absolute in the bundle, readable
        {"../x", "refused:"},
        {"a/../../x", "refused:"},
        {"..\\x", "refused:"},
        {"\\etc\\passwd", "refused:"},
        {"/etc/passwd", "refused:"},
        {games + "../../../etc/passwd", "refused:"},
        {root + "save2/x", "refused:"},                        // shares the prefix text only
        {root + "save", save.substr(0, save.size() - 1)},     // the save root itself
    };
    for (const auto& c : cases) EXPECT_EQ(SaveName(c.name.c_str()), c.expected) << "name: " << c.name;
    EXPECT_EQ(SaveName(nullptr), "refused:");
    // The quotes are part of the search, so the log must show the name as the caller gave it and
    // not only a mapped path.
    EXPECT_TRUE(Logged("\"../x\""));
    EXPECT_TRUE(Logged("\"/etc/passwd\""));
}

TEST_F(LoadSaveTest, BundleNamesAreLowerCasedBelowTheWorkingDirectory)
{
    struct Case {
        std::string name, expected;
    };
    // Lower-casing and turning spaces into underscores touch only the part after the working
    // directory, whose own path may hold capitals. From games/, "../Readme.TXT" means a file
    // directly in the bundle; being inside the bundle it is accepted, but hung below games/ again.
    // Three steps up leave the bundle altogether and give "".
    const std::vector<Case> cases = {
        {"Data File.PNG", games + "data_file.png"},
        {"Sub\\Thing Two.txt", games + "sub/thing_two.txt"},
        {games + "Abs Name.TXT", games + "abs_name.txt"},
        {"../Readme.TXT", games + "readme.txt"},  // in the bundle, outside the working directory
        {bundle + "Other.txt", games + "other.txt"},
        {"a/./../B", games + "b"},
        {"../../../etc/passwd", ""},
        {"..\\..\\..\\etc\\passwd", ""},
        {"/etc/passwd", ""},
        {root + "bundle2/x", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(BundleName(c.name.c_str()), c.expected) << "name: " << c.name;
    EXPECT_EQ(BundleName(nullptr), "failed:");

    // Without a working directory names hang below the bundle prefix; an
    // empty one counts as unset rather than admitting every path.
    for (const char* wd : {static_cast<const char*>(nullptr), ""}) {
        // The pointer needs writable memory that lives through the calls below, hence a copy per
        // pass. It is stale once the pass ends; the next pass or TearDown sets it anew.
        std::string text = wd ? wd : "";
        pWorkingDirectory = wd ? text.data() : nullptr;
        EXPECT_EQ(BundleName("Foo Bar.TXT"), bundle + "foo_bar.txt");
        EXPECT_EQ(BundleName("games/Level 1.dat"), bundle + "games/level_1.dat");
        EXPECT_EQ(BundleName("/etc/passwd"), "");
    }
}

TEST_F(LoadSaveTest, TooLongNamesAreRefusedNotCut)
{
    // 3000 characters exceed the 2048-byte buffers in SaveName and BundleName even before a root
    // is put in front.
    std::string longName(3000, 'a');
    EXPECT_EQ(SaveName(longName.c_str()), "refused:");
    EXPECT_EQ(BundleName(longName.c_str()), "failed:");
    char small[16];
    // "file.txt" alone would fit into 16 bytes; the limit applies to the full mapped path, which
    // is longer. The buffer must come back empty, since a cut path could name a different file.
    EXPECT_EQ(LoadSave::_GetSaveFileName(small, sizeof small, "file.txt"), -1);
    EXPECT_STREQ(small, "");
    EXPECT_EQ(LoadSave::_GetBundleFileName(small, sizeof small, "file.txt"), -1);
    EXPECT_STREQ(small, "");
    EXPECT_FALSE(LoadSave::WriteFile(longName.c_str(), "x", 1));
}

TEST_F(LoadSaveTest, WholeFileRoundTrip)
{
    // The explicit length 6 keeps the zero byte: built from the bare literal, the string would
    // stop after "a". The zero, the 0xFF and the "\r\n" show that whole-file calls change no
    // bytes.
    const std::string bytes("a\0b\xff\r\n", 6);
    ASSERT_TRUE(LoadSave::WriteFile("deep/er/File One.bin", bytes.data(), bytes.size()));
    EXPECT_EQ(ReadRaw(save + "deep/er/File One.bin"), bytes);

    // 99 is a value the file cannot have, so the comparison below proves that length was written.
    uint32_t length = 99;
    char* data = LoadSave::ReadSaveFile("deep\\er\\File One.bin", &length);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(data, length), bytes);
    // The buffer holds one zero byte beyond length, so text can be used as a C string. The caller
    // owns the buffer and releases it with MemoryManager::Free.
    EXPECT_EQ(data[length], '\0');
    MemoryManager::Free(data);

    EXPECT_TRUE(LoadSave::SaveFileExists("deep/er/File One.bin"));
    EXPECT_TRUE(LoadSave::RemoveSaveFile("deep/er/File One.bin"));
    EXPECT_FALSE(LoadSave::SaveFileExists("deep/er/File One.bin"));
    EXPECT_FALSE(LoadSave::RemoveSaveFile("deep/er/File One.bin"));

    // Null data is accepted when the size is 0. Reading the empty file back gives a real buffer,
    // so a null result means failure and not "no bytes".
    ASSERT_TRUE(LoadSave::WriteFile("empty.bin", nullptr, 0));
    data = LoadSave::ReadSaveFile("empty.bin", &length);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(data[0], '\0');
    MemoryManager::Free(data);
}

TEST_F(LoadSaveTest, BundleReadsUseTheMappedName)
{
    WriteRaw(games + "mixed_case_name.txt", "bundle text");
    EXPECT_TRUE(LoadSave::BundleFileExists("Mixed Case Name.TXT"));
    // The save area neither lower-cases nor replaces spaces, and nothing was written there, so the
    // same name finds no file.
    EXPECT_FALSE(LoadSave::SaveFileExists("Mixed Case Name.TXT"));
    uint32_t length = 0;
    char* data = LoadSave::ReadBundleFile("Mixed Case Name.TXT", &length);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(data, length), "bundle text");
    MemoryManager::Free(data);

    struct Got {
        std::string text;
        bool null = false;
        long user = 0;
        int calls = 0;
    } got;
    // The callback has no captures, so it reaches the result through a static pointer, which is
    // set anew on every run of the test.
    static Got* target;
    target = &got;
    auto callback = [](const char* bytes, int n, long user) {
        target->calls++;
        target->user = user;
        target->null = bytes == nullptr;
        if (bytes) target->text.assign(bytes, n);
        // The callback owns the bytes it is handed. For the missing file this call receives null.
        MemoryManager::Free(const_cast<char*>(bytes));
    };
    EXPECT_TRUE(LoadSave::ReadBundleFileAsync("Mixed Case Name.TXT", callback, 42));
    // Checked right after the call with no waiting: despite the function's name, the callback has
    // run by the time it returns.
    EXPECT_EQ(got.calls, 1);
    EXPECT_EQ(got.text, "bundle text");
    EXPECT_EQ(got.user, 42);
    // A missing file still counts as a started read: the call returns true and the failure arrives
    // as null bytes. Only a null name or a null callback returns false, and then the callback is
    // not called, so the count stays at 2.
    EXPECT_TRUE(LoadSave::ReadBundleFileAsync("missing.txt", callback, 7));
    EXPECT_EQ(got.calls, 2);
    EXPECT_TRUE(got.null);
    EXPECT_FALSE(LoadSave::ReadBundleFileAsync(nullptr, callback, 0));
    EXPECT_FALSE(LoadSave::ReadBundleFileAsync("x", nullptr, 0));
    EXPECT_EQ(got.calls, 2);
}

TEST_F(LoadSaveTest, OnlyRegularFilesCountAsFiles)
{
    // Starts at 5 to show that a failed read resets the length to 0.
    uint32_t length = 5;
    EXPECT_EQ(LoadSave::ReadSaveFile("missing.txt", &length), nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_TRUE(Logged("Unable to open file " + save + "missing.txt (No such file or directory)"));

    fs::create_directories(save + "folder");
    EXPECT_FALSE(LoadSave::SaveFileExists("folder"));
    EXPECT_EQ(LoadSave::ReadSaveFile("folder", &length), nullptr);
    EXPECT_TRUE(Logged("Unable to open file " + save + "folder (Is a directory)"));
    EXPECT_EQ(LoadSave::fopen("folder", "r"), nullptr);

    // A FIFO with no writer would block a plain open for good; the alarm
    // turns such a hang into a failure.
    ASSERT_EQ(mkfifo((save + "pipe").c_str(), 0600), 0);
    // Runs in a child process, so the alarm signal ends only the child, and a death by signal does
    // not match exit code 0. _exit skips destructors, leaving the fixture's directory to the
    // parent.
    EXPECT_EXIT(
        {
            alarm(10);
            bool exists = LoadSave::SaveFileExists("pipe");
            char* data = LoadSave::ReadSaveFile("pipe", nullptr);
            _exit(!exists && !data ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(LoadSaveTest, RefusedNamesFailEveryOperation)
{
    // The file sits beside save/, one step up, so "../outside.txt" would reach it if climbing were
    // allowed. All three spellings below name this same file.
    WriteRaw(root + "outside.txt", "secret");
    WriteRaw(bundle + "shipped.txt", "shipped");
    const std::string outside = root + "outside.txt";
    for (const std::string& name : {std::string("../outside.txt"), outside, std::string("..\\outside.txt")}) {
        SCOPED_TRACE(name);
        uint32_t length = 0;
        EXPECT_EQ(LoadSave::ReadSaveFile(name.c_str(), &length), nullptr);
        EXPECT_FALSE(LoadSave::SaveFileExists(name.c_str()));
        EXPECT_FALSE(LoadSave::WriteFile(name.c_str(), "x", 1));
        EXPECT_FALSE(LoadSave::RemoveSaveFile(name.c_str()));
        EXPECT_EQ(LoadSave::fopen(name.c_str(), "r"), nullptr);
        EXPECT_EQ(LoadSave::fopen(name.c_str(), "w"), nullptr);
        EXPECT_EQ(LoadSave::fopen(name.c_str(), "a"), nullptr);
    }
    // Runs after the refused writes, opens and removals, so it shows that they had no effect on
    // the disk and did not merely report failure.
    EXPECT_EQ(ReadRaw(outside), "secret");
    // Relative names are refused for climbing, the absolute one for lying outside; the two
    // messages show that both checks were reached.
    EXPECT_TRUE(Logged("outside.txt\": it climbs out of the save area"));
    EXPECT_TRUE(Logged("outside.txt\": it lies outside the save area"));

    // The bundle may be read by its full path but never written.
    const std::string shipped = bundle + "shipped.txt";
    EXPECT_TRUE(LoadSave::SaveFileExists(shipped.c_str()));
    EXPECT_FALSE(LoadSave::WriteFile(shipped.c_str(), "x", 1));
    EXPECT_FALSE(LoadSave::RemoveSaveFile(shipped.c_str()));
    EXPECT_EQ(LoadSave::fopen(shipped.c_str(), "w"), nullptr);
    EXPECT_EQ(ReadRaw(shipped), "shipped");
    EXPECT_TRUE(Logged("only the save area is writable"));
}

TEST_F(LoadSaveTest, WhiteListsAdmitTheirPlaces)
{
    const std::string extra = root + "extra/";
    const std::string loadOnly = root + "loadonly/";
    WriteRaw(loadOnly + "in.txt", "in");
    // The lists grant different rights: the save list lets files be written, the load list only
    // lets them be read. An entry counts as a directory even without its trailing "/", so
    // "loadonly" admits loadonly/in.txt but not loadonly2/x.
    AddToWhiteList(&g_pSaveWhiteList, extra.c_str(), false);
    AddToWhiteList(&g_pLoadWhiteList, (root + "loadonly").c_str(), false);  // no trailing "/"

    EXPECT_TRUE(LoadSave::WriteFile((extra + "made/out.txt").c_str(), "out", 3));
    EXPECT_EQ(ReadRaw(extra + "made/out.txt"), "out");
    EXPECT_TRUE(LoadSave::SaveFileExists((loadOnly + "in.txt").c_str()));
    EXPECT_FALSE(LoadSave::WriteFile((loadOnly + "in.txt").c_str(), "x", 1));
    EXPECT_EQ(SaveName((root + "loadonly2/x").c_str()), "refused:");

    // The right to write ends as soon as the list is freed, although the extra/ folder still
    // exists.
    FreeWhiteList(&g_pSaveWhiteList);
    EXPECT_FALSE(LoadSave::WriteFile((extra + "again.txt").c_str(), "x", 1));
}

TEST_F(LoadSaveTest, ShortWriteIsAFailureAndKeepsTheOldFile)
{
    // A file-size limit makes the kernel accept only part of the bytes.
    std::string big(64 * 1024, 'z');
    ASSERT_TRUE(LoadSave::WriteFile("good.bin", "old", 3));
    // The limit and the ignored signal would stay with the process, so they are set in a child.
    // Without SIG_IGN, passing the limit would kill the child by SIGXFSZ instead of making the
    // write fail. 100 bytes fit under 4096 and 65536 do not, so exactly two files may remain:
    // good.bin and small.bin.
    EXPECT_EXIT(
        {
            struct rlimit limit;
            limit.rlim_cur = limit.rlim_max = 4096;
            signal(SIGXFSZ, SIG_IGN);
            setrlimit(RLIMIT_FSIZE, &limit);
            bool small = LoadSave::WriteFile("small.bin", big.data(), 100);
            bool large = LoadSave::WriteFile("large.bin", big.data(), big.size());
            // The cut-short write leaves the old file whole and no
            // temporary file behind.
            bool kept = ReadRaw(save + "good.bin") == "old";
            bool replaced = !LoadSave::WriteFile("good.bin", big.data(), big.size()) && ReadRaw(save + "good.bin") == "old";
            size_t files = size_t(std::distance(fs::directory_iterator(save), fs::directory_iterator()));
            _exit(small && !large && kept && replaced && files == 2 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(LoadSaveTest, StreamReadsTheBundleFirst)
{
    WriteRaw(games + "both.txt", "from bundle");
    WriteRaw(save + "both.txt", "from save");
    WriteRaw(save + "only save.txt", "save only");
    EXPECT_EQ(StreamText("both.txt", "r"), "from bundle");
    EXPECT_EQ(StreamText("only save.txt", "rb"), "save only");
    EXPECT_EQ(StreamText("nowhere.txt", "r"), "<null>");
    EXPECT_EQ(StreamText("both.txt", "t"), "<null>");  // neither reads nor writes

    _QXFILE* f = LoadSave::fopen("both.txt", "r");
    ASSERT_NE(f, nullptr);
    // The result of fclose tells whether the contents were saved, so false is the normal outcome
    // for a stream opened only for reading.
    EXPECT_FALSE(LoadSave::fclose(f));  // read-only: nothing saved
    EXPECT_EQ(ReadRaw(save + "both.txt"), "from save");
}

TEST_F(LoadSaveTest, StreamWriteModes)
{
    WriteRaw(save + "old.txt", "old contents");
    _QXFILE* f = LoadSave::fopen("old.txt", "w");
    ASSERT_NE(f, nullptr);
    // "w" drops the old contents at opening, so the fresh stream is at its end before anything is
    // written.
    EXPECT_TRUE(LoadSave::qxfeof(f));
    EXPECT_EQ(LoadSave::fputs(f, "new"), 3);
    EXPECT_TRUE(LoadSave::fclose(f));
    EXPECT_EQ(ReadRaw(save + "old.txt"), "new");

    // Append to a bundle file: starts at its end, closing saves into the save area.
    WriteRaw(games + "log.txt", "abc");
    f = LoadSave::fopen("log.txt", "a+");
    ASSERT_NE(f, nullptr);
    // 3 is the length of "abc", read from the bundle because the save area has no log.txt yet.
    EXPECT_EQ(LoadSave::ftell(f), 3);
    LoadSave::fputs(f, "d\n");
    EXPECT_TRUE(LoadSave::fclose(f));
    EXPECT_EQ(ReadRaw(save + "log.txt"), "abcd\r\n");
    EXPECT_EQ(ReadRaw(games + "log.txt"), "abc");

    // "r+" of a missing file starts empty; "rw" of an existing one reads it.
    f = LoadSave::fopen("fresh.txt", "r+");
    ASSERT_NE(f, nullptr);
    // Nothing was written to the stream, yet closing a writable one still creates the file, as the
    // "" below shows.
    EXPECT_TRUE(LoadSave::fclose(f));
    EXPECT_EQ(ReadRaw(save + "fresh.txt"), "");
    f = LoadSave::fopen("old.txt", "rw");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(LoadSave::fgetc(f), 'n');
    EXPECT_TRUE(LoadSave::fclose(f));
    // "rw" keeps what it read, so closing writes "new" back unchanged instead of leaving an empty
    // file.
    EXPECT_EQ(ReadRaw(save + "old.txt"), "new");
}

TEST_F(LoadSaveTest, TextModeSkipsAByteOrderMark)
{
    WriteRaw(save + "bom.txt", "\xEF\xBB\xBFx");
    _QXFILE* f = LoadSave::fopen("bom.txt", "rt");
    ASSERT_NE(f, nullptr);
    // The mark EF BB BF takes three bytes, so reading starts at offset 3. In binary mode it is
    // ordinary data and reading starts at 0.
    EXPECT_EQ(LoadSave::ftell(f), 3);
    EXPECT_EQ(LoadSave::fgetc(f), 'x');
    LoadSave::fclose(f);
    f = LoadSave::fopen("bom.txt", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(LoadSave::ftell(f), 0);
    EXPECT_EQ(LoadSave::fgetc(f), -17);  // 0xEF, sign-extended
    LoadSave::fclose(f);
}

TEST_F(LoadSaveTest, FgetcSignExtendsAndStepsPastTheEnd)
{
    WriteRaw(save + "bytes.bin", "A\x80\xff");
    _QXFILE* f = LoadSave::fopen("bytes.bin", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(LoadSave::fgetc(f), 'A');
    EXPECT_EQ(LoadSave::fgetc(f), -128);
    // The byte 0xFF and the end of the stream both give -1, so only qxfeof can tell them apart.
    // Reading at the end still moves the position: three bytes plus one extra read give 4.
    EXPECT_EQ(LoadSave::fgetc(f), -1);
    EXPECT_TRUE(LoadSave::qxfeof(f));
    EXPECT_EQ(LoadSave::fgetc(f), -1);
    EXPECT_EQ(LoadSave::ftell(f), 4);
    LoadSave::fclose(f);
}

TEST_F(LoadSaveTest, FputsWritesCarriageReturnLineFeeds)
{
    struct Case {
        const char* text;
        std::string file;
    };
    // Only a "\n" without a "\r" directly before it gains one, so "\r\r\n" stays as it is. This
    // holds even for a stream opened with "b". The result counts the bytes after expansion: "a\nb"
    // returns 4, not 3.
    const Case cases[] = {
        {"a\nb", "a\r\nb"},
        {"a\r\nb\n", "a\r\nb\r\n"},
        {"\n\n", "\r\n\r\n"},
        {"\r\r\n", "\r\r\n"},
        {"", ""},
    };
    for (const auto& c : cases) {
        _QXFILE* f = LoadSave::fopen("lines.txt", "wb");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(LoadSave::fputs(f, c.text), static_cast<int>(c.file.size())) << c.text;
        EXPECT_TRUE(LoadSave::fclose(f));
        EXPECT_EQ(ReadRaw(save + "lines.txt"), c.file);
    }
}

TEST_F(LoadSaveTest, FreadrealParsesWithinTheData)
{
    struct Case {
        std::string file;
        double value;
        int used;
        int next;  // fgetc after the number
    };
    // The count covers the number without the white space before it: " \t12.5e1xyz" gives 6 for
    // "12.5e1" and leaves the stream at 'x'. Where no number follows, the result is 0 and the
    // value is set to 0.0, replacing the 99 stored beforehand.
    const Case cases[] = {
        {" \t12.5e1xyz", 125.0, 6, 'x'},
        {"3.25", 3.25, 4, -1},       // the number runs to the last byte
        {"  abc", 0.0, 0, 'a'},      // white space is passed over all the same
        {"-7\n8", -7.0, 2, '\n'},
        {"   ", 0.0, 0, -1},
    };
    for (const auto& c : cases) {
        WriteRaw(save + "num.txt", c.file);
        _QXFILE* f = LoadSave::fopen("num.txt", "r");
        ASSERT_NE(f, nullptr);
        double value = 99;
        EXPECT_EQ(LoadSave::freadreal(f, &value), c.used) << c.file;
        EXPECT_EQ(value, c.value) << c.file;
        EXPECT_EQ(LoadSave::fgetc(f), c.next) << c.file;
        LoadSave::fclose(f);
    }

    // Digits written into a grown stream end where the stream ends.
    _QXFILE* f = LoadSave::fopen("grown.txt", "w+");
    ASSERT_NE(f, nullptr);
    for (int i = 0; i < 100; ++i) LoadSave::fputs(f, "1");
    // Back to the start after 100 one-digit writes. A count of exactly 100 shows that parsing
    // stops at the stream's length and does not run on into spare buffer space.
    LoadSave::fseek(f, 0, 0);
    double value = 0;
    EXPECT_EQ(LoadSave::freadreal(f, &value), 100);
    LoadSave::fclose(f);
}

TEST_F(LoadSaveTest, FseekFollowsTheBufferRules)
{
    WriteRaw(save + "ten.bin", "0123456789");
    _QXFILE* f = LoadSave::fopen("ten.bin", "rb");
    ASSERT_NE(f, nullptr);
    struct Case {
        int64_t offset;
        int whence;
        int64_t expected;
    };
    // The cases share one stream, so each starts where the last one ended and their order matters.
    // Whence 2 counts back from the end: 3 gives 10 - 3 = 7, 20 is held at 0, and -1 is held at
    // 10. The unknown whence 9 leaves the position at 10. An offset from the start is not held at
    // the end, so 50 stays 50.
    const Case cases[] = {
        {4, 0, 4},   {-5, 0, 0}, {4, 0, 4},  {3, 1, 7},   {-100, 1, 0}, {3, 2, 7},
        {20, 2, 0},  {-1, 2, 10}, {5, 9, 10}, {50, 0, 50},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LoadSave::fseek(f, c.offset, c.whence), c.expected) << c.offset << " from " << c.whence;
    EXPECT_TRUE(LoadSave::qxfeof(f));
    EXPECT_EQ(LoadSave::fgetc(f), -1);
    // The failed read at 50 still advanced the position by one.
    EXPECT_EQ(LoadSave::ftell(f), 51);
    LoadSave::fclose(f);
}

TEST_F(LoadSaveTest, BlockWritesGrowAndBlockReadsStopAtTheEnd)
{
    _QXFILE* f = LoadSave::fopen("block.bin", "wb+");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(LoadSave::fwrite("hello", 1, 5, f), 5u);
    LoadSave::fseek(f, 0, 0);
    char got[16] = {};
    EXPECT_EQ(LoadSave::fread(got, 1, sizeof got, f), 5u);
    EXPECT_EQ(std::string(got, 5), "hello");
    EXPECT_EQ(LoadSave::fread(got, 1, sizeof got, f), 0u);

    // Writing past the end leaves zero bytes in the gap.
    LoadSave::fseek(f, 8, 0);
    // The result is in bytes and not in items as with the C library: one item of size 2 returns 2.
    EXPECT_EQ(LoadSave::fwrite("!!", 2, 1, f), 2u);
    EXPECT_TRUE(LoadSave::fclose(f));
    // The length is given because the gap holds zeros: 5 bytes of "hello", 3 for offsets 5 to 7,
    // then 2 for "!!" make 10.
    EXPECT_EQ(ReadRaw(save + "block.bin"), std::string("hello\0\0\0!!", 10));
}

TEST_F(LoadSaveTest, EndOfLineAtLineBreaksAndTheEnd)
{
    WriteRaw(save + "eol.txt", "a\r\nb");
    _QXFILE* f = LoadSave::fopen("eol.txt", "r");
    ASSERT_NE(f, nullptr);
    std::string seen;
    // Asks before each read, and once more at the end, which gives five answers for four bytes:
    // 'a' 0, '\r' 1, '\n' 1, 'b' 0, end 1. The data holds no 0xFF, so -1 can only mean the end
    // here.
    do {
        seen += LoadSave::qxfeoln(f) ? '1' : '0';
    } while (LoadSave::fgetc(f) != -1);
    EXPECT_EQ(seen, "01101");
    LoadSave::fclose(f);
}

// Leaves the roots for each test to set, since how they are derived is what is tested. The two XDG
// variables belong to the whole process, so their values are recorded in SetUp and put back in
// TearDown.
class PrePendTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl = (fs::temp_directory_path() / "prepend.XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        root = fs::path(tmpl).lexically_normal().string() + "/";
        Keep("XDG_DATA_HOME");
        Keep("XDG_CACHE_HOME");
    }
    void TearDown() override
    {
        // A variable that was not set must be unset again; setting it to "" would leave it
        // defined, which is a different state.
        for (auto& [name, value] : saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        LoadSave_SetBundleRoot(nullptr);
        LoadSave_SetSaveRoot(nullptr);
        LoadSave_SetGameName(nullptr);
        fs::remove_all(root);
    }
    void Keep(const char* name)
    {
        // The value is copied because the pointer from getenv may become invalid once setenv
        // changes the variable.
        const char* v = getenv(name);
        saved.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    std::string root;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

TEST_F(PrePendTest, HostRootsAreNormalisedDirectories)
{
    // "./" and "x/.." drop out and the doubled slash shrinks to one, while the capitals and the
    // space in the folder name stay.
    ASSERT_TRUE(LoadSave_SetBundleRoot((root + "My Game/./x/..//").c_str()));
    ASSERT_TRUE(LoadSave_SetSaveRoot((root + "saves").c_str()));
    EXPECT_EQ(std::string(GetFilePrePend()), root + "My Game/");
    EXPECT_EQ(std::string(GetSavePrePend()), root + "saves/");
    EXPECT_STREQ(SysGetFilePrePend(), GetFilePrePend());

    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // A relative root is tied to the current directory when it is resolved, so the prefix comes
    // back absolute.
    ASSERT_TRUE(LoadSave_SetSaveRoot("rel/dir"));
    EXPECT_EQ(std::string(GetSavePrePend()), std::string(cwd) + "/rel/dir/");
    EXPECT_FALSE(LoadSave_SetSaveRoot(std::string(3000, 'a').c_str()));
}

TEST_F(PrePendTest, DefaultsFollowTheXdgHomesAndTheGameName)
{
    setenv("XDG_DATA_HOME", (root + "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root + "cache").c_str(), 1);
    ASSERT_TRUE(LoadSave_SetBundleRoot((root + "My Game").c_str()));
    // Null selects the default save area. With no game name set, its last folder is taken from the
    // bundle root, here "My Game"; a name given later replaces it at once, without marking the
    // prefixes stale.
    ASSERT_TRUE(LoadSave_SetSaveRoot(nullptr));
    EXPECT_EQ(std::string(GetSavePrePend()), root + "data/solvane/My Game/");
    EXPECT_EQ(std::string(GetCacheDirPath()), root + "cache/solvane/My Game/runner/");

    ASSERT_TRUE(LoadSave_SetGameName("Demo"));
    EXPECT_EQ(std::string(GetSavePrePend()), root + "data/solvane/Demo/");
    // The name becomes one folder of the path, so names that would lead to another folder are
    // refused.
    EXPECT_FALSE(LoadSave_SetGameName("../x"));
    EXPECT_FALSE(LoadSave_SetGameName(".."));

    // Prefixes are computed once until they are marked stale.
    setenv("XDG_DATA_HOME", (root + "other").c_str(), 1);
    EXPECT_EQ(std::string(GetSavePrePend()), root + "data/solvane/Demo/");
    LoadSave_MarkPrePendsStale();
    EXPECT_EQ(std::string(GetSavePrePend()), root + "other/solvane/Demo/");
}

TEST_F(PrePendTest, EachGameStartedWithGameGetsTheSaveAreaOfItsOwnName)
{
    // Games started from one bundle used to share the bundle's save area.
    setenv("XDG_DATA_HOME", (root + "data").c_str(), 1);
    const struct {
        const char* project;
        const char* folder;
    } cases[] = {{"Alpha", "Alpha"}, {"Beta", "Beta"}, {"Gamma/Delta", "Gamma_Delta"}};
    // Every pass writes to the same game.ios, so a different save folder can only come from the
    // project name stored in the file. The "/" in "Gamma/Delta" becomes "_", which keeps the name
    // a single folder instead of two nested ones.
    for (const auto& c : cases) {
        solvane::gamedata::GameDataWriter w;
        w.add_string_table();
        solvane::gamedata::Gen8Header h;
        h.project = c.project;
        solvane::gamedata::WriteGen8(w, h);
        const std::vector<uint8_t> bytes = w.Finish();
        const std::string file = root + "game.ios";
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());

        solvane::harness::RunOptions options;
        options.frames = 1;
        options.defaultSaveArea = true;
        options.runnerArgs = {"-headless", "-game", file};
        std::string saveArea;
        // The prefix is read during the single frame, while the game is loaded, and kept for the
        // comparison after the run.
        options.afterTick = [&](int64_t) { saveArea = GetSavePrePend(); };
        const auto run = solvane::harness::RunGameBytes({}, options);
        ASSERT_EQ(run.exitStatus, 0) << run.log;
        EXPECT_EQ(saveArea, root + "data/solvane/" + c.folder + "/") << c.project;
    }
}

TEST_F(PrePendTest, TempAndExecutablePaths)
{
    std::string temp = GetTempDirPath();
    ASSERT_FALSE(temp.empty());
    EXPECT_EQ(temp.front(), '/');
    EXPECT_EQ(temp.back(), '/');
    std::string exe = GetExeName();
    ASSERT_FALSE(exe.empty());
    // Compares the identity of the files and not their path text, since /proc/self/exe is a link
    // to the executable.
    EXPECT_TRUE(fs::equivalent(exe, "/proc/self/exe"));
}

}  // namespace
