// The built-in function table: registration order gives the index, names
// resolve to the latest registration, and shut-down clears everything.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "core/Error.h"
#include "core/SystemLog.h"
#include "vm/FunctionTable.h"

namespace {

// Registers empty handlers in the process-wide function table and checks the result through
// lookups by name, reads by index and the table's globals. The handlers are not called here; their
// addresses tell which registration an entry holds. The fixture empties the table before and after
// a test, because indices count up from 0 and entries left by another test would shift them.
void HandlerA(RValue&, CInstance*, CInstance*, int, RValue*) {}
void HandlerB(RValue&, CInstance*, CInstance*, int, RValue*) {}

// A fresh table for each test, and the log lines it prints.
class FunctionTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Emptied before the sink goes in, so nothing from this step reaches m_log.
        FINALIZE_Code_Function();
        g_ErrorAborted = false;
        m_previous = SystemLog_SetSink([this](std::string_view line) { m_log += std::string(line) + "\n"; });
    }
    void TearDown() override
    {
        // The test's sink captures this, so it must be replaced before the fixture is destroyed.
        SystemLog_SetSink(std::move(m_previous));
        FINALIZE_Code_Function();
        g_ErrorAborted = false;
    }
    std::string m_log;
    LogSink m_previous;
};

TEST_F(FunctionTable, RegisteredNamesResolveToTheirIndexAndHandlersCanBeReplaced)
{
    Function_Add("alpha", HandlerA, 2, false);
    Function_Add("beta", HandlerA, -1, true);
    int index = 7;
    EXPECT_TRUE(Code_Function_Find("beta", &index));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(Function_Find("alpha"), 0);

    Function_Replace("beta", HandlerB);
    Function_Replace("gamma", HandlerB);  // unknown: nothing changes
    EXPECT_EQ(g_pFunctions[1].f_routine, HandlerB);
    EXPECT_EQ(g_pFunctions[0].f_routine, HandlerA);
    EXPECT_EQ(g_FunctionCount, 2);

    const char* name = nullptr;
    TRoutine routine = nullptr;
    int argc = 99;
    Code_Function_GET_the_function(1, &name, &routine, &argc);
    EXPECT_STREQ(name, "beta");
    EXPECT_EQ(routine, HandlerB);
    EXPECT_EQ(argc, -1);
    // Index 2 equals the count and -1 lies below the table; both must leave the caller's values
    // alone.
    for (int outside : {2, -1}) {
        const char* n = "kept";
        int a = 5;
        Code_Function_GET_the_function(outside, &n, &routine, &a);
        EXPECT_STREQ(n, "kept");
        EXPECT_EQ(a, 5);
    }

    for (const char* unknown : {"gamma", "", static_cast<const char*>(nullptr)}) {
        // Seeded with 7 to show that a failed lookup itself writes -1.
        index = 7;
        EXPECT_FALSE(Code_Function_Find(unknown, &index));
        EXPECT_EQ(index, -1);
    }
    EXPECT_TRUE(m_log.empty()) << m_log;
}

TEST_F(FunctionTable, ASecondRegistrationIsReportedAndWins)
{
    Function_Add("foo", HandlerA, 1, false);
    Function_Add("bar", HandlerA, 1, false);
    Function_Add("foo", HandlerB, 3, false);
    EXPECT_NE(m_log.find("Function_Add being called twice for the same function name foo"), std::string::npos)
        << m_log;
    int index = -1;
    ASSERT_TRUE(Code_Function_Find("foo", &index));
    // The first foo took 0 and bar 1, so the second foo gets 2.
    EXPECT_EQ(index, 2);
    EXPECT_EQ(g_pFunctions[0].f_routine, HandlerA) << "the first entry stays reachable by its index";
    EXPECT_EQ(g_FunctionCount, 3);
}

TEST_F(FunctionTable, GrowsFiveHundredEntriesAtATime)
{
    // Names are not copied: keep them alive for the table.
    static std::deque<std::string> names;
    // A deque's push_back leaves existing strings in place, so the stored c_str pointers stay
    // valid; being static, they also outlive TearDown. Clearing keeps names[i] matched to index i
    // if the test is repeated.
    names.clear();
    for (int i = 0; i < 501; ++i) {
        names.push_back("f" + std::to_string(i));
        Function_Add(names.back().c_str(), i % 2 ? HandlerA : HandlerB, i, false);
        // The 500th entry exactly fills the table; the 501st makes it grow.
        if (i == 499) {
            EXPECT_EQ(g_FunctionCapacity, 500);
        }
    }
    EXPECT_EQ(g_FunctionCapacity, 1000);
    EXPECT_EQ(g_FunctionCount, 501);
    for (int i : {0, 250, 499, 500}) {
        EXPECT_STREQ(g_pFunctions[i].f_name, names[i].c_str());
        EXPECT_EQ(g_pFunctions[i].f_argnumb, i);
        EXPECT_EQ(Function_Find(names[i].c_str()), i);
    }
}

TEST_F(FunctionTable, ShutDownStartsTheNextRegistrationAfresh)
{
    Function_Add("foo", HandlerA, 0, false);
    Function_Add("bar", HandlerA, 0, false);
    FINALIZE_Code_Function();
    EXPECT_EQ(g_FunctionCount, 0);
    EXPECT_EQ(g_pFunctions, nullptr);
    int index = 0;
    EXPECT_FALSE(Code_Function_Find("bar", &index));
    // bar had index 1 before; getting 0 without a duplicate message shows the old names are gone.
    Function_Add("bar", HandlerB, 0, false);
    EXPECT_TRUE(Code_Function_Find("bar", &index));
    EXPECT_EQ(index, 0);
    EXPECT_EQ(m_log.find("twice"), std::string::npos) << m_log;
}

} // namespace
