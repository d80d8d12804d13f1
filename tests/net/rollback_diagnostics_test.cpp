// The rollback diagnostics as a developer reads them on the console: the
// dead-reference warning, state summaries and dumps, and the field-by-field
// report of two states of one frame.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "RollbackGame.h"
#include "core/Array.h"
#include "core/ResultArrays.h"
#include "net/bindings/RollbackDiagnostics.h"
#include "net/bindings/RollbackStateFormat.h"
#include "vm/StructRuntime.h"

using namespace rbtest;

namespace {

// A whole state as the listener lays it out: frame, room, instances.
std::vector<uint8_t> StateNow(uint64_t frame)
{
    // Bytes 0 to 7 take the frame number and bytes 8 to 11 stay zero as the room. The saved
    // instances are appended behind these twelve.
    std::vector<uint8_t> state(12, 0);
    memcpy(state.data(), &frame, 8);
    std::vector<int32_t> ids;
    Rollback::SaveManagedInstances(state, ids);
    return state;
}

// The console lines between the report's header and footer.
std::vector<std::string> Report(const solvane::harness::RunResult& run, const char* header, const char* footer)
{
    // Both the header and the footer are part of the result, and reading stops at the first
    // footer, so with several reports in the log only the first is returned. Without a header the
    // result is empty.
    std::vector<std::string> out;
    bool in = false;
    for (std::string line : run.lines) {
        while (!line.empty() && line.back() == '\n') line.pop_back();
        if (line == header) in = true;
        if (in) out.push_back(line);
        if (in && line == footer) break;
    }
    return out;
}

} // namespace

TEST(RollbackDiagnostics, DifferencesAreNamedFieldByField)
{
    // Kept outside the lambda because the expected text, checked after the run, needs the length
    // of the state.
    int equalLength = 0;
    const auto run = RunInside([&] {
        CInstance* a = Inst(100001);
        a->Add("hp", 1.0, 0);
        RValue arr;
        // Both variables get the same array, not two equal ones. That sharing is what the second
        // report must find broken.
        CreateArray(&arr, 2, 5.0, 6.0);
        a->Add("one", arr, 0);
        a->Add("two", arr, 0);
        RELEASE_RValue(&arr);
        const std::vector<uint8_t> base = StateNow(7);
        equalLength = int(base.size());
        // A state compared with itself names no field. The byte position reported is then the full
        // length, meaning that the scan met no difference before the end.
        Rollback::DumpDiff().Show(base.data(), int(base.size()), base.data(), int(base.size()));

        // One change for each kind of data: a built-in field, a variable and an alarm. The frame
        // stays 7 in both states, so it adds no difference of its own.
        a->x = 11;
        a->Add("hp", 2.0, 0);
        a->m_Alarms[5] = 9;
        // The same numbers, no longer one shared array.
        RValue copy;
        CreateArray(&copy, 2, 5.0, 6.0);
        a->Add("two", copy, 0);
        RELEASE_RValue(&copy);
        const std::vector<uint8_t> rollback = StateNow(7);
        // Marks where the first report ends, because both have the same header and footer.
        DebugConsoleOutput("-- second report --\n");
        Rollback::DumpDiff().Show(base.data(), int(base.size()), rollback.data(), int(rollback.size()));
    });
    const auto first = Report(run, "============= Diff =============", "=========== End Diff ===========");
    EXPECT_EQ(first, (std::vector<std::string>{"============= Diff =============",
                                                "Diff at byte position " + std::to_string(equalLength),
                                                "=========== End Diff ==========="}));
    std::vector<std::string> second;
    const int from = run.LineOf("-- second report --");
    ASSERT_GE(from, 0);
    for (size_t i = size_t(from) + 1; i < run.lines.size(); ++i) {
        std::string line = run.lines[i];
        while (!line.empty() && line.back() == '\n') line.pop_back();
        second.push_back(line);
        if (line == "=========== End Diff ===========") break;
    }
    // Compares whole lines, so extra text before or after the expected words fails as well.
    const auto has = [&](const std::string& text) {
        return std::find(second.begin(), second.end(), text) != second.end();
    };
    EXPECT_TRUE(has("Instance 0 (mgr) diff in i_x: 10.000000 11.000000")) << run.log;
    // An alarm that is not set is stored as -1, hence "-1 9" for the one just set to 9.
    EXPECT_TRUE(has("Instance 0 (mgr) diff in timer[]: -1 9"));
    EXPECT_TRUE(has("Instance 0 (mgr) diff in varMap.hp: 1.000000 2.000000"));
    // Both elements of the array the base shares meet a cell seen before.
    EXPECT_EQ(std::count(second.begin(), second.end(),
                         "Instance 0 (mgr) diff in graph structure: orig instance seen: 1 rollback instance seens: 0"),
              2);
    // The footer must come last; if it were missing, the loop above would have run to the end of
    // the log.
    EXPECT_EQ(second.back(), "=========== End Diff ===========");
}

TEST(RollbackDiagnostics, PersistentInstancesAreWarnedOfDeadReferences)
{
    const char* warning = "Warning! Object referenced in variable 'target' does not exist in the current room.";
    const auto run = RunInside([&] {
        CInstance* a = Inst(100001);
        CInstance* b = Inst(100002);
        // An array holding itself and a reference to the unmanaged instance.
        for (CInstance* i : {a, b}) {
            RValue loop, ref;
            CreateArray(&loop, 2, 0.0, 0.0);
            // The array's first cell is the array itself, so the check has to notice cells it has
            // already visited or it would never finish. The reference it should find sits in the
            // second cell, behind that loop.
            ASSIGN_RValue(&loop.pRefArray->m_pItems[0], &loop);
            SetRef(&ref, REF_INSTANCE, 100003);
            ASSIGN_RValue(&loop.pRefArray->m_pItems[1], &ref);
            i->Add("target", loop, 0);
            RELEASE_RValue(&loop);
        }
        DebugConsoleOutput("-- not persistent --\n");
        Rollback::Check_Dead_Refs();
        // Only the first instance becomes persistent. The other holds an equal array and must stay
        // silent in both passes.
        a->m_InstanceFlags |= INSTANCE_PERSISTENT;
        DebugConsoleOutput("-- persistent --\n");
        Rollback::Check_Dead_Refs();
        DebugConsoleOutput("-- done --\n");
    });
    const int quiet = run.LineOf("-- not persistent --");
    const int loud = run.LineOf("-- persistent --");
    const int done = run.LineOf("-- done --");
    // A marker that is not found gives a negative line number, so this has to hold before the
    // numbers are used as indexes.
    ASSERT_TRUE(quiet >= 0 && loud > quiet && done > loud);
    int warnings = 0;
    for (int i = quiet; i < done; ++i) {
        if (run.lines[size_t(i)].find(warning) == std::string::npos) continue;
        EXPECT_GT(i, loud);
        ++warnings;
    }
    // One warning in all: none before the flag was set, none for the instance without it, and no
    // repeat caused by the array that contains itself.
    EXPECT_EQ(warnings, 1);
}

TEST(RollbackDiagnostics, SummaryAndDumpShowTheState)
{
    const auto run = RunInside([&] {
        const std::vector<uint8_t> state = StateNow(3);
        Rollback::log_game_state_summary(state.data(), int(state.size()));
        std::vector<uint8_t> bytes(64);
        // The first 16 bytes stay zero, so the state reads as frame 0 and room 0 with no
        // instances. The others hold their own index, so a byte shifted or left out shows in the
        // dump.
        for (size_t i = 16; i < bytes.size(); ++i) bytes[i] = uint8_t(i);  // no instances
        DebugConsoleOutput("-- dump --\n");
        Rollback::log_game_state(bytes.data(), int(bytes.size()));
    });
    EXPECT_TRUE(run.Contains("** state summary **\ncurrent frame: 3, current room: 0\n")) << run.log;
    // Three instances are listed, two of "mgr" and one of "other_mgr"; the unmanaged one in the
    // room is not part of the state.
    EXPECT_TRUE(run.Contains("number of instances: 3\n- mgr, x: 10.000000, y: 20.000000\n- mgr, x: 30.000000, y: 40.000000\n- other_mgr, x: 70.000000, y: 80.000000\n"));
    // 64 bytes: two full lines of 32.
    std::string line1, line2;
    // Two digits, a space and the terminating zero. The space after the last byte belongs to the
    // expected line too.
    char hex[4];
    for (int i = 0; i < 32; ++i) {
        snprintf(hex, sizeof hex, "%02x ", i < 16 ? 0 : i);
        line1 += hex;
        snprintf(hex, sizeof hex, "%02x ", i + 32);
        line2 += hex;
    }
    const int dump = run.LineOf("-- dump --");
    const int first = run.LineOf(line1);
    ASSERT_GT(first, dump) << run.log;
    // The second line, bytes 20 to 3f in hex, must follow the first directly, with nothing printed
    // between them.
    EXPECT_EQ(run.LineOf(line2), first + 1);
}
