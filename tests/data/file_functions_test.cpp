// The file functions against a save area and a bundle of the test's own:
// the handle tables and their misuse texts, how text is read and written,
// searches that meet a name in both areas, and the file-name functions.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/bindings/FileTables.h"
#include "support/BuiltinCaller.h"
#include "support/TempFileAreas.h"
#include "vm/FunctionRegistrars.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Num;
using testsupport::Str;

class FileFunctions : public ::testing::Test, protected testsupport::BuiltinCaller, protected testsupport::TempFileAreas {
protected:
    void SetUp() override
    {
        Open("files");
        InitFileFunctions();
    }
    void TearDown() override
    {
        // Empties the handle tables, so a handle that a test leaves open, such as the write-only
        // one among the misuse cases, takes no slot from the next test.
        FINALIZE_Function_File();
        FINALIZE_Code_Function();
        Close();
    }

    // Takes a full path, so callers put m_root + "save/" or m_games in front. The temporary stream
    // closes at the end of its statement, so the bytes are in the file before a script function
    // looks for it.
    void Put(const std::string& path, const std::string& bytes)
    {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    std::string Saved(const std::string& name)
    {
        std::ifstream in(m_root + "save/" + name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(FileFunctions, HandlesRunFromOneToThirtyOneAndMisuseIsRaised)
{
    for (const char* open : {"file_bin_open", "file_text_open_write"}) {
        // Slot 0 is not handed out: the first handle is 1, and kFileSlots - 1 of them can be open
        // at once.
        for (int i = 1; i < kFileSlots; ++i) {
            const std::string name = "h" + std::to_string(i);
            const double handle = open == std::string("file_bin_open") ? CallNumber(open, {Str(name.c_str()), Num(1)})
                                                                       : CallNumber(open, {Str(name.c_str())});
            ASSERT_EQ(handle, i) << open;
        }
        Call(open, {Str("one too many"), Num(1)});
        EXPECT_EQ(Errors(), std::vector<std::string>{"Cannot open another file (maximum exceeded)."}) << open;
        // Drops every open handle, so the second function, and then the misuse cases below, start
        // again from handle 1.
        FINALIZE_Function_File();
    }

    const double bin = CallNumber("file_bin_open", {Str("b"), Num(1)});
    const double text = CallNumber("file_text_open_from_string", {Str("x")});
    // The bad numbers differ in kind: 0 lies below the first handle, 7 is in range but not open,
    // 32 is one above the highest. In the last row bin + 1 is 2 while the text handle is 1,
    // because binary and text files have tables of their own; in a shared table 2 would be the
    // readable text handle.
    const struct {
        const char* function;
        std::vector<double> args;
        const char* error;
    } misuse[] = {
        {"file_bin_read_byte", {bin}, "Error reading byte."},  // a write-only handle
        {"file_bin_seek", {7, 0}, "File is not opened."},
        {"file_bin_close", {0}, "Trying to close unopened file."},
        {"file_bin_rewrite", {32}, "Trying to rewrite unopened file."},
        {"file_text_close", {32}, "Trying to close text file that has not been opened."},
        {"file_text_write_string", {text, 0}, "File not opened for writing."},
        {"file_text_read_string", {bin + 1}, "File is not opened for reading."},
    };
    for (const auto& m : misuse) {
        std::vector<RValue> args;
        for (double a : m.args) args.push_back(Num(a));
        RValue r = Call(m.function, std::move(args));
        RELEASE_RValue(&r);
        // Each row expects exactly one text, which holds because Errors() hands over what was
        // raised and starts empty again.
        EXPECT_EQ(Errors(), std::vector<std::string>{m.error}) << m.function;
    }
    // A text handle closed twice answers 0 the second time, without an error.
    EXPECT_EQ(CallNumber("file_text_close", {Num(text)}), 0);
    EXPECT_EQ(CallNumber("file_text_close", {Num(text)}), 0);
    // file_text_close raised an error for 32, which is outside the table, but raises none for a
    // slot in range that is merely closed.
    EXPECT_TRUE(Errors().empty());
}

TEST_F(FileFunctions, BytesWrittenRewrittenAndReadPastTheEnd)
{
    const double b = CallNumber("file_bin_open", {Str("deep/b.bin"), Num(2)});
    // Only the low eight bits reach the file: 1 + 256 = 257 is stored as 1.
    for (int byte : {1, 2, 3}) Call("file_bin_write_byte", {Num(b), Num(byte + 256)});
    Call("file_bin_rewrite", {Num(b)});
    EXPECT_EQ(Saved("deep/b.bin"), std::string("\1\2\3", 3)) << "the rewrite saves first";
    // The rewrite leaves the handle open but empty, so the 9 written next becomes the whole file
    // and the three old bytes are gone after the close.
    EXPECT_EQ(CallNumber("file_bin_size", {Num(b)}), 0);
    Call("file_bin_write_byte", {Num(b), Num(9)});
    EXPECT_EQ(CallNumber("file_bin_close", {Num(b)}), 1);
    EXPECT_EQ(Saved("deep/b.bin"), "\x09");

    const double r = CallNumber("file_bin_open", {Str("deep/b.bin"), Num(0)});
    EXPECT_EQ(CallNumber("file_bin_read_byte", {Num(r)}), 9);
    // Past the end the value is 0, so only the error tells it from a real zero byte.
    EXPECT_EQ(CallNumber("file_bin_read_byte", {Num(r)}), 0);
    EXPECT_EQ(Errors(), std::vector<std::string>{"Error reading byte."});
    EXPECT_EQ(CallNumber("file_bin_close", {Num(r)}), 0) << "nothing to save";
}

TEST_F(FileFunctions, TextLinesAndByteOrderMarks)
{
    Put(m_root + "save/lines.txt", "ab\r\ncd");
    Put(m_root + "save/marked.txt", "\xEF\xBB\xBFhi");
    const double t = CallNumber("file_text_open_read", {Str("lines.txt")});
    EXPECT_EQ(CallText("file_text_read_string", {Num(t)}), "ab");
    EXPECT_EQ(CallNumber("file_text_eoln", {Num(t)}), 1);
    // file_text_read_string stops in front of the line ending and leaves it there, so eoln is 1
    // and this call returns just "\r\n". It moves the position on to "cd".
    EXPECT_EQ(CallText("file_text_readln", {Num(t)}), "\r\n");
    EXPECT_EQ(CallText("file_text_read_string", {Num(t)}), "cd");
    EXPECT_EQ(CallNumber("file_text_eof", {Num(t)}), 1);
    const double marked = CallNumber("file_text_open_read", {Str("marked.txt")});
    EXPECT_EQ(CallText("file_text_read_string", {Num(marked)}), "hi");
    const double fromString = CallNumber("file_text_open_from_string", {Str("\xEF\xBB\xBFhi")});
    EXPECT_EQ(CallText("file_text_read_string", {Num(fromString)}), "\xEF\xBB\xBFhi");
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(CallNumber("file_text_open_read", {Str("missing.txt")}), -1);
}

TEST_F(FileFunctions, SearchListsANameInBothAreasOnce)
{
    Put(m_root + "save/lv/one.dat", "");
    Put(m_games + "lv/one.dat", "");
    Put(m_games + "lv/two.dat", "");
    Put(m_games + "lv/skip.txt", "");
    std::vector<std::string> found = {CallText("file_find_first", {Str("lv/*.dat"), Num(0)})};
    // file_find_next takes no arguments: the search begun by file_find_first is kept between
    // calls, and an empty name ends it.
    for (std::string next; !(next = CallText("file_find_next", {})).empty();) found.push_back(next);
    EXPECT_EQ(found, (std::vector<std::string>{"one.dat", "two.dat"}));
    // Wildcards that would match "." or ".." list nothing beyond the mask.
    Put(m_root + "beside.dat", "");
    EXPECT_EQ(CallText("file_find_first", {Str(".*/*.dat"), Num(0)}), "");
}

TEST_F(FileFunctions, FileNamesTakenApart)
{
    Put(m_root + "save/here.txt", "");
    const std::string saveRoot = m_root + "save/";
    // A new extension replaces the old one, dot included, and no dot is added: "a.txt" with "png"
    // gives "apng". A name without an extension gets the dot supplied: "a.png". A bare name is
    // given the save folder only if the file exists there, so here.txt is created and nowhere.txt
    // is not.
    const struct {
        const char* function;
        std::vector<const char*> args;
        std::string result;
    } cases[] = {
        {"filename_change_ext", {"a.txt", ".png"}, "a.png"},
        {"filename_change_ext", {"a.txt", "png"}, "apng"},
        {"filename_change_ext", {"a", "png"}, "a.png"},
        {"filename_change_ext", {"a", ""}, "a"},
        {"filename_change_ext", {"dir.d/file", ".png"}, "dir.d/file.png"},
        {"filename_name", {"dir\\sub/file.txt"}, "file.txt"},
        {"filename_ext", {"dir/file.tar.gz"}, ".gz"},
        {"filename_path", {"dir/file"}, "dir/"},
        {"filename_dir", {"dir/file"}, "dir"},
        {"filename_path", {"here.txt"}, saveRoot},
        {"filename_dir", {"here.txt"}, saveRoot.substr(0, saveRoot.size() - 1)},
        {"filename_path", {"nowhere.txt"}, ""},
        {"filename_drive", {"c:/x"}, "c:/x"},
    };
    for (const auto& c : cases) {
        std::vector<RValue> args;
        for (const char* a : c.args) args.push_back(Str(a));
        EXPECT_EQ(CallText(c.function, std::move(args)), c.result) << c.function << " " << c.args[0];
    }
    EXPECT_EQ(CallText("parameter_string", {Num(-1)}), "");
    EXPECT_EQ(CallNumber("file_attributes", {Str("here.txt"), Num(7)}), 0);
}

} // namespace
