// A sequence class's shared prototype holds its properties under the slots
// of the variable names as they stood when it was made; new name tables (the
// next game's) make it again, so the properties are found by name there.
#include <gtest/gtest.h>

#include "core/CollectorHooks.h"
#include "core/VariableSlots.h"
#include "sequence/SequenceTracks.h"

namespace {

TEST(SequencePrototypes, NewVariableNameTablesMakeThePrototypeAgain)
{
    auto* before = new CSequenceSequenceTrack();
    AddGlobalObject(before);
    ASSERT_NE(before->m_prototype, nullptr);
    EXPECT_NE(before->m_prototype->FindValue("keyframes"), nullptr);

    // The next game's tables: the names get other slots ("keyframes" is
    // asked for after a name that takes its old slot).
    Code_Variable_Init(0, 16, 0);
    Code_Variable_FindAlloc_Slot_From_Name(nullptr, "a_name_of_the_next_game");
    auto* after = new CSequenceSequenceTrack();
    AddGlobalObject(after);
    ASSERT_NE(after->m_prototype, nullptr);
    EXPECT_NE(after->m_prototype, before->m_prototype);
    EXPECT_NE(after->m_prototype->FindValue("keyframes"), nullptr);

    RemoveGlobalObject(before);
    RemoveGlobalObject(after);
    FINALIZE_Code_Variable();
}

} // namespace
