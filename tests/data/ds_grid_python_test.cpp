// The grid's text form against a small Python model of it: the text
// ds_grid_write gives is decoded in Python (little-endian words, cells
// column by column, each value by its kind) into the cells the grid was
// given, and grids Python encodes, the older layouts included, read into
// the cells Python put there.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../lib/PythonOracle.h"
#include "core/Array.h"
#include "core/RValue.h"
#include "core/RefString.h"
#include "data/DsShutdown.h"
#include "support/BuiltinCaller.h"
#include "vm/FunctionRegistrars.h"

namespace {

using testsupport::ArrayOf;
using testsupport::Bool;
using testsupport::Int64;
using testsupport::Num;
using testsupport::Str;
using testsupport::Undef;

// The Python model of the value encoding: a reader for the three layouts
// and a writer of the current one.
const char* kModel = R"(import struct
class Reader:
    def __init__(self, data):
        self.data, self.at = data, 0
    def take(self, fmt):
        value = struct.unpack_from('<' + fmt, self.data, self.at)[0]
        self.at += struct.calcsize(fmt)
        return value
    def value(self):
        kind = self.take('i')
        if kind in (0, 13):
            return ('bool' if kind == 13 else 'number', self.take('d'))
        if kind == 1:
            n = self.take('i')
            text = self.data[self.at:self.at + n].decode('utf-8')
            self.at += n
            return ('string', text)
        if kind == 2:
            return ('array', [self.value() for _ in range(self.take('i'))])
        if kind in (3, 10, 15):
            return ('int64', self.take('q'))
        if kind == 7:
            return ('int32', self.take('i'))
        if kind == 5:
            return ('undefined', None)
        raise ValueError('kind %d' % kind)
def decode_grid(text):
    r = Reader(bytes.fromhex(text))
    version, w, h = r.take('i'), r.take('i'), r.take('i')
    cells = {}
    for x in range(w):
        for y in range(h):
            cells[(x, y)] = r.value()
    return version, w, h, cells
def encode(value):
    kind, v = value
    if kind == 'number':
        return struct.pack('<id', 0, v)
    if kind == 'string':
        b = v.encode('utf-8')
        return struct.pack('<ii', 1, len(b)) + b
    if kind == 'array':
        return struct.pack('<ii', 2, len(v)) + b''.join(encode(e) for e in v)
    if kind == 'int64':
        return struct.pack('<iq', 10, v)
    if kind == 'int32':
        return struct.pack('<ii', 7, v)
    if kind == 'bool':
        return struct.pack('<id', 13, v)
    return struct.pack('<i', 5)
)";

// Call runs a built-in by name and Errors gives the messages collected; both tests end by checking
// that there are none. Shown and Py write a cell as Python's repr of the model's (kind, value)
// tuple, so results can be compared as plain strings.
class DsGridPython : public ::testing::Test, protected testsupport::BuiltinCaller {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp, so the registration below does not happen and the test
        // body is not run. TearDown still runs after a skip.
        if (!mathtest::PythonAvailable()) GTEST_SKIP() << "python3 is not available";
        InitDataStructuresFunctions();
    }
    void TearDown() override
    {
        // The tests do not destroy the grids they create; that is left to this call.
        DsDestroyAllContainers();
        FINALIZE_Code_Function();
    }

    // A cell as the Python model prints it.
    static std::string Shown(const RValue& v)
    {
        // Large enough for the longest number: 17 digits with sign, point and exponent take 24
        // characters, and the tuple around them adds 12.
        char text[64];
        switch (v.Kind()) {
        case VALUE_REAL:
            std::snprintf(text, sizeof text, "('number', %s)", Py(v.val).c_str());
            return text;
        case VALUE_BOOL:
            std::snprintf(text, sizeof text, "('bool', %s)", Py(v.val).c_str());
            return text;
        case VALUE_INT32:
            return "('int32', " + std::to_string(v.v32) + ")";
        case VALUE_INT64:
            return "('int64', " + std::to_string(v.v64) + ")";
        case VALUE_UNDEFINED:
            return "('undefined', None)";
        // The text goes between single quotes without escaping. That equals Python's repr as long
        // as the string has no quote, backslash or unprintable character, so test strings must
        // keep to that.
        case VALUE_STRING:
            return "('string', '" + std::string(v.pRefString->m_thing) + "')";
        case VALUE_ARRAY: {
            std::string s = "('array', [";
            // v is const, so this gives the element lookup a non-const RValue to point at.
            // Elements go through Shown again, which handles nesting: an array of 1 and an array
            // of -2.5 becomes ('array', [('number', 1.0), ('array', [('number', -2.5)])]).
            RValue copy = v;
            const int32_t n = Array_GetLength(copy.pRefArray);
            for (int32_t i = 0; i < n; ++i) s += (i ? ", " : "") + Shown(*ARRAY_RVAL_RValue(&copy, i));
            return s + "])";
        }
        // No tuple of the model looks like this, so a kind not handled above makes the comparison
        // fail and names itself in the message.
        default:
            return "kind " + std::to_string(v.Kind());
        }
    }
    // Python's repr of a float: the fewest digits that read back exactly.
    static std::string Py(double d)
    {
        char text[40];
        // 2.5 with one digit does not read back as 2.5, with two it does, so the loop stops there.
        // 17 digits are enough for any finite double.
        for (int digits = 1; digits <= 17; ++digits) {
            std::snprintf(text, sizeof text, "%.*g", digits, d);
            if (std::strtod(text, nullptr) == d) break;
        }
        std::string s = text;
        // A whole number such as 6 comes out without a point and needs the .0 Python prints. An
        // exponent, inf or nan is left as it is, which the letters e and n detect.
        if (s.find_first_of(".en") == std::string::npos) s += ".0";
        return s;
    }
};

TEST_F(DsGridPython, WrittenTextDecodesInPythonToTheCellsGiven)
{
    RValue grid = Call("ds_grid_create", {Num(3), Num(4)});
    RValue seven;
    // An int32 is a kind of its own, apart from the int64 and the plain number, and must come back
    // as one.
    SetInt32(&seven, -7);
    struct Cell {
        int x, y;
        RValue value;
        const char* python;
    };
    // Each entry pairs a value with the Python expression for it. The grid is not square and the
    // entries are not symmetric, so swapped axes would show. (2,3) is the last cell in the text:
    // it decodes correctly only if every value before it took exactly its own length.
    std::vector<Cell> cells = {
        {0, 0, Num(0.1), "('number', 0.1)"},
        {1, 0, Str("caf\xC3\xA9"), "('string', 'caf\\u00e9')"},
        {2, 0, Int64((int64_t(1) << 40) + 3), "('int64', 2**40 + 3)"},
        {0, 1, Bool(true), "('bool', 1.0)"},
        {1, 1, Undef(), "('undefined', None)"},
        {2, 1, seven, "('int32', -7)"},
        {0, 2, ArrayOf({Num(1), Str(""), ArrayOf({Num(-2.5)})}),
         "('array', [('number', 1.0), ('string', ''), ('array', [('number', -2.5)])])"},
        {2, 3, Num(-1e300), "('number', -1e300)"},
    };
    // All 12 cells start as the number 0 and the loop overwrites the 8 listed, so the 4 cells
    // never set are compared too.
    std::string expected = "expected = {(x, y): ('number', 0.0) for x in range(3) for y in range(4)}\n";
    for (Cell& c : cells) {
        RValue r = Call("ds_grid_set", {grid, Num(c.x), Num(c.y), c.value});
        RELEASE_RValue(&r);
        expected += "expected[(" + std::to_string(c.x) + ", " + std::to_string(c.y) + ")] = " + c.python + "\n";
    }
    RValue written = Call("ds_grid_write", {grid});
    ASSERT_EQ(written.Kind(), VALUE_STRING);
    // The characters belong to the returned string, so they are copied before it is released.
    const std::string text = written.pRefString->m_thing;
    RELEASE_RValue(&written);

    // The program prints the header and whether the hex is upper case, then one line for each cell
    // that differs. Kinds are compared along with values, so an int32 -7 written as a number would
    // be reported.
    const std::string program = std::string(kModel) + expected + "version, w, h, cells = decode_grid('" + text +
                                "')\n"
                                "print(version, w, h, '" + text + "' == '" + text + "'.upper())\n"
                                "for key in sorted(expected):\n"
                                "    if cells[key] != expected[key]:\n"
                                "        print(key, 'is', cells[key], 'not', expected[key])\n";
    std::vector<std::string> lines;
    ASSERT_TRUE(mathtest::RunPython(program, &lines)) << text;
    ASSERT_FALSE(lines.empty());
    // 603 is the version word, 0x25B, which stands in the text as 5B020000.
    EXPECT_EQ(lines[0], "603 3 4 True");
    for (size_t i = 1; i < lines.size(); ++i) ADD_FAILURE() << lines[i];
    EXPECT_TRUE(Errors().empty());
}

TEST_F(DsGridPython, TextPythonEncodesReadsIntoTheCellsItHolds)
{
    // The current layout, in lower case; the second layout, whose arrays
    // are rows of a two-dimensional array; and a header of no grid.
    const std::string program = std::string(kModel) + R"(import itertools
cells = [('number', 2.5), ('string', 'x\u00fcy'), ('int64', -(2**50)), ('bool', 0.0),
         ('undefined', None), ('int32', 123456), ('array', [('string', 'a'), ('number', 4.0)]), ('number', 1e-7)]
print(''.join(repr(c) + ';' for c in cells))
print((struct.pack('<iii', 603, 4, 2) + b''.join(encode(c) for c in cells)).hex())
rows = struct.pack('<ii', 2, 2) + struct.pack('<i', 1) + encode(('number', 5.0)) + struct.pack('<i', 2) + encode(('string', 'p')) + encode(('number', 6.0))
print((struct.pack('<iii', 602, 1, 2) + encode(('number', 9.0)) + rows).hex().upper())
print((struct.pack('<iii', 703, 1, 1) + encode(('number', 1.0))).hex())
)";
    std::vector<std::string> lines;
    ASSERT_TRUE(mathtest::RunPython(program, &lines));
    ASSERT_EQ(lines.size(), 4u);

    // Starts as 1 x 1, so the 4 x 2 read has to replace the size as well as the cells.
    RValue grid = Call("ds_grid_create", {Num(1), Num(1)});
    Call("ds_grid_read", {grid, Str(lines[1])});
    ASSERT_EQ(Call("ds_grid_width", {grid}).val, 4.0);
    ASSERT_EQ(Call("ds_grid_height", {grid}).val, 2.0);
    std::string got;
    // x is the outer loop because the text holds the cells column by column: the second value, the
    // string, belongs at (0,1). Each cell gets a closing semicolon, as in the line Python printed.
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 2; ++y) {
            RValue v = Call("ds_grid_get", {grid, Num(x), Num(y)});
            got += Shown(v) + ";";
            RELEASE_RValue(&v);
        }
    // Python's repr of the text uses the character itself.
    EXPECT_EQ(got, std::string(lines[0]));

    // In this layout an array gives its number of rows, then each row as a bare length and its
    // values, with no kind word for the row. Rows of lengths 1 and 2 must come back as an array
    // holding two arrays.
    Call("ds_grid_read", {grid, Str(lines[2])});
    ASSERT_EQ(Call("ds_grid_width", {grid}).val, 1.0);
    ASSERT_EQ(Call("ds_grid_height", {grid}).val, 2.0);
    RValue nine = Call("ds_grid_get", {grid, Num(0), Num(0)});
    EXPECT_EQ(Shown(nine), "('number', 9.0)");
    RValue rows = Call("ds_grid_get", {grid, Num(0), Num(1)});
    EXPECT_EQ(Shown(rows), "('array', [('array', [('number', 5.0)]), ('array', [('string', 'p'), ('number', 6.0)])])");
    RELEASE_RValue(&rows);

    // Not a grid's header: the grid stays as it was.
    Call("ds_grid_read", {grid, Str(lines[3])});
    // The refused text describes a 1 x 1 grid, so a height still at 2 shows it was not taken; the
    // width is 1 either way. The refusal raises no error, as the next check shows.
    EXPECT_EQ(Call("ds_grid_height", {grid}).val, 2.0);
    EXPECT_TRUE(Errors().empty());
}

} // namespace
