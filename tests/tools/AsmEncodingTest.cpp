// Every instruction, operand type and form of the assembly language comes
// out as the exact code words, and the disassembler spells each back to the
// same words.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gamedata/asm/Assembler.h"
#include "gamedata/asm/Disassembler.h"

namespace solvane::gamedata::assembly {
namespace {

// One row ties an assembly text to its exact code words. Both tests below use every row, so the
// words must also survive a trip through the disassembler.
struct Encoding {
  // May hold any spelling the assembler accepts, not just the one the disassembler prints:
  // "pushlocal 1" and "pushlocal local.1" are separate rows with equal words.
  const char* text;
  // Operand words follow the instruction word, and 64-bit constants put their low half first:
  // push.l 0x100000002 gives 0x00000002 and then 0x00000001, and push.d 3.5, whose bits are
  // 0x400C000000000000, gives 0 and then 0x400C0000.
  std::vector<std::uint32_t> words;
};

// Words are written out by hand from the instruction word layout:
// operand flag 0x40000000, opcode << 24, t2 << 20, t1 << 16, low half.
const Encoding kEncodings[] = {
    // push: constants by type
    {"push.d 3.5", {0x40000000, 0x00000000, 0x400C0000}},
    {"push.d -inf", {0x40000000, 0x00000000, 0xFFF00000}},
    {"push.f 1.5", {0x40010000, 0x3FC00000}},
    {"push.i -2", {0x40020000, 0xFFFFFFFE}},
    {"push.i 0xFFFFFFFF", {0x40020000, 0xFFFFFFFF}},
    {"push.l 0x100000002", {0x40030000, 0x00000002, 0x00000001}},
    {"push.l -1", {0x40030000, 0xFFFFFFFF, 0xFFFFFFFF}},
    {"push.b true", {0x40040000, 1}},
    {"push.b false", {0x40040000, 0}},
    {"push.s 7", {0x40060000, 7}},
    {"push.p 3", {0x40070000, 3}},
    {"push.e -1", {0x000FFFFF}},
    {"push.e 300", {0x000F012C}},
    {"push.9", {0x00090000}},
    {"push.i.v 1", {0x40520000, 1}},
    // push: variables, every instance kind and operand flag
    {"push.v self.5", {0x4005FFFF, 0xA0000005}},
    {"push.v other.5", {0x4005FFFE, 0xA0000005}},
    {"push.v all.5", {0x4005FFFD, 0xA0000005}},
    {"push.v noone.5", {0x4005FFFC, 0xA0000005}},
    {"push.v global.5", {0x4005FFFB, 0xA0000005}},
    {"push.v builtin.5", {0x4005FFFA, 0xA0000005}},
    {"push.v local.5", {0x4005FFF9, 0xA0000005}},
    {"push.v auto.5", {0x4005FFF8, 0xA0000005}},
    {"push.v target.5", {0x4005FFF7, 0xA0000005}},
    {"push.v keyed.5", {0x4005FFF6, 0xA0000005}},
    {"push.v unset.5", {0x4005FFF2, 0xA0000005}},
    {"push.v argument.5", {0x4005FFF1, 0xA0000005}},
    {"push.v static.5", {0x4005FFF0, 0xA0000005}},
    {"push.v [5].7", {0x40050005, 0xA0000007}},
    {"push.v [-12].7", {0x4005FFF4, 0xA0000007}},
    {"push.v [100003].7", {0x40050003, 0xE0000007}},
    {"push.v [99999].7", {0x4005FFFF, 0xE0000007}}, // kind -1 + 100000
    {"push.v [].4", {0x40050000, 0x80000004}},
    {"push.v [+].4", {0x40050000, 0xC0000004}},
    {"push.v.v global.3[]", {0x4055FFFB, 0x20000003}},
    {"push.v [].4[]", {0x40050000, 0x00000004}},
    {"push.v ref local.2[]", {0x4005FFF9, 0x30000002}},
    {"push.v ref self.1", {0x4005FFFF, 0xB0000001}},
    {"push.v arg.2", {0x4005FFF3, 0xA0000002}},
    {"push.v arg.1@2", {0x4005FFF3, 0xA0000201}},
    {"push.v self.0x7FFFFFF", {0x4005FFFF, 0xA7FFFFFF}},
    // the typed pushes of locals, globals and built-ins; a bare name takes their kind
    {"pushlocal local.1", {0x4105FFF9, 0xA0000001}},
    {"pushlocal 1", {0x4105FFF9, 0xA0000001}},
    {"pushlocal 1[]", {0x4105FFF9, 0x20000001}},
    {"pushglobal global.2", {0x4205FFFB, 0xA0000002}},
    {"pushglobal 2", {0x4205FFFB, 0xA0000002}},
    {"pushbuiltin 9", {0x4305FFFA, 0xA0000009}},
    {"pushbuiltin self.9", {0x4305FFFF, 0xA0000009}},
    {"pushi 7", {0x040F0007}},
    {"pushi -1", {0x040FFFFF}},
    {"pushi.i 3", {0x04020003}},
    // pop: value below (t1 = v) or on top (t1 = i); t2 the value's type
    {"pop.v.v local.0", {0x4555FFF9, 0xA0000000}}, // the fused local store's pattern
    {"pop.v.i self.3[]", {0x4525FFFF, 0x20000003}},
    {"pop.i.d self.3", {0x4502FFFF, 0xA0000003}},
    {"pop.v.8 local.1", {0x4585FFF9, 0xA0000001}},
    {"pop.v.9 local.1", {0x4595FFF9, 0xA0000001}},
    {"pop.v.v ref self.1", {0x4555FFFF, 0xB0000001}},
    {"pop.v.s [].2[]", {0x45650000, 0x00000002}},
    // stack shuffles
    {"rotate.v 4 -1", {0x055FFF04}},
    {"rotate.i 2 1", {0x052F0102}},
    {"dup.v", {0x06050000}},
    {"dup.i 3", {0x06020002}},
    {"dup.s", {0x06060000}},
    {"swap.v 1 2", {0x06059001}},
    {"swap.e 2 1", {0x060F8802}},
    {"popnull.v", {0x1E050000}},
    {"popnull.i", {0x1E020000}},
    {"popnull31.s", {0x1F060000}},
    // conversion and arithmetic: the first type is t1 (the top), the second t2
    {"conv.i.v", {0x07520000}}, // the fused integer-to-variable pattern
    {"conv.v.b", {0x07450000}},
    {"mul.i.i", {0x08220000}},
    {"div.d.d", {0x09000000}},
    {"rem.v.v", {0x0A550000}},
    {"mod.i.d", {0x0B020000}},
    {"add.v.i", {0x0C250000}},
    {"sub.s.d", {0x0D060000}},
    {"and.b.b", {0x0E440000}},
    {"or.l.l", {0x0F330000}},
    {"xor.i.l", {0x10320000}},
    {"neg.v", {0x11050000}},
    {"not.b", {0x12040000}},
    {"shl.i.i", {0x13220000}},
    {"shr.i.i", {0x14220000}},
    {"shr.i.i signed", {0x14228000}},
    {"cmp.lt.i.i", {0x15220100}},
    {"cmp.le.d.v", {0x15500200}},
    {"cmp.eq.s.s", {0x15660300}},
    {"cmp.ne.v.v", {0x15550400}},
    {"cmp.ge.e.v", {0x155F0500}},
    {"cmp.gt.l.i", {0x15230600}},
    // branches by word offset (labels have their own tests)
    {"b 3", {0x16000003}},
    {"bt -2", {0x177FFFFE}},
    {"bf 0", {0x18000000}},
    {"pushenv 5", {0x1A000005}},
    {"pushenv struct 5", {0x1A800005}},
    {"popenv -4", {0x1B7FFFFC}},
    {"popenv break", {0x1BF00000}},
    // calls and returns
    {"call 100003 2", {0x59020002, 100003}},
    {"call 100003, 2", {0x59020002, 100003}},
    {"callv 3", {0x19050003}},
    {"ret.v", {0x1C050000}},
    {"ret.i", {0x1C020000}},
    {"exit", {0x1D000000}},
    // break words
    {"break", {0xFFFF0000}},
    {"break 5", {0xFFFF0005}},
    {"checkindex", {0xFFFFFFFF}},
    {"getelement", {0xFFFFFFFE}},
    {"setelement", {0xFFFFFFFD}},
    {"elementref", {0xFFFFFFFC}},
    {"arrayowner", {0xFFFFFFFB}},
    {"staticsready", {0xFFFFFFFA}},
    {"markstatics", {0xFFFFFFF9}},
    {"saveset", {0xFFFFFFF8}},
    {"restoreset", {0xFFFFFFF7}},
    {"isnull", {0xFFFFFFF6}},
    {"pushasset 1 7", {0xFFF2FFF5, 0x01000007}},
    {"pushasset script 3", {0xFFF2FFF5, 0x05000003}},
    {"pushasset instance 100", {0xFFF2FFF5, 0x0E000064}},
    {"pushasset particlesystem 2", {0xFFF2FFF5, 0x0F000002}},
    // raw words
    {"word 0xDEADBEEF 1", {0xDEADBEEF, 1}},
};

// Holds no state of its own; each test instance sees just the one table row that GetParam returns.
class Encodes : public ::testing::TestWithParam<Encoding> {};

// Whole vectors are compared, so a missing or surplus word fails as surely as a wrong one. For
// cmp.lt.i.i the expected word is opcode 0x15 << 24, t2 = 2 << 20, t1 = 2 << 16 and 0x0100 in the
// low half, together 0x15220100.
TEST_P(Encodes, ToTheExactWords) {
  const Encoding& e = GetParam();
  const AssembledCode code = AssembleText(e.text);
  EXPECT_EQ(code.words, e.words) << e.text << "\n" << Listing(code.words);
}

// Starts from the table's hand-written words rather than from assembler output, so a mistake in
// the first direction does not carry over into this one. The final comparison is between words,
// because the listing may spell an instruction differently from the row's text.
TEST_P(Encodes, AndDisassemblesBackToTheSameWords) {
  const Encoding& e = GetParam();
  const std::string text = Listing(e.words);
  std::string lines;
  // Relies on each listing line, the last included, ending in a newline: end + 1 is then either
  // the start of the next line or text.size(), which ends the loop.
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    // The prefix is four digits, a colon and a space, six characters in all. For "0000: bt -2\n",
    // at is 0 and end is 11, so substr(6, 5) keeps "bt -2"; the newline is put back to separate
    // the instructions.
    lines += text.substr(at + 6, end - at - 6) + "\n"; // drop "0000: "
    at = end + 1;
  }
  EXPECT_EQ(AssembleText(lines).words, e.words) << e.text << " came back as\n" << text;
}

// A row added to the table gets both tests with no further code. Instances are named by row index,
// so inserting a row in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Table, Encodes, ::testing::ValuesIn(kEncodings));

// The operand of push.s is an index into code.strings. The third push repeats "hello" and so gets
// index 0 again instead of a new entry, leaving two strings for three pushes.
TEST(AssemblerStrings, PoolsEachTextOnceInOrderOfFirstUse) {
  const AssembledCode code = AssembleText(R"(push.s "hello"; push.s "world"; push.s "hello")");
  EXPECT_EQ(code.words, (std::vector<std::uint32_t>{0x40060000, 0, 0x40060000, 1, 0x40060000, 0}));
  EXPECT_EQ(code.strings, (std::vector<std::string>{"hello", "world"}));
}

// A name has no number yet, so the assembler emits the operand with its flag bits but a zero slot,
// and records the place and the name. "self.hp" gives 0xA0000000 where "self.5" would give
// 0xA0000005.
TEST(AssemblerSites, NamedVariablesAndFunctionsLeaveTheirSlotsToTheWriter) {
  const AssembledCode code = AssembleText(
      "push.v self.hp\n"
      "pop.v.v ref global.score[]\n"
      "call show, 1\n"
      "pushlocal i\n"
      "pushasset script helper\n"
      "call \"@@new@@\" 2\n");
  // Each of the six instructions takes two words, so they start at words 0, 2, 4, 6, 8 and 10; the
  // site positions checked below follow from that.
  EXPECT_EQ(code.words, (std::vector<std::uint32_t>{0x4005FFFF, 0xA0000000, 0x4555FFFB, 0x30000000, 0x59020001, 0,
                                                    0x4105FFF9, 0xA0000000, 0xFFF2FFF5, 0, 0x59020002, 0}));
  // ASSERT rather than EXPECT, since the lines after it index the vector.
  ASSERT_EQ(code.variables.size(), 3u);
  // The position is that of the instruction word, not of the operand to be filled in, which is the
  // word after it.
  EXPECT_EQ(code.variables[0].word, 0u);
  EXPECT_EQ(code.variables[0].name, "hp");
  EXPECT_EQ(code.variables[1].word, 2u);
  EXPECT_EQ(code.variables[2].word, 6u);
  EXPECT_EQ(code.variable_lines, (std::vector<int>{1, 2, 4}));
  ASSERT_EQ(code.named_variables.size(), 3u);
  // The kind is the instruction's low half read as a signed 16-bit number: 0xFFFF is -1, 0xFFFB is
  // -5 and 0xFFF9 is -7. The bare "i" has its kind from pushlocal.
  EXPECT_EQ(code.named_variables[0].kind, -1); // self: an instance record
  EXPECT_EQ(code.named_variables[1].kind, -5); // global
  EXPECT_EQ(code.named_variables[2].kind, -7); // local
  // Calls and script asset pushes share this list, in code order.
  ASSERT_EQ(code.functions.size(), 3u);
  EXPECT_EQ(code.functions[0].word, 4u);
  EXPECT_EQ(code.functions[0].name, "show");
  // A numbered script push carries 0x05 in the operand's top byte, but a named one leaves the
  // whole operand word zero.
  EXPECT_EQ(code.functions[1].word, 8u); // the asset push names a script
  EXPECT_EQ(code.functions[1].name, "helper");
  // The quotes around the name in the source are not part of what is recorded.
  EXPECT_EQ(code.functions[2].name, "@@new@@");
}

// A word without a spelling does not stop the listing: decoding resumes at the next word, here the
// pushasset after the odd branch.
TEST(Disassembler, SpellsRegularWordsAndFallsBackToRawWords) {
  // The cut-off push.d has to stay last, because it is the end of the vector that leaves it one
  // operand word short; a word added after it would complete the constant.
  const std::vector<std::uint32_t> words = {
      0x4005FFFF, 0xA0000005, // push.v self.5
      0x15220100,             // cmp.lt.i.i
      0x177FFFFE,             // bt -2
      0x16800000,             // a branch with bit 23 set has no spelling
      0xFFF2FFF5, 0x01000007, // pushasset 1 7
      0x40000000, 0x1,        // push.d cut off after one operand word
  };
  // Offsets count words, not lines, so the line after the two-word push.v is 0002. The incomplete
  // push.d and its leftover operand share one raw line.
  EXPECT_EQ(Listing(words), "0000: push.v self.5\n"
                            "0002: cmp.lt.i.i\n"
                            "0003: bt -2\n"
                            "0004: word 0x16800000\n"
                            "0005: pushasset 1 7\n"
                            "0007: word 0x40000000 0x00000001\n");
}

} // namespace
} // namespace solvane::gamedata::assembly
