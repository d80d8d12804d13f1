// Breakpoints and stepping, driven the way the debugger link drives them:
// the test's hooks stand where the link's message loop, tick and break
// condition go, and the debug loop runs because a server pointer is set for
// the run (the link's own tests drive it over the wire). Lines come from a
// debug side file written here: every code's source text is "a\nb\nc\nd\n",
// so line n starts at character 2(n-1), and each record maps the first
// word of each line to that character.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <limits>
#include <stdexcept>
#include <optional>
#include <string>
#include <vector>

#include "core/Error.h"
#include "core/MemoryManager.h"
#include "debug/link/DebugLink.h"
#include "gamedata/description/Description.h"
#include "harness/GameHarness.h"
#include "vm/Breakpoints.h"
#include "vm/CallStack.h"
#include "vm/Code.h"
#include "vm/DebugInfo.h"
#include "vm/Exceptions.h"
#include "vm/FunctionTable.h"
#include "vm/Interpreter.h"
#include "vm/InterpreterFixture.h"
#include "vm/TryFunctions.h"
#include "vm/VM.h"
#include "vm/VMBuffer.h"

namespace {

std::string Packed(const std::string& description)
{
    solvane::gamedata::PackResult packed = solvane::gamedata::PackDescription(description, "<test>");
    if (!packed.ok()) throw std::runtime_error(packed.error);
    return std::string(packed.bytes.begin(), packed.bytes.end());
}

// A debug side file: per code index the byte offsets where lines 1, 2, ...
// begin.
std::string DebugFile(const std::vector<std::vector<int>>& lineStarts)
{
    const size_t n = lineStarts.size();
    std::string slots, records, sources, headers;
    for (size_t i = 0; i < n; ++i) {
        slots += " " + std::to_string(i);
        records += "; offset r" + std::to_string(i);
        sources += "; offset h" + std::to_string(i);
    }
    std::string text = "chunk DBGI { u32 " + std::to_string(n) + "; s32" + slots + "; u32 " + std::to_string(n) + records;
    for (size_t i = 0; i < n; ++i) {
        text += "\nlabel r" + std::to_string(i) + "; u32 " + std::to_string(2 * lineStarts[i].size()) + "; u32";
        for (size_t line = 0; line < lineStarts[i].size(); ++line)
            text += " " + std::to_string(lineStarts[i][line]) + " " + std::to_string(2 * line);
    }
    text += " }\nchunk SCPT { u32 " + std::to_string(n) + sources;
    for (size_t i = 0; i < n; ++i) text += "\nlabel h" + std::to_string(i) + "; offset t" + std::to_string(i);
    for (size_t i = 0; i < n; ++i) text += "\nlabel t" + std::to_string(i) + "; bytes \"a\\nb\\nc\\nd\\n\"; u8 0";
    return text + " }\nchunk INST { u32 0 }\n";
}

CCode* CodeNamed(const char* name)
{
    for (CCode* code = pFirstCode; code; code = code->m_pNext)
        if (code->m_pName && std::string(code->m_pName) == name) return code;
    return nullptr;
}

uint32_t* WordOf(const char* codeName, int offset)
{
    CCode* code = CodeNamed(codeName);
    return code ? reinterpret_cast<uint32_t*>(code->m_pVM->m_pBuffer + offset) : nullptr;
}

// Where the running activation stands: "code:line".
std::string Here()
{
    const VMExec* e = pCurrentExec;
    if (!e) return "<none>";
    const int line = VM::DebugLineNumber(VM::DebugInfo(VM_DebugRecord(e), e->curPos), VM_SourceText(e));
    return std::string(VM_CodeName(e)) + ":" + std::to_string(line);
}

std::string CallStackText()
{
    char* text = vmGetCallStack();
    std::string copy = text;
    MemoryManager::Free(text);
    return copy;
}

// The test's stand-in for the debugger link for one run: what to do at each
// stop, and the debug loop switched on while the run lasts.
struct FakeLink {
    std::vector<std::string> stops;
    std::function<int(size_t stop)> atStop;  // answers 1 after recording a step, 0 to resume
    std::function<double(const uint8_t*, uint32_t)> condition;
    int ticks = 0;
    // When the debugger last ticked, as the frame begins (the game's start
    // resets it to the process clock's zero).
    std::optional<int64_t> lastTick;

    inline static FakeLink* s_link = nullptr;
    // A server that serves nothing: the frame's own debugger tick polls it.
    struct NullServer : DbgServer {
        void Process() override {}
    };
    inline static NullServer s_server;

    solvane::harness::RunResult Run(const std::string& description, const std::string& debugFile)
    {
        s_link = this;
        solvane::harness::RunOptions options;
        options.frames = 1;
        if (!debugFile.empty()) options.bundleFiles = {{"games/game.qxdebug", Packed(debugFile)}};
        options.beforeTick = [](int64_t, HeadlessHost&) {
            Function_Replace("@@try_hook@@", F_JSTryHook);
            Function_Replace("@@try_unhook@@", F_JSTryUnHook);
            Function_Replace("@@finish_catch@@", F_JSFinishCatch);
            Function_Replace("@@throw@@", F_JSThrow);
            DebuggerHooks hooks;
            hooks.tickDebugger = [] { ++s_link->ticks; };
            hooks.messageLoop = [] {
                s_link->stops.push_back(Here());
                return s_link->atStop ? s_link->atStop(s_link->stops.size()) : 0;
            };
            hooks.executeBreakCondition = [](const uint8_t* bytes, uint32_t length) {
                return s_link->condition ? s_link->condition(bytes, length) : 1.0;
            };
            VM_SetDebuggerHooks(hooks);
            pServer = &s_server;
            if (s_link->lastTick) DbgLastTickTime = *s_link->lastTick;
        };
        // The frame ends without a debugger: nothing else may read the token.
        options.afterTick = [](int64_t) { pServer = nullptr; };
        solvane::harness::RunResult run;
        vmtest::RunOnScriptThread([&] { run = solvane::harness::RunDescription(description, options); });
        pServer = nullptr;
        VM_SetDebuggerHooks({});
        DebugStepType = -1;
        DoSingleStep = false;
        s_link = nullptr;
        return run;
    }
};

// Changes breakpoints as the link does: code words restored around it.
void WithBreakpoints(const std::function<void()>& change)
{
    VM::ClearBreakpointsFromMemory();
    change();
    VM::WriteBreakpointsToMemory();
}

// The event calls inner twice, then risky, then exits; inner returns 2;
// risky throws inside a try block and catches. Line starts (bytes):
//   ev:    0 call inner | 12 call inner | 24 call risky | 36 print, exit
//   inner: 0 pushi; popnull | 12 pushi; ret
//   risky: 0 try hook | 32 throw | 52 catch | 84 return 7
const char* const kStepGame = R"(
header { version 17; room_order 0 }
scripts { script "inner" code "qbl_Script_inner"; script "risky" code "qbl_Script_risky" }
code {
  entry "qbl_Script_inner" { asm {
    pushi 1; conv.i.v; popnull.v
    pushi 2; conv.i.v; ret.v
  } }
  entry "qbl_Script_risky" { locals 2
  asm {
    pushi -1; conv.i.v; push.i @catch; conv.i.v; call "@@try_hook@@", 2; popnull.v
    pushi 5; conv.i.v; call "@@throw@@", 1; popnull.v
    catch: pop.v.v local.e; call "@@try_unhook@@", 0; popnull.v; call "@@finish_catch@@", 0; popnull.v
    pushi 7; conv.i.v; ret.v
  } }
  entry "qbl_Object_obj_Step_0" { asm {
    call inner, 0; popnull.v
    call inner, 0; popnull.v
    call risky, 0; popnull.v
    push.s "done"; conv.s.v; call show_debug_message, 1; popnull.v
    exit
  } }
}
objects { object "obj" { event step 0 "qbl_Object_obj_Step_0" } }
rooms { room "only" { instance { object 0; id 100001 }; creation_order 100001 } }
)";
const std::vector<std::vector<int>> kStepLines = {{0, 12}, {0, 32, 52, 84}, {0, 12, 24, 36}};

TEST(Breakpoints, StepsIntoOverAndOutThroughCallsAndACatch)
{
    // Each stop answers with the next step kind (-1: resume).
    const std::vector<int> steps = {0, 1, 1, 1, 1, 0, 1, 1, 2, -1};
    FakeLink link;
    std::string stackText;
    link.atStop = [&](size_t stop) {
        if (stop == 2) stackText = CallStackText();
        const int kind = stop <= steps.size() ? steps[stop - 1] : -1;
        if (kind < 0) return 0;
        VM::RecordSingleStep(kind);
        return 1;
    };
    // Stop at the first line that has a source, as a step into ordered with
    // no script running does.
    VM::RecordSingleStep(0);
    const auto run = link.Run(kStepGame, DebugFile(kStepLines));
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(link.stops, (std::vector<std::string>{
                              "qbl_Object_obj_Step_0:1",
                              "qbl_Script_inner:1",         // into the call
                              "qbl_Script_inner:2",         // over: the next line
                              "qbl_Object_obj_Step_0:1",  // over the return: back in the caller
                              "qbl_Object_obj_Step_0:2",
                              "qbl_Object_obj_Step_0:3",  // over a call: not inside it
                              "qbl_Script_risky:1",         // into
                              "qbl_Script_risky:2",
                              "qbl_Script_risky:3",          // over the throw: into the catch
                              "qbl_Object_obj_Step_0:3",  // out: back in the caller
                          }))
        << run.log;
    EXPECT_TRUE(run.Contains("done")) << run.log;
    EXPECT_EQ(DebugStepType, -1);
    // Native code's call-stack text at the stop inside the first call.
    EXPECT_EQ(stackText, "qbl_Script_inner:1\nqbl_Object_obj_Step_0:1\n");
}

TEST(Breakpoints, APauseStopsCodeWithoutDebugInformation)
{
    // The pause flag stops the next instruction wherever it is; the call
    // stack names code without debug information with line -1.
    FakeLink link;
    std::string stackText;
    link.atStop = [&](size_t) {
        stackText = CallStackText();
        return 0;
    };
    DoSingleStep = true;
    const auto run = link.Run(kStepGame, "");
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(link.stops, (std::vector<std::string>{"qbl_Object_obj_Step_0:-1"}));
    EXPECT_EQ(stackText, "qbl_Object_obj_Step_0:-1\n");
    EXPECT_EQ(CallStackText(), "allocated_outside_vm:-1");
}

// A loop that calls inner four times and prints the sum of what it returned:
// a breakpoint on inner's second line meets a condition each time.
const char* const kLoopGame = R"(
header { version 17; room_order 0 }
scripts { script "inner" code "qbl_Script_inner" }
code {
  entry "qbl_Script_inner" { asm {
    pushi 1; conv.i.v; popnull.v
    pushi 2; conv.i.v; ret.v
  } }
  entry "qbl_Object_obj_Step_0" { locals 2
  asm {
    pushi 0; conv.i.v; pop.v.v local.n
    pushi 0; conv.i.v; pop.v.v local.i
    top: push.v local.i; pushi 4; conv.i.v; cmp.lt.v.v; bf end
    push.v local.n; call inner, 0; add.v.v; pop.v.v local.n
    push.v local.i; pushi 1; conv.i.v; add.v.v; pop.v.v local.i
    b top
    end: push.s "sum "; conv.s.v; push.v local.n; call string, 1; add.v.v; call show_debug_message, 1; popnull.v
    exit
  } }
}
objects { object "obj" { event step 0 "qbl_Object_obj_Step_0" } }
rooms { room "only" { instance { object 0; id 100001 }; creation_order 100001 } }
)";
const std::vector<std::vector<int>> kLoopLines = {{0, 12}, {0}};

TEST(Breakpoints, ConditionsDecideEachStopAndTheBreakWordComesBack)
{
    // Per hit: the condition's answer, and whether evaluating it fails.
    struct Hit {
        double value;
        bool fails;
        bool stops;
    };
    const std::vector<Hit> hits = {{0.5, false, false}, {0.6, false, true}, {0.0, true, true}, {0.0, false, false}};
    size_t evaluated = 0;
    FakeLink link;
    std::string condition;
    link.condition = [&](const uint8_t* bytes, uint32_t length) {
        condition.assign(reinterpret_cast<const char*>(bytes), length);
        const Hit& hit = hits.at(evaluated++);
        if (hit.fails) g_CodeErrorOccurred = true;
        return hit.value;
    };
    link.atStop = [&](size_t stop) {
        if (stop == 1) {
            WithBreakpoints([] {
                const uint8_t bytes[] = {'c', 'o', 'n', 'd'};
                EXPECT_TRUE(VM::SetBreakpoint(WordOf("qbl_Script_inner", 12), sizeof bytes, bytes));
            });
        }
        return 0;
    };
    VM::RecordSingleStep(0);
    const auto run = link.Run(kLoopGame, DebugFile(kLoopLines));
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(evaluated, hits.size());
    EXPECT_EQ(condition, "cond");
    std::vector<std::string> expected = {"qbl_Object_obj_Step_0:1"};
    for (const Hit& hit : hits)
        if (hit.stops) expected.push_back("qbl_Script_inner:2");
    EXPECT_EQ(link.stops, expected);
    // The breakpoint's own instruction ran each time: the game's result.
    EXPECT_TRUE(run.Contains("sum 8")) << run.log;
    VM::ClearBreakpointsFromMemory();
    VM::ResetBreakpoints();
    EXPECT_EQ(g_CodeErrorOccurred, false);
}

// A straight run of many instructions: the table's limits and checks, and
// the debugger ticked by count.
std::string LongGame(int repeats)
{
    std::string body;
    for (int i = 0; i < repeats; ++i) body += "pushi 1; conv.i.v; popnull.v\n";
    return R"(
header { version 17; room_order 0 }
code {
  entry "qbl_Object_obj_Step_0" { asm {
    push.d 1.5; conv.d.v; popnull.v
)" + body + R"(    exit
  } }
}
objects { object "obj" { event step 0 "qbl_Object_obj_Step_0" } }
rooms { room "only" { instance { object 0; id 100001 }; creation_order 100001 } }
)";
}

TEST(Breakpoints, TableKeepsOneEntryPerWordAndRefusesWhatIsNotAnInstruction)
{
    FakeLink link;
    link.atStop = [&](size_t) {
        uint32_t* base = WordOf("qbl_Object_obj_Step_0", 0);
        WithBreakpoints([&] {
            // The number's operand words and a word past the code are no
            // instruction; a stray address is not code at all.
            uint32_t stray = 0;
            EXPECT_FALSE(VM::SetBreakpoint(base + 1, 0, nullptr));
            EXPECT_FALSE(VM::SetBreakpoint(base + 2, 0, nullptr));
            EXPECT_FALSE(VM::SetBreakpoint(&stray, 0, nullptr));
            EXPECT_FALSE(VM::SetBreakpoint(nullptr, 0, nullptr));
            // Instruction words after the number: 255 fit, the 256th not.
            for (int i = 0; i < VM::kBreakpointSearchCount; ++i)
                ASSERT_TRUE(VM::SetBreakpoint(base + 3 + i, 0, nullptr)) << i;
            EXPECT_TRUE(VM::SetBreakpoint(base + 3, 0, nullptr));  // already there
            EXPECT_FALSE(VM::SetBreakpoint(base + 3 + 255, 0, nullptr));
            int used = 0;
            for (const VM::Breakpoint& entry : VM::m_breakpoints) used += entry.address != nullptr;
            EXPECT_EQ(used, 255);
            VM::ClearBreakpoint(base + 3);
            EXPECT_TRUE(VM::SetBreakpoint(base + 3 + 255, 0, nullptr));
            VM::ResetBreakpoints();
        });
        return 0;
    };
    VM::RecordSingleStep(0);
    const auto run = link.Run(LongGame(100), DebugFile({{0}}));
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(link.stops.size(), 1u);
}

TEST(Breakpoints, LongRunsTickTheDebuggerByCountAndClock)
{
    // 3 * 30000 + 2 instructions: the count wraps 4 times. With the last
    // tick long ago each wrap ticks; with it just now none does.
    const std::string game = LongGame(30000);
    for (const bool recent : {false, true}) {
        FakeLink link;
        link.lastTick = recent ? std::numeric_limits<int64_t>::max() / 2 : std::numeric_limits<int64_t>::min() / 2;
        InstructionCount = 0;
        const auto run = link.Run(game, DebugFile({{0}}));
        ASSERT_EQ(run.exitStatus, 0) << run.log;
        // Start-up code of the runner may run a few instructions too.
        if (recent)
            EXPECT_EQ(link.ticks, 0);
        else
            EXPECT_EQ(link.ticks, (3 * 30000 + 5) / int(VM::kPollInstructions));
        DbgLastTickTime = 0;
    }
}

} // namespace
