// The prepared form of code words (handlers in instruction order, the word
// to instruction map, sharing by word address) and the debug line lookups.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "vm/DebugInfo.h"
#include "vm/Instructions.h"
#include "vm/StringResult.h"
#include "vm/VMBuffer.h"

namespace {

VMBuffer* Over(std::vector<uint32_t>& words)
{
    auto* buffer = new VMBuffer();
    buffer->m_pBuffer = reinterpret_cast<uint8_t*>(words.data());
    buffer->m_size = int32_t(words.size() * 4);
    buffer->m_borrowsWords = true;
    return buffer;
}

TEST(PreparedCode, OneHandlerPerInstructionWithFusedForms)
{
    std::vector<uint32_t> words = {
        0x4555FFF9, 100000 | 0xA0000000u,  // pop.v.v local: fused local store
        0x45550000, 7,                     // pop.v.v self: general
        0x07520000,                        // conv.i.v: fused
        0x07500000,                        // conv.d.v: general
        0x59020001, 12,                    // call built-in 12: fused
        0x59020000, 100003,                // call script 3: fused
        0x59020001, 499999,                // script id from the stack: general
        0x59020000, 500001,                // extension: general
        0x19050000,                        // call a value: general
        0x40000000, 0, 0x3FF00000,         // push double: 12 bytes
        0x040F0005,                        // push.i: 4 bytes whatever its types
        0xFF02FFF5, 7,                     // break word with a 4-byte operand
        0x1E050000,                        // popz.v
    };
    VMBuffer* buffer = Over(words);
    buffer->convertBuffer();
    const VMHandler expected[] = {DoPopLocalVariable, DoPop,         DoConvIntToVariable, DoConv, DoCallLibrary,
                                  DoCallQBL,          DoCall,        DoCall,              DoCall, DoPush,
                                  DoPushImmediate,    DoBreak,       DoPopNull,           nullptr};
    for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(buffer->m_pHandlers[i], expected[i]) << "instruction " << i;
    const int32_t map[] = {0, -1, 1, -1, 2, 3, 4, -1, 5, -1, 6, -1, 7, -1, 8, 9, -1, -1, 10, 11, -1, 12, 0};
    for (size_t i = 0; i < std::size(map); ++i) EXPECT_EQ(buffer->m_pOffsetMap[i], map[i]) << "word " << i;
    delete buffer;
}

TEST(PreparedCode, BuffersOverTheSameWordsShareOneForm)
{
    std::vector<uint32_t> words = {0x1D000000};
    VMBuffer* first = Over(words);
    VMBuffer* second = Over(words);
    first->convertBuffer();
    second->convertBuffer();
    EXPECT_EQ(first->m_pHandlers, second->m_pHandlers);
    EXPECT_EQ(first->m_pOffsetMap, second->m_pOffsetMap);
    delete second;  // borrowed: frees nothing
    EXPECT_EQ(first->m_pHandlers[0], DoExit);
    delete first;   // frees the form and forgets the words

    VMBuffer* again = Over(words);
    again->convertBuffer();
    ASSERT_NE(again->m_pHandlers, nullptr);
    EXPECT_EQ(again->m_pHandlers[0], DoExit);
    delete again;
}

TEST(DebugLines, PositionsToLinesThroughDirectives)
{
    // Line 2 holds one character and then the directive, naming the lines
    // after it; a directive at the start of a line is not one.
    static const char source[] = "first\n #line named.qbl 10\nafter\n#line other 50\nlast";
    auto at = [](const char* text) { return int32_t(strstr(source, text) - source); };
    struct Case {
        int32_t position;
        int line;
        const char* file;
    } cases[] = {
        {0, 1, nullptr},          {at("#line named"), 10, "named.qbl"}, {at("after"), 11, "named.qbl"},
        {at("#line other"), 12, "named.qbl"}, {at("last"), 13, "named.qbl"}, {int32_t(strlen(source)), -1, nullptr},
    };
    for (const Case& c : cases) {
        const VMDebugInfo info = {0, c.position};
        char* file = nullptr;
        EXPECT_EQ(VM::DebugLineNumber(&info, source, &file), c.line) << c.position;
        EXPECT_STREQ(file, c.file) << c.position;
        QXStrFree(file);
    }
    const VMDebugInfo after = {0, at("after")};
    EXPECT_STREQ(VM::DebugLine(&after, source), "after");
    EXPECT_EQ(VM::DebugLineNumber(nullptr, source), -1);
    EXPECT_STREQ(VM::DebugLine(nullptr, source), "<unknown source line>");

    const std::string longLine(300, 'x');
    const VMDebugInfo start = {0, 0};
    EXPECT_EQ(std::string(VM::DebugLine(&start, longLine.c_str())), std::string(255, 'x'));
}

TEST(DebugLines, LastPairAtOrBeforeTheOffset)
{
    int32_t pairs[] = {8, 100, 16, 200, 32, 300};
    VMBuffer record;
    record.m_pBuffer = reinterpret_cast<uint8_t*>(pairs);
    record.m_size = int32_t(sizeof pairs);
    record.m_borrowsWords = true;
    struct Case {
        int offset;
        int position;  // -1: none
    } cases[] = {{4, -1}, {8, 100}, {12, 100}, {16, 200}, {31, 200}, {500, 300}};
    for (const Case& c : cases) {
        const VMDebugInfo* info = VM::DebugInfo(&record, c.offset);
        EXPECT_EQ(info ? info->sourcePosition : -1, c.position) << c.offset;
    }
    EXPECT_EQ(VM::DebugInfo(nullptr, 0), nullptr);
}

} // namespace
