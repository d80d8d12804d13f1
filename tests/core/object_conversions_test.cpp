// Conversions of the object model: text to number (white space, hex, the
// infinities, garbage), numbers to their shortest text, values to strings,
// structs through "valueOf" and "toString", and the value tests.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <string>

#include "ObjectModelFixture.h"
#include "core/ScriptRef.h"
#include "vm/ObjectConversions.h"

namespace {

// Runs inputs through the conversion functions and compares the kind, number or text that comes
// back with fixed expectations. Number, 64-bit integer and pointer share storage in an RValue, so
// a test has to know the kind before it reads a field. String results are released after the
// comparison. The struct tests hang native methods or a native property on objects, to show which
// member a conversion consults and what it finds through the prototype. The last test covers the
// callable, equality and infinity checks on values of different kinds.
class ObjectConversions : public ObjectModelFixture {};

// Just the field that matches the kind is compared; the other is filler. The row for "0x1F" with
// int64Allowed set checks the integer 31 and ignores the number 0.
struct NumberCase {
    const char* text;
    // Goes straight to F_JS_ToNumber. "0x1F" gives the real 31 without it and the 64-bit integer
    // 31 with it, but "0xFFFFFFFFF" becomes an integer even without it, having more than 32 bits.
    bool int64Allowed;
    uint32_t kind;
    double number;  // for VALUE_REAL; NaN means NaN
    int64_t integer;  // for VALUE_INT64
};

TEST_F(ObjectConversions, TextToNumber)
{
    const double nan = std::nan("");
    // Some literals are split because a hex escape takes in every hex digit that follows: "\xA8"
    // directly before 7 would be read as one escape, \xA87. Empty and blank text count as 0, while
    // a prefix or sign without digits gives NaN.
    const NumberCase cases[] = {
        {"  12  ", false, VALUE_REAL, 12, 0},
        {"\t\n\v\f\r12\xC2\xA0", false, VALUE_REAL, 12, 0},  // 9-13 and no-break space
        {"\xE2\x80\xA8" "7\xE3\x80\x80", false, VALUE_REAL, 7, 0},  // line separator, ideographic space
        {"\xEF\xBB\xBF" "3", false, VALUE_REAL, 3, 0},  // byte order mark (Cf)
        {"\xE2\x80\x8B" "4", false, VALUE_REAL, 4, 0},  // zero width space (Cf)
        {"\xE0\xA4\x83" "5", false, VALUE_REAL, 5, 0},  // a spacing mark (Mc)
        {"\xC2\xA1" "5", false, VALUE_REAL, nan, 0},    // inverted exclamation (Po) is no space
        {"12abc", false, VALUE_REAL, nan, 0},
        {"", false, VALUE_REAL, 0, 0},
        {"    ", false, VALUE_REAL, 0, 0},
        {"0x1F", false, VALUE_REAL, 31, 0},
        {"0x1F", true, VALUE_INT64, 0, 31},
        {"0XfF ", false, VALUE_REAL, 255, 0},
        {"0xFFFFFFFF", false, VALUE_REAL, 4294967295.0, 0},
        {"0xFFFFFFFFF", false, VALUE_INT64, 0, 68719476735},
        {"0x", false, VALUE_REAL, nan, 0},
        {"0xg", false, VALUE_REAL, nan, 0},
        {"0x1g", false, VALUE_REAL, nan, 0},
        {"-Infinity", false, VALUE_REAL, -HUGE_VAL, 0},
        {"+Infinity", false, VALUE_REAL, HUGE_VAL, 0},
        {" Infinity ", false, VALUE_REAL, HUGE_VAL, 0},
        {"Infinityx", false, VALUE_REAL, nan, 0},
        {"abc", false, VALUE_REAL, nan, 0},
        {"-1.5e3", false, VALUE_REAL, -1500, 0},
        {".5", false, VALUE_REAL, 0.5, 0},
        {"+", false, VALUE_REAL, nan, 0},
        {"1 2", false, VALUE_REAL, nan, 0},
    };
    for (const NumberCase& c : cases) {
        RValue result;
        SetUndefined(&result);
        RValue text = Str(c.text);
        // The status is 0 for garbage as well: text that is no number is answered by NaN in the
        // result, not by a failure.
        EXPECT_EQ(F_JS_ToNumber(&result, &text, c.int64Allowed), 0) << c.text;
        // Has to be an ASSERT, since the branch below picks its field by the expected kind. A
        // mismatch ends the test, so the rows after it are not run.
        ASSERT_EQ(result.Kind(), c.kind) << c.text;
        // NaN never equals itself, so that branch compares bits, and it demands one exact pattern
        // rather than any NaN.
        if (c.kind == VALUE_INT64)
            EXPECT_EQ(result.v64, c.integer) << c.text;
        else if (std::isnan(c.number))
            EXPECT_EQ(uint64_t(result.v64), 0x7FFFFFFFFFFFFFFFull) << c.text;
        else
            EXPECT_EQ(result.val, c.number) << c.text;
    }
}

TEST_F(ObjectConversions, OtherKindsToNumber)
{
    RValue result, v;
    SetUndefined(&v);
    // Undefined converts to 0, like null below. ECMAScript would give NaN here, so this
    // expectation must not be "corrected" from the standard.
    EXPECT_EQ(F_JS_ToNumber(&result, &v, false), 0);
    EXPECT_EQ(result.Kind(), uint32_t(VALUE_REAL));
    EXPECT_EQ(result.val, 0);
    v.kind = VALUE_NULL;
    F_JS_ToNumber(&result, &v, false);
    EXPECT_EQ(result.val, 0);
    SetInt32(&v, -5);
    F_JS_ToNumber(&result, &v, false);
    EXPECT_EQ(result.val, -5);
    SetRef(&v, REF_OBJECT, -3);
    F_JS_ToNumber(&result, &v, false);
    EXPECT_EQ(result.val, -3) << "the low word, signed";
    SetBool(&v, true);
    F_JS_ToNumber(&result, &v, false);
    EXPECT_EQ(result.val, 1);
}

TEST_F(ObjectConversions, ShortestNumberText)
{
    // The text has the fewest digits that still read back: one for 0.1, seventeen for
    // 0.30000000000000004. Exponent form does not depend on size alone: 1e6 becomes "1e+06" while
    // the larger 1234567 stays plain. Negative zero loses its sign.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.1, "0.1"},
        {-0.25, "-0.25"},
        {0.30000000000000004, "0.30000000000000004"},
        {123.456, "123.456"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {1e21, "1e+21"},
        {100000, "100000"},
        {1e6, "1e+06"},
        {1234567, "1234567"},
        {9007199254740992.0, "9007199254740992"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {-1.5e-7, "-1.5e-07"},
        {0.0, "0"},
        {-0.0, "0"},
        {HUGE_VAL, "Infinity"},
        {-HUGE_VAL, "-Infinity"},
        {std::nan(""), "NaN"},
    };
    for (const auto& c : cases) {
        // JS_NumberToText is given no size, so the buffer must be big enough beforehand. The
        // longest text in the table, 1.7976931348623157e+308, takes 23 characters and the
        // terminator.
        char text[48];
        JS_NumberToText(c.value, text);
        EXPECT_STREQ(text, c.text) << c.value;
        // NaN would fail an equality check even when read back correctly. Negative zero passes,
        // because 0 and -0 compare equal.
        if (std::isfinite(c.value)) {
            EXPECT_EQ(strtod(text, nullptr), c.value) << "reads back: " << text;
        }
    }
}

TEST_F(ObjectConversions, ValuesToStrings)
{
    RValue v, result;
    // The setters write through a pointer and cannot stand in an initialiser, hence the small
    // lambdas. The integer -12345678901 does not fit in 32 bits, so a narrowed conversion would
    // show. A kind without a text form yields a marker and still status 0.
    const struct {
        RValue value;
        const char* text;
    } cases[] = {
        {Num(0.1), "0.1"},
        {[] { RValue b; SetBool(&b, true); return b; }(), "true"},
        {[] { RValue b; SetBool(&b, false); return b; }(), "false"},
        {[] { RValue i; SetInt32(&i, 5); return i; }(), "5"},
        {[] { RValue i; SetInt64(&i, -12345678901); return i; }(), "-12345678901"},
        {[] { RValue u; SetUndefined(&u); return u; }(), "undefined"},
        {[] { RValue n; n.v64 = 0; n.flags = 0; n.kind = VALUE_NULL; return n; }(), "null"},
        {[] { RValue p; p.ptr = nullptr; p.flags = 0; p.kind = VALUE_PTR; return p; }(), "[[unknown]]"},
    };
    for (const auto& c : cases) {
        SetUnsetValue(&result);
        EXPECT_EQ(F_JS_ToString(&result, &c.value), 0) << c.text;
        EXPECT_EQ(Text(result), c.text);
        RELEASE_RValue(&result);
    }
    (void)v;
}

// valueOf gives 7; toString gives "9".
void ValueOfSeven(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(&result, 7); }
void ToStringNine(RValue& result, CInstance*, CInstance*, int, RValue*) { QXCreateString(&result, "9"); }

TEST_F(ObjectConversions, StructsThroughTheirMethods)
{
    QXObjectBase* withValueOf = NewStruct();
    // The 7 is the property's attribute flags and has nothing to do with the 7 that valueOf
    // returns.
    withValueOf->Add("valueOf", JS_SetupFunction(ValueOfSeven, 0, false), 7);
    QXObjectBase* withToString = NewStruct();
    withToString->Add("toString", JS_SetupFunction(ToStringNine, 0, false), 7);

    RValue result;
    RValue a = Struct(withValueOf);
    EXPECT_EQ(F_JS_ToNumber(&result, &a, false), 0);
    EXPECT_EQ(result.val, 7);

    RValue b = Struct(withToString);
    // Falling back to toString, as ECMAScript does, would turn its "9" into the number 9. NaN
    // shows that the method was not used.
    EXPECT_EQ(F_JS_ToNumber(&result, &b, false), 0);
    EXPECT_TRUE(std::isnan(result.val)) << "number hint asks valueOf only";
    SetUnsetValue(&result);
    EXPECT_EQ(F_JS_ToString(&result, &b), 0);
    EXPECT_EQ(Text(result), "9");
    RELEASE_RValue(&result);

    // A plain struct prints through the shared prototype's toString.
    QXObjectBase* plain = NewStruct();
    plain->Add("n", 1.0, 7);
    RValue c = Struct(plain);
    SetUnsetValue(&result);
    EXPECT_EQ(F_JS_ToString(&result, &c), 0);
    EXPECT_EQ(Text(result), "{ n : 1 }");
    RELEASE_RValue(&result);
}

// The value goes into the caller's cell and the same cell is returned by reference, so no storage
// of its own is involved.
RValue& SevenProperty(QXObjectBase*, QXObjectBase*, RValue& result, int, RValue**)
{
    SetReal(&result, 7);
    return result;
}

TEST_F(ObjectConversions, StructTextShowsInheritedNativeProperties)
{
    QXObjectBase* proto = NewStruct();
    proto->SetProperty("seven", true, SevenProperty, nullptr, 0);
    proto->Add("hidden", 1.0, 7);  // inherited data is not shown
    QXObjectBase* s = NewStruct();
    // The struct now reaches the shared toString one step further up, through proto. Its text
    // lists own members first, then the native property with the value its getter gives.
    s->m_prototype = proto;
    s->Add("own", "t", 7);
    RValue value = Struct(s), result;
    SetUnsetValue(&result);
    F_JS_ToString(&result, &value);
    EXPECT_EQ(Text(result), "{ own : \"t\", seven : 7 }");
    RELEASE_RValue(&result);
}

TEST_F(ObjectConversions, ValueTests)
{
    RValue array;
    array.pRefArray = nullptr;
    array.flags = 0;
    array.kind = VALUE_ARRAY;
    EXPECT_FALSE(JS_IsCallable(&array));
    EXPECT_EQ(errors.Take(), std::vector<std::string>{"unhandled type for JS_IsCallable 2"});
    RValue method = Struct(JS_SetupFunction(ValueOfSeven, 0, false));
    EXPECT_TRUE(JS_IsCallable(&method));
    // The method above and this struct are wrapped by the same helper, so the answer has to come
    // from the object and not from the value's kind.
    RValue plain = Struct(NewStruct());
    EXPECT_FALSE(JS_IsCallable(&plain));
    RValue seven = Num(7);
    EXPECT_FALSE(JS_IsCallable(&seven));

    const RValue nan = Num(std::nan(""));
    // Equality follows the == of doubles: NaN differs from itself and the two zeros match.
    // ECMAScript's SameValue answers both cases the other way round.
    EXPECT_FALSE(JS_SameValue(&nan, &nan));
    const RValue zero = Num(0.0), negativeZero = Num(-0.0);
    EXPECT_TRUE(JS_SameValue(&zero, &negativeZero));
    RValue i1, i2;
    // These integers are chosen for their bits. Read as doubles, -1 would be a NaN and unequal to
    // itself, and INT64_MIN would be -0.0 and equal to 0, so both checks would fail.
    SetInt64(&i1, -1);
    SetInt64(&i2, -1);
    EXPECT_TRUE(JS_SameValue(&i1, &i2)) << "integers compare as integers";
    SetInt64(&i2, INT64_MIN);
    SetInt64(&i1, 0);
    EXPECT_FALSE(JS_SameValue(&i1, &i2));
    RValue t1, t2;
    SetBool(&t1, true);
    SetBool(&t2, true);
    EXPECT_TRUE(JS_SameValue(&t1, &t2));
    EXPECT_FALSE(JS_SameValue(&t1, &seven)) << "different kinds";
    RValue s1 = Str("ab"), s2 = Str("ab");
    EXPECT_TRUE(JS_SameValue(&s1, &s2));

    EXPECT_TRUE(qxisinf(&nan)) << "NaN has the exponent of an infinity";
    const RValue inf = Num(HUGE_VAL);
    EXPECT_TRUE(qxisinf(&inf));
    EXPECT_FALSE(qxisinf(&seven));
}

} // namespace
