#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/CsvText.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

struct CsvCase {
    std::string text;
    Rows rows;
    int32_t columns;
};

TEST(CsvText, ReadsTheDialect)
{
    const Rows abcd = {{"a", "b"}, {"c", "d"}};
    const CsvCase cases[] = {
        {"a,b\nc,d", abcd, 2},
        {"a,b\r\nc,d\r\n", abcd, 2},
        {"a,b\rc,d\r", abcd, 2},
        {"\r\n\na,b\n\n\r\n\rc,d\n\n", abcd, 2},
        {"\xEF\xBB\xBF" "a,b\nc,d", abcd, 2},
        {"\"x,y\",z", {{"x,y", "z"}}, 2},
        {"\"say \"\"hi\"\"\",\"\"\"\"", {{"say \"hi\"", "\""}}, 2},
        {"\"two\r\nlines\",2\n3", {{"two\r\nlines", "2"}, {"3"}}, 2},
        {"ab\"c,d\"e", {{"abc,de"}}, 1}, // a quote opens anywhere in a field
        {"a,,\n,", {{"a", "", ""}, {"", ""}}, 3},
        {" a , b ", {{" a ", " b "}}, 2},
        {"\"\"\n\"\"", {{""}, {""}}, 1}, // a line of one empty quoted field still counts
        {"\"open,\nto the end", {{"open,\nto the end"}}, 1},
        {"a,b,c\nd\ne,f,g,h,i", {{"a", "b", "c"}, {"d"}, {"e", "f", "g", "h", "i"}}, 3},
        {std::string("a,b\0c,d", 7), {{"a", "b"}}, 2}, // a zero byte ends the text
        {"", {}, 0},
        {"\r\n\n\r", {}, 0},
        {"\xEF\xBB\xBF", {}, 0},
        {"\xEF\xBB", {{"\xEF\xBB"}}, 1},
    };
    for (const CsvCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        CsvRows read = CsvRead(c.text.data(), c.text.size());
        EXPECT_EQ(read.rows, c.rows);
        EXPECT_EQ(read.columns, c.columns);
    }
}

TEST(CsvText, NeverReadsPastTheLength)
{
    // The text is not terminated: a quote pair or break run at the very end
    // must not look one byte further.
    const std::string texts[] = {"a,\"b\"", "a\r", "\"\""};
    for (const std::string& t : texts) {
        std::vector<char> exact(t.begin(), t.end());
        CsvRows read = CsvRead(exact.data(), exact.size());
        EXPECT_EQ(read.rows.size(), 1u) << t;
    }
}

} // namespace
