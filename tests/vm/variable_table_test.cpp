// Variable names and slots: first-seen numbering from 100000, lookups that
// allocate and lookups that do not, and the old format's separate list.
#include <gtest/gtest.h>

#include <string>

#include "core/GameFile.h"
#include "core/HashMap.h"
#include "vm/VariableTable.h"
#include "vm/VmModule.h"

namespace {

class VariableTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_savedFormat = g_SubFunctionFormat;
        g_SubFunctionFormat = true;
        Code_Variable_Init(0, 8, 0);
    }
    void TearDown() override
    {
        Code_Variable_ResetOldFormat();
        // No tables outlive the test, as none outlive a game.
        FINALIZE_Code_Variable();
        g_SubFunctionFormat = m_savedFormat;
    }
    bool m_savedFormat = false;
};

TEST_F(VariableTable, NamesTakeSlotsInFirstSeenOrder)
{
    // A global hp, an instance hp and a global boost: one slot per name.
    EXPECT_EQ(Code_Variable_Find_Set("hp", -5, 0), 100000);
    EXPECT_EQ(Code_Variable_Find_Set("hp", -1, 0), 100000);
    EXPECT_EQ(Code_Variable_Find_Set("boost", -5, 1), 100001);
    EXPECT_STREQ(Code_Variable_Find_Name(-1, 100001), "boost");
    EXPECT_STREQ(Code_Variable_Find_Name(-1, 100002), "<unknown variable>");
    EXPECT_STREQ(Code_Variable_Find_Name(-1, -1), "<unknown built-in variable>");

    // A fresh load numbers from 100000 again.
    Code_Variable_Init(0, 4, 0);
    EXPECT_EQ(Code_Variable_Find_Set("boost", -5, 0), 100000);
    EXPECT_EQ(Code_Variable_Find_Slot_From_Name(nullptr, "hp"), -1);
}

TEST_F(VariableTable, LookupsWithAndWithoutAllocation)
{
    Code_Variable_Find_Set("hp", -1, 0);
    EXPECT_EQ(Code_Variable_Find_Slot_From_Name(nullptr, "never_seen"), -1);
    EXPECT_EQ(Code_Variable_Find_Slot_From_Local_Name("never_seen"), -1);
    EXPECT_EQ(VarNamesInstance.m_used, 1) << "a lookup without allocation records nothing";

    const int made = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "made_at_run_time");
    EXPECT_EQ(made, 100001);
    EXPECT_EQ(Code_Variable_FindAlloc_Slot_From_Name(nullptr, "made_at_run_time"), made);
    EXPECT_EQ(Code_Variable_Find_Slot_From_Name(nullptr, "made_at_run_time"), made);
    EXPECT_EQ(Code_Variable_Find_Slot_From_Local_Name("hp"), 100000);

    // The debugger's kinds: 0, 1, 2 and 4 see game variables, 3 and others built-ins only.
    const struct {
        int kind;
        int slot;
    } kinds[] = {{0, 100000}, {1, 100000}, {2, 100000}, {3, -1}, {4, 100000}, {5, -1}, {-1, -1}};
    for (const auto& k : kinds) EXPECT_EQ(New_Code_Variable_Find("hp", k.kind), k.slot) << "kind " << k.kind;

    InsertToInstanceVarLookup("alias", 100000);
    InsertToInstanceVarLookup("alias", 100001);
    EXPECT_EQ(Code_Variable_Find_Slot_From_Local_Name("alias"), 100001) << "a second insert replaces the slot";
}

TEST_F(VariableTable, TheNameListGrowsByHalfPlusOne)
{
    for (int i = 0; i < 8; ++i) Code_Variable_FindAlloc_Slot_From_Name(nullptr, ("v" + std::to_string(i)).c_str());
    EXPECT_EQ(VarNamesInstance.m_length, 8);
    Code_Variable_FindAlloc_Slot_From_Name(nullptr, "v8");
    EXPECT_EQ(VarNamesInstance.m_length, 13);
    for (int i = 9; i < 14; ++i) Code_Variable_FindAlloc_Slot_From_Name(nullptr, ("v" + std::to_string(i)).c_str());
    EXPECT_EQ(VarNamesInstance.m_length, 20);
    EXPECT_STREQ(Code_Variable_Find_Name(-1, 100013), "v13");
    EXPECT_STREQ(Code_Variable_Find_Name(-1, 100000), "v0");

    // The variable chunk sizes the list for its records; a chunk too short
    // for any still leaves room for names made at run time.
    Code_Variable_Init(0, 0, 0);
    EXPECT_EQ(Code_Variable_FindAlloc_Slot_From_Name(nullptr, "late"), 100000);
    EXPECT_EQ(Code_Variable_Find_Set("later", 0, 0), 100001);
}

TEST_F(VariableTable, OldFormatKeepsItsOwnList)
{
    g_SubFunctionFormat = false;
    EXPECT_EQ(Code_Variable_Find("a"), 100000);
    EXPECT_EQ(Code_Variable_Find("b"), 100001);
    EXPECT_EQ(Code_Variable_Find("a"), 100000);
    EXPECT_STREQ(Code_Variable_Find_Name(-1, 100001), "b");
    EXPECT_STREQ(Code_Variable_Find_Name(-1, 100002), "<unknown variable>");
    Code_Variable_ResetOldFormat();
    EXPECT_EQ(Code_Variable_Find("b"), 100000);
}

} // namespace
