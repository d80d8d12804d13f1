/*
 * Checks how script values become text: scalars, references, arrays and structs, along with the
 * growing buffer and the visited set underneath. Most tests are tables of a value and its exact
 * expected text, run through TextOf. Tests replace the global struct hook and sprite table, so the
 * fixture saves both beforehand and puts them back afterwards. It then checks that the shared
 * counters used during conversion are back at zero. The reference name test at the end only reads
 * a table and needs no fixture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/AssetKinds.h"
#include "core/MemoryManager.h"
#include "core/ScriptErrorLog.h"
#include "core/ValueFixture.h"
#include "core/ValueHooks.h"
#include "core/ValueText.h"

namespace {

class ValueText : public ValueFixture {
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so saving and restoring happen
        // while it is in place.
        ValueFixture::SetUp();
        m_savedStructHook = g_StructToStringHook;
        m_savedSprites = AssetKinds_Get(ASSET_SPRITE);
    }
    void TearDown() override
    {
        // The runtime's own hooks come back for the tests that follow.
        g_StructToStringHook = m_savedStructHook;
        AssetKinds_Set(ASSET_SPRITE, m_savedSprites);
        // A conversion must undo whatever it adds to these counters. A leftover would carry over
        // into later tests, for example as a container still counted as visited.
        EXPECT_EQ(stringCountStackPointer, 0);
        EXPECT_EQ(incQuotesSTRING_RValue, 0);
        EXPECT_EQ(stringVisitedCurrent, 0);
        ValueFixture::TearDown();
    }

    StructToStringHook m_savedStructHook = nullptr;
    AssetTable m_savedSprites;
};

// One table row: name only labels a failure, while text is the whole output and must match
// exactly.
struct TextCase {
    const char* name;
    RValue value;
    const char* text;
};

TEST_F(ValueText, ScalarTable)
{
    const double inf = std::numeric_limits<double>::infinity();
    int target = 0;
    char pointerText[32];
    // The form of %p depends on the platform, so the expected text is made with the same format at
    // run time.
    snprintf(pointerText, sizeof pointerText, "%p", static_cast<void*>(&target));
    // Whole numbers that fit an int64 print without decimals, other finite ones with two. -0.125
    // is exact in binary, so it is a true tie and goes to the even digit, -0.12. 1e20 is whole but
    // above the int64 limit of about 9.22e18, so it gets decimals, while -2^63 is the lowest int64
    // and prints as an integer.
    const TextCase cases[] = {
        {"whole number", Num(3.0), "3"},
        {"fraction", Num(1.5), "1.50"},
        {"rounded fraction", Num(-0.125), "-0.12"},
        {"beyond int64", Num(1e20), "100000000000000000000.00"},
        {"-2^63", Num(-9223372036854775808.0), "-9223372036854775808"},
        {"negative zero", Num(-0.0), "0"},
        {"NaN", Num(std::nan("")), "NaN"},
        {"inf", Num(inf), "inf"},
        {"-inf", Num(-inf), "-inf"},
        {"true", Bool(true), "1"},
        {"false", Bool(false), "0"},
        {"string", Str("a \"quoted\" text"), "a \"quoted\" text"},
        {"no record", NoRecordString(), ""},
        {"no text", Str(nullptr), ""},
        {"int32", I32(-5), "-5"},
        {"int64", I64(INT64_MAX), "9223372036854775807"},
        {"undefined", Undefined(), "undefined"},
        {"null ptr", Ptr(nullptr), "null"},
        {"ptr", Ptr(&target), pointerText},
        {"null struct", Object(nullptr), "null"},
        {"struct without toString", Struct(), ""},
        {"asset reference without names", Ref(0x1000001, 3), "ref sprite 3"},
        {"data structure reference", Ref(0x2000001, 2), "ref ds_list 2"},
        {"unknown reference type", Ref(0x3000000, 5), "ref unknown 5"},
        {"null", OfKind(VALUE_NULL), ""},
        {"vec3", OfKind(VALUE_VEC3), ""},
        {"accessor", OfKind(VALUE_ACCESSOR), ""},
    };
    ScriptErrorLog log;
    for (const TextCase& c : cases) EXPECT_EQ(TextOf(c.value), c.text) << c.name;
    EXPECT_TRUE(log.Errors().empty());

    // The unset kind stands outside the table because it also raises a script error, and the check
    // above requires that no row does.
    EXPECT_EQ(TextOf(OfKind(VALUE_UNSET)), "");
    EXPECT_EQ(log.Take(), std::vector<std::string>{"STRING argument is unset"});
}

TEST_F(ValueText, AssetReferencesUseTheirNamesWhenKnown)
{
    // Sprites 3 to 5 exist: 3 is named, 4 and 5 are not.
    AssetTable sprites;
    sprites.exists = [](int32_t index) { return index >= 3 && index <= 5; };
    sprites.name = [](int32_t index) -> const char* { return index == 3 ? "spr_player" : index == 4 ? "<undefined>" : ""; };
    AssetKinds_Set(ASSET_SPRITE, sprites);
    // The number replaces the name when the sprite does not exist or its name is empty or
    // "<undefined>". The table set here serves sprites only, so sound 3 still prints its number.
    const TextCase cases[] = {
        {"named", Ref(0x1000001, 3), "ref sprite spr_player"},
        {"undefined name", Ref(0x1000001, 4), "ref sprite 4"},
        {"empty name", Ref(0x1000001, 5), "ref sprite 5"},
        {"no such sprite", Ref(0x1000001, 6), "ref sprite 6"},
        {"negative index", Ref(0x1000001, -1), "ref sprite -1"},
        {"no name for the type", Ref(0x1000002, 3), "ref sound 3"},
        {"not an asset", Ref(0x4000001, 3), "ref instance 3"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(TextOf(c.value), c.text) << c.name;
}

TEST_F(ValueText, ArraysQuoteTheirStringsAndMarkRecursion)
{
    RValue inner = Arr({Num(2)});
    RValue self = Arr({Num(1)});
    // The array becomes its own second element, so walking it without a visited set would never
    // end.
    Push(self, self);
    // Strings are quoted only inside an array. The last row but one shows that an array counts as
    // visited only while it is being printed: the same inner array twice side by side is no
    // recursion.
    const TextCase cases[] = {
        {"nested", Arr({Num(1), Str("a"), Arr({Num(2)})}), "[ 1,\"a\",[ 2 ] ]"},
        {"empty", Arr({}), "[  ]"},
        {"no record", OfKind(VALUE_ARRAY), "\"Warning: recursive array found\""},
        {"inside itself", self, "[ 1,\"Warning: recursive array found\" ]"},
        {"same inner twice", Arr({inner, inner}), "[ [ 2 ],[ 2 ] ]"},
        {"other kinds inside", Arr({Undefined(), Bool(true), Num(0.5), Object(nullptr)}), "[ undefined,1,0.50,null ]"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(TextOf(c.value), c.text) << c.name;
}

// A toString stand-in that answers what the object's first variable says:
// number 0 -> the text "S", number 1 -> the number 7, number 2 -> its own
// text form (to reach the struct again).
void ToStringByVariable(QXObjectBase* object, RValue* result)
{
    RValue* mode = object->InternalReadQXVar(0);
    if (!mode) return;
    if (mode->val == 0) {
        QXCreateString(result, "S");
    } else if (mode->val == 1) {
        SetReal(result, 7);
    } else {
        RValue self;
        self.pObj = object;
        self.flags = 0;
        self.kind = VALUE_OBJECT;
        // Eight bytes cannot hold the warning text, so the buffer has to grow and may move. That
        // is why start is passed by address and the updated pointer is the one freed.
        int capacity = 8;
        char* start = static_cast<char*>(MemoryManager::Alloc(capacity, __FILE__, __LINE__, true));
        char* cursor = start;
        STRING_RValue(&cursor, &start, &capacity, &self);
        QXCreateString(result, start);
        MemoryManager::Free(start);
    }
}

TEST_F(ValueText, StructsPrintWhatTheirToStringReturns)
{
    g_StructToStringHook = ToStringByVariable;
    auto withMode = [this](double mode) {
        RValue s = Struct();
        // ToStringByVariable reads this first variable back to choose its answer.
        SetReal(s.pObj->InternalGetQXVar(0), mode);
        return s;
    };
    RValue text = withMode(0);
    // A number result gives empty text, not "7". In mode 2 the hook converts the struct that is
    // already being printed, so the inner call yields the warning, which then becomes the outer
    // text.
    const TextCase cases[] = {
        {"string result", text, "S"},
        {"inside an array: not quoted", Arr({text, Str("q")}), "[ S,\"q\" ]"},
        {"number result", withMode(1), ""},
        {"reaching itself", withMode(2), "\"Warning: recursive struct found\""},
    };
    for (const TextCase& c : cases) EXPECT_EQ(TextOf(c.value), c.text) << c.name;
}

TEST_F(ValueText, BufferGrowsToTwiceOrTheNeededSize)
{
    int capacity = 16;
    char* start = static_cast<char*>(MemoryManager::Alloc(capacity, __FILE__, __LINE__, true));
    char* cursor = start;
    STRING_Append(&cursor, &start, &capacity, "0123456789abcde");  // 15 + terminator fit
    EXPECT_EQ(capacity, 16);
    // The 16 characters now need 17 bytes with the terminator, one more than the capacity.
    STRING_Append(&cursor, &start, &capacity, "f");
    EXPECT_EQ(capacity, 32);  // twice the capacity
    const std::string long40(40, 'x');
    // This needs 16 + 40 + 1 = 57 bytes, and doubling 32 to 64 covers it.
    STRING_Append(&cursor, &start, &capacity, long40.c_str());
    EXPECT_EQ(capacity, 64);
    const std::string long80(80, 'y');
    // This needs 137 bytes, more than the doubled 128, so doubling is not enough.
    STRING_Append(&cursor, &start, &capacity, long80.c_str());
    EXPECT_EQ(capacity, 56 + 80 + 1);  // the needed size when larger
    // The cursor rests on the terminator, so the distance is the text length, 16 + 40 + 80.
    EXPECT_EQ(cursor - start, 136);
    EXPECT_EQ(std::string(start), "0123456789abcdef" + long40 + long80);
    MemoryManager::Free(start);

    // A caller may start without a buffer.
    capacity = 0;
    start = nullptr;
    cursor = nullptr;
    RValue number = Num(12);
    STRING_RValue(&cursor, &start, &capacity, &number);
    EXPECT_STREQ(start, "12");
    MemoryManager::Free(start);
}

TEST_F(ValueText, VisitedSetStaysSortedAndReportsStrangers)
{
    // 7 and 25 share no factor, so the steps 0, 7, 14, 21, 3 and so on reach each cell exactly
    // once.
    std::vector<int> cells(25);
    // Inserted out of address order, past the first growth to 10 and the next to 15.
    for (size_t i = 0; i < cells.size(); ++i) STRING_AddVisited(&cells[(i * 7) % cells.size()]);
    EXPECT_EQ(stringVisitedCurrent, 25);
    EXPECT_GE(stringVisitedSize, 25);
    // Strictly below zero rules out duplicates as well as wrong order.
    for (int i = 1; i < stringVisitedCurrent; ++i) EXPECT_LT(lowToHighFunc(stringVisitedList[i - 1], stringVisitedList[i]), 0);
    for (int& cell : cells) EXPECT_TRUE(STRING_HasBeenVisited(&cell));

    std::vector<std::string> lines;
    // A static needs no capture, which lets the lambda below convert to a plain function pointer.
    static std::vector<std::string>* sink = nullptr;
    sink = &lines;
    auto saved = pOutputFunc;
    pOutputFunc = [](const char* text) { sink->emplace_back(text); };
    int stranger = 0;
    STRING_RemoveVisited(&stranger);
    pOutputFunc = saved;
    EXPECT_EQ(lines, std::vector<std::string>{"This should not happen\n"});

    // The set must be emptied here, as TearDown expects a count of zero.
    for (int& cell : cells) STRING_RemoveVisited(&cell);
    EXPECT_FALSE(STRING_HasBeenVisited(&cells[3]));
}

TEST(ReferenceNames, TableLookups)
{
    // Looking up both ways also fails if two entries share a name but differ in type, or the
    // reverse.
    for (const RefNameEntry& entry : name2ref) {
        EXPECT_STREQ(RefName(entry.type), entry.name);
        EXPECT_EQ(Name2Ref(entry.name), static_cast<int32_t>(entry.type));
    }
    EXPECT_EQ(Name2Ref("surface"), 0x8000004);
    // Names match by exact case, and an unknown or null name gives -1.
    EXPECT_EQ(Name2Ref("Surface"), -1);
    EXPECT_EQ(Name2Ref(nullptr), -1);
    EXPECT_STREQ(RefName(0x4000001), "instance");
    EXPECT_STREQ(RefName(0x1000000E), "unknown");
}

}
