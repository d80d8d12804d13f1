// The variable push and pop handlers, called directly on a synthetic value
// stack with an activation that has self, other, locals, arguments and the
// global object: every instance kind read and written, plain and indexed,
// element references for nested writes, the stored value's forms, deletes,
// and the exact error texts.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/Array.h"
#include "core/CoreModule.h"
#include "core/Error.h"
#include "core/ErrorRecord.h"
#include "core/GCArrayThing.h"
#include "core/GameFile.h"
#include "core/ObjectBase.h"
#include "core/ProcessExit.h"
#include "core/RValue.h"
#include "core/RefString.h"
#include "core/ScriptErrorLog.h"
#include "vm/BuiltinVariables.h"
#include "vm/Code.h"
#include "object/InstanceTargetVariables.h"
#include "vm/Instructions.h"
#include "vm/StringResult.h"
#include "vm/VM.h"
#include "vm/VariableTable.h"
#include "vm/VmModule.h"
#include "vm/VmNeighbourState.h"

namespace {

// The handlers are called directly, so the opcode written into a word picks nothing here: one
// table below runs DoPushGlobal and DoPushBuiltin with OP_PUSHLOC.
enum : uint32_t { OP_PUSH = 0, OP_PUSHLOC = 1, OP_PUSHGLB = 2, OP_PUSHBLTN = 3, OP_PUSHI = 4, OP_POP = 5 };
// The operand type decides how many bytes an item takes on the value stack: 8 for a double, an
// int64 or a string pointer, 4 for a float, an int32 or a bool, 16 for a whole RValue (T_VAR).
enum : uint32_t { T_DOUBLE = 0, T_FLOAT = 1, T_INT32 = 2, T_INT64 = 3, T_BOOL = 4, T_VAR = 5, T_STRING = 6, T_PATCH = 7 };
// T_NONE and T_DELETE share the number 8 because its meaning depends on the field: as t1 of DoPush
// it pushes nothing, as t2 of DoPop it turns the store into a delete.
enum : uint32_t { T_NONE = 8, T_DELETE = 8, T_UNSET = 9, T_IMMEDIATE = 15 };

// Operand bits of a variable reference.
constexpr uint32_t kPrepare = 1u << 28;
// Set when the instance kind is in the low 16 bits of the instruction word; when clear, the
// handler pops the kind from the stack as an int32.
constexpr uint32_t kKindInWord = 1u << 29;
// Moves a non-negative kind up by 100000, so that 16 bits can name an instance: kind 5 is looked
// up as 100005.
constexpr uint32_t kPlusId = 1u << 30;
// Set when no index was pushed; errors then print the index as -2147483648. Together with kPrepare
// it means something else: an index is popped all the same.
constexpr uint32_t kNoIndex = 1u << 31;

constexpr int32_t kNoIndexValue = INT32_MIN;

// Packs the opcode into bits 24 to 31, t2 into 20 to 23, t1 into 16 to 19 and the low half into 0
// to 15, with bit 30 set as well. Word(OP_POP, T_VAR, T_VAR, -7) is 0x4555FFF9. The mask on low
// matters: without it the sign bits of -7 would overwrite every field above.
uint32_t Word(uint32_t op, uint32_t t1, uint32_t t2 = 0, int32_t low = 0)
{
    return op << 24 | 1u << 30 | t2 << 20 | t1 << 16 | (uint32_t(low) & 0xFFFF);
}

RValue Num(double d)
{
    RValue v;
    SetReal(&v, d);
    return v;
}
// Payload and flags are zeroed, so the builders below need to set only the kind and the pointer.
// It is also what Read and Delete return after a handler has exited, so a caller can release the
// result either way.
RValue Unset()
{
    RValue v;
    v.v64 = 0;
    v.flags = 0;
    v.kind = VALUE_UNSET;
    return v;
}
// Undefined is a value that a variable can hold and read back without an error, whereas reading an
// unset variable raises "not set before reading it".
RValue Undefined()
{
    RValue v;
    SetUndefined(&v);
    return v;
}
// Copies the bare pointer and takes no count on the object.
RValue StructOf(QXObjectBase* object)
{
    RValue v = Unset();
    v.kind = VALUE_OBJECT;
    v.pObj = object;
    return v;
}
// A new string value holding one reference.
RValue Str(const char* text)
{
    RValue v = Unset();
    v.kind = VALUE_STRING;
    v.pRefString = RefString_Create(text);
    return v;
}
// Stores the items one at a time at index 0, 1, 2 and so on, so the array grows with each store
// and {1, 2, 3} ends with length 3.
RValue NewArray(std::initializer_list<double> items)
{
    RValue v = Unset();
    v.kind = VALUE_ARRAY;
    v.pRefArray = ARRAY_RefAlloc();
    int32_t i = 0;
    for (double d : items) {
        RValue item = Num(d);
        SET_RValue_Array(&v, &item, nullptr, i++);
    }
    return v;
}

// "real 4", "string abc", "undefined", "unset", "array 3" (its length),
// "ptr", "struct", "bool 1", "int64 7".
std::string Show(const RValue& v)
{
    // The flags are left out of the text, so tests that care about them compare them separately.
    // %g keeps six significant digits: 42 shows as "real 42", but 1234567 would lose its last
    // digit.
    switch (v.Kind()) {
    case VALUE_REAL: {
        char text[64];
        snprintf(text, sizeof text, "real %g", v.val);
        return text;
    }
    // A bool keeps its truth in the double payload, so it is read through val and not as an
    // integer.
    case VALUE_BOOL: return v.val != 0.0 ? "bool 1" : "bool 0";
    case VALUE_INT64: return "int64 " + std::to_string(v.v64);
    case VALUE_INT32: return "int32 " + std::to_string(v.v32);
    case VALUE_STRING:
        // A record may exist without text, as for an empty string table entry; it then shows as
        // "string " with nothing after it.
        return std::string("string ") + (v.pRefString && v.pRefString->m_thing ? v.pRefString->m_thing : "");
    // A missing array shows as -1, to keep it apart from an empty one, which shows as 0.
    case VALUE_ARRAY: return "array " + std::to_string(v.pRefArray ? v.pRefArray->m_length : -1);
    case VALUE_UNDEFINED: return "undefined";
    case VALUE_UNSET: return "unset";
    case VALUE_PTR: return "ptr";
    case VALUE_OBJECT: return "struct";
    default: return "kind " + std::to_string(v.Kind());
    }
}

// Where a variable access goes: instance kind, slot, index and operand bits.
struct At {
    // Negative numbers are the special kinds, such as -1 for self and -7 for locals; a number from
    // 0 up is an object index, or an instance with kPlusId.
    int kind = -1;
    int slot = 0;
    // Left empty, Access sets kNoIndex; given, the index is pushed last and so lies on top.
    std::optional<int32_t> index{};
    // Extra operand bits, combined with those Access works out. A nested write passes kPrepare |
    // kNoIndex here and gives an index too.
    uint32_t flags = 0;
    bool kindOnStack = false;
    // Pushed in this order before the kind (a -10 key, then its container);
    // the stack takes them over.
    std::vector<RValue> targets{};
};

// Gives each test a new numbering of variable names, a new global object and an activation with
// self, other and locals. Read, Write and Delete lay the operands out on a small downward-growing
// stack, run one handler through Run and check how far the stack moved; Errors then hands over
// what was reported. The process-wide variables replaced in SetUp are put back in TearDown, so the
// two must be changed together.
class VarInstructionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Instance targets and owner names come from the instances' side, as at start-up.
        Object_ConnectVariableTargets();
        // Each replaced setting is saved before it is overwritten; TearDown puts back exactly
        // these saved values.
        m_savedFormat = g_SubFunctionFormat;
        g_SubFunctionFormat = true;
        Code_Variable_Init(0, 16, 0);
        // The order of these three calls fixes the numbers that the expected error texts quote: hp
        // is 100000, list 100001 and name 100002. Another name registered ahead of them would
        // shift them all.
        hp = Code_Variable_Find_Set("hp", -1, 0);
        list = Code_Variable_Find_Set("list", -1, 0);
        name = Code_Variable_Find_Set("name", -1, 0);

        m_savedGlobal = pGlobal;
        m_savedGlobalCount = g_VarGlobalCount;
        // Must be set before CreateGlobalObject, which sizes the new global object from the
        // variable counts.
        g_VarGlobalCount = 4;
        CreateGlobalObject();

        // The class name decides how errors name the owner: "___struct___12" is printed as
        // "struct" and "qbl_Script_Enemy" as "Enemy".
        self = NewObject("___struct___12");
        other = NewObject("qbl_Script_Enemy");
        locals = QXObjectBase::Alloc(4, VALUE_UNSET, OBJECT_KIND_STRUCT);
        locals->m_class = "Locals";
        m_exec.pSelf = self;
        m_exec.pOther = other;
        m_exec.pLocals = locals;
        // An activation stopped by a suppressed error has its position moved to this length, which
        // one test compares.
        m_exec.codeLength = 1000;

        m_savedStart = nStartGlobalVariables;
        // Argument slots are counted from this number: 102 is argument0 and 103 is argument1, so
        // 107 is argument5, beyond the two arguments of this call.
        nStartGlobalVariables = 100;
        m_args[0] = Num(10);
        m_args[1] = Num(11);
        // A third value lies in the argument area although ArgumentCount is 2. A read that ignored
        // the count would find 12 here instead of giving undefined.
        m_args[2] = Num(12);
        m_savedArgs = pCurrentArgs;
        m_savedArgCount = ArgumentCount;
        pCurrentArgs = m_args;
        ArgumentCount = 2;
        // With suppression off, an error is reported and leaves the handler by an exception; with
        // it on, the handler returns and only marks the activation as stopped.
        fSuppressErrors = false;
    }

    void TearDown() override
    {
        // Tests store strings and arrays in the arguments, so whatever they hold at the end is
        // released before the old argument area comes back.
        for (RValue& arg : m_args) RELEASE_RValue(&arg);
        pCurrentArgs = m_savedArgs;
        ArgumentCount = m_savedArgCount;
        nStartGlobalVariables = m_savedStart;
        pGlobal = m_savedGlobal;
        g_VarGlobalCount = m_savedGlobalCount;
        g_SubFunctionFormat = m_savedFormat;
        // The tables made in SetUp go, as at the end of a game: a game run
        // later without a variable chunk must find none.
        FINALIZE_Code_Variable();
        // Single tests switch these on. Resetting them here also covers a test that left early on
        // a failed ASSERT.
        fSuppressErrors = false;
        fJSIgnoreBadRefs = false;
        fDoWallpaper = false;
        nManagedObjectGuard = 0;
        g_CodeErrorOccurred = false;
    }

    // Starts with room for no variables; cells come into being when a variable is first set
    // through InternalGetQXVar.
    static QXObjectBase* NewObject(const char* className)
    {
        QXObjectBase* object = QXObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT);
        object->m_class = className;
        return object;
    }

    // The variable as the object holds it (a copy of the cell; unset when missing).
    static RValue Var(QXObjectBase* object, int slot)
    {
        // InternalReadQXVar answers null for a variable that does not exist and creates nothing.
        // The copy returned here takes no reference, so a caller must not release it, and must add
        // a count before giving it to the stack.
        const RValue* cell = object->InternalReadQXVar(slot);
        return cell ? *cell : Unset();
    }
    // The variable takes value over (its reference, if it has one).
    static void SetVar(QXObjectBase* object, int slot, const RValue& value)
    {
        // This lookup makes the cell if needed, unlike the reading one. The old value is released
        // first, since the plain assignment that follows would lose its reference.
        RValue* cell = object->InternalGetQXVar(slot);
        RELEASE_RValue(cell);
        *cell = value;
    }

    // The stack grows towards lower addresses: the pointer moves down first and then the item is
    // written at it.
    void PushI32(int32_t i)
    {
        m_sp -= 4;
        memcpy(m_sp, &i, 4);
    }
    // Copies the 16 raw bytes without touching a reference count, so the reference the caller held
    // now belongs to the stack.
    void PushValue(const RValue& v)
    {
        m_sp -= 16;
        memcpy(m_sp, &v, 16);
    }
    RValue PopValue()
    {
        // memcpy is needed because the item may lie on an address that is not a multiple of 8,
        // where a double or a pointer must not be read directly. The reference passes to the
        // caller.
        RValue v;
        memcpy(&v, m_sp, 16);
        m_sp += 16;
        return v;
    }
    size_t Depth() const { return size_t(m_top - m_sp); }

    // Runs one handler; an error that ends the process leaves it by an
    // exception, and then the stack is left as it was before the handler.
    void Run(VMHandler handler, uint32_t word, uint32_t operand)
    {
        uint8_t bytes[4];
        memcpy(bytes, &operand, 4);
        m_exited = false;
        try {
            // m_sp changes only when the handler returns. If it throws, the assignment never
            // happens and the operands are still on the stack for the caller of Run to drop.
            m_sp = handler(word, m_sp, bytes, &m_exec);
        } catch (const RunnerProcessExit&) {
            m_exited = true;
        } catch (const QXQBLException& e) {
            // Raised instead of shown when this thread runs as the main thread.
            m_exited = true;
            // Error() is null when what was thrown is not an error struct, so a fixed text stands
            // in. The message is kept in m_thrown because this path shows nothing in the log.
            m_thrown.push_back(e.Error() ? e.Error()->message : std::string("a thrown value"));
        }
    }

    // Pushes targets, then kind, then index, and returns the operand that describes them. Self's
    // hp without an index gives 100000 | kKindInWord | kNoIndex, which is 0xA00186A0, and nothing
    // is pushed. The slot must stay below bit 28, where the flag bits begin.
    uint32_t Access(const At& at)
    {
        uint32_t op = uint32_t(at.slot) | at.flags;
        for (const RValue& t : at.targets) PushValue(t);
        if (at.kindOnStack)
            PushI32(at.kind);
        else
            op |= kKindInWord;
        if (at.index)
            PushI32(*at.index);
        else
            op |= kNoIndex;
        return op;
    }
    // When the kind is on the stack the word carries 0 instead, so a handler that read the wrong
    // place would not reach the intended object by luck.
    int32_t LowKind(const At& at) const { return at.kindOnStack ? 0 : at.kind; }

    // DoPush of a variable: the value left on the stack (the caller owns it),
    // or unset when the handler ended the process.
    RValue Read(const At& at)
    {
        // Remembered before Access pushes anything, so the difference afterwards covers the
        // operands as well as the result.
        uint8_t* before = m_sp;
        const uint32_t op = Access(at);
        Run(DoPush, Word(OP_PUSH, T_VAR, 0, LowKind(at)), op);
        if (m_exited) {
            // After an exit the operands are still there; going back to the start keeps one
            // failing case from shifting the stack for the next.
            m_sp = before;
            return Unset();
        }
        // The operands must be gone and exactly one RValue of 16 bytes be left, whichever of
        // index, kind and targets were pushed.
        EXPECT_EQ(before - m_sp, 16) << "one value in place of index, kind and targets";
        return PopValue();
    }

    // DoPop t1 = 5 of a variable value (the stack takes value over).
    void Write(const At& at, const RValue& value)
    {
        uint8_t* before = m_sp;
        // The value goes in first, so it lies below the targets, the kind and the index.
        PushValue(value);
        const uint32_t op = Access(at);
        Run(DoPop, Word(OP_POP, T_VAR, T_VAR, LowKind(at)), op);
        if (m_exited)
            m_sp = before;
        else
            EXPECT_EQ(m_sp, before) << "the store consumes everything it was given";
    }

    // DoPop t1 = 5, t2 = 8: the bool the delete leaves.
    RValue Delete(const At& at)
    {
        uint8_t* before = m_sp;
        const uint32_t op = Access(at);
        // T_DELETE as t2 means there is no value to store, so none is pushed below the operands.
        Run(DoPop, Word(OP_POP, T_VAR, T_DELETE, LowKind(at)), op);
        if (m_exited) {
            m_sp = before;
            return Unset();
        }
        EXPECT_EQ(before - m_sp, 16);
        return PopValue();
    }

    // The message of each error shown so far: the last line of its text, or
    // for an exception nobody handled the line before the call stack that
    // ends it (no script runs here, so the stack is the one line below).
    std::vector<std::string> Errors()
    {
        // Taking the errors empties both sources, so each call sees only what came after the
        // previous one. Shown errors come first and thrown ones after them, whatever order they
        // happened in.
        std::vector<std::string> out;
        for (std::string t : m_log.Take()) {
            while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
            // With this last line cut off, the line before it becomes the last one and holds the
            // message. Text without any line break is returned whole.
            const std::string outside = "\nallocated_outside_vm:-1";
            if (t.size() > outside.size() && t.compare(t.size() - outside.size(), outside.size(), outside) == 0)
                t.resize(t.size() - outside.size());
            const size_t cut = t.rfind('\n');
            out.push_back(cut == std::string::npos ? t : t.substr(cut + 1));
        }
        for (std::string& t : m_thrown) out.push_back(std::move(t));
        m_thrown.clear();
        return out;
    }
    std::string FirstError()
    {
        // Takes every pending error but returns only the first; the empty string means that there
        // was none.
        const std::vector<std::string> errors = Errors();
        return errors.empty() ? "" : errors.front();
    }

    int hp = 0, list = 0, name = 0;
    QXObjectBase* self = nullptr;
    QXObjectBase* other = nullptr;
    QXObjectBase* locals = nullptr;
    // The activation handed to every handler. Tests change its pLocals or pCCode to take away or
    // supply what a kind needs.
    VMExec m_exec;
    RValue m_args[3];
    bool m_exited = false;
    ScriptErrorLog m_log;
    // Messages of errors that came as exceptions, held until Errors collects them.
    std::vector<std::string> m_thrown;

private:
    // Aligned to 16 so that m_top, 1020 bytes in, is surely a multiple of 4 but not of 8. The
    // first value pushed starts at byte 1004, which is not a multiple of 8 either, so the handlers
    // meet the weakest alignment they must cope with.
    alignas(16) uint8_t m_block[1024];
    // Items on the value stack are only 4-byte aligned.
    uint8_t* const m_top = m_block + sizeof m_block - 4;
    // Initialised from m_top, which is itself computed from m_block, so these three must stay
    // declared in this order.
    uint8_t* m_sp = m_top;

    bool m_savedFormat = false;
    QXObjectBase* m_savedGlobal = nullptr;
    int32_t m_savedGlobalCount = 0;
    int32_t m_savedStart = 0;
    RValue* m_savedArgs = nullptr;
    int32_t m_savedArgCount = 0;

protected:
    // Returned by reference so that test bodies, which cannot reach the private member, can push
    // raw bytes and put the pointer back.
    uint8_t*& Sp() { return m_sp; }
};

// ---------------------------------------------------------------- constants

TEST_F(VarInstructionsTest, ConstantsPushTheirOperandBytes)
{
    // The operands are raw bits: 0xFFFFFFF6 is -10 as an int32 and 0x3FC00000 is 1.5 as a float.
    // The int64 has only its highest and lowest bits set, so a detour through a double would lose
    // the 1. The last two types push nothing.
    struct Case {
        uint32_t t1;
        uint64_t operand;
        size_t bytes;
    } cases[] = {
        {T_DOUBLE, 0x400921FB54442D18ull, 8},  // pi
        {T_INT64, 0x8000000000000001ull, 8},
        {T_INT32, 0xFFFFFFF6u, 4},
        {T_BOOL, 1, 4},
        {T_FLOAT, 0x3FC00000u, 4},
        {T_NONE, 0, 0},
        {14, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t1);
        uint8_t operand[8];
        // All 8 bytes are copied even for the 4-byte types. On a little-endian machine the low
        // half comes first, which is the part the handler reads and the comparison checks.
        memcpy(operand, &c.operand, 8);
        uint8_t* before = Sp();
        Sp() = DoPush(Word(OP_PUSH, c.t1), Sp(), operand, &m_exec);
        ASSERT_EQ(size_t(before - Sp()), c.bytes);
        EXPECT_EQ(memcmp(Sp(), operand, c.bytes), 0);
        Sp() = before;
    }
}

TEST_F(VarInstructionsTest, ImmediatesAreSignExtendedLowHalves)
{
    for (VMHandler handler : {VMHandler(DoPush), VMHandler(DoPushImmediate)}) {
        for (int32_t low : {-1, -32768, 32767, 5}) {
            uint8_t* before = Sp();
            // The number is wholly in the word, so bit 30 is cleared and no operand is passed. The
            // low half of -1 is 0xFFFF and must come back as -1, not 65535; 32767 and -32768 are
            // the ends of the range.
            Sp() = handler(Word(OP_PUSHI, T_IMMEDIATE, 0, low) & ~(1u << 30), Sp(), nullptr, &m_exec);
            ASSERT_EQ(before - Sp(), 4);
            int32_t pushed;
            memcpy(&pushed, Sp(), 4);
            EXPECT_EQ(pushed, low);
            Sp() = before;
        }
    }
}

// The game data file's string table: entry i is the offset of a 4-byte
// length followed by the text.
class StringTableTest : public VarInstructionsTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first, as PushString runs handlers on its stack and
        // activation; TearDown goes the other way round.
        VarInstructionsTest::SetUp();
        m_savedBase = g_pWADBaseAddress;
        m_savedLength = g_WADLength;
        m_savedCount = g_StringCount;
        m_savedOffsets = g_pStringOffsets;
        // The array is 10 bytes: the length 5 in four little-endian bytes, the text and its
        // terminator. It is placed at offset 8, since an offset of 0 stands for no string, and the
        // characters therefore begin at byte 12.
        const char text[] = "\x05\0\0\0hello";
        memcpy(m_file + 8, text, sizeof text);
        // One usable entry, one without a string, and one pointing far past the 64 bytes of the
        // file.
        const uint32_t offsets[] = {8, 0, 4000};
        memcpy(m_offsets, offsets, sizeof offsets);
        g_pWADBaseAddress = m_file;
        g_WADLength = sizeof m_file;
        g_pStringOffsets = m_offsets;
        g_StringCount = 3;
    }
    void TearDown() override
    {
        g_pWADBaseAddress = m_savedBase;
        g_WADLength = m_savedLength;
        g_StringCount = m_savedCount;
        g_pStringOffsets = m_savedOffsets;
        VarInstructionsTest::TearDown();
    }

    // String constants are pushed as a bare 8-byte record pointer, not as a 16-byte RValue. The
    // caller gets the reference that was on the stack and has to release it.
    RefString* PushString(uint32_t t1, uint32_t number)
    {
        uint8_t operand[4];
        memcpy(operand, &number, 4);
        uint8_t* before = Sp();
        Sp() = DoPush(Word(OP_PUSH, t1), Sp(), operand, &m_exec);
        EXPECT_EQ(before - Sp(), 8);
        RefString* record;
        memcpy(&record, Sp(), 8);
        Sp() = before;
        return record;
    }

    uint8_t m_file[64] = {};
    uint32_t m_offsets[3] = {};

private:
    uint8_t* m_savedBase = nullptr;
    uint32_t m_savedLength = 0;
    uint32_t m_savedCount = 0;
    const uint32_t* m_savedOffsets = nullptr;
};

TEST_F(StringTableTest, StringConstantsPushANewCopyEachTime)
{
    RefString* first = PushString(T_STRING, 0);
    RefString* second = PushString(T_STRING, 0);
    ASSERT_NE(first, nullptr);
    // Two pushes of one entry give two records, so each is released on its own.
    EXPECT_NE(first, second);
    EXPECT_STREQ(first->m_thing, "hello");
    EXPECT_NE(first->m_thing, reinterpret_cast<const char*>(m_file + 12)) << "a copy, not the file's text";
    EXPECT_EQ(first->m_refCount, 1);
    EXPECT_EQ(RefString_Length(first), 5u);
    RefString_Release(first);
    RefString_Release(second);

    // No string (entry 0), an offset outside the file and a number beyond
    // the table give an empty record instead of reading outside the file.
    for (uint32_t number : {1u, 2u, 3u, 900u}) {
        // Entry 1 has offset 0, entry 2 points outside the file, and 3 and 900 are past the
        // table's three entries. All four still give a record, whose text pointer is null, and it
        // needs releasing like any other.
        RefString* empty = PushString(T_STRING, number);
        ASSERT_NE(empty, nullptr);
        EXPECT_EQ(empty->m_thing, nullptr);
        EXPECT_EQ(RefString_Length(empty), 0u);
        RefString_Release(empty);
    }
}

TEST_F(StringTableTest, PatchStringsCopyTheDebuggersTextOrPushNull)
{
    char patched[] = "patched";
    char* table[] = {patched, nullptr};
    ppDebugPatchStrings = table;
    nDebugPatchStrings = 2;
    RefString* copy = PushString(T_PATCH, 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->m_thing, "patched");
    EXPECT_NE(copy->m_thing, patched);
    RefString_Release(copy);
    // Here, unlike with the string table, a null entry or a number past the end pushes a null
    // pointer, so there is nothing to release.
    EXPECT_EQ(PushString(T_PATCH, 1), nullptr);
    EXPECT_EQ(PushString(T_PATCH, 2), nullptr) << "beyond the table";
    // The table is local to this test, so the global pointer must be cleared before the test
    // returns.
    ppDebugPatchStrings = nullptr;
    nDebugPatchStrings = 0;
}

// --------------------------------------------------- reads and writes by kind

// Where a plain write through a kind lands, and where a read through it
// comes from.
struct KindCase {
    const char* label;
    int kind;
    char writesTo;  // s self, o other, g global, l locals
    // Differs from writesTo only for kind -8, where a write lands on self but a read looks in the
    // locals.
    char readsFrom;
};

class KindTable : public VarInstructionsTest, public ::testing::WithParamInterface<KindCase> {
protected:
    // The cases carry a letter instead of a pointer because they are built before SetUp has made
    // the objects.
    QXObjectBase* ObjectOf(char which) const
    {
        switch (which) {
        case 's': return self;
        case 'o': return other;
        case 'g': return pGlobal;
        default: return locals;
        }
    }
};

TEST_P(KindTable, PlainWriteAndReadReachTheirObject)
{
    const KindCase& c = GetParam();
    for (bool kindOnStack : {false, true}) {
        SCOPED_TRACE(kindOnStack ? "kind popped" : "kind in the word");
        Write({.kind = c.kind, .slot = hp, .kindOnStack = kindOnStack}, Num(42));
        ASSERT_EQ(Errors(), std::vector<std::string>{});
        EXPECT_EQ(Show(Var(ObjectOf(c.writesTo), hp)), "real 42");

        // The value to read is put into the object directly, so the read is checked without
        // relying on the write above; for kind -8 the two use different objects.
        SetVar(ObjectOf(c.readsFrom), name, Str("seven"));
        RValue read = Read({.kind = c.kind, .slot = name, .kindOnStack = kindOnStack});
        EXPECT_EQ(Show(read), "string seven");
        // One reference is the variable's and the other belongs to the copy that Read took off the
        // stack, which is released below.
        EXPECT_EQ(Var(ObjectOf(c.readsFrom), name).pRefString->m_refCount, 2) << "the pushed copy holds a reference";
        RELEASE_RValue(&read);
    }
}

// The label becomes part of the test's name, where gtest allows only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, KindTable,
                         ::testing::Values(KindCase{"self", -1, 's', 's'}, KindCase{"other", -2, 'o', 'o'},
                                           KindCase{"global", -5, 'g', 'g'},
                                           KindCase{"builtin_game_slot", -6, 's', 's'},
                                           KindCase{"local", -7, 'l', 'l'},
                                           KindCase{"local_or_self", -8, 's', 'l'}),
                         [](const auto& info) { return std::string(info.param.label); });

// A self variable reads back and takes every stored kind as it is, flags
// too, whichever kind it held before.
TEST_F(VarInstructionsTest, SelfVariablesKeepKindAndFlags)
{
    RValue int64 = Unset();
    SetInt64(&int64, 7);
    RValue flagged = Num(2);
    // Only two flags are set, so a store that put in a default set instead of the value's own
    // flags would be noticed.
    flagged.flags = ERV_ENUMERABLE | ERV_WRITABLE;
    RValue yes = Unset();
    SetBool(&yes, true);
    const RValue values[] = {Num(1.5), int64, flagged, yes, Undefined()};
    // Every value is stored over every other and over itself, 25 pairs in all. None of them holds
    // a reference, so they can be copied freely without counting.
    for (const RValue& before : values) {
        for (const RValue& value : values) {
            SCOPED_TRACE(Show(before) + " then " + Show(value));
            SetVar(self, hp, before);
            Write({.kind = -1, .slot = hp}, value);
            RValue read = Read({.kind = -1, .slot = hp});
            EXPECT_EQ(Show(read), Show(value));
            EXPECT_EQ(read.flags, value.flags);
            EXPECT_EQ(Var(self, hp).flags, value.flags);
        }
    }
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(VarInstructionsTest, IndexedWritesGrowArraysAndReadsCheckTheRange)
{
    // The text gives the index asked for, the array's length, then kind.name(number,index). Only
    // the kind at its end differs between the three owners.
    struct Case {
        int kind;
        QXObjectBase* owner;
        const char* outOfRange;
    } cases[] = {
        {-1, self, "Push :: Execution Error - Variable Index [9] out of range [4] - -1.list(100001,9)"},
        {-5, pGlobal, "Push :: Execution Error - Variable Index [9] out of range [4] - -5.list(100001,9)"},
        {-7, locals, "Push :: Execution Error - Variable Index [9] out of range [4] - -7.list(100001,9)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // The variable is unset at first; storing at index 3 turns it into an array of length 4,
        // with 0 in elements 0 to 2.
        Write({.kind = c.kind, .slot = list, .index = 3}, Num(8));
        EXPECT_EQ(Show(Var(c.owner, list)), "array 4");
        EXPECT_EQ(Show(Read({.kind = c.kind, .slot = list, .index = 3})), "real 8");
        EXPECT_EQ(Show(Read({.kind = c.kind, .slot = list, .index = 0})), "real 0") << "grown elements read 0";
        EXPECT_EQ(Errors(), std::vector<std::string>{});

        // Index 9 is past the length of 4. Reading never grows the array; it reports the error and
        // ends the handler.
        Read({.kind = c.kind, .slot = list, .index = 9});
        EXPECT_TRUE(m_exited);
        EXPECT_EQ(FirstError(), c.outOfRange);
    }
}

TEST_F(VarInstructionsTest, ReferenceFlagHandsOutElementReferences)
{
    // list = [1, 2, 3]; reading list[1] with the reference flag makes the
    // element an empty array and pushes a reference to it.
    SetVar(locals, list, NewArray({1, 2, 3}));
    RValue ref = Read({.kind = -7, .slot = list, .index = 1, .flags = kPrepare});
    ASSERT_EQ(ref.Kind(), VALUE_PTR);
    // The pointer carries the current stamp in its flags, which a later use of it as a target can
    // compare.
    EXPECT_EQ(ref.flags, flagBitPattern);
    RefDynamicArrayOfRValue* outer = Var(locals, list).pRefArray;
    // The reference points straight at the item inside the outer array, so the next index of a
    // nested write applies to that element.
    EXPECT_EQ(ref.ptr, &outer->m_pItems[1]);
    EXPECT_EQ(Show(outer->m_pItems[1]), "array 0");
    // The outer array's holder is recorded in a global as the container being written into.
    EXPECT_EQ(pArraySetContainer, outer->m_pHolder);

    // A nested write (bits 31 and 28) also pops an index and grows the array
    // to it.
    ref = Read({.kind = -7, .slot = list, .index = 5, .flags = kPrepare | kNoIndex});
    ASSERT_EQ(ref.Kind(), VALUE_PTR);
    // Fetched from the variable again before looking at the items, since the array has grown from
    // 3 elements to 6 and may have moved.
    outer = Var(locals, list).pRefArray;
    EXPECT_EQ(outer->m_length, 6);
    EXPECT_EQ(ref.ptr, &outer->m_pItems[5]);

    // A local that is not an array becomes one first.
    SetVar(locals, name, Num(4));
    // The real 4 is replaced by an array, which index 2 then grows to length 3.
    ref = Read({.kind = -7, .slot = name, .index = 2, .flags = kPrepare | kNoIndex});
    ASSERT_EQ(ref.Kind(), VALUE_PTR);
    EXPECT_EQ(Show(Var(locals, name)), "array 3");

    // The same through self and the global object.
    for (QXObjectBase* owner : {self, pGlobal}) {
        ref = Read({.kind = owner == self ? -1 : -5, .slot = list, .index = 2, .flags = kPrepare | kNoIndex});
        ASSERT_EQ(ref.Kind(), VALUE_PTR);
        EXPECT_EQ(Show(Var(owner, list)), "array 3");
    }
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

// ------------------------------------------------------------ stored values

TEST_F(VarInstructionsTest, StoredValueFormsByType)
{
    // The same source type can be stored differently by t1: an int64 stays one with t1 = 5 but
    // becomes a real with t1 = 2. An int32 becomes a real as well: 0xFFFFFFFD is stored as -3.
    struct Case {
        uint32_t t1;
        uint32_t t2;
        uint64_t bits;
        const char* stored;
    } cases[] = {
        {T_VAR, T_DOUBLE, 0x4004000000000000ull, "real 2.5"},
        {T_VAR, T_INT32, 0xFFFFFFFDu, "real -3"},
        {T_VAR, T_INT64, 7, "int64 7"},
        {T_INT32, T_INT64, 7, "real 7"},
        {T_VAR, T_BOOL, 1, "bool 1"},
        {T_INT32, T_BOOL, 0, "bool 0"},
        {T_VAR, T_UNSET, 0, "unset"},
    };
    // Bytes on the stack, indexed by type number. T_UNSET is entry 9 with width 0, so that case
    // pushes no value at all.
    const uint32_t width[] = {8, 4, 4, 8, 4, 16, 8, 0, 0, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // A known value goes in beforehand, so that even the case which stores unset has to change
        // something.
        SetVar(self, hp, Num(99));
        uint8_t* before = Sp();
        // t1 = 5: the value below the (popped) kind; t1 = 2: the value on top.
        auto pushValue = [&] {
            Sp() -= width[c.t2];
            memcpy(Sp(), &c.bits, width[c.t2]);
        };
        if (c.t1 == T_VAR) pushValue();
        PushI32(-1);
        if (c.t1 == T_INT32) pushValue();
        // kKindInWord is absent, so the handler has to find the -1 on the stack, above or below
        // the value depending on t1.
        Run(DoPop, Word(OP_POP, c.t1, c.t2), uint32_t(hp) | kNoIndex);
        EXPECT_EQ(Sp(), before);
        EXPECT_EQ(Show(Var(self, hp)), c.stored);
    }

    // A string record goes into the variable with the stack's reference.
    RefString* record = RefString_Create("taken");
    // Only the record's pointer is pushed, 8 bytes, with the one reference that RefString_Create
    // gave it.
    Sp() -= 8;
    memcpy(Sp(), &record, 8);
    Run(DoPop, Word(OP_POP, T_INT32, T_STRING, -1), uint32_t(hp) | kNoIndex | kKindInWord);
    EXPECT_EQ(Var(self, hp).pRefString, record);
    // Still 1: the reference moved from the stack into the variable and was neither added to nor
    // released.
    EXPECT_EQ(record->m_refCount, 1);
    EXPECT_EQ(Errors(), std::vector<std::string>{});

    // A type without a stored form: reported before anything is taken from
    // the stack, and the variable keeps its value (errors suppressed, as a
    // debugger's watch runs, the activation ends there).
    float f = 1.5f;
    Sp() -= 4;
    memcpy(Sp(), &f, 4);
    uint8_t* const before = Sp();
    SetVar(self, hp, Num(1));
    fSuppressErrors = true;
    Run(DoPop, Word(OP_POP, T_VAR, T_FLOAT, -1), uint32_t(hp) | kNoIndex | kKindInWord);
    fSuppressErrors = false;
    // The 4 bytes of the float remain, so whoever pushed them takes them off again at the end of
    // the test.
    EXPECT_EQ(Sp(), before);
    EXPECT_TRUE(g_CodeErrorOccurred);
    EXPECT_EQ(Show(Var(self, hp)), "real 1");

    // The same instruction with errors on: now it is reported, and the stack is again left alone.
    Run(DoPop, Word(OP_POP, T_VAR, T_FLOAT, -1), uint32_t(hp) | kNoIndex | kKindInWord);
    EXPECT_EQ(FirstError(), "Pop :: Execution Engine");
    EXPECT_EQ(Sp(), before);
    Sp() += 4;
}

TEST_F(VarInstructionsTest, PopWithReferenceFlagClearsConfigurable)
{
    RValue value = Num(3);
    value.flags = ERV_ENUMERABLE | ERV_CONFIGURABLE | ERV_WRITABLE;
    Write({.kind = -1, .slot = hp, .flags = kPrepare}, value);
    // Of the three flags only configurable is gone. The second store, without the reference flag,
    // keeps all three.
    EXPECT_EQ(Var(self, hp).flags, ERV_ENUMERABLE | ERV_WRITABLE);
    Write({.kind = -1, .slot = name}, value);
    EXPECT_EQ(Var(self, name).flags, ERV_ENUMERABLE | ERV_CONFIGURABLE | ERV_WRITABLE);
}

TEST_F(VarInstructionsTest, StoresReleaseWhatTheyReplaceAndTheValue)
{
    for (const int kind : {-7, -1}) {  // a local, then a variable of self
        SCOPED_TRACE(kind);
        RValue first = Str("first");
        RefString* firstRecord = first.pRefString;
        // The count is now 2, one for the stack and one for the test. The store leaves it at 2, as
        // the variable's reference replaces the stack's, and overwriting with a number brings it
        // down to the test's own 1.
        ++firstRecord->m_refCount;  // keep it alive to watch the count
        Write({.kind = kind, .slot = name}, first);
        EXPECT_EQ(firstRecord->m_refCount, 2) << "the variable holds one, the stack's was released";
        Write({.kind = kind, .slot = name}, Num(1));
        EXPECT_EQ(firstRecord->m_refCount, 1);
        RefString_Release(firstRecord);
    }
}

// -------------------------------------------------- the fused local store

TEST_F(VarInstructionsTest, PopLocalVariableStoresPlainAndIndexed)
{
    const uint32_t word = Word(OP_POP, T_VAR, T_VAR, -7);
    PushValue(Str("plain"));
    Run(DoPopLocalVariable, word, uint32_t(name) | kNoIndex | kKindInWord);
    EXPECT_EQ(Show(Var(locals, name)), "string plain");
    EXPECT_EQ(Var(locals, name).pRefString->m_refCount, 1);

    // Index on top, the kind below it (bit 29 clear), then the value.
    uint8_t* before = Sp();
    // Pushed in the order value, kind, index, so that the index is popped first. The operand has
    // neither kNoIndex nor kKindInWord set, which tells the handler to pop both.
    PushValue(Num(6));
    PushI32(-7);
    PushI32(2);
    Run(DoPopLocalVariable, word, uint32_t(list));
    EXPECT_EQ(Sp(), before);
    EXPECT_EQ(Show(Var(locals, list)), "array 3");

    // Without locals the value is dropped.
    m_exec.pLocals = nullptr;
    RValue dropped = Str("dropped");
    RefString* record = dropped.pRefString;
    ++record->m_refCount;
    PushValue(dropped);
    Run(DoPopLocalVariable, word, uint32_t(hp) | kNoIndex | kKindInWord);
    EXPECT_EQ(Sp(), before);
    EXPECT_EQ(record->m_refCount, 1);
    RefString_Release(record);
}

// --------------------------------------------------- direct local and global

TEST_F(VarInstructionsTest, DirectLocalGlobalAndBuiltinPushes)
{
    SetVar(locals, hp, Num(5));
    SetVar(pGlobal, hp, Str("g"));
    // The operand of these pushes is the bare slot number; the handler itself implies whose
    // variable it is, so there are no kind or index bits.
    Run(DoPushLocal, Word(OP_PUSHLOC, T_VAR), uint32_t(hp));
    EXPECT_EQ(Show(PopValue()), "real 5");
    Run(DoPushGlobal, Word(OP_PUSHGLB, T_VAR), uint32_t(hp));
    RValue g = PopValue();
    EXPECT_EQ(Show(g), "string g");
    EXPECT_EQ(g.pRefString->m_refCount, 2);
    RELEASE_RValue(&g);
    EXPECT_EQ(Errors(), std::vector<std::string>{});

    // Each handler words its error in its own way. Slot 3 fails for the built-in push because the
    // limit it reports is 0.
    struct Case {
        VMHandler handler;
        int slot;
        const char* error;
    } cases[] = {
        {DoPushLocal, name, "local variable name(100002) not set before reading it."},
        {DoPushGlobal, name, "global variable name 'name' index (100002) not set before reading it."},
        {DoPushBuiltin, 3, "DoPushBuiltin :: variable index is out of range 3 max is 0"},
    };
    for (const Case& c : cases) {
        Run(c.handler, Word(OP_PUSHLOC, T_VAR), uint32_t(c.slot));
        EXPECT_TRUE(m_exited);
        EXPECT_EQ(Errors(), std::vector<std::string>{c.error});
    }
    // The failed read of the local must not have made an empty cell for it, which a later read
    // could mistake for an existing variable.
    EXPECT_EQ(locals->InternalReadQXVar(name), nullptr) << "a direct read creates nothing";
}

// ------------------------------------------------------------------ errors

// A reference error (an unset target) is thrown as a "ReferenceError"
// struct that carries the running calls (none here); with no handler its
// text form is reported. An undefined target
// is a type error, reported as it stands.
std::string Unhandled(const std::string& message)
{
    // The callstack member stays in the expected text because it is inside the struct's braces;
    // Errors cuts off only the separate call stack line that follows.
    return "Unable to find a handler for exception { <unknown built-in variable> : { constructor : \"Warning: "
           "recursive struct found\" }, name : \"ReferenceError\", message : \"" +
           message + "\", callstack : \"allocated_outside_vm:-1\" }";
}

TEST_F(VarInstructionsTest, ReadErrors)
{
    // Where two texts are expected, the first came from resolving the target and the handler went
    // on to fail at the read itself. Slot 0x103, printed as 259, means variable 3 at depth 1, and
    // the locals have no enclosing scope here.
    struct Case {
        const char* label;
        At at;
        std::vector<std::string> errors;
    } cases[] = {
        {"unset on self", {.kind = -1, .slot = hp},
         {"Variable struct.hp(100000, -2147483648) not set before reading it."}},
        {"unset on other", {.kind = -2, .slot = hp, .index = 1},
         {"Variable Enemy.hp(100000, 1) not set before reading it."}},
        {"noone", {.kind = -4, .slot = hp},
         {"Variable <unknown_object>.hp(100000, -2147483648) not set before reading it."}},
        {"unset kind", {.kind = -14, .slot = hp},
         {"Variable <unknown_object>.hp(100000, -2147483648) not set before reading it."}},
        {"object index", {.kind = 5, .slot = hp}, {"Unable to find any instance for object index '5' name '(null)'"}},
        {"instance id", {.kind = 5, .slot = hp, .flags = kPlusId},
         {"Unable to find any instance for object index '100005' name '(null)'"}},
        {"all", {.kind = -3, .slot = hp}, {"Unable to find any instance for object index '-3' name '(null)'"}},
        {"string target", {.kind = -9, .slot = hp, .targets = {Str("abc")}},
         {"Unable to use string \"abc\" as struct",
          "Variable <unknown_object>.hp(100000, -2147483648) not set before reading it."}},
        {"number target", {.kind = -9, .slot = hp, .targets = {Num(7)}},
         {"Unable to find instance for object index 7",
          "Variable <unknown_object>.hp(100000, -2147483648) not set before reading it."}},
        {"undefined target", {.kind = -9, .slot = hp, .targets = {Undefined()}},
         {"Variable <unknown_object>.hp(100000, -2147483648) cannot be resolved.",
          "Variable <unknown_object>.hp(100000, -2147483648) not set before reading it."}},
        {"undefined container", {.kind = -10, .slot = hp, .targets = {Str("key"), Undefined()}},
         {"Variable <unknown_object>.hp(100000, -2147483648) cannot be resolved."}},
        {"unset container", {.kind = -10, .slot = hp, .targets = {Str("key"), Unset()}},
         {Unhandled("Variable <unknown_object>.hp(100000, -2147483648) cannot be resolved.")}},
        {"int32 container", {.kind = -10, .slot = hp, .targets = {Str("key"), [] {
                                                                      // The container is an int32, neither a struct nor an
                                                                      // array, so 77 is looked up as an object and not
                                                                      // found.
                                                                      RValue v;
                                                                      SetInt32(&v, 77);
                                                                      return v;
                                                                  }()}},
         {"Unable to get object for index 77"}},
        {"argument slot too low", {.kind = -15, .slot = 100},
         {"Variable <unknown_object>.<unknown built-in variable>(100, -2147483648) not set before reading it."}},
        {"missing enclosing scope", {.kind = -13, .slot = 0x103},
         {"Variable <unknown_object>.<unknown built-in variable>(259, -2147483648) not set before reading it."}},
        {"statics without code", {.kind = -16, .slot = hp},
         {"Variable <unknown_object>.hp(100000, -2147483648) not set before reading it."}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.label);
        uint8_t* before = Sp();
        // Each case can be read only once, as the references in its targets pass to the stack.
        RValue v = Read(c.at);
        EXPECT_EQ(Errors(), c.errors);
        EXPECT_EQ(Sp(), before);
        RELEASE_RValue(&v);
    }
}

// A new numbering of the variable names (a new game, or the next test)
// remakes the shared prototypes: a reference error made afterwards still
// reads as its whole struct, not as an empty text.
TEST_F(VarInstructionsTest, ReferenceErrorsKeepTheirTextUnderANewNumberingOfNames)
{
    // The members print in the order of their slots, which the numbering
    // sets: each numbering is checked for the error's name and message.
    const auto readError = [&] {
        // An unset container raises a reference error, which is thrown as a struct; its text is
        // what this test compares.
        RValue v = Read({.kind = -10, .slot = hp, .targets = {Str("key"), Unset()}});
        RELEASE_RValue(&v);
        return FirstError();
    };
    const std::string before = readError();
    // Other names before the error's own: "toString" and theirs move.
    Code_Variable_Init(0, 16, 0);
    // hp has to get the same number again, because the expected message quotes 100000.
    ASSERT_EQ(Code_Variable_Find_Set("hp", -1, 0), hp);
    // Three more names take the numbers that followed hp, so names registered later get other
    // numbers than before.
    for (const char* shift : {"first", "second", "third"}) Code_Variable_Find_Set(shift, -1, 0);
    const std::string after = readError();
    for (const std::string& text : {before, after}) {
        // Only fragments are compared, since the order of the members may differ between the two
        // texts.
        EXPECT_EQ(text.rfind("Unable to find a handler for exception { ", 0), 0u) << text;
        EXPECT_NE(text.find("name : \"ReferenceError\""), std::string::npos) << text;
        EXPECT_NE(text.find("message : \"Variable <unknown_object>.hp(100000, -2147483648) cannot be resolved.\""),
                  std::string::npos)
            << text;
    }
}

TEST_F(VarInstructionsTest, SuppressedErrorsStopTheActivationAndKeepTheStackBalanced)
{
    // An argument number beyond the call (kind -13, depth 0) reads nothing;
    // with errors suppressed the activation stops and the push still leaves
    // its one value.
    fSuppressErrors = true;
    uint8_t* before = Sp();
    // Slot 2 is the third argument of a call that has two. The value 12 lies in memory there but
    // must not be returned.
    RValue v = Read({.kind = -13, .slot = 2});
    EXPECT_EQ(Sp(), before);
    EXPECT_EQ(Show(v), "unset");
    EXPECT_TRUE(m_exec.stopped);
    // Moving the position to the end is what keeps the activation from running another
    // instruction.
    EXPECT_EQ(m_exec.pos, m_exec.codeLength);
    EXPECT_TRUE(g_CodeErrorOccurred);
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(VarInstructionsTest, BadReferencesReadAsUndefinedWhenIgnored)
{
    fJSIgnoreBadRefs = true;
    // Both an undefined and an unset target read as undefined without any message, although
    // without the flag they fail in different ways.
    EXPECT_EQ(Show(Read({.kind = -9, .slot = hp, .targets = {Undefined()}})), "undefined");
    EXPECT_EQ(Show(Read({.kind = -9, .slot = hp, .targets = {Unset()}})), "undefined");
    // Writes through such a target are dropped silently, and Write still checks that the value and
    // the targets were consumed.
    Write({.kind = -9, .slot = hp, .targets = {Undefined()}}, Num(1));
    Write({.kind = -10, .slot = hp, .targets = {Str("k"), Undefined()}}, Num(1));
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(VarInstructionsTest, WriteErrors)
{
    // Two texts mean that the lookup reported its own failure and DoPop then reported the failed
    // store. Slot 107 is argument5 in a call with two arguments. The -1 index is refused against
    // length 0, since list holds no array yet.
    struct Case {
        const char* label;
        At at;
        std::vector<std::string> errors;
    } cases[] = {
        {"read-only built-in", {.kind = -6, .slot = 150},
         {"unable to set built in variable <unknown built-in variable>",
          "Pop :: Execution Error - Variable set failed <unknown built-in variable> - read only variable?"}},
        {"object index", {.kind = 5, .slot = hp},
         {"Unable to find any instance for object index '5' name '(null)'",
          "Pop :: Execution Error - Variable set failed hp - read only variable?"}},
        {"instance id", {.kind = 5, .slot = hp, .flags = kPlusId},
         {"Unable to find any instance for object index '100005'",
          "Pop :: Execution Error - Variable set failed hp - read only variable?"}},
        {"all", {.kind = -3, .slot = hp}, {"Pop :: Execution Error - Variable references invalid object (-3).hp"}},
        {"noone", {.kind = -4, .slot = hp}, {"Pop :: Execution Error - Variable references invalid object (-4).hp"}},
        {"unset kind", {.kind = -14, .slot = hp},
         {"Pop :: Execution Error - Variable references invalid object (-14).hp"}},
        {"negative index", {.kind = -1, .slot = list, .index = -1},
         {"Pop :: Execution Error - Variable Index [-1] out of range [0] - -1.list(100001,-1)"}},
        {"undefined target", {.kind = -9, .slot = hp, .targets = {Undefined()}},
         {"Variable <unknown_object>.hp(100000, -2147483648) cannot be resolved."}},
        {"number target", {.kind = -9, .slot = hp, .targets = {Num(3)}},
         {"Unable to find any instance for object index '3' name '(null)'",
          "Pop :: Execution Error - Variable set failed hp - read only variable?"}},
        {"string container", {.kind = -10, .slot = hp, .targets = {Num(1), Str("text")}},
         {"Variable <unknown_object>[hp](100000, -2147483648) cannot be resolved."}},
        {"struct key without text", {.kind = -10, .slot = hp, .targets = {StructOf(other), StructOf(other)}},
         {"could not convert array-style access key to a string"}},
        {"argument beyond the call", {.kind = -15, .slot = 107},
         {"Pop :: Execution Error - Variable set failed <unknown built-in variable> - read only variable?"}},
        {"missing enclosing scope", {.kind = -13, .slot = 0x103},
         {"Unable to find any instance for argument scope '3 / 1'"}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.label);
        Write(c.at, Num(1));
        EXPECT_EQ(Errors(), c.errors);
    }
    // That case uses one struct as both key and container, so a write that fell back on the
    // operand's slot would show up here as hp.
    EXPECT_EQ(Show(Var(other, hp)), "unset") << "the struct used as a key was not written";
}

TEST_F(VarInstructionsTest, FailedSetNamesTheRollbackGuard)
{
    // While this is above zero the message ends in ". No error" instead of " - read only
    // variable?". TearDown sets it back to 0.
    nManagedObjectGuard = 1;
    Write({.kind = 5, .slot = hp}, Num(1));
    EXPECT_EQ(Errors(), (std::vector<std::string>{"Unable to find any instance for object index '5' name '(null)'",
                                                  "Pop :: Execution Error - Variable set failed hp. No error"}));
}

TEST_F(VarInstructionsTest, MalformedAndRotationPopsTakeNothing)
{
    // A lone integer on the stack, so that a handler which took anything would be seen to move the
    // pointer.
    PushI32(7);
    uint8_t* before = Sp();
    Run(DoPop, Word(OP_POP, T_DOUBLE, T_VAR), uint32_t(hp));
    EXPECT_EQ(FirstError(), "Pop :: Execution Error - Instruction malformed");
    fSuppressErrors = true;
    // Called without Run and with a null operand pointer: the type is rejected before the operand
    // is looked at, and the unchanged stack pointer is returned.
    Sp() = DoPop(Word(OP_POP, T_DOUBLE, T_VAR), Sp(), nullptr, &m_exec);
    EXPECT_EQ(Sp(), before);
    fSuppressErrors = false;
    // A rotation under nothing, by nothing, moves nothing.
    Run(DoPop, Word(OP_POP, T_IMMEDIATE, T_VAR), 0);
    EXPECT_EQ(FirstError(), "");
    EXPECT_EQ(Sp(), before);
    Sp() += 4;
}

// ----------------------------------------------------- targets and containers

TEST_F(VarInstructionsTest, StructTargetsAndKeyedMembers)
{
    QXObjectBase* target = NewObject("___struct___9");
    Write({.kind = -9, .slot = hp, .targets = {StructOf(target)}}, Num(4));
    EXPECT_EQ(Show(Var(target, hp)), "real 4");
    EXPECT_EQ(Show(Read({.kind = -9, .slot = hp, .targets = {StructOf(target)}})), "real 4");

    // Self as an instance designator (-1) and an object given by a pointer.
    SetVar(self, hp, Num(12));
    // A number as target is read as an instance designator, so -1 reaches self, whose hp is 12,
    // and not the struct's 4.
    EXPECT_EQ(Show(Read({.kind = -9, .slot = hp, .targets = {Num(-1)}})), "real 12");
    RValue pointer = Unset();
    pointer.kind = VALUE_PTR;
    pointer.ptr = target;
    EXPECT_EQ(Show(Read({.kind = -9, .slot = hp, .targets = {pointer}})), "real 4");

    // By key: the key's text names the member; a missing member is undefined.
    Write({.kind = -10, .slot = hp, .targets = {Str("name"), StructOf(target)}}, Str("bob"));
    // The slot in the operand is hp, but with a struct container the key decides, so the string
    // lands in name.
    EXPECT_EQ(Show(Var(target, name)), "string bob");
    RValue bob = Read({.kind = -10, .slot = hp, .targets = {Str("name"), StructOf(target)}});
    EXPECT_EQ(Show(bob), "string bob");
    RELEASE_RValue(&bob);
    EXPECT_EQ(Show(Read({.kind = -10, .slot = hp, .targets = {Str("never_named"), StructOf(target)}})), "undefined");
    // 100000 is also the number of hp, which holds 4 in this struct. Getting undefined shows that
    // the key is taken as text and not as a slot.
    EXPECT_EQ(Show(Read({.kind = -10, .slot = hp, .targets = {Num(100000), StructOf(target)}})), "undefined")
        << "a number key names the member of that text, \"100000\"";
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(VarInstructionsTest, LiveWallpaperTrustsOnlyStampedPointers)
{
    QXObjectBase* target = NewObject("___struct___5");
    SetVar(target, hp, Num(1));
    SetVar(pGlobal, hp, Num(2));
    // TearDown does not restore this pattern, so the test saves it and puts it back itself.
    const uint32_t savedPattern = flagBitPattern;
    flagBitPattern = 0x5A5A0000;
    fDoWallpaper = true;
    RValue pointer = Unset();
    pointer.kind = VALUE_PTR;
    pointer.ptr = target;
    // The pointer's flags are 0 and do not match the stamp, so the read gives the global object's
    // 2 instead of the target's 1.
    EXPECT_EQ(Show(Read({.kind = -9, .slot = hp, .targets = {pointer}})), "real 2")
        << "an unstamped pointer stands for the global object";
    EXPECT_EQ(flagBitPattern, 0x5A5A0010u) << "every check moves the stamp on";
    // The stamp has to be copied after the previous check has moved it on; the value from before
    // that read would no longer match.
    pointer.flags = flagBitPattern;
    EXPECT_EQ(Show(Read({.kind = -9, .slot = hp, .targets = {pointer}})), "real 1");
    flagBitPattern = savedPattern;
}

TEST_F(VarInstructionsTest, ArrayContainersByKey)
{
    RValue array = NewArray({1, 2, 3});
    SetVar(self, list, array);
    RValue container = Var(self, list);
    ++container.pRefArray->m_refCount;  // the stack's copy
    // The current owner is made to match the array's own before the write, and the result is then
    // looked for in this very array, not in a copy.
    CurrentArrayOwner = container.pRefArray->m_owner;
    // The key 1.7 becomes index 1, so the 2 in the middle is replaced by 20.
    Write({.kind = -10, .slot = hp, .targets = {Num(1.7), container}}, Num(20));
    EXPECT_EQ(Show(container.pRefArray->m_pItems[1]), "real 20") << "the key is truncated";
    ++container.pRefArray->m_refCount;
    EXPECT_EQ(Show(Read({.kind = -10, .slot = hp, .targets = {Num(2), container}})), "real 3");
    // Only the variable's reference is left. The count was raised by hand before each access
    // because Var copies without counting.
    EXPECT_EQ(container.pRefArray->m_refCount, 1) << "the stack's copies were released";

    ++container.pRefArray->m_refCount;
    Read({.kind = -10, .slot = hp, .targets = {Num(7), container}});
    // The text names the failing key 7 as the index, while the brackets at the end show the
    // operand's own missing index.
    EXPECT_EQ(FirstError(), "Push :: Execution Error - Variable Index [7] out of range [3] - -10.hp(100000,-2147483648)");
    EXPECT_EQ(container.pRefArray->m_refCount, 1) << "released also when the error ended the handler";
    CurrentArrayOwner = 0;
}

// ------------------------------------------------------ arguments and scopes

TEST_F(VarInstructionsTest, ArgumentsBySlot)
{
    // nStartGlobalVariables = 100: slot 101 is `argument`, 102 `argument0`.
    struct Case {
        // Without an index `argument` itself reads as undefined, while slots 102 and up name
        // single arguments. Index 2 and slot 104 both reach past the two arguments and also give
        // undefined.
        At at;
        const char* read;
    } cases[] = {
        {{.kind = -15, .slot = 101, .index = 1}, "real 11"},
        {{.kind = -15, .slot = 101, .index = 2}, "undefined"},  // two arguments
        {{.kind = -15, .slot = 101}, "undefined"},
        {{.kind = -15, .slot = 102}, "real 10"},
        {{.kind = -15, .slot = 103}, "real 11"},
        {{.kind = -15, .slot = 104}, "undefined"},
    };
    for (const Case& c : cases) EXPECT_EQ(Show(Read(c.at)), c.read);
    // With no arguments even argument0 is undefined, although the 10 is still in the area: the
    // count decides, not the memory.
    ArgumentCount = 0;
    EXPECT_EQ(Show(Read({.kind = -15, .slot = 102})), "undefined");
    ArgumentCount = 2;
    EXPECT_EQ(Errors(), std::vector<std::string>{});

    // A write keeps the caller's string alive: the argument area's values are
    // the caller's.
    m_args[1] = Str("callers");
    RefString* record = m_args[1].pRefString;
    Write({.kind = -15, .slot = 101, .index = 1}, Num(5));
    EXPECT_EQ(Show(m_args[1]), "real 5");
    // An ordinary variable would have released the string when overwritten. Here the count stays
    // at 1, and the test gives up that reference itself.
    EXPECT_EQ(record->m_refCount, 1);
    RefString_Release(record);
    // Writing argument0[2] replaces the real 10 with an array of length 3, which TearDown releases
    // with the other arguments.
    Write({.kind = -15, .slot = 102, .index = 2}, Num(6));
    EXPECT_EQ(Show(m_args[0]), "array 3") << "argument0[2]";
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(VarInstructionsTest, EnclosingScopesAndCurrentArguments)
{
    // Depth 0: an argument of the current call.
    EXPECT_EQ(Show(Read({.kind = -13, .slot = 1})), "real 11");
    Write({.kind = -13, .slot = 0}, Num(30));
    EXPECT_EQ(Show(m_args[0]), "real 30");

    // Depth 1: locals -> outer scope; its variable 0 holds a struct whose
    // variable 1 holds the struct with the captured variables.
    QXObjectBase* scope = NewObject("scope");
    QXObjectBase* holder = NewObject("holder");
    QXObjectBase* captured = NewObject("captured");
    // The slot 0x103 is followed from here: locals to scope, variable 0 of scope to holder,
    // variable 1 of holder to captured, and variable 3 of captured, which holds 33. Slot 0x104
    // takes the same path to variable 4.
    locals->m_pPrevObject = scope;
    SetVar(scope, 0, StructOf(holder));
    SetVar(holder, 1, StructOf(captured));
    SetVar(captured, 3, Num(33));
    EXPECT_EQ(Show(Read({.kind = -13, .slot = 0x103})), "real 33");
    Write({.kind = -13, .slot = 0x104}, Str("new"));
    EXPECT_EQ(Show(Var(captured, 4)), "string new");
    // The captured variable holds the only reference; the stack's was given up in the store.
    EXPECT_EQ(Var(captured, 4).pRefString->m_refCount, 1);
    EXPECT_EQ(Errors(), std::vector<std::string>{});
    locals->m_pPrevObject = nullptr;
}

TEST_F(VarInstructionsTest, StaticsOfTheRunningCode)
{
    CCode code(0x7FFFFFF, false);
    m_exec.pCCode = &code;
    Write({.kind = -16, .slot = hp}, Num(16));
    // The struct for statics is made by the first write. The assertion stops the test before the
    // null pointer would be used.
    ASSERT_NE(code.m_pStatic, nullptr);
    EXPECT_STREQ(code.m_pStatic->m_class, "[[Method]]");
    EXPECT_EQ(Show(Var(code.m_pStatic, hp)), "real 16");
    EXPECT_EQ(Show(Read({.kind = -16, .slot = hp})), "real 16");
    // An indexed write on a static that holds the real 16 turns it into an array of length 2.
    Write({.kind = -16, .slot = hp, .index = 1}, Num(2));
    EXPECT_EQ(Show(Var(code.m_pStatic, hp)), "array 2");
    // The code object is local to this test while m_exec belongs to the fixture, so the pointer is
    // cleared before the object goes away.
    m_exec.pCCode = nullptr;
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

// ------------------------------------------------------------------ deletes

TEST_F(VarInstructionsTest, DeletesLeaveTheirResult)
{
    // The delete of a local answers true for one that holds undefined, and false for one with a
    // value, which it leaves in place.
    SetVar(locals, hp, Undefined());
    SetVar(locals, name, Num(1));
    EXPECT_EQ(Show(Delete({.kind = -7, .slot = hp})), "bool 1");
    EXPECT_EQ(Show(Delete({.kind = -7, .slot = name})), "bool 0");
    EXPECT_EQ(Show(Var(locals, name)), "real 1");

    QXObjectBase* target = NewObject("___struct___3");
    SetVar(target, name, Num(2));
    // Configurable is set explicitly before the delete by key, which answers true and leaves the
    // member unset.
    target->InternalGetQXVar(name)->flags = ERV_CONFIGURABLE;
    EXPECT_EQ(Show(Delete({.kind = -10, .slot = hp, .targets = {Str("name"), StructOf(target)}})), "bool 1");
    EXPECT_EQ(Show(Var(target, name)), "unset");

    EXPECT_EQ(Show(Delete({.kind = -13, .slot = 0})), "bool 0");
    EXPECT_EQ(Show(Delete({.kind = -1, .slot = hp})), "bool 0") << "not a delete code makes";
    EXPECT_EQ(Errors(), std::vector<std::string>{});

    // Without locals the delete answers false and raises no error, just as a store to a missing
    // local is dropped quietly.
    m_exec.pLocals = nullptr;
    EXPECT_EQ(Show(Delete({.kind = -7, .slot = hp})), "bool 0");

    Delete({.kind = -10, .slot = hp, .targets = {Str("name"), Unset()}});
    EXPECT_EQ(FirstError(), Unhandled("Cannot find variable to delete"));
}

// ------------------------------------------------------------ global object

TEST_F(VarInstructionsTest, GlobalObjectTakesTheLargerVariableCount)
{
    // This count is not among those TearDown restores, so the test saves it here and puts it back
    // at its end.
    const int32_t savedInstances = g_VarInstanceCount;
    QXObjectBase* saved = pGlobal;
    g_VarGlobalCount = 3;
    g_VarInstanceCount = 9;
    CreateGlobalObject();
    // With 3 globals and 9 instance variables the object gets room for 9, the larger of the two.
    EXPECT_EQ(pGlobal->m_capacity, 9);
    EXPECT_EQ(pGlobal->m_kind, OBJECT_KIND_STRUCT);
    EXPECT_EQ(pGlobal->InternalGetQXVar(hp)->Kind(), VALUE_UNSET);

    // Old-format files carry no counts: the globals still work.
    g_VarGlobalCount = 0;
    g_VarInstanceCount = 0;
    CreateGlobalObject();
    // The object was created for zero variables, yet a store to hp, number 100000, has to work, so
    // the object must make room as variables are written.
    Write({.kind = -5, .slot = hp}, Num(1));
    EXPECT_EQ(Show(Read({.kind = -5, .slot = hp})), "real 1");
    EXPECT_EQ(Var(pGlobal, hp).flags, ERV_ENUMERABLE | ERV_CONFIGURABLE | ERV_WRITABLE);
    g_VarInstanceCount = savedInstances;
    pGlobal = saved;
}

} // namespace
