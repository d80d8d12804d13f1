// What a list keeps alive: structs and arrays stored in it (or read into it
// from text) survive collections while the list holds them, and go once
// it lets them go.
#include <gtest/gtest.h>

#include "../core/CollectorFixture.h"
#include "core/Array.h"
#include "data/DsList.h"

namespace {

class DsListCollector : public CollectorFixture {};

TEST_F(DsListCollector, StoredObjectsLiveWhileTheListHoldsThem)
{
    auto* list = new CDS_List();
    QXObjectBase* object = NewStruct();
    CWeakRef* objectWatch = Watch(object);
    RValue value = ObjectValue(object);
    list->Add(&value);
    RValue array = OfKind(VALUE_ARRAY);
    array.pRefArray = ARRAY_RefAlloc();
    CWeakRef* arrayWatch = Watch(array.pRefArray->m_pHolder);
    list->Insert(0, &array);
    RELEASE_RValue(&array);

    Collect(4);
    EXPECT_TRUE(Alive(objectWatch));
    EXPECT_TRUE(Alive(arrayWatch));

    list->Delete(1);  // the struct
    Collect(4);
    EXPECT_FALSE(Alive(objectWatch));
    EXPECT_TRUE(Alive(arrayWatch));

    list->Clear();
    Collect(4);
    EXPECT_FALSE(Alive(arrayWatch));
    delete list;
}

TEST_F(DsListCollector, ArraysReadFromTextAreKept)
{
    auto* list = new CDS_List();
    // One entry: an array of the numbers 1 and 2.
    ASSERT_TRUE(list->ReadFromString("2F01000001000000020000000200000000000000000000000000F03F"
                                     "000000000000000000000040",
                                     false));
    ASSERT_EQ(list->Size(), 1);
    RValue* entry = list->GetValue(0);
    ASSERT_EQ(entry->Kind(), uint32_t(VALUE_ARRAY));
    CWeakRef* watch = Watch(entry->pRefArray->m_pHolder);
    Collect(4);
    ASSERT_TRUE(Alive(watch));
    EXPECT_EQ(entry->pRefArray->m_length, 2);
    EXPECT_EQ(entry->pRefArray->m_pItems[1].val, 2.0);
    delete list;
    Collect(4);
    EXPECT_FALSE(Alive(watch));
}

} // namespace
