// JSON against Python's json module: text the runtime writes must load in
// Python as the values it was given, and text Python writes (escapes,
// surrogate pairs, exponents, nesting) must come out of a game's reading
// and writing as the same values, which Python then judges.
#include <string>
#include <vector>

#include "../lib/PythonOracle.h"
#include "DsMapCall.h"
#include "data/DsListFunctions.h"
#include "data/bindings/JsonFunctions.h"
#include "harness/GameHarness.h"
#include "vm/InterpreterFixture.h"

namespace {

using dsmaptest::Text;
using testsupport::ArrayOf;
using testsupport::Bool;
using testsupport::Num;
using testsupport::Str;
using testsupport::Undef;

// A text as a Python bytes literal, so no quoting can go wrong.
std::string PyBytes(const std::string& text)
{
    // The result is an expression for Python to evaluate: the byte 0xC3 becomes "c3" (195 >> 4 is
    // 12, 195 & 15 is 3). The loop reads unsigned char so that bytes above 0x7F do not give a
    // negative index.
    std::string out = "bytes.fromhex('";
    static const char* digits = "0123456789abcdef";
    for (unsigned char c : text) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out + "')";
}

class JsonPython : public dsmaptest::DsMapTest {
protected:
    void SetUp() override
    {
        if (!mathtest::PythonAvailable()) GTEST_SKIP() << "python3 is not available";
        DsMapTest::SetUp();
        AddListFunctions();
        AddJsonFunctions();
    }

    std::string TextOf(const char* name, std::vector<RValue> args)
    {
        RValue r = Call(name, std::move(args));
        const std::string text = Text(r);
        RELEASE_RValue(&r);
        return text;
    }
};

TEST_F(JsonPython, WrittenTextLoadsInPythonAsTheValuesGiven)
{
    // An array of awkward values, and a map holding a list and a map.
    const std::string stringified = TextOf(
        "json_stringify",
        {ArrayOf({Num(0.1), Num(1e300), Num(-2.5e-300), Num(123456789012.0), Num(1.0 / 3.0),
                  Str("quote \" backslash \\ slash / tab \t newline \n bell \x07 del \x7f"),
                  Str("h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80"), Bool(true), Bool(false), Undef(),
                  ArrayOf({}), ArrayOf({ArrayOf({Num(7)}), Str("")})})});
    // The second argument asks for indented output. Python skips the white space, so only the
    // values are compared.
    const std::string pretty = TextOf("json_stringify", {ArrayOf({Num(1), ArrayOf({Str("a")})}), Bool(true)});

    RValue map = NewMap();
    RValue inner = NewMap();
    RValue list = Call("ds_list_create", {});
    Do("ds_list_add", {list, Num(1.5), Str("two"), Num(-3)});
    Do("ds_map_add", {inner, Str("deep"), Str("\xE2\x9C\x93")});
    Do("ds_map_add", {map, Str("name"), Str("caf\xC3\xA9 \"x\"")});
    Do("ds_map_add", {map, Str("score"), Num(-17.25)});
    // The smallest double above zero: it survives only if the writer uses an exponent or enough
    // digits, as a short fixed number of decimals would turn it into 0.
    Do("ds_map_add", {map, Str("tiny"), Num(5e-324)});
    // These two add functions tell the map that the value is a list or a map, so json_encode
    // writes its contents, here [1.5, "two", -3], and not its handle.
    Do("ds_map_add_list", {map, Str("items"), list});
    Do("ds_map_add_map", {map, Str("inner"), inner});
    const std::string encoded = TextOf("json_encode", {map});

    const std::string program = "import json\n"
                                "cases = [\n"
                                "  (" + PyBytes(stringified) + R"(, [0.1, 1e300, -2.5e-300, 123456789012.0, 1/3,
     'quote " backslash \\ slash / tab \t newline \n bell \x07 del \x7f',
     'h\u00e9llo \u20ac \U0001F600', True, False, None, [], [[7], '']]),
  ()" + PyBytes(pretty) + R"(, [1, ['a']]),
  ()" + PyBytes(encoded) + R"(, {'name': 'caf\u00e9 "x"', 'score': -17.25, 'tiny': 5e-324,
     'items': [1.5, 'two', -3], 'inner': {'deep': '\u2713'}}),
]
# Numbers compare by value (1.0 is 1); true, false, null and texts by kind too.
def same(a, b):
    if isinstance(a, list) and isinstance(b, list):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    if isinstance(a, dict) and isinstance(b, dict):
        return a.keys() == b.keys() and all(same(a[k], b[k]) for k in a)
    exact = (bool, str, type(None), list, dict)
    if isinstance(a, exact) or isinstance(b, exact):
        return type(a) == type(b) and a == b
    return a == b
for text, expected in cases:
    got = json.loads(text.decode('utf-8'))
    print('same' if same(got, expected) else 'differs: ' + repr(got))
)";
    std::vector<std::string> lines;
    ASSERT_TRUE(mathtest::RunPython(program, &lines)) << stringified << "\n" << encoded;
    // Python prints one line per case, in the order of cases, so lines[i] belongs to the i-th
    // text. The count is asserted before any line is indexed.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "same") << stringified;
    EXPECT_EQ(lines[1], "same") << pretty;
    EXPECT_EQ(lines[2], "same") << encoded;
    EXPECT_TRUE(Errors().empty());
}

// A quoted string of the description with every byte escaped.
std::string Quoted(const std::string& text)
{
    // Each byte becomes \x and two digits, a double quote for example \x22, so quotes, line breaks
    // and non-ASCII bytes in the JSON cannot end or split the string in the game description.
    static const char* digits = "0123456789abcdef";
    std::string out = "\"";
    for (unsigned char c : text) {
        out += "\\x";
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out + "\"";
}

TEST(JsonPythonGame, PythonsTextReadsAsTheSameValues)
{
    if (!mathtest::PythonAvailable()) GTEST_SKIP() << "python3 is not available";
    // Python writes with every non-ASCII character escaped (a surrogate
    // pair for the emoji), then the same document with them raw and
    // indented; a game reads each and writes it again for Python to
    // compare, objects as structs and as maps.
    const std::string document = R"(doc = [0.1, -2.5e-300, 1e21, 12345678901234, -7, 'caf\u00e9 \U0001F600 \u2713',
       'esc \" \\ / \b \f \n \r \t', [], [[True, False, None]], {'k': [1, {'z': 'y', 'n': -0.5}]}]
mapped = {'name': 'caf\u00e9', 'list': [1, 2.5, 'three'], 'map': {'deep': -1e-5}}
)";
    // doc and mapped are defined in one text that both Python programs start from, so the judge
    // compares with the very values that were written. The output is hex because the indented form
    // contains line breaks, which would spread one document over several lines.
    const std::string program = "import json\n" + document + R"(print(json.dumps(doc).encode().hex())
print(json.dumps(doc, ensure_ascii=False, indent=2).encode().hex())
print(json.dumps(mapped).encode().hex())
)";
    std::vector<std::string> lines;
    ASSERT_TRUE(mathtest::RunPython(program, &lines));
    ASSERT_EQ(lines.size(), 3u);
    auto text = [](const std::string& hex) {
        std::string t;
        for (size_t i = 0; i + 1 < hex.size(); i += 2) t += char(std::stoi(hex.substr(i, 2), nullptr, 16));
        return t;
    };

    std::string game = "header { version 17 }\nglobal_init { code \"init\" }\ncode {\n"
                       "  entry \"init\" { asm {\n"
                       "    push.s \"--- json\"; conv.s.v; call show_debug_message, 1; popnull.v\n";
    for (size_t i = 0; i < 3; ++i) {
        // The first two texts go through structs and arrays, the third through maps. The third is
        // an object because json_decode puts a top-level array under the key "default", and the
        // result would then not equal the input.
        const char* read = i < 2 ? "json_parse" : "json_decode";
        const char* write = i < 2 ? "json_stringify" : "json_encode";
        // The reader's result stays on the stack as the writer's only argument. With one argument
        // the writer does not indent, so each document takes a single line of the log.
        game += "    push.s " + Quoted(text(lines[i])) + "; conv.s.v; call " + read + ", 1; call " + write +
                ", 1; call show_debug_message, 1; popnull.v\n";
    }
    game += "    exit\n  } }\n}\n";
    const solvane::harness::RunResult run = vmtest::RunGameOneFrame(game.c_str());
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    const int first = run.LineOf("--- json");
    ASSERT_GE(first, 0) << run.log;
    const std::vector<std::string> rewritten = vmtest::PrintedLines(run, first + 1, 3);
    ASSERT_EQ(rewritten.size(), 3u) << run.log;

    std::string judge = "import json\n" + document;
    // Plain == takes 1.0 for 1, which this comparison needs, since the runtime writes whole
    // numbers as 1.0.
    judge += "for text, expected in ((" + PyBytes(rewritten[0]) + ", doc), (" + PyBytes(rewritten[1]) +
             ", doc), (" + PyBytes(rewritten[2]) + ", mapped)):\n"
             "    got = json.loads(text.decode('utf-8'))\n"
             "    print('same' if got == expected else 'differs: ' + repr(got))\n";
    std::vector<std::string> verdicts;
    ASSERT_TRUE(mathtest::RunPython(judge, &verdicts));
    ASSERT_EQ(verdicts.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(verdicts[i], "same") << rewritten[i];
}

}  // namespace
