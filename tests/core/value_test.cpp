/*
 * Checks how RValue cells own, copy, convert, hash and save their content. The ownership tests
 * copy values with ASSIGN_RValue, drop them with RELEASE_RValue and follow reference counts, kinds
 * and payloads. The conversion table runs each value through five converters and compares both the
 * result and the script error caught by ScriptErrorLog. The saving tests write with Serialise into
 * an IBuffer, compare the bytes, read them back with DeSerialise and also feed it damaged data.
 * Some tests change globals of the runtime, such as fCopyOnWriteEnabled and flagBitPattern, and
 * have to put them back for the tests that follow.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "core/GCArrayThing.h"
#include "core/RefString.h"
#include "core/ScriptErrorLog.h"
#include "core/ScriptRef.h"
#include "core/ValueFixture.h"
#include "core/ValueHooks.h"
#include "data/Buffer.h"

namespace {

using Values = ValueFixture;

TEST_F(Values, IsSixteenBytesWithOwningKindsStringArrayStruct)
{
    // The payload takes 8 bytes, which leaves 8 for flags and kind together; one more field would
    // break the size.
    static_assert(sizeof(RValue) == 16);
    std::vector<uint32_t> owning;
    // Kinds are tried in number order, so the expected list is in that order too: string 1, array
    // 2, object 6.
    for (uint32_t kind = 0; kind <= VALUE_REF; ++kind)
        if (OfKind(kind).IsOwning()) owning.push_back(kind);
    EXPECT_EQ(owning, (std::vector<uint32_t>{VALUE_STRING, VALUE_ARRAY, VALUE_OBJECT}));
    EXPECT_FALSE(OfKind(VALUE_UNSET).IsOwning());
}

// Copying takes one reference and releasing gives it back; the kind stays
// and only a string loses its payload.
TEST_F(Values, CopyAndReleaseTable)
{
    int probe = 0;
    const RValue cases[] = {
        Num(2.5), Str("text"), Arr({Num(1)}), Ptr(&probe), Undefined(), Struct(), I32(-7),
        I64(1LL << 40), Bool(true), Ref(0x1000001, 3), OfKind(VALUE_NULL), OfKind(VALUE_UNSET),
    };
    for (const RValue& source : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << source.Kind());
        // A value without a reference count gives -1 and must still do so after the copy, while a
        // string goes from 1 to 2 and back to 1.
        const int32_t refsBefore = Refs(source);
        RValue cell = Undefined();
        // Gives the cell a flag of its own, so the check below shows that a copy takes over the
        // source's flags instead of keeping the old ones.
        cell.flags = ERV_WRITABLE;
        ASSIGN_RValue(&cell, &source);
        EXPECT_EQ(cell.kind, source.kind);
        EXPECT_EQ(cell.flags, source.flags);
        EXPECT_EQ(cell.v64, source.v64);
        EXPECT_EQ(Refs(source), refsBefore < 0 ? -1 : refsBefore + 1);

        RELEASE_RValue(&cell);
        EXPECT_EQ(cell.kind, source.kind);
        EXPECT_EQ(Refs(source), refsBefore);
        EXPECT_EQ(cell.v64, source.Kind() == VALUE_STRING ? 0 : source.v64);
    }
}

TEST_F(Values, ReleasingOneOfTwoStringHoldersKeepsTheRecord)
{
    RValue a = Str("shared");
    RValue b = Undefined();
    ASSIGN_RValue(&b, &a);
    ASSERT_EQ(Refs(a), 2);
    RELEASE_RValue(&b);
    EXPECT_EQ(Refs(a), 1);
    // The cell no longer points at the record, so releasing b once more could not take away the
    // reference that a holds.
    EXPECT_EQ(b.pRefString, nullptr);
    EXPECT_STREQ(a.pRefString->m_thing, "shared");
}

// The collector thread releases values while the main thread does: no
// release may be lost, and only the last one frees the record.
TEST_F(Values, StringReleasesOnSeveralThreadsAtOnceLoseNone)
{
    constexpr int kThreads = 4;
    constexpr int kReleases = 20000; // per thread and record
    std::vector<RValue> records;
    for (int i = 0; i < 4; ++i) {
        records.push_back(Str("shared"));
        // The count is set by hand to cover the uncounted copies below: 4 * 20000 releases plus
        // the one holder in records make 80001, which has to fall to exactly 1.
        records.back().pRefString->m_refCount = kThreads * kReleases + 1;
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int n = 0; n < kReleases; ++n)
                for (RValue& r : records) {
                    RValue holder = r; // a copy made without counting, released below
                    RELEASE_RValue(&holder);
                }
        });
    for (auto& t : threads) t.join();
    for (const RValue& r : records) {
        EXPECT_EQ(Refs(r), 1);
        EXPECT_STREQ(r.pRefString->m_thing, "shared");
    }
}

TEST_F(Values, AssignReleasesTheOldContentAndIgnoresSelfAssignment)
{
    RValue text = Str("old");
    RValue cell = Undefined();
    ASSIGN_RValue(&cell, &text);
    // If the old content were released first, a self-assignment could free the record before
    // taking it again. Here the count just has to stay at 2.
    ASSIGN_RValue(&cell, &cell);
    EXPECT_EQ(Refs(text), 2);

    RValue number = Num(4);
    ASSIGN_RValue(&cell, &number);
    EXPECT_EQ(Refs(text), 1);
    EXPECT_EQ(cell.Kind(), VALUE_REAL);
    EXPECT_EQ(cell.val, 4.0);

    // A record with no text counts references like any other.
    RValue empty = Str(nullptr);
    ASSIGN_RValue(&cell, &empty);
    EXPECT_EQ(Refs(empty), 2);
    RELEASE_RValue(&cell);
}

TEST_F(Values, ArrayCopiesCountAndAdoptAnOwnerOnlyUnderCopyOnWrite)
{
    // Any owner other than 0 will do; it lets a record that has adopted the current owner be told
    // from one that has not.
    CurrentArrayOwner = 77;
    RValue array = Arr({});
    RefDynamicArrayOfRValue* record = array.pRefArray;
    ASSERT_EQ(record->m_owner, 0);
    RValue cell = Undefined();
    ASSIGN_RValue(&cell, &array);
    EXPECT_EQ(record->m_refCount, 2);
    EXPECT_EQ(record->m_owner, 77);
    RELEASE_RValue(&cell);
    EXPECT_EQ(record->m_refCount, 1);
    EXPECT_EQ(cell.pRefArray, record);

    fCopyOnWriteEnabled = false;
    // Back to 0, so that an adoption while copy-on-write is off would show. The switch is global
    // and is turned on again at the end.
    record->m_owner = 0;
    ASSIGN_RValue(&cell, &array);
    RELEASE_RValue(&cell);
    ASSIGN_RValue(&cell, &array);
    EXPECT_EQ(record->m_refCount, 1);
    EXPECT_EQ(record->m_owner, 0);
    fCopyOnWriteEnabled = true;
}

TEST_F(Values, UndefinedOverAContainerHintsTheCollector)
{
    RValue array = Arr({});
    RValue object = Struct();
    // An array's generation is kept in its holder object, a struct's in the object itself. The
    // values 2 and 3 differ so that the hint shows which container it came from.
    array.pRefArray->m_pHolder->m_gen = 2;
    object.pObj->m_gen = 3;
    const RValue undefined = Undefined();
    const RValue number = Num(1);

    struct Case {
        RValue held;
        const RValue* next;
        int32_t hint;
    };
    // A plain copy of the struct value under another kind: the payload still points at the same
    // object, so the expected hint is again 3.
    RValue accessor = object;
    accessor.kind = VALUE_ACCESSOR;
    // The last row is the counter-example: a number written over a struct leaves the hint at -1.
    const Case cases[] = {
        {array, &undefined, 2}, {object, &undefined, 3}, {accessor, &undefined, 3}, {object, &number, -1},
    };
    for (const Case& c : cases) {
        // Reset for each row, or a hint left by the row before could pass for this one.
        GenToCollectHint = -1;
        RValue cell = Undefined();
        ASSIGN_RValue(&cell, &c.held);
        ASSIGN_RValue(&cell, c.next);
        EXPECT_EQ(GenToCollectHint, c.hint) << "held kind " << c.held.Kind();
        RELEASE_RValue(&cell);
    }
    GenToCollectHint = -1;
}

// Reports its own destruction through a counter outside the object, which can still be read once
// the object is gone.
struct Probe : OwnedPtrObject {
    explicit Probe(int* deaths) : deaths(deaths) {}
    ~Probe() override { ++*deaths; }
    int* deaths;
};

TEST_F(Values, OnlyAnOwningPtrDeletesItsObject)
{
    // The marker is a global of the runtime, so the old value is kept and put back after the loop.
    const uint32_t savedPattern = flagBitPattern;
    // A marker that happens to contain the owned bit.
    flagBitPattern = 0x5A5A000Fu;
    struct Case {
        uint32_t flags;
        bool deletes;
    };
    // The third row shows that testing the owned bit alone is not enough: flags equal to the
    // marker do not mean ownership, even though the bit is set in them.
    const Case cases[] = {{ERV_OWNED, true}, {0, false}, {flagBitPattern, false}};
    for (const Case& c : cases) {
        int deaths = 0;
        auto* probe = new Probe(&deaths);
        // Converted to the base type before it is stored, because the release knows the object
        // only as an OwnedPtrObject. The virtual destructor then leads on to Probe.
        RValue v = Ptr(static_cast<OwnedPtrObject*>(probe));
        v.flags = c.flags;
        RELEASE_RValue(&v);
        EXPECT_EQ(deaths, c.deletes ? 1 : 0) << "flags " << c.flags;
        // Where the release must leave the object alone, the test still owns it and has to free
        // it.
        if (!c.deletes) delete probe;
    }
    flagBitPattern = savedPattern;
}

// Expected result of one conversion, or the script error it raises (the
// result is then the fallback).
struct IntExpect {
    int64_t value;
    // Null means that the conversion must not log any error, not that errors are ignored.
    const char* error = nullptr;
};
struct RealExpect {
    double value;
    const char* error = nullptr;
};
struct BoolExpect {
    bool value;
    const char* error = nullptr;
};
// Marks "the value's own payload" where the address is not known up front.
constexpr int64_t kPayload = INT64_MIN + 1;

class Conversions : public ValueFixture {
protected:
    void SetUp() override
    {
        // The conversions to number ask this hook for an instance's id. The fixed answer makes the
        // expected result known without a real instance behind the object.
        g_InstanceIdHook = [](const QXObjectBase*) { return int32_t(100005); };
    }
    void TearDown() override
    {
        // The hook is global, so it has to be cleared, or tests run later in the same program
        // would get the fixed id too.
        g_InstanceIdHook = nullptr;
        ValueFixture::TearDown();
    }

    // One value with what each of the five converters has to make of it. An entry such as {3}
    // expects no error; a second item is the exact message.
    struct Row {
        const char* name;
        RValue value;
        IntExpect i32;
        IntExpect i64;
        RealExpect real;
        BoolExpect boolean;
        IntExpect ptr;
    };

    // T comes from the converter's return type and picks the comparison, so one function serves
    // the integer, real, bool and pointer conversions.
    template <typename T, typename Expect>
    void Check(const char* what, const RValue& v, T (*convert)(const RValue*), const Expect& expect, ScriptErrorLog& log)
    {
        SCOPED_TRACE(what);
        T got = convert(&v);
        if constexpr (std::is_same_v<T, double>) {
            // NaN is not equal to itself, so it needs a test of its own.
            if (std::isnan(expect.value))
                EXPECT_TRUE(std::isnan(got));
            else
                EXPECT_EQ(got, expect.value);
        } else if constexpr (std::is_same_v<T, bool>) {
            EXPECT_EQ(got, expect.value);
        } else {
            // kPayload stands for the value's own bits cut to the converter's type, so an address
            // passed through INT32 keeps its low 32 bits. INT64_MIN could not serve as the mark,
            // because it is the real result for -inf.
            EXPECT_EQ(static_cast<int64_t>(got), expect.value == kPayload ? static_cast<T>(v.v64) : expect.value);
        }
        // Take also empties the log, so an error is not counted again for the next conversion.
        std::vector<std::string> errors = log.Take();
        if (expect.error)
            EXPECT_EQ(errors, std::vector<std::string>{expect.error});
        else
            EXPECT_TRUE(errors.empty()) << errors.front();
    }
};

TEST_F(Conversions, Table)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    int target = 0;
    // The hook does not look at the object it is given, so a bare object of the instance kind is
    // enough.
    QXObjectBase* instance = QXObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_INSTANCE);
    RValue method = Undefined();
    // Makes the value a method. The integer messages still report type 6, as for a struct, while
    // the REAL message names it as a method.
    QXSetScriptRef(&method);

    // Reals are cut towards zero and held at the limits of the integer type: 1e10 becomes
    // INT32_MAX but fits in 64 bits. An int64 is not held but cut to its low half, so 2^40+5
    // becomes 5. A real is true only above 0.5, which makes 0.5 and -3.9 false. PTR reads text as
    // hexadecimal: "42" gives 0x42 and "ff" gives 255, though the other four converters refuse
    // "ff". A string without record or text counts as zero and raises no error.
    const Row rows[] = {
        {"3.9", Num(3.9), {3}, {3}, {3.9}, {true}, {3}},
        {"-3.9", Num(-3.9), {-3}, {-3}, {-3.9}, {false}, {-3}},
        {"1e10", Num(1e10), {INT32_MAX}, {10000000000LL}, {1e10}, {true}, {10000000000LL}},
        {"NaN", Num(nan), {0}, {0}, {nan}, {false}, {0}},
        {"-inf", Num(-inf), {INT32_MIN}, {INT64_MIN}, {-inf}, {false}, {INT64_MIN}},
        {"inf", Num(inf), {INT32_MAX}, {INT64_MAX}, {inf}, {true}, {INT64_MAX}},
        {"0.5", Num(0.5), {0}, {0}, {0.5}, {false}, {0}},
        {"0.51", Num(0.51), {0}, {0}, {0.51}, {true}, {0}},
        {"true", Bool(true), {1}, {1}, {1.0}, {true}, {1}},
        {"'42'", Str("42"), {42}, {42}, {42.0}, {true}, {0x42}},
        {"'ff'",
         Str("ff"),
         {0, "unable to convert string \"ff\" to integer"},
         {0, "unable to convert string \"ff\" to int64"},
         {0, "unable to convert string \"ff\" to number"},
         {false, "unable to convert string \"ff\" to bool"},
         {255}},
        {"'True'", Str("True"), {0, "unable to convert string \"True\" to integer"}, {0, "unable to convert string \"True\" to int64"},
         {0, "unable to convert string \"True\" to number"}, {true}, {0}},
        {"no record", NoRecordString(), {0}, {0}, {0}, {false}, {0}},
        {"no text", Str(nullptr), {0}, {0}, {0}, {false}, {0}},
        {"array", Arr({}), {0, "I32 argument is array"}, {0, "INT64 argument is array"},
         {0, "REAL argument incorrect type array"}, {false, "bool argument is array"}, {kPayload}},
        {"ptr", Ptr(&target), {kPayload}, {kPayload}, {0, "REAL argument incorrect type ptr"}, {true}, {kPayload}},
        {"null ptr", Ptr(nullptr), {0}, {0}, {0, "REAL argument incorrect type ptr"}, {false}, {0}},
        {"undefined", Undefined(), {0, "I32 argument is undefined"}, {0, "I64 argument is undefined"},
         {0, "REAL argument incorrect type undefined"}, {false}, {0, "PTR argument is undefined"}},
        {"struct", Struct(), {0, "I32 argument incorrect type 6"}, {0, "I64 argument incorrect type 6"},
         {0, "REAL argument incorrect type struct"}, {true}, {kPayload}},
        {"method", method, {0, "I32 argument incorrect type 6"}, {0, "I64 argument incorrect type 6"},
         {0, "REAL argument incorrect type method"}, {true}, {kPayload}},
        {"null struct", Object(nullptr), {0, "I32 argument incorrect type 6"}, {0, "I64 argument incorrect type 6"},
         {0, "REAL argument incorrect type struct"}, {false}, {0}},
        {"instance", Object(instance), {100005}, {100005}, {100005}, {true}, {kPayload}},
        {"int32 -1", I32(-1), {-1}, {-1}, {-1}, {false}, {-1}},
        {"int64 2^40+5", I64((1LL << 40) + 5), {5}, {(1LL << 40) + 5}, {double((1LL << 40) + 5)}, {true}, {(1LL << 40) + 5}},
        {"ref sprite 3", Ref(0x1000001, 3), {3}, {3}, {3}, {true}, {3}},
        {"ref -2", Ref(0x1000001, -2), {-2}, {-2}, {-2}, {false}, {-2}},
        {"null", OfKind(VALUE_NULL), {0, "I32 argument incorrect type 12"}, {0, "I64 argument incorrect type 12"},
         {0, "REAL argument incorrect type null"}, {false, "bool argument incorrect type 12"}, {0, "PTR argument incorrect type 12"}},
        {"vec3", OfKind(VALUE_VEC3), {0, "I32 argument incorrect type 4"}, {0, "I64 argument incorrect type 4"},
         {0, "REAL argument incorrect type vec3"}, {false, "bool argument incorrect type 4"}, {0, "PTR argument incorrect type 4"}},
        {"unset", OfKind(VALUE_UNSET), {0, "I32 argument is unset"}, {0, "I64 argument is unset"}, {0, "REAL argument is unset"},
         {false, "bool argument is unset"}, {0, "PTR argument is unset"}},
    };

    ScriptErrorLog log;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Check("INT32", row.value, INT32_RValue, row.i32, log);
        Check("INT64", row.value, INT64_RValue, row.i64, log);
        Check("REAL", row.value, REAL_RValue_Ex, row.real, log);
        Check("BOOL", row.value, BOOL_RValue, row.boolean, log);
        Check("PTR", row.value, PTR_RValue, row.ptr, log);
    }
}

TEST_F(Values, HashTable)
{
    struct Case {
        const char* name;
        RValue value;
        uint64_t hash;
    };
    RValue array = Arr({});
    // Most hashes are the payload itself. The int32 -1 is widened with its sign to 64 bits, 1.0
    // gives the bits of the double, and an array gives its address. A reference has its type in
    // the upper half and its index in the lower. A record without text and a missing record give
    // different results.
    const Case cases[] = {
        {"string", Str("123456789"), 0x340BC6D9u},
        {"record without text", Str(nullptr), 0xFFFFFFFFu},
        {"no record", NoRecordString(), 0},
        {"undefined", Undefined(), 1},
        {"int32 -1", I32(-1), 0xFFFFFFFFFFFFFFFFull},
        {"number 1", Num(1.0), 0x3FF0000000000000ull},
        {"array", array, static_cast<uint64_t>(array.v64)},
        {"ref", Ref(0x2000001, 4), 0x0200000100000004ull},
    };
    ScriptErrorLog log;
    for (const Case& c : cases) EXPECT_EQ(HASH_RValue64(&c.value), c.hash) << c.name;
    EXPECT_TRUE(log.Errors().empty());

    RValue unset = OfKind(VALUE_UNSET);
    // An unset value raises an error, but its payload still comes back as the hash; 99 makes that
    // visible.
    unset.v64 = 99;
    EXPECT_EQ(HASH_RValue64(&unset), 99u);
    EXPECT_EQ(log.Take(), std::vector<std::string>{"HASH argument is unset"});
}

// Copies what has been written from the start of the buffer, whatever the current position is.
std::vector<uint8_t> Bytes(const IBuffer& buffer) { return {buffer.Data(), buffer.Data() + buffer.UsedSize()}; }

std::vector<uint8_t> Serialised(const RValue& v)
{
    IBuffer buffer;
    RValue::Serialise(&v, &buffer);
    return Bytes(buffer);
}

// Adds the value's bytes as they lie in memory. Callers name T because it sets the width:
// Append<double>(bytes, 1) adds 8 bytes, where a deduced int would add 4. The byte tables written
// by hand have the lowest byte first, so the two agree on a little-endian machine.
template <typename T>
void Append(std::vector<uint8_t>& bytes, T value)
{
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    bytes.insert(bytes.end(), p, p + sizeof value);
}

TEST_F(Values, SerialisedBytes)
{
    // An array is its kind, its count and then each element with a kind of its own, here 4 + 4 + 2
    // * (4 + 8) = 32 bytes.
    std::vector<uint8_t> twoNumbers;
    Append<uint32_t>(twoNumbers, VALUE_ARRAY);
    Append<int32_t>(twoNumbers, 2);
    Append<uint32_t>(twoNumbers, VALUE_REAL);
    Append<double>(twoNumbers, 1.5);
    Append<uint32_t>(twoNumbers, VALUE_REAL);
    Append<double>(twoNumbers, -2.0);

    struct Case {
        const char* name;
        RValue value;
        std::vector<uint8_t> bytes;
    };
    // Each value starts with its kind in four bytes, so the int32 7 is written as two sevens: kind
    // 7, then the value. A reference puts its index first and its type after it: 1, then 0x1000003
    // with the lowest byte first. A string without a record gets the one-character text 0x04,
    // which keeps it apart from an empty string.
    const Case cases[] = {
        {"int32 7", I32(7), {7, 0, 0, 0, 7, 0, 0, 0}},
        {"string", Str("ab"), {1, 0, 0, 0, 'a', 'b', 0}},
        {"no record", NoRecordString(), {1, 0, 0, 0, 4, 0}},
        {"array without record", OfKind(VALUE_ARRAY), {2, 0, 0, 0, 0, 0, 0, 0}},
        {"two numbers", Arr({Num(1.5), Num(-2.0)}), twoNumbers},
        {"int64", I64(-2), {10, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"ref", Ref(0x1000003, 1), {15, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 1}},
        {"undefined", Undefined(), {5, 0, 0, 0}},
        // A struct writes its variable count and variables.
        {"empty struct", Struct(), {6, 0, 0, 0, 0, 0, 0, 0}},
        // An address means nothing to another run: written as undefined.
        {"ptr", Ptr(&twoNumbers), {5, 0, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(Serialised(c.value), c.bytes) << c.name;
}

TEST_F(Values, SerialiseRoundTrip)
{
    // The empty string and the empty array have further values after them, so a reader that took
    // too many or too few bytes for either would spoil the rest.
    RValue nested = Arr({Num(1), Str("a"), Arr({I64(1LL << 50), Str(""), Arr({})}), Bool(false)});
    struct Case {
        const char* name;
        RValue value;
        uint32_t kind;
    };
    const Case cases[] = {
        {"number", Num(-0.25), VALUE_REAL},
        {"bool", Bool(true), VALUE_BOOL},
        {"string", Str("héllo"), VALUE_STRING},
        {"nested array", nested, VALUE_ARRAY},
        {"int64", I64(INT64_MIN), VALUE_INT64},
        {"ref", Ref(0x8000001, 12), VALUE_REF},
        {"int32", I32(INT32_MIN), VALUE_INT32},
        {"undefined", Undefined(), VALUE_UNDEFINED},
        {"null", OfKind(VALUE_NULL), VALUE_NULL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = Serialised(c.value);
        IBuffer buffer(bytes.data(), bytes.size());
        RValue read = Undefined();
        ASSERT_TRUE(RValue::DeSerialise(&read, &buffer));
        // Nothing left over means that the reader took exactly as many bytes as the writer made.
        EXPECT_EQ(buffer.BytesLeft(), 0u);
        EXPECT_EQ(read.kind, c.kind);
        EXPECT_EQ(read.flags, 0u);
        // Writing the value again compares nested elements at every depth without walking through
        // them.
        EXPECT_EQ(Serialised(read), bytes);
        EXPECT_EQ(TextOf(read), TextOf(c.value));
        RELEASE_RValue(&read);
    }
}

TEST_F(Values, ReadingBackWhatHasNoSavedForm)
{
    // A string without a record comes back as the text 0x04; an address, and
    // an object that cannot be written (count -1), as undefined.
    std::vector<uint8_t> unwritable;
    Append<uint32_t>(unwritable, VALUE_OBJECT);
    Append<int32_t>(unwritable, -1);
    int probe = 0;
    struct Case {
        std::vector<uint8_t> bytes;
        uint32_t kind;
        const char* text;
    };
    const Case cases[] = {{Serialised(NoRecordString()), VALUE_STRING, "\x04"},
                          {Serialised(Ptr(&probe)), VALUE_UNDEFINED, "undefined"},
                          {unwritable, VALUE_UNDEFINED, "undefined"}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = c.bytes;
        IBuffer buffer(bytes.data(), bytes.size());
        RValue read = Undefined();
        ASSERT_TRUE(RValue::DeSerialise(&read, &buffer));
        EXPECT_EQ(read.Kind(), c.kind);
        EXPECT_EQ(TextOf(read), c.text);
        RELEASE_RValue(&read);
    }
}

// A struct comes back as a new struct with its variables; one inside itself
// is written there as unwritable and comes back undefined.
TEST_F(Values, AStructIsSavedWithItsVariables)
{
    RValue outer = Struct();
    RValue number = Num(3);
    ASSIGN_RValue(outer.pObj->InternalGetQXVar(100000), &number);
    // The struct becomes a variable of itself. A writer that followed each object it met would go
    // round this loop without end.
    ASSIGN_RValue(outer.pObj->InternalGetQXVar(100001), &outer);
    std::vector<uint8_t> bytes = Serialised(outer);
    IBuffer buffer(bytes.data(), bytes.size());
    RValue read = Undefined();
    ASSERT_TRUE(RValue::DeSerialise(&read, &buffer));
    ASSERT_EQ(read.Kind(), uint32_t(VALUE_OBJECT));
    ASSERT_NE(read.pObj, outer.pObj);
    const RValue* three = read.pObj->InternalReadQXVar(100000);
    const RValue* self = read.pObj->InternalReadQXVar(100001);
    // Tested before either is followed, so a variable that comes back as a null pointer fails the
    // test here instead of crashing it.
    ASSERT_TRUE(three && self);
    EXPECT_EQ(TextOf(*three), TextOf(number));
    EXPECT_EQ(self->Kind(), uint32_t(VALUE_UNDEFINED));
}

TEST_F(Values, AnArrayInsideItselfIsSavedEmptyThere)
{
    RValue array = Arr({Num(1)});
    // The array now holds the number 1 and itself. Where it meets itself again it is saved as an
    // array of count 0, unlike a struct, which comes back as undefined there.
    Push(array, array);
    std::vector<uint8_t> expected;
    Append<uint32_t>(expected, VALUE_ARRAY);
    Append<int32_t>(expected, 2);
    Append<uint32_t>(expected, VALUE_REAL);
    Append<double>(expected, 1);
    Append<uint32_t>(expected, VALUE_ARRAY);
    Append<int32_t>(expected, 0);
    EXPECT_EQ(Serialised(array), expected);
}

// Data from outside: every defect fails cleanly with an undefined value and
// no read past the bytes (the sanitizer build checks the latter).
TEST_F(Values, DeSerialiseRefusesBrokenData)
{
    // Joins byte pieces, so that a broken case can be put together from sound parts and one
    // defect.
    auto make = [](std::initializer_list<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> bytes;
        for (const auto& part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
        return bytes;
    };
    const std::vector<uint8_t> numberKind = {0, 0, 0, 0};
    const std::vector<uint8_t> arrayKind = {2, 0, 0, 0};
    // 1000 with the lowest byte first: 0xE8 is 232, and 3 * 256 is 768.
    const std::vector<uint8_t> count1000 = {0xE8, 3, 0, 0};
    const std::vector<uint8_t> count2 = {2, 0, 0, 0};
    // A complete element of 12 bytes: kind 0, then the double 1.0, lowest byte first.
    const std::vector<uint8_t> oneNumber = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // The array rows break at different points. A count of 1000 is followed by just 12 bytes, and
    // a count of -1 is refused as such. In "missing element" and "bad element inside" the first
    // element is sound, so the read fails with an array already begun, and the result still has to
    // be undefined and not half an array.
    const Case cases[] = {
        {"empty", {}},
        {"short kind", {0, 0}},
        {"number without its double", numberKind},
        {"number cut short", make({numberKind, {1, 2, 3, 4, 5, 6, 7}})},
        {"string without terminator", {1, 0, 0, 0, 'a', 'b'}},
        {"string without text", {1, 0, 0, 0}},
        {"count beyond the bytes", make({arrayKind, count1000, oneNumber})},
        {"negative count", make({arrayKind, {0xFF, 0xFF, 0xFF, 0xFF}})},
        {"missing element", make({arrayKind, count2, oneNumber, {5, 0, 0}})},
        {"bad element inside", make({arrayKind, count2, oneNumber, {1, 0, 0, 0, 'x', 'y'}})},
        {"int64 cut short", {10, 0, 0, 0, 1, 2, 3}},
        {"int32 cut short", {7, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        IBuffer buffer(c.bytes.data(), c.bytes.size());
        // Starts with a value and a flag that a failed read has to overwrite, so anything left
        // standing shows in the checks.
        RValue read = I32(99);
        read.flags = ERV_OWNED;
        EXPECT_FALSE(RValue::DeSerialise(&read, &buffer)) << c.name;
        EXPECT_EQ(read.kind, uint32_t(VALUE_UNDEFINED)) << c.name;
        EXPECT_EQ(read.flags, 0u) << c.name;
    }
}

TEST_F(Values, DeeplyNestedDataReadsWithoutExhaustingTheStack)
{
    // Code that called itself once per level would need 100000 nested calls. The data is small in
    // comparison: 8 bytes per level and 8 for the number inside, 800008 in all.
    constexpr int kDepth = 100000;
    std::vector<uint8_t> bytes;
    for (int i = 0; i < kDepth; ++i) {
        Append<uint32_t>(bytes, VALUE_ARRAY);
        Append<int32_t>(bytes, 1);
    }
    Append<uint32_t>(bytes, VALUE_INT32);
    Append<int32_t>(bytes, 42);

    IBuffer buffer(bytes.data(), bytes.size());
    RValue read = Undefined();
    ASSERT_TRUE(RValue::DeSerialise(&read, &buffer));
    const RValue* v = &read;
    int depth = 0;
    // Goes down in a loop, so the check itself does not use up the stack either.
    while (v->Kind() == VALUE_ARRAY) {
        ASSERT_EQ(Array_GetLength(v->pRefArray), 1);
        v = Array_GetEntry(v->pRefArray, 0);
        ++depth;
    }
    EXPECT_EQ(depth, kDepth);
    EXPECT_EQ(v->Kind(), VALUE_INT32);
    EXPECT_EQ(v->v32, 42);
    // The release has to get through the same 100000 levels, so this line is part of the test.
    RELEASE_RValue(&read);
}

TEST(Buffer, ReadsNeverPassTheEnd)
{
    // The buffer ends up with 4 bytes of number, 3 for "hi" with its zero, 2 for the null text,
    // written as 0x04 and a zero, and 8 of double: 17 in all.
    IBuffer buffer;
    buffer.WriteU32(0x01020304);
    buffer.Write("hi");
    buffer.Write(nullptr);
    buffer.WriteF64(0.5);
    buffer.Seek(eBuffer_Start, 0);

    uint32_t u32 = 0;
    ASSERT_TRUE(buffer.ReadU32(&u32));
    EXPECT_EQ(u32, 0x01020304u);
    uint32_t length = 0;
    char* text = buffer.ReadTerminatedString(&length);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "hi");
    // The length does not include the terminating zero, although the read moves past it.
    EXPECT_EQ(length, 2u);
    // The text handed back belongs to the caller and has to be freed through MemoryManager.
    MemoryManager::Free(text);
    text = buffer.ReadTerminatedString(&length);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "\x04");
    MemoryManager::Free(text);

    // Seven of the double's eight bytes: the read fails and moves nothing.
    IBuffer cut(buffer.Data(), buffer.UsedSize() - 1);
    // Starts at the same place as the full buffer, 9 bytes in; with 16 bytes in total that leaves
    // 7.
    cut.Seek(eBuffer_Start, int32_t(buffer.Position()));
    double d = 0;
    EXPECT_FALSE(cut.ReadF64(&d));
    EXPECT_EQ(cut.Position(), buffer.Position());
    EXPECT_TRUE(buffer.ReadF64(&d));
    EXPECT_EQ(d, 0.5);
    // The full buffer is now used up: reading a number reports false, and reading a text gives
    // null.
    EXPECT_FALSE(buffer.ReadU32(&u32));
    EXPECT_EQ(buffer.ReadTerminatedString(&length), nullptr);
}

}
