// The lines the window's message box draws: every kind of line end breaks
// one line, and none is left in a line to be drawn as a stray glyph.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sdl/SdlDialogs.h"

namespace {

using Lines = std::vector<std::string>;

TEST(MessageBoxLines, EachLineEndBreaksOneLine)
{
    const struct {
        const char* text;
        Lines lines;
    } cases[] = {
        {"one\ntwo", {"one", "two"}},
        // The error dialog's text: CR-LF after every line.
        {"\r\n___\r\nERROR in action number 1\r\nUnable to find function f\r\n",
         {"", "___", "ERROR in action number 1", "Unable to find function f", ""}},
        {"one\rtwo", {"one", "two"}},
        {"one\n\rtwo", {"one", "two"}},
        // Two line ends of one kind are an empty line between.
        {"one\r\n\r\ntwo", {"one", "", "two"}},
        {"one\n\ntwo", {"one", "", "two"}},
        {"one\r\rtwo", {"one", "", "two"}},
    };
    for (const auto& c : cases) {
        const Lines lines = SdlDialogs_MessageLines(c.text, 380);
        EXPECT_EQ(lines, c.lines) << c.text;
        for (const std::string& line : lines) EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
    }
}

TEST(MessageBoxLines, LongLinesAreCutAtASpaceToFit)
{
    // 90 pixels hold ten glyphs of the built-in font.
    EXPECT_EQ(SdlDialogs_MessageLines("alpha beta gamma\r\ndelta", 90), (Lines{"alpha beta", "gamma", "delta"}));
}

} // namespace
