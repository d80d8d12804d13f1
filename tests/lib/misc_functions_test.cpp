// The debug overlay's settings, debug_event's commands chosen by their
// first letters, the game speed in both units, and every misuse of the
// debug, alarm, speed, extension and collector functions, called directly.
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/CollectorState.h"
#include "core/Error.h"
#include "core/ObjectBase.h"
#include "core/RunSwitches.h"
#include "core/Timing.h"
#include "debug/GraphicsPerf.h"
#include "lib/DebugFunctions.h"
#include "string_test_support.h"
#include "vm/FunctionRegistrars.h"
#include "vm/StructRuntime.h"
#include "vm/VM.h"
#include "vm/VmNeighbourState.h"

namespace {

using namespace string_test;

// Calls the debug, alarm, speed, extension and collector built-ins straight from the function
// table and checks their results, their errors and the global state they change. CallAs finds a
// function by name, runs it and swallows the exception an error raises, so a test reads the error
// text afterwards with TakeErrors. Run and Speed are built on it for calls made for their effect
// and for reading the game speed. The functions act on process-wide settings, so SetUp saves the
// frame rate, the collector's time budget and the switches, and TearDown puts them back. Within a
// test the table rows run in order, and some rely on what the row before them left.
class MiscFunctions : public StringCalls {
protected:
    void SetUp() override
    {
        // The base is set up first and, in TearDown, taken down last, so the saving and restoring
        // here happen inside its lifetime.
        StringCalls::SetUp();
        InitMiscFunctions();
        m_savedRate = g_GameTimer.GetFrameRate();
        m_savedBudget = GC_opt_targetframeexectime;
        m_savedSwitches = g_Switches;
    }
    void TearDown() override
    {
        DebugSwitches_Reset();
        // Comes after the reset so that the saved switches are what remains, whatever the reset
        // does to them.
        g_Switches = m_savedSwitches;
        GC_opt_targetframeexectime = m_savedBudget;
        g_GameTimer.SetFrameRate(m_savedRate);
        StringCalls::TearDown();
    }
    // Runs the built-in with self; an error it raises ends the call.
    RValue CallAs(const char* name, CInstance* self, std::vector<RValue> args)
    {
        const int index = Function_Find(name);
        // Starts as undefined, so a function that raises before writing a result leaves undefined
        // behind; the misuse test checks for that.
        RValue result = Undefined();
        EXPECT_GE(index, 0) << name;
        if (index < 0) return result;
        // Points at the running function's table entry for the length of the call. The exception
        // is caught inside that span, so the pointer is cleared after an error as well.
        pFunction = &g_pFunctions[index];
        try {
            g_pFunctions[index].f_routine(result, self, nullptr, int(args.size()), args.data());
        } catch (const QXQBLException&) {
        }
        pFunction = nullptr;
        // The arguments are released here whether or not the call raised. The result is left for
        // the caller to release.
        for (RValue& v : args) RELEASE_RValue(&v);
        return result;
    }
    void Run(const char* name, std::vector<RValue> args)
    {
        RValue result = CallAs(name, nullptr, std::move(args));
        RELEASE_RValue(&result);
    }
    // Type 0 reads frames per second and type 1 microseconds per frame.
    double Speed(int type)
    {
        RValue r = CallAs("game_get_speed", nullptr, {Num(type)});
        return r.val;
    }

private:
    // The global settings as they were before the test.
    double m_savedRate = 0;
    int64_t m_savedBudget = 0;
    RunnerSwitches m_savedSwitches;
};

RValue Bool(bool b)
{
    RValue v;
    SetBool(&v, b);
    return v;
}

TEST_F(MiscFunctions, MisuseIsReportedAndChangesNothing)
{
    RValue holder;
    QXObjectBase* plainStruct = JS_NewPlainStruct(&holder);
    // A plain struct passed off as self: non-null, yet not an instance, so the alarm functions
    // have to look at what kind of object they were given. The holder keeps it alive until the end
    // of the test.
    auto* structSelf = reinterpret_cast<CInstance*>(plainStruct);
    // A known rate, compared again after the refused calls.
    g_GameTimer.SetFrameRate(45);
    // The speed rows also fix the order of the checks: minus infinity is reported as running
    // backwards, not as non-finite, while NaN is not below zero and gets the finite-number error.
    // For 1e-320 microseconds the rate would be 1000000 / 1e-320, far above the largest double.
    const struct Case {
        const char* function;
        CInstance* self;
        std::vector<RValue> args;
        const char* error;
    } cases[] = {
        {"show_debug_message_ext", nullptr, {Num(5), Num(1)}, "show_debug_message_ext :: argument 0 is not a string"},
        {"show_debug_message_ext", nullptr, {Str("{0}"), Num(1)}, "show_debug_message_ext :: argument 1 is not an array"},
        {"show_debug_message_ext", nullptr, {Str("{0}")}, "show_debug_message_ext :: argument 1 is not an array"},
        {"alarm_set", nullptr, {Num(0), Num(3)}, "alarm_set() can only be called from an instance"},
        {"alarm_set", structSelf, {Num(0), Num(3)}, "alarm_set() can only be called from an instance"},
        {"alarm_get", structSelf, {Num(0)}, "alarm_get() can only be called from an instance"},
        {"game_set_speed", nullptr, {Num(-1), Num(0)}, "game_set_speed() - game time can't run backwards"},
        {"game_set_speed", nullptr, {Num(-INFINITY), Num(1)}, "game_set_speed() - game time can't run backwards"},
        {"game_set_speed", nullptr, {Num(NAN), Num(0)}, "game_set_speed() - speed must be a finite number"},
        {"game_set_speed", nullptr, {Num(INFINITY), Num(0)}, "game_set_speed() - speed must be a finite number"},
        // Microseconds so small that the rate overflows.
        {"game_set_speed", nullptr, {Num(1e-320), Num(1)}, "game_set_speed() - speed must be a finite number"},
        {"extension_exists", nullptr, {}, "extension_exists() - requires one argument to be passed in"},
        {"extension_exists", nullptr, {Str("a"), Str("b")}, "extension_exists() - requires one argument to be passed in"},
        {"extension_get_version", nullptr, {}, "extension_get_version() - requires one argument to be passed in"},
        {"extension_get_options", nullptr, {}, "extension_get_options() - requires one argument to be passed in"},
        {"extension_get_option_count", nullptr, {}, "extension_get_option_count() - requires one argument to be passed in"},
        {"extension_get_option_names", nullptr, {Str("a"), Str("b")},
         "extension_get_option_names() - requires one argument to be passed in"},
        {"extension_get_option_value", nullptr, {Str("a"), Str("b"), Str("c")},
         "extension_get_option_value() - requires two arguments to be passed in"},
        {"gc_enable", nullptr, {Str("yes")}, "gc_enable argument 1 incorrect type (string) expecting a Boolean (QXGB)"},
    };
    for (const Case& c : cases) {
        TakeLines();
        RValue result = CallAs(c.function, c.self, c.args);
        // Comparing the whole list also fails a call that reports the same error twice.
        EXPECT_EQ(TakeErrors(), std::vector<std::string>{c.error}) << c.function;
        EXPECT_EQ(result.Kind(), VALUE_UNDEFINED) << c.function;
        RELEASE_RValue(&result);
    }
    EXPECT_EQ(g_GameTimer.GetFrameRate(), 45) << "the refused speeds left the rate alone";
    RELEASE_RValue(&holder);
}

TEST_F(MiscFunctions, GameSpeedInFramesPerSecondAndMicrosecondsPerFrame)
{
    // Rows build on each other: the unknown type 2 is expected to leave the values of the row
    // before it. Converting is 1000000 divided by the speed either way, so 16666 microseconds
    // reads as about 60.0024 frames per second.
    const struct Case {
        double speed;
        int type;
        double fps;
        double microseconds;
    } cases[] = {
        {60, 0, 60, 1000000.0 / 60},
        {16666, 1, 1000000.0 / 16666, 16666},
        {30, 2, 1000000.0 / 16666, 16666},  // an unknown type changes nothing
        {1e300, 0, 1e300, 1e-294},
        {1e300, 1, 1e-294, 1e300},
        {0, 1, 30, 1000000.0 / 30},  // no fixed rate: measured, 30 before a frame
    };
    for (const Case& c : cases) {
        Run("game_set_speed", {Num(c.speed), Num(c.type)});
        EXPECT_EQ(TakeErrors(), std::vector<std::string>{}) << c.speed;
        // Allows a few units in the last place, since a speed set in one unit and read in the
        // other has been through a rounded division.
        EXPECT_DOUBLE_EQ(Speed(0), c.fps) << c.speed << " type " << c.type;
        EXPECT_DOUBLE_EQ(Speed(1), c.microseconds) << c.speed << " type " << c.type;
    }
}

TEST_F(MiscFunctions, TheOverlayKeepsItsWindowsAndClampsItsSettings)
{
    GraphicsPerf::ResetSettings();  // a game run earlier may have set them
    // This is 0x20, and it has to survive every step below.
    GraphicsPerf::ms_DisplayFlags = 1u << 5;  // some other window open
    GraphicsPerf::ms_MinimisedFlags = 0;
    // Flags carry over between steps. Opening sets 0x40000000 and 0x2, while closing clears just
    // 0x40000000, so 0x40000022 becomes 0x22. The scale is held to 0.5 through 4 and the alpha to
    // 0 through 1, as 10 giving 4 and 7 giving 1 show. Missing or undefined arguments give the
    // defaults: collapsed, 1.0, 0.8, navigation on and index -1.
    const struct Step {
        std::vector<RValue> args;
        unsigned open, collapsed;
        float scale, alpha;
        bool navigation;
        int index;
    } steps[] = {
        {{Bool(true)}, 0x40000022, 0x40000002, 1.0f, 0.8f, true, -1},
        {{Bool(false)}, 0x00000022, 0x40000002, 1.0f, 0.8f, true, -1},
        {{Bool(true), Bool(false), Num(10), Num(-1), Bool(false), Num(2)}, 0x40000022, 0x40000000, 4.0f, 0.0f, false, 2},
        {{Bool(true), Undefined(), Num(0.1), Num(7)}, 0x40000022, 0x40000002, 0.5f, 1.0f, true, -1},
        {{Bool(true), Bool(true), Num(2.5), Num(0.25), Undefined(), Undefined()}, 0x40000022, 0x40000002, 2.5f, 0.25f,
         true, -1},
    };
    for (const Step& s : steps) {
        Run("show_debug_overlay", s.args);
        EXPECT_EQ(GraphicsPerf::ms_DisplayFlags, s.open);
        EXPECT_EQ(GraphicsPerf::ms_MinimisedFlags, s.collapsed);
        EXPECT_EQ(GraphicsPerf::ms_frameScale, s.scale);
        EXPECT_EQ(GraphicsPerf::ms_debugAlpha, s.alpha);
        EXPECT_EQ(GraphicsPerf::ms_debugGamepadEnable, s.navigation);
        EXPECT_EQ(GraphicsPerf::ms_debugGamepadIndex, s.index);
    }
    Run("show_debug_log", {Bool(true)});
    // The log adds 0x4 to the flags left by the last step.
    EXPECT_EQ(GraphicsPerf::ms_DisplayFlags, 0x40000026u);
    Run("show_debug_log", {Bool(false)});
    EXPECT_EQ(GraphicsPerf::ms_DisplayFlags, 0x00000022u) << "closing the log closes the overlay too";
}

TEST_F(MiscFunctions, DebugEventCommandsAreChosenByTheirFirstLetters)
{
    // On and Off commands come in pairs, so the second of each pair has to flip what the first one
    // set. "Dump" is shorter than the command's prefix: it matches nothing, yet an object still
    // comes back. A null key skips the member check and does not claim that the result is empty.
    const struct Case {
        std::vector<RValue> args;
        std::function<bool()> done;  // the command's effect
        const char* key;             // a member of the result, or null for none
        bool prints;
    } cases[] = {
        {{Str("DumpMe")}, [] { return true; }, "totalUsed", true},
        {{Str("DumpMemoryNow"), Bool(true)}, [] { return true; }, "totalUsed", false},
        {{Str("Dump")}, [] { return true; }, nullptr, false},
        {{Str("VMTraceOn")}, [] { return fVMTrace; }, nullptr, false},
        {{Str("VMTraceOff")}, [] { return !fVMTrace; }, nullptr, false},
        {{Str("VMBadRefsIgnore")}, [] { return fJSIgnoreBadRefs; }, nullptr, false},
        {{Str("VMBadRefsCrashNow")}, [] { return !fJSIgnoreBadRefs; }, nullptr, false},
        {{Str("MultithreadGCOff")}, [] { return !TargetMultithreadedGC; }, nullptr, false},
        {{Str("MultithreadGCOn")}, [] { return TargetMultithreadedGC; }, nullptr, false},
        {{Str("OutputDebugOn")}, [] { return g_Switches.outputDebug; }, nullptr, false},
        {{Str("OutputDebugOff")}, [] { return !g_Switches.outputDebug; }, nullptr, false},
        {{Str("BreakOnError")}, [] { return g_Switches.breakOnError; }, nullptr, false},
        {{Str("GetUsedMem")}, [] { return true; }, "usedMem", false},
        {{Str("ResourceCountsPlease")}, [] { return true; }, "instanceCount", true},
        {{Str("ResourceCounts"), Bool(true)}, [] { return true; }, "listArrayAllocatedSize", false},
        // Quiet only with exactly two arguments.
        {{Str("ResourceCounts"), Bool(true), Bool(true)}, [] { return true; }, "timelineCount", true},
        {{Str("ErrorOnWarni")}, [] { return ForceErrorOnWarning; }, nullptr, false},
    };
    for (const Case& c : cases) {
        const std::string command = TextOf(c.args[0]);
        // Drops lines left from the previous row, so the printing check below sees this command's
        // output alone.
        TakeLines();
        RValue result = CallAs("debug_event", nullptr, c.args);
        // Stops the test here on failure, because pObj is read next.
        ASSERT_EQ(result.Kind(), VALUE_OBJECT) << command;
        EXPECT_TRUE(c.done()) << command;
        const RValue* member = c.key ? result.pObj->FindValue(c.key) : nullptr;
        if (c.key) {
            EXPECT_TRUE(member && member->Kind() != VALUE_UNSET) << command << " " << c.key;
        }
        EXPECT_EQ(!TakeLines().empty(), c.prints) << command;
        RELEASE_RValue(&result);
    }
    // The last row turned this on.
    ForceErrorOnWarning = false;
}

TEST_F(MiscFunctions, CollectorSettingsAndAForcedCollection)
{
    // The fixture does not save this flag, so the test restores it itself.
    const bool savedDoGC = fDoGC;
    Run("gc_enable", {Bool(false)});
    RValue enabled = CallAs("gc_is_enabled", nullptr, {});
    EXPECT_EQ(enabled.Kind(), VALUE_REAL);
    EXPECT_EQ(enabled.val, 0);
    Run("gc_collect", {});
    // The call leaves a pending request in these two globals, even with the collector disabled
    // just before. Both are cleared below so that the request does not outlive the test.
    EXPECT_TRUE(fForceSingleGC);
    EXPECT_EQ(GenToCollect, 3);
    fForceSingleGC = false;
    GenToCollect = 0;
    fDoGC = savedDoGC;

    // Budgets are cut toward zero, so -40.7 reads back as -40. Values beyond 64 bits stop at the
    // nearest end and NaN becomes 0, cases in which a bare C++ cast would be undefined.
    const struct {
        double set;
        int64_t read;
    } budgets[] = {{250, 250}, {-40.7, -40}, {1e300, INT64_MAX}, {-1e300, INT64_MIN}, {NAN, 0}};
    for (const auto& b : budgets) {
        Run("gc_target_frame_time", {Num(b.set)});
        RValue read = CallAs("gc_get_target_frame_time", nullptr, {});
        EXPECT_EQ(read.Kind(), VALUE_INT64);
        EXPECT_EQ(read.v64, b.read) << b.set;
    }
}

} // namespace
