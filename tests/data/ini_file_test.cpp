// Ini documents: the dialect's parse rules shown by what the document writes
// back, creation order after deletes, the flush command, and the ini script
// functions against a save area and a bundle, including names that try to
// leave them and writes that fail.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

#include "core/RefString.h"
#include "data/IniFile.h"
#include "support/BuiltinCaller.h"
#include "support/TempFileAreas.h"
#include "vm/FunctionRegistrars.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Num;
using testsupport::Str;

// Also checks that CalcFileSize gives the exact length of what was written, so each row of the
// table below tests the size count as well.
std::string Written(const std::string& text)
{
    IniFile ini;
    ini.SetText(text.data(), text.size());
    std::string out = ini.WriteIniFile();
    EXPECT_EQ(ini.CalcFileSize(), int(out.size()));
    return out;
}

TEST(IniFile, ParsesTheDialect)
{
    // The writer has one form whatever the input looked like: values in double quotes, lines ended
    // by CR LF, comments gone. The first and third rows differ in one byte: "k=" followed by a
    // line end makes no key, but "k=" as the last bytes of the text makes a key with an empty
    // value.
    const struct {
        const char* name;
        std::string text;
        std::string written;
    } cases[] = {
        {"line ending at equals sign: no key", "[s]\nk=\nj=1\n", "[s]\r\nj=\"1\"\r\n"},
        {"two double quotes: empty value", "[s]\nk=\"\"\n", "[s]\r\nk=\"\"\r\n"},
        {"equals sign last in the text", "[s]\nk=", "[s]\r\nk=\"\"\r\n"},
        {"trimmed name, value before comment", "[s]\n  key   =   word   ; note\n", "[s]\r\nkey=\"word\"\r\n"},
        {"other quote kept inside", "[s]\nk='say \"hi\"' rest\n", "[s]\r\nk=\"say \"hi\"\"\r\n"},
        {"quote ends a double-quoted value", "[s]\nk=\"a\"b\"\n", "[s]\r\nk=\"a\"\r\n"},
        {"case matters, repeats lose their keys", "[A]\nx=1\n[a]\ny=2\n[A]\nz=3\n", "[A]\r\nx=\"1\"\r\n[a]\r\ny=\"2\"\r\n"},
        {"byte-order mark", "\xEF\xBB\xBF[s]\nk=v\n", "[s]\r\nk=\"v\"\r\n"},
        {"keys before a section are dropped", "k=1\n[s]\nj=2\n", "[s]\r\nj=\"2\"\r\n"},
        {"a repeated key keeps the first", "[s]\nk=1\nk=2\n", "[s]\r\nk=\"1\"\r\n"},
        {"comments and CR LF", "# top\r\n[s] ; c\r\nk = v # c\r\n", "[s]\r\nk=\"v\"\r\n"},
        {"unclosed section", "[s]\nk=v\n[broken\nj=1\n", "[s]\r\nk=\"v\"\r\n"},
        {"no equals sign", "[s]\nlonely\n", "[s]\r\n"},
        {"empty text", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Written(c.text), c.written) << c.name;
}

TEST(IniFile, WritesInCreationOrderAfterDeletes)
{
    IniFile ini;
    const std::string text = "[b]\nz=1\ny=2\n[a]\nx=3\n";
    ini.SetText(text.data(), text.size());
    EXPECT_TRUE(ini.DeleteKey("b", "z"));
    EXPECT_FALSE(ini.DeleteKey("b", "missing"));
    // z was the first key of [b], but deleting it gave up its place, so setting it again puts it
    // after y.
    ini.SetKey("b", "z", "again");
    // Setting a key creates the section it names, and a null value is stored as empty text. A null
    // section name, tried below, is refused.
    ini.SetKey("c", "w", nullptr);
    EXPECT_TRUE(ini.DeleteSection("a"));
    EXPECT_FALSE(ini.SetKey(nullptr, "k", "v"));
    EXPECT_EQ(ini.WriteIniFile(), "[b]\r\ny=\"2\"\r\nz=\"again\"\r\n[c]\r\nw=\"\"\r\n");
    EXPECT_EQ(ini.ReadInt("b", "y", 7), 2);
    EXPECT_EQ(ini.ReadInt("b", "none", 7), 7);
}

class IniFunctions : public ::testing::Test, protected testsupport::BuiltinCaller {
protected:
    void SetUp() override
    {
        m_areas.Open("solvane-ini");
        InitFileFunctions();
    }
    void TearDown() override
    {
        // Runs while the save area still exists, because closing writes a changed document there.
        // It also keeps a document left open by one test out of the next, where some cases need
        // none open.
        Do("ini_close", {});
        FINALIZE_Code_Function();
        m_areas.Close();
    }
    void Do(const char* name, std::vector<RValue> args)
    {
        RValue r = Call(name, std::move(args));
        RELEASE_RValue(&r);
    }
    std::string Text(const char* name, std::vector<RValue> args)
    {
        RValue r = Call(name, std::move(args));
        // The characters are copied before the release, which may free them. The marker keeps a
        // result of another kind from passing as the empty string that ini_close can return.
        std::string text = r.Kind() == VALUE_STRING && r.pRefString->m_thing ? r.pRefString->m_thing : "<not a string>";
        RELEASE_RValue(&r);
        return text;
    }
    double Number(const char* name, std::vector<RValue> args)
    {
        RValue r = Call(name, std::move(args));
        return r.Kind() == VALUE_REAL ? r.val : -999;
    }
    std::string SaveFile(const char* name)
    {
        std::ifstream in(m_areas.m_root + "save/" + name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        // Reading through rdbuf leaves the state of the stream alone, so it is false only when the
        // open failed; an empty file gives "".
        return in ? s.str() : "<missing>";
    }
    testsupport::TempFileAreas m_areas;
};

TEST_F(IniFunctions, FlushWritesAtOnceAndStoresNothing)
{
    Do("ini_open", {Str("flush.ini")});
    Do("ini_write_real", {Str("s"), Str("k"), Num(3)});
    // This section, key and value together are a command, not data: the next line finds the file
    // on disk although ini_close has not run.
    Do("ini_write_string", {Str("SYSTEM_COMMAND"), Str("INI_FILE_FLUSH"), Str("NOW")});
    EXPECT_EQ(SaveFile("flush.ini"), "[s]\r\nk=\"3.000000\"\r\n");
    EXPECT_EQ(Number("ini_section_exists", {Str("SYSTEM_COMMAND")}), 0);
    // From a string: the text comes back, nothing reaches the disk.
    Do("ini_open_from_string", {Str("[q]\nk=12abc\n")});
    // The number at the front of "12abc" is used and the rest ignored. In the next line the
    // default is the number 5, which comes back as text.
    EXPECT_EQ(Number("ini_read_real", {Str("q"), Str("k"), Num(0)}), 12);
    EXPECT_EQ(Text("ini_read_string", {Str("q"), Str("none"), Num(5)}), "5");
    EXPECT_EQ(Text("ini_close", {}), "[q]\r\nk=\"12abc\"\r\n");
    EXPECT_EQ(Text("ini_close", {}), "");
    EXPECT_TRUE(Errors().empty());
}

TEST_F(IniFunctions, RefusesWorkWithoutADocumentAndNamesOutsideTheSaveArea)
{
    const struct {
        const char* function;
        std::vector<const char*> args;
        const char* error;
    } cases[] = {
        {"ini_read_string", {"s", "k", "d"}, "Trying to read from undefined INI file"},
        {"ini_key_exists", {"s", "k"}, "Trying to read from undefined INI file"},
        {"ini_write_string", {"s", "k", "v"}, "Trying to write to undefined INI file"},
        {"ini_section_delete", {"s"}, "Trying to change undefined INI file"},
        {"ini_open", {"../outside.ini"}, "ini_open :: file name \"../outside.ini\" lies outside the save area"},
        {"ini_open", {"/etc/passwd"}, "ini_open :: file name \"/etc/passwd\" lies outside the save area"},
    };
    for (const auto& c : cases) {
        std::vector<RValue> args;
        for (const char* a : c.args) args.push_back(Str(a));
        RValue r = Call(c.function, std::move(args));
        RELEASE_RValue(&r);
        EXPECT_EQ(Errors(), std::vector<std::string>{c.error}) << c.function;
    }
    // The refused "../outside.ini" would have landed here, beside save/.
    EXPECT_FALSE(fs::exists(m_areas.m_root + "outside.ini"));
}

TEST_F(IniFunctions, AFailedWriteKeepsTheOldFileAndTheChanges)
{
    Do("ini_open", {Str("keep.ini")});
    Do("ini_write_string", {Str("s"), Str("k"), Str("good")});
    Do("ini_close", {});
    ASSERT_EQ(SaveFile("keep.ini"), "[s]\r\nk=\"good\"\r\n");

    // A file-size limit cuts the next write short (in a child process, so
    // nothing else meets the limit): the write fails and says so, the
    // document stays changed, and the old file stays whole.
    IniFile ini("keep.ini", true);
    ini.SetKey("s", "k", "a value too long for the limit");
    // The block runs in a child, so whatever the failed write does to ini stays there too.
    // Ignoring SIGXFSZ matters: its default action would end the child, where the test needs the
    // write to return an error. The old file holds 15 bytes and the limit is 8, so a writer that
    // overwrote it in place would leave it cut. Exit code 0 means that the failure was reported,
    // the document is still dirty and the old text is intact.
    EXPECT_EXIT(
        {
            struct rlimit limit;
            limit.rlim_cur = limit.rlim_max = 8;
            signal(SIGXFSZ, SIG_IGN);
            setrlimit(RLIMIT_FSIZE, &limit);
            bool failed = false;
            ini.WriteIniFile(&failed);
            _exit(failed && ini.Dirty() && SaveFile("keep.ini") == "[s]\r\nk=\"good\"\r\n" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // Starts as the wrong answer, so the check passes only if WriteIniFile clears the flag itself.
    // The parent has no limit, and its document still holds the change.
    bool failed = true;
    ini.WriteIniFile(&failed);
    EXPECT_FALSE(failed);
    EXPECT_FALSE(ini.Dirty());
    EXPECT_EQ(SaveFile("keep.ini"), "[s]\r\nk=\"a value too long for the limit\"\r\n");
}

} // namespace
