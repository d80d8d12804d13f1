// Mistakes in assembly are reported as "file:line: message" by the packer,
// at the line that holds them, and never crash it.
#include <gtest/gtest.h>

#include <string>

#include "gamedata/description/Description.h"

namespace solvane::gamedata {
namespace {

// Feeds faulty assembly and faulty descriptions to the packer and checks that it refuses them with
// the right position and text. Two tables drive two parameterized tests: a BadAsm row is only the
// inside of an asm block, which its test wraps in a minimal code entry, while a BadDescription row
// is a whole description, packed as it stands. Both tests call PackDescription and want an error
// that starts with "bad.game:", the row's line and a colon, and that contains the row's message
// somewhere.
struct BadAsm {
  const char* lines; // placed in an asm block that starts on line 3
  // Counted in the wrapped text, not in `lines`: three wrapper lines come first, so the first line
  // here is 4 and the bad second line of "pushi 1\nfrob.i 2" is 5.
  int line;
  // A fragment is enough, since it is searched for anywhere in the error.
  const char* message;
};

// Several numbers sit just past a limit: 0x100000000 needs 33 bits and 16777216 (0x1000000) needs
// 25. A label problem belongs to the line of its use or second definition: in "pushi 1\n\nb
// nowhere" the blank line counts too, which gives 6.
const BadAsm kBadAsm[] = {
    {"pushi 1\nfrob.i 2", 5, "unknown instruction 'frob'"},
    {"add.q.i", 4, "unknown type 'q' in 'add.q.i'"},
    {"add.i", 4, "add takes 2 types"},
    {"neg", 4, "neg takes 1 to 2 types"},
    {"b.i 3", 4, "b takes 0 types"},
    {"cmp.i.i", 4, "cmp needs a comparison"},
    {"cmp.less.i.i", 4, "cmp needs a comparison"},
    {"push 1", 4, "push takes 1 to 2 types"},
    {"push.i \"x\"", 4, "push.i takes a number"},
    {"push.i 1 2", 4, "push takes 1 operand"},
    {"push.i 0x100000000", 4, "out of range"},
    {"push.d one", 4, "expected a number, found 'one'"},
    {"push.s hello", 4, "push.s takes a quoted string or a string index"},
    {"push.9 1", 4, "push takes 0 operands"},
    {"pushi 70000", 4, "out of range"},
    {"pushi", 4, "pushi takes 1 operand"},
    {"push.v self", 4, "expected a variable such as self.x, found 'self'"},
    {"push.v mine.x", 4, "unknown instance kind 'mine'"},
    {"push.v self.", 4, "the variable has no name"},
    {"push.v self.x[0]", 4, "an index is written [] after the name"},
    {"push.v [40000].x", 4, "an instance kind is -32768 to 32767"},
    {"push.v [x].y", 4, "expected a number, found 'x'"},
    {"push.v [5.x", 4, "'[' without ']'"},
    {"push.v [5]x", 4, "expected '.' and a name"},
    {"push.v arg.300", 4, "out of range"},
    {"push.v self.0x8000000", 4, "out of range"},
    {"push.v \"self.x\"", 4, "expected a variable such as self.x"},
    {"push.v ref", 4, "push takes 2 operands"},
    {"pop.d.v self.x", 4, "pop takes .v"},
    {"pop.v self.x", 4, "pop takes 2 types"},
    {"rotate.v 4", 4, "rotate takes 2 operands"},
    {"dup.v 0", 4, "out of range"},
    {"swap.v 1 16", 4, "out of range"},
    {"shr.i.i unsigned", 4, "shr takes no operand or 'signed'"},
    {"call show", 4, "call takes 2 operands"},
    {"call show 70000", 4, "out of range"},
    {"callv", 4, "callv takes 1 operand"},
    {"popenv", 4, "popenv takes 1 operand"},
    {"pushenv struct", 4, "pushenv takes 2 operands"},
    {"b 9000000", 4, "out of range"},
    {"b \"there\"", 4, "expected a label or a word offset"},
    {"pushi 1\n\nb nowhere", 6, "undefined label 'nowhere'"},
    {"a: pushi 1\na:", 5, "label 'a' is already defined on line 4"},
    {"9lives: exit", 4, "bad label name '9lives'"},
    {"exit 1", 4, "exit takes 0 operands"},
    {"checkindex 1", 4, "checkindex takes 0 operands"},
    {"break 70000", 4, "out of range"},
    {"pushasset mesh 3", 4, "pushasset takes an asset type"},
    {"pushasset 1 0x1000000", 4, "out of range"},
    {"word", 4, "word takes at least 1 argument"},
    {"word x", 4, "expected a number"},
    {"\"exit\"", 4, "expected an instruction"},
    {"exit { }", 4, "assembly lines take no block"},
};

class BadAssembly : public ::testing::TestWithParam<BadAsm> {};

TEST_P(BadAssembly, IsReportedAtItsLine) {
  const BadAsm& c = GetParam();
  // The prefix must keep its three newlines, or the line numbers in the table shift. The closing
  // braces start on a new line, so they stay apart from the row's last statement.
  const std::string text = std::string("code {\n entry \"e\" {\n  asm {\n") + c.lines + "\n  }\n }\n}\n";
  PackResult result = PackDescription(text, "bad.game");
  ASSERT_FALSE(result.ok()) << c.lines;
  const std::string prefix = "bad.game:" + std::to_string(c.line) + ": ";
  // rfind with position 0 can match only at the very start, so this is a starts-with test.
  EXPECT_EQ(result.error.rfind(prefix, 0), 0u) << result.error;
  EXPECT_NE(result.error.find(c.message), std::string::npos) << result.error;
}

// Without a name generator the tests are numbered by row, which is why the assertion above prints
// the snippet.
INSTANTIATE_TEST_SUITE_P(Table, BadAssembly, ::testing::ValuesIn(kBadAsm));

struct BadDescription {
  const char* text;
  int line;
  const char* message;
};

const BadDescription kBadDescriptions[] = {
    {"code {\n entry \"e\" { asm 1 { exit } }\n}", 2, "asm takes 0 arguments"},
    {"code {\n entry \"e\" {\n asm\n }\n}", 3, "asm needs a block"},
    {"code { entry \"e\" { asm { push.v self.x } } }\nvariables { }", 2,
     "the code's assembly already placed VARI before CODE: put variables before code"},
    {"code { entry \"e\" { asm { call f 0 } } }\nfunctions { }", 2, "already placed FUNC"},
    {"header { version 14 }\ncode { entry \"e\" { asm {\n exit\n pushi 1\n} } }", 4,
     "pushi has no form in the old code format"},
    {"header { version 14 }\ncode { entry \"e\" { asm {\n pop.v.v ref self.x\n} } }", 3,
     "the old code format has no ref variables"},
    {"code { entry \"p\" { asm { exit } }\n entry \"c\" { parent \"p\"\n asm { exit } } }", 2, "has none of its own"},
};

class BadAsmDescription : public ::testing::TestWithParam<BadDescription> {};

TEST_P(BadAsmDescription, IsReportedAtItsLine) {
  const BadDescription& c = GetParam();
  PackResult result = PackDescription(c.text, "bad.game");
  ASSERT_FALSE(result.ok());
  const std::string prefix = "bad.game:" + std::to_string(c.line) + ": ";
  EXPECT_EQ(result.error.rfind(prefix, 0), 0u) << result.error;
  EXPECT_NE(result.error.find(c.message), std::string::npos) << result.error;
}

INSTANTIATE_TEST_SUITE_P(Table, BadAsmDescription, ::testing::ValuesIn(kBadDescriptions));

} // namespace
} // namespace solvane::gamedata
