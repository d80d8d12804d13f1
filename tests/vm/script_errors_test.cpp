// Script errors: their texts (header, position, call stack), suppression,
// the state they leave behind, warnings, and an uncaught error ending a game.
#include "InterpreterFixture.h"

#include <functional>

#include "gamedata/GameDataWriter.h"
#include "object/ObjectModule.h"
#include "room/RoomTable.h"
#include "runner/FrameLoop.h"
#include "runner/GameLife.h"
#include "vm/JavaScriptFunctions.h"

// These two globals feed the shader headers: ShaderErrorName supplies the ShaderName line, and
// ShaderVorP picks the wording, Vertex for 0 and Fragment for 1.
extern const char* ShaderErrorName;
extern int32_t ShaderVorP;

namespace vmtest {
namespace {

// Each test gets a fresh VM with the JavaScript functions set up and the index of "$ERROR" at
// hand, which the bytecode calls to raise an error from inside a running script.
class ScriptErrorsTest : public VmTest {
protected:
    void SetUp() override
    {
        VmTest::SetUp();
        InitJavaScriptFunctions();
        // Looked up only after InitJavaScriptFunctions has run, and kept because the assembled
        // Call instructions take a function index, not a name.
        m_error = Function_Find("$ERROR");
    }
    void TearDown() override
    {
        // Error headers are built from these globals, so a leftover value would change the text
        // another test expects. All zeros reads as action number 1 of the Create Event.
        Current_Event_Type = 0;
        Current_Event_Number = 0;
        Current_Object = 0;
        Current_Action_Index = 0;
        ForceErrorOnWarning = false;
        VmTest::TearDown();
    }
    int m_error = -1;
};

// Gives code a debug record over pairs (borrowed, as the loader's are) and
// its source text.
void AttachDebugRecord(CCode* code, int32_t (&pairs)[2], const char* source)
{
    // The record goes to the code object and is not freed here. It points straight into the
    // caller's pairs array, so that array has to outlive the code; the tests declare pairs before
    // the TestCode for this reason.
    auto* record = new VMBuffer();
    record->m_pBuffer = reinterpret_cast<uint8_t*>(pairs);
    record->m_size = int32_t(sizeof pairs);
    record->m_borrowsWords = true;
    code->m_pVMDebugInfo = record;
    code->m_pSource = source;
}

// Raises the message directly, with no bytecode running, and returns the record by value, since
// the exception that owns it ends with the handler. If nothing is thrown, the test is marked
// failed and an empty record comes back.
QXErrorRecord Raise(const char* message)
{
    try {
        QXErrorC(message);
    } catch (const QXQBLException& e) {
        return *e.Error();
    }
    ADD_FAILURE() << "not thrown";
    return {};
}

TEST_F(ScriptErrorsTest, HeaderNamesTheEventOrCode)
{
    RunOnScriptThread([&] {
        // Read at run time, so the expected room header follows whichever room the fixture has
        // made current.
        const std::string room = Room_Name(g_CurrentRoomIndex);
        // One row per header form. The printed action number is the index plus one, so action 2
        // gives "action number 3". The event number is appended as it stands: type 3 with number 0
        // reads "Step Event0".
        struct Case {
            const char* name;
            int type, number, object, action;
            std::string header;
        } cases[] = {
            {"outside events", 0, 0, 0, 0, "ERROR in action number 1\nof Create Event for object <undefined>:\nboom"},
            {"step event, action 2", 3, 0, 0, 2, "ERROR in action number 3\nof  Step Event0 for object <undefined>:\nboom"},
            {"alarm", 2, 4, 0, 0, "ERROR in action number 1\nof Alarm Event for alarm 4 for object <undefined>:\nboom"},
            {"time line step 5", 100000, 5, 0, 0, "ERROR in action number 1\nat time step5 of time line <undefined>:\nboom"},
            {"vertex shader", -1, 0, 0, 0, "FATAL ERROR in Vertex Shader compilation\n\nShaderName: sh\n\n\nboom\n"},
            {"room creation code", -2, -1, -1, 0, "FATAL ERROR in Room Creation Code for room " + room + "\n\n\nboom\n"},
        };
        ShaderErrorName = "sh";
        for (const Case& c : cases) {
            Current_Event_Type = c.type;
            Current_Event_Number = c.number;
            Current_Object = c.object;
            Current_Action_Index = c.action;
            const QXErrorRecord e = Raise("boom");
            // The long message is the header and text plus one closing newline, while the short
            // message stays exactly what was raised.
            EXPECT_EQ(e.longMessage, c.header + "\n") << c.name;
            EXPECT_EQ(e.message, "boom");
            EXPECT_EQ(e.script, "unknown") << "no code runs";
            EXPECT_TRUE(e.stacktrace.empty());
        }
        ShaderVorP = 1;
        Current_Event_Type = -1;
        EXPECT_EQ(Raise("x").longMessage, "FATAL ERROR in Fragment Shader compilation\n\nShaderName: sh\n\n\nx\n\n");
        // TearDown does not touch the shader globals, so they are put back here.
        ShaderVorP = 0;
        ShaderErrorName = nullptr;
    });
}

TEST_F(ScriptErrorsTest, PositionAndCallStackOfTheRunningCode)
{
    RunOnScriptThread([&] {
        // outer -> script inner -> "$ERROR"(argument 0 of outer), then a
        // message holding a % (a text, never a format).
        TestCode inner(Asm().Arg(0).Call(m_error, 1).Ret(), "inner", 1);
        Script(0, inner, "inner");
        TestCode outer(Asm().Arg(0).CallScript(0, 1).Ret(), "outer", 1);
        const QXErrorRecord e = RunFailing(outer, {Str("100% wrong")});
        EXPECT_EQ(e.message, "100% wrong");
        // Without a debug record the position line carries just the code's name, and the line
        // number is reported as -1.
        EXPECT_EQ(e.longMessage,
                  "ERROR in action number 1\nof Create Event for object <undefined>:\n100% wrong\nat inner\n");
        EXPECT_EQ(e.script, "inner");
        EXPECT_EQ(e.line, -1);
        // Frames run from the innermost outwards. The failing frame shows its line even when it is
        // -1; a caller without debug information shows only its name.
        EXPECT_EQ(e.stacktrace, (std::vector<std::string>{"inner (line -1)", "outer"}));
    });
}

TEST_F(ScriptErrorsTest, DebugInformationGivesLineSourceAndActionNumber)
{
    RunOnScriptThread([&] {
        // Line 3 follows a directive (read from the second character of line 2)
        // naming event code whose trailing digits are the action number.
        static const char source[] = "x\n #line qbl_Object_obj_player_Step_0_12 10\nshow(1);\n";
        // Finds the "s" of show(1), because the directive before it holds only a capital S. A
        // lower-case s added earlier in the source would move the position and break the expected
        // line.
        const int32_t position = int32_t(strchr(source, 's') - source);
        // A single pair ties code offset 0 to that source position, so an error anywhere in this
        // short code resolves to the show(1) line.
        int32_t pairs[2] = {0, position};
        TestCode code(Asm().Arg(0).Call(m_error, 1).Ret(), "qbl_Object_obj_player_Step_0", 1);
        AttachDebugRecord(code.code(), pairs, source);
        const QXErrorRecord e = RunFailing(code, {Str("boom")});
        EXPECT_EQ(e.longMessage, "ERROR in action number 12\nof Create Event for object <undefined>:\nboom\n"
                                 " at qbl_Object_obj_player_Step_0_12 (line 11) - show(1);\n");
        EXPECT_EQ(e.script, "qbl_Object_obj_player_Step_0_12");
        EXPECT_EQ(e.line, 11);
        EXPECT_EQ(e.stacktrace, std::vector<std::string>{"qbl_Object_obj_player_Step_0_12 (line 11)"});
    });
}

TEST_F(ScriptErrorsTest, EachScriptFrameNamesItsOwnCaller)
{
    RunOnScriptThread([&] {
        // outer (with debug information) -> middle -> inner -> "$ERROR": every
        // caller line comes from that caller's own code, its line and source
        // text from its own debug record at the frame's return position.
        static const char source[] = "a\nb\nshow(1);\n";
        int32_t pairs[2] = {0, int32_t(strchr(source, 's') - source)};
        TestCode inner(Asm().Arg(0).Call(m_error, 1).Ret(), "inner", 1);
        Script(0, inner, "inner");
        TestCode middle(Asm().Arg(0).CallScript(0, 1).Ret(), "middle", 1);
        Script(1, middle, "middle");
        TestCode outer(Asm().Arg(0).CallScript(1, 1).Ret(), "outer", 1);
        AttachDebugRecord(outer.code(), pairs, source);
        // The second round must give the same trace, which shows that the first error left no
        // frames behind.
        for (int round = 0; round < 2; ++round) {
            const QXErrorRecord e = RunFailing(outer, {Str("boom")});
            EXPECT_EQ(e.script, "inner");
            EXPECT_EQ(e.stacktrace,
                      (std::vector<std::string>{"inner (line -1)", "middle", "outer (line 3) - show(1);"}))
                << "round " << round;
        }
    });
}

TEST_F(ScriptErrorsTest, ErrorsLeaveNoActivationBehind)
{
    RunOnScriptThread([&] {
        // Only script 0 is registered, so calling 7 fails two frames deep, while inner still holds
        // an argument.
        TestCode inner(Asm().Arg(0).PopNull().CallScript(7, 0).Ret(), "inner", 1);
        Script(0, inner, "inner");
        TestCode outer(Asm().Arg(0).CallScript(0, 1).Ret(), "outer", 1);
        RValue text = Str("kept");
        RefString* record = text.pRefString;
        // A marker value: the run changes the count for its own frames, and finding 3 again
        // afterwards proves it was restored during unwinding.
        ArgumentCount = 3;
        pCurrentArgs = nullptr;

        EXPECT_EQ(RunFailing(outer, {text}).message, "call to non-existent script\n");
        EXPECT_EQ(pCurrentExec, nullptr);
        EXPECT_EQ(ArgumentCount, 3);
        // One reference means only the local text still holds the string.
        EXPECT_EQ(record->m_refCount, 1) << "the script frame's argument was released";

        // Suppressed: the activation stops, its frames unwind, no result.
        fSuppressErrors = true;
        RValue r = Run(outer, {text});
        EXPECT_EQ(Show(r), "unset");
        EXPECT_TRUE(g_CodeErrorOccurred);
        EXPECT_EQ(pCurrentExec, nullptr);
        EXPECT_EQ(record->m_refCount, 1);
        // Cleared by hand so that the next check can pass only if QXError sets the flag itself.
        g_CodeErrorOccurred = false;
        QXError("quiet");
        EXPECT_TRUE(g_CodeErrorOccurred) << "a suppressed error only sets the flag";
        // TearDown does not reset this, and the run below needs its error to be thrown again.
        fSuppressErrors = false;

        // An error inside a built-in leaves no running built-in behind.
        TestCode direct(Asm().Arg(0).Call(m_error, 1).Ret(), "direct", 1);
        RunFailing(direct, {text});
        EXPECT_EQ(pFunction, nullptr);
        ArgumentCount = 0;
        // Drops the local's own reference, the last one according to the counts checked above.
        RELEASE_RValue(&text);
    });
}

TEST_F(ScriptErrorsTest, WarningsPrintOrRaise)
{
    RunOnScriptThread([&] {
        QXWarning("careful %d", 3);
        EXPECT_EQ(Printed(), "Warning! - <unknown>(0) : careful 3\n");
        ForceErrorOnWarning = true;
        try {
            // The percent sign arrives through an argument, so the finished text must not be
            // formatted a second time on its way into the error.
            QXWarning("%s", "50% off");
            ADD_FAILURE() << "not raised";
        } catch (const QXQBLException& e) {
            EXPECT_EQ(e.Error()->message, "50% off");
        }
    });
}

// A plain TEST, because the harness runs a whole game from its description instead of using the
// fixture's VM.
TEST(ScriptErrorsEndTheGame, UncaughtErrorIsFramedAndExitsWithOne)
{
    RunOnScriptThread([&] {
        // The game's code entry calls a script that does not exist; a step
        // function runs it in the second frame.
        static const char* const kGame = R"(
            header { version 17 }
            variables { global "unused" }
            code { entry "qbl_Script_boom" { words 0x59020000 100005 0x1C050000 } }
        )";
        solvane::harness::RunOptions options;
        options.frames = 5;
        options.afterTick = [](int64_t frame) {
            // Installs the failing step function once, after the tick numbered 1, so the game has
            // already been running normally when the error strikes.
            if (frame != 1) return;
            SetStepFunction([](DefaultSteps&) {
                CCode code(0, false);
                RValue result;
                SetUndefined(&result);
                Code_Execute(nullptr, nullptr, &code, &result, 0);
            });
        };
        const auto r = solvane::harness::RunDescription(kGame, options);
        const std::string rule(92, '#');
        EXPECT_EQ(r.exitStatus, 1) << r.log;
        // The blank line after the message arises because the message itself ends in a newline and
        // the position line starts on a new one. The call stack follows the closing rule.
        EXPECT_TRUE(r.Contains("ERROR!!! :: " + rule +
                               "\nERROR in action number 1\nof Create Event for object <undefined>:\n"
                               "call to non-existent script\n\nat qbl_Script_boom\n" +
                               rule + "\nqbl_Script_boom (line -1)\n"))
            << r.log;
    });
}

} // namespace
} // namespace vmtest
