// The built-in variable table (its slot order, a full table, names
// registered twice), built-ins read and written by assembled code through
// the generic variable paths, and the global variables' saved-game block.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "InterpreterFixture.h"
#include "SemanticsFixture.h"
#include "core/Array.h"
#include "core/ObjectBase.h"
#include "core/RunGlobals.h"
#include "data/Buffer.h"
#include "data/GlobalVariableBlock.h"
#include "harness/GameHarness.h"
#include "runner/BuiltinVariables.h"
#include "vm/BuiltinRegistrars.h"
#include "vm/BuiltinVariables.h"
#include "vm/StringResult.h"
#include "vm/VariableTable.h"

namespace {

using semantics::Check;
using semantics::Setting;
using vmtest::Num;
using vmtest::Show;
using vmtest::Str;

// A getter and setter for names the tests add to a full table.
bool GV_Filler(CInstance*, int32_t, RValue* out)
{
    SetUndefined(out);
    return true;
}
bool SV_Filler(CInstance*, int32_t, RValue*) { return true; }

// Fills the table as a start does and empties it again afterwards.
class BuiltinTable : public ::testing::Test {
protected:
    void SetUp() override { InitBuiltinVariables(); }
    // AFullTableRefusesMoreAndALaterNameWins has already emptied the table when this runs, so the
    // call must also work on a table that is empty.
    void TearDown() override { FINALIZE_Variable_Main(); }
};

TEST_F(BuiltinTable, InstanceBuiltinsComeFirstAndTheArgumentsFollowTheFirstGlobal)
{
    EXPECT_EQ(Variable_BuiltIn_Find("x"), 0);
    EXPECT_STREQ(Variable_BuiltIn_Find_Name(0), "x");
    // The last instance built-in and the first global are neighbours, so this pins the border from
    // below and the offsets that follow pin it from above.
    EXPECT_EQ(Variable_BuiltIn_Find("drawn_by_sequence"), nStartGlobalVariables - 1) << "the last instance built-in";
    // argument0 at offset 2 and argument15 at 17 leave exactly sixteen slots for the numbered
    // arguments, argumentN at N + 2, with argument_count next at 18.
    const struct {
        const char* name;
        int offset;
    } globals[] = {{"argument_relative", 0}, {"argument", 1}, {"argument0", 2}, {"argument15", 17}, {"argument_count", 18}};
    for (const auto& g : globals) EXPECT_EQ(Variable_BuiltIn_Find(g.name), nStartGlobalVariables + g.offset) << g.name;
    EXPECT_EQ(Variable_BuiltIn_Find("wallpaper_subscription_data"), Variable_BuiltIn_Count() - 1);
    EXPECT_LT(Variable_BuiltIn_Count(), kMaxBuiltinVariables);

    EXPECT_EQ(Variable_BuiltIn_Find("no_such_variable"), -1);
    // Both ends just outside the table are tried: -1, which a failed Find returns, and the count,
    // one past the last slot. Either gives a placeholder text.
    EXPECT_STREQ(Variable_BuiltIn_Find_Name(-1), "<unknown built-in variable>");
    EXPECT_STREQ(Variable_BuiltIn_Find_Name(Variable_BuiltIn_Count()), "<unknown built-in variable>");
    EXPECT_TRUE(Variable_BuiltIn_CanSet(Variable_BuiltIn_Find("score")));
    EXPECT_FALSE(Variable_BuiltIn_CanSet(Variable_BuiltIn_Find("fps")));
    EXPECT_FALSE(Variable_BuiltIn_CanSet(Variable_BuiltIn_Count()));
}

// Each subsystem fills the slots of the state it owns: one left out of
// start-up would leave its built-ins without a getter.
TEST_F(BuiltinTable, StartUpFillsEverySlot)
{
    // The answer is the index of the first slot without a getter, or -1 when there is none; on
    // failure the index gives the name to print.
    const int unfilled = Variable_BuiltIn_FirstUnfilled();
    EXPECT_EQ(unfilled, -1) << Variable_BuiltIn_Find_Name(unfilled);
    // The second half shows that the check can fail: with the names registered but no subsystem
    // filling its slots, the very first slot, 0, is reported.
    FINALIZE_Variable_Main();
    INITIALIZE_Variable_BuiltIn();
    EXPECT_EQ(Variable_BuiltIn_FirstUnfilled(), 0) << "the table alone names the slots and fills none";
}

TEST_F(BuiltinTable, AFullTableRefusesMoreAndALaterNameWins)
{
    // The next name added takes this index, so the two registrations below land on first and first
    // + 1, and the lookup has to answer the second.
    const int first = Variable_BuiltIn_Count();
    Variable_BuiltIn_Add("registered_twice", GV_Filler, nullptr, true);
    Variable_BuiltIn_Add("registered_twice", GV_Filler, SV_Filler, true);
    EXPECT_EQ(Variable_BuiltIn_Find("registered_twice"), first + 1);
    EXPECT_TRUE(Variable_BuiltIn_CanSet(first + 1));

    // The map keeps the names it is given: they live as long as the table.
    std::vector<std::string> fillers;
    // Room for every possible filler is reserved at once because the table holds pointers into
    // these strings. If the vector grew, it would move them, and a short string keeps its
    // characters inside the object, so the pointers would dangle.
    fillers.reserve(kMaxBuiltinVariables);
    while (Variable_BuiltIn_Count() < kMaxBuiltinVariables) {
        fillers.push_back("filler_" + std::to_string(fillers.size()));
        Variable_BuiltIn_Add(fillers.back().c_str(), GV_Filler, nullptr, true);
    }
    // pOutputFunc is a plain function pointer, so the lambda given to it cannot capture; it
    // reaches the local vector through this static pointer instead.
    static std::vector<std::string>* lines;
    std::vector<std::string> printed;
    lines = &printed;
    void (*saved)(const char*) = pOutputFunc;
    pOutputFunc = [](const char* text) { lines->push_back(text); };
    Variable_BuiltIn_Add("one_too_many", GV_Filler, nullptr, true);
    // The old output goes back straight after the one refused call, so only its message is
    // collected and nothing writes to printed after it is gone.
    pOutputFunc = saved;

    EXPECT_EQ(Variable_BuiltIn_Count(), kMaxBuiltinVariables);
    EXPECT_EQ(Variable_BuiltIn_Find("one_too_many"), -1);
    EXPECT_EQ(printed, (std::vector<std::string>{"Solvane: INTERNAL ERROR: Adding too many variables\n"}));
    // fillers is destroyed when the test body ends, which is before TearDown, so leaving this to
    // TearDown would be too late.
    FINALIZE_Variable_Main();  // before the names go
}

TEST(BuiltinVariables, ReadAndWrittenByCode)
{
    Setting setting;
    // The cases call these by number in list order, the first being 100000, so a script inserted
    // before another shifts the numbers used below.
    setting.scripts = {
        {"qbl_Script_two", R"(
            pushbuiltin argument_count; call show_debug_message, 1; popnull.v
            push.v builtin.argument1; call show_debug_message, 1; popnull.v
            push.v builtin.argument2; call show_debug_message, 1; popnull.v
            push.v builtin.argument0; ret.v)"},
        {"qbl_Script_bad_index", "pushi 2; push.v builtin.argument[]; ret.v"},
        {"qbl_Script_store", "push.s \"new\"; conv.s.v; pop.v.v builtin.argument0; push.v builtin.argument0; ret.v"},
    };
    setting.before = [] {
        g_Run.score = 0;
    };
    // Arguments are pushed last to first: "b" goes first and becomes argument1, "a" becomes
    // argument0. With two passed, reading argument2 by name gives undefined, while argument[2]
    // raises an error.
    const std::string two = "push.s \"b\"; conv.s.v; push.s \"a\"; conv.s.v; ";
    // A plain expected entry is a printed line, "= " leads the returned value and "! " the error
    // message. Both score cases are ties: 2.5 gives 2, where rounding half up would give 3, and
    // 3.5 gives 4, where truncation would give 3.
    Check(
        {
            {"a script's arguments", two + "call 100000, 2; ret.v", {"2", "b", "undefined", "= string \"a\""}},
            {"argument beyond those passed", two + "call 100001, 2; ret.v",
             {"! illegal access of argument, argument is not provided to script"}},
            {"argument0 written", two + "call 100002, 2; ret.v", {"= string \"new\""}},
            {"score rounds ties to even", "push.d 2.5; pop.v.d builtin.score; push.v builtin.score; ret.v", {"= real 2"}},
            {"score rounds up past a half", "push.d 3.5; pop.v.d builtin.score; pushbuiltin score; ret.v", {"= real 4"}},
            {"a read-only built-in", "push.d 1; pop.v.d builtin.fps; exit", {"! unable to set built in variable fps\n"}},
            {"a constant", "pushbuiltin infinity; ret.v", {"= real inf"}},
            {"an instance built-in on a struct is a member", "push.d 5; pop.v.d self.x; push.v self.x; ret.v",
             {"= real 5"}},
        },
        setting);
}

// The game's three globals: a number, a text and a struct.
const char* const kGlobals = R"(
header { version 17 }
variables { global "g_num"; global "g_text"; global "g_struct" }
code { entry "main" { asm { exit } } }
)";

int Slot(const char* name) { return Code_Variable_Find_Slot_From_Name(nullptr, name); }

std::string Global(const char* name)
{
    RValue v;
    SetUndefined(&v);
    Variable_Global_GetVar(Slot(name), ARRAY_INDEX_NO_INDEX, &v, false, false);
    std::string shown = v.Kind() == VALUE_OBJECT ? "struct" : Show(v);
    RELEASE_RValue(&v);
    return shown;
}

// Releases the value once it is stored, so callers hand it over and do not release it themselves,
// as SetNewStruct does with v.
void SetGlobal(const char* name, RValue value)
{
    Variable_Global_SetVar(Slot(name), ARRAY_INDEX_NO_INDEX, &value);
    RELEASE_RValue(&value);
}

// The returned pointer serves only to compare identity with what StructIn finds later; this
// function keeps no reference of its own for it.
QXObjectBase* SetNewStruct(const char* name)
{
    RValue v;
    QXObjectBase* object = QXSetInstance(&v);
    SetGlobal(name, v);
    return object;
}

QXObjectBase* StructIn(const char* name)
{
    const RValue* cell = pGlobal->InternalReadQXVar(Slot(name));
    // pObj means something only for an object value, so a missing cell or another kind answers
    // null.
    return cell && cell->Kind() == VALUE_OBJECT ? cell->pObj : nullptr;
}

// The message of the script error that body raises, or "".
template <typename Body>
std::string RaisedBy(Body body)
{
    try {
        body();
    } catch (const QXQBLException& e) {
        // A script throw of an ordinary value carries no error record, hence the null check.
        // Exceptions of other types pass through to the caller.
        return e.Error() ? e.Error()->message : "a thrown value";
    }
    // An empty text means nothing was raised, so a comparison with an expected message fails.
    return "";
}

TEST(GlobalVariableBlock, SavesAndRestoresTheGlobals)
{
    // The hook notes its findings here and they are checked after the run. Each starts with a
    // value its check rejects, undeclared being true for that reason, so a hook that never ran
    // fails the test.
    struct Seen {
        std::string num, text, restoredStruct, flags, damaged, mismatch, afterMismatch;
        bool restored = false, keptStruct = false, declaredRestored = false, undeclared = true, lengthRefused = false;
    } seen;
    vmtest::RunOnScriptThread([&] {
        solvane::harness::RunOptions options;
        options.frames = 1;
        bool done = false;
        options.afterTick = [&](int64_t) {
            if (done) return;
            done = true;
            SetGlobal("g_num", Num(5));
            SetGlobal("g_text", Str("saved"));
            SetNewStruct("g_struct");
            IBuffer saved;
            Variable_Global_Serialise(&saved);

            // Every global changes between save and restore; otherwise a restore that did nothing
            // would still show 5 and "saved".
            SetGlobal("g_num", Num(9));
            SetGlobal("g_text", Str("changed"));
            QXObjectBase* now = SetNewStruct("g_struct");
            // Writing left the position at the end of the block, so it goes back to the start
            // before reading.
            saved.Seek(0, 0);
            seen.restored = Variable_Global_DeSerialise(&saved, false);
            seen.num = Global("g_num");
            seen.text = Global("g_text");
            // Identity tells the two structs apart: the global must still hold the one set after
            // the save.
            seen.keptStruct = StructIn("g_struct") == now;

            // The declared flags travel with the block.
            IBuffer flags;
            // A block written by hand: the count of globals, the number of flags (2), the flags 0
            // and 1, the number of values (3), then a slot and a value for each. The opposite
            // flags must come back as false for the first game slot and true for the next.
            flags.WriteS32(g_VarGlobalCount);
            flags.WriteS32(2);
            flags.WriteS32(0);
            flags.WriteS32(1);
            flags.WriteS32(3);
            for (const char* name : {"g_num", "g_text", "g_struct"}) {
                flags.WriteS32(Slot(name));
                RValue one = Num(1);
                RValue::Serialise(&one, &flags);
            }
            flags.Seek(0, 0);
            Variable_Global_DeSerialise(&flags, false);
            seen.undeclared = Variable_Global_Declared(kFirstGameVariableSlot);
            seen.declaredRestored = Variable_Global_Declared(kFirstGameVariableSlot + 1);
            Variable_Global_Init();

            // A flag count the block cannot hold is damage, not a size.
            IBuffer damaged;
            // The global count is right, so reading gets past the format check and meets the flag
            // count, with no data behind it. This is refused by returning false, unlike the wrong
            // global count below, which raises an error.
            damaged.WriteS32(g_VarGlobalCount);
            damaged.WriteS32(0x7FFFFFFF);
            damaged.Seek(0, 0);
            seen.lengthRefused = !Variable_Global_DeSerialise(&damaged, false);

            IBuffer other;
            other.WriteS32(g_VarGlobalCount + 1);
            other.Seek(0, 0);
            // 11 is used nowhere else in the test, so finding it afterwards shows that the refused
            // block changed nothing.
            SetGlobal("g_num", Num(11));
            seen.mismatch = RaisedBy([&] { Variable_Global_DeSerialise(&other, false); });
            seen.afterMismatch = Global("g_num");
        };
        solvane::harness::RunDescription(kGlobals, options);
    });
    EXPECT_TRUE(seen.restored);
    EXPECT_EQ(seen.num, "real 5");
    EXPECT_EQ(seen.text, "string saved");
    EXPECT_TRUE(seen.keptStruct) << "a saved game read from a file leaves struct globals as they are";
    EXPECT_FALSE(seen.undeclared);
    EXPECT_TRUE(seen.declaredRestored);
    EXPECT_TRUE(seen.lengthRefused);
    EXPECT_EQ(seen.mismatch, "Save game format has changed");
    EXPECT_EQ(seen.afterMismatch, "real 11") << "nothing is restored from another game's block";
}

} // namespace
