// Base64 and the MD5 and SHA-1 digests of texts and files: known results,
// the lenient decoder, the 16-bit unit form of the "unicode" digests, the
// two file areas, and the error for a missing argument.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "lib/EncodingFunctions.h"
#include "support/BuiltinCaller.h"
#include "support/TempFileAreas.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Num;
using testsupport::Str;

class EncodingFunctions : public ::testing::Test, protected testsupport::BuiltinCaller {
protected:
    void SetUp() override { AddEncodingFunctions(); }
    void TearDown() override { FINALIZE_Code_Function(); }

    // The text a call answers; another kind fails the test.
    std::string Text(const char* name, RValue arg)
    {
        RValue r = Call(name, {arg});
        std::string text = "<not a string>";
        if (r.Kind() == VALUE_STRING) text = r.pRefString && r.pRefString->m_thing ? r.pRefString->m_thing : "";
        else ADD_FAILURE() << name << " answered kind " << r.Kind();
        RELEASE_RValue(&r);
        EXPECT_TRUE(Errors().empty()) << name;
        return text;
    }
};

struct Case {
    const char* function;
    std::string argument;
    const char* expected;
};

TEST_F(EncodingFunctions, KnownResults)
{
    const Case cases[] = {
        {"base64_encode", "abc", "YWJj"},
        {"base64_encode", "", ""},
        {"base64_encode", "a", "YQ=="},
        {"base64_encode", "ab", "YWI="},
        {"base64_encode", "\xc3\xa9t\xc3\xa9", "w6l0w6k="},
        {"base64_decode", "YWJj", "abc"},
        {"base64_decode", "YQ", "a"},          // padding may be left out
        {"base64_decode", "YWI=", "ab"},
        {"base64_decode", "YW Jj", "a"},       // stops at the first stranger
        {"base64_decode", "YWJjZA==YWJj", "abcd"},
        {"base64_decode", "Y", ""},            // a lone sextet holds no byte
        {"base64_decode", "YQBi", "a"},        // a string ends at a zero byte
        {"base64_decode", "w6l0w6k=", "\xc3\xa9t\xc3\xa9"},
        {"md5_string_utf8", "", "d41d8cd98f00b204e9800998ecf8427e"},
        {"md5_string_utf8", "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"sha1_string_utf8", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"sha1_string_utf8", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"md5_string_unicode", "", "d41d8cd98f00b204e9800998ecf8427e"},
        {"sha1_string_unicode", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        // ASCII: the UTF-16LE bytes.
        {"md5_string_unicode", "abc", "ce1473cf80c6b3fda8e3dfc006adc315"},
        {"sha1_string_unicode", "abc", "9f04f41a848514162050e3d68c1a7abb441dc2b5"},
        // U+00E9 then U+1F600: units E9 00, F6 00, 01 00 (low half first,
        // not a surrogate pair, whose MD5 is 62c0beb0...).
        {"md5_string_unicode", "\xc3\xa9\xf0\x9f\x98\x80", "c24e3831d1c04a6fb9bbb5af7f877167"},
        {"sha1_string_unicode", "\xc3\xa9\xf0\x9f\x98\x80", "8bac9478a0535dcee9c5c71528f26c0353337b9d"},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(c.function, Str(c.argument.c_str())), c.expected) << c.function << "(" << c.argument << ")";
}

TEST_F(EncodingFunctions, NumbersAreReadAsTheirText)
{
    EXPECT_EQ(Text("base64_encode", Num(12)), "MTI=");
    EXPECT_EQ(Text("md5_string_utf8", Num(12)), Text("md5_string_utf8", Str("12")));
}

TEST_F(EncodingFunctions, MissingArgumentIsAScriptError)
{
    for (const char* name : {"base64_encode", "base64_decode", "md5_string_utf8", "md5_string_unicode", "md5_file",
                             "sha1_string_utf8", "sha1_string_unicode", "sha1_file"}) {
        RValue r = Call(name, {});
        EXPECT_EQ(r.Kind(), VALUE_UNDEFINED) << name;
        const std::vector<std::string> errors = Errors();
        ASSERT_EQ(errors.size(), 1u) << name;
        EXPECT_NE(errors[0].find(std::string(name) + " :: takes 1 argument"), std::string::npos) << errors[0];
    }
}

class FileDigests : public EncodingFunctions, protected testsupport::TempFileAreas {
protected:
    void SetUp() override
    {
        EncodingFunctions::SetUp();
        Open("digests");
    }
    void TearDown() override
    {
        Close();
        EncodingFunctions::TearDown();
    }
    void Write(const std::string& path, const std::string& body) { std::ofstream(path, std::ios::binary) << body; }
};

TEST_F(FileDigests, SaveAreaFirstThenBundleElseEmpty)
{
    // Longer than one read block, so the blocks must join up.
    std::string body;
    for (int i = 0; i < 300; ++i) body += "file body\n";
    Write(m_root + "save/data.txt", body);
    Write(m_games + "data.txt", "bundled");
    Write(m_games + "only.txt", "bundled");
    EXPECT_EQ(Text("md5_file", Str("data.txt")), "069e33a36e1dd3882ccdffc971460dc3");
    EXPECT_EQ(Text("sha1_file", Str("data.txt")), "3b8a522cb6d729a88a88ed03fc682792549333bd");
    EXPECT_EQ(Text("md5_file", Str("only.txt")), "4f1c8ae8f4f6c8a36b306d6dbae01fb8");
    EXPECT_EQ(Text("sha1_file", Str("only.txt")), "4dc857c67cde542fc527885bb4cbcd1507ac95ba");
    EXPECT_EQ(Text("md5_file", Str("missing.txt")), "");
    EXPECT_EQ(Text("sha1_file", Str("missing.txt")), "");
}

} // namespace
