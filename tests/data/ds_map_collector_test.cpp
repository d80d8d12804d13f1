// What a map keeps alive: structs and arrays held as keys or values survive
// collections while the map holds them, also after the map is refilled from
// text or copied, and go once it lets them go.
#include <gtest/gtest.h>

#include "../core/CollectorFixture.h"
#include "core/Array.h"
#include "data/DsMap.h"

namespace {

class DsMapCollector : public CollectorFixture {};

TEST_F(DsMapCollector, KeysAndValuesLiveWhileTheMapHoldsThem)
{
    auto* map = new CDS_Map();
    QXObjectBase* asKey = NewStruct();
    QXObjectBase* asValue = NewStruct();
    CWeakRef* keyWatch = Watch(asKey);
    CWeakRef* valueWatch = Watch(asValue);
    RValue key = ObjectValue(asKey);
    RValue value = ObjectValue(asValue);
    RValue one = OfKind(VALUE_REAL);
    one.val = 1;
    ASSERT_TRUE(map->Add(&key, &one));
    map->Set(&one, &value, nullptr);

    // A copy keeps them too after the original is gone.
    auto* copy = new CDS_Map();
    copy->Assign(map);
    delete map;
    Collect(4);
    EXPECT_TRUE(Alive(keyWatch));
    EXPECT_TRUE(Alive(valueWatch));

    copy->Delete(&key);
    Collect(4);
    EXPECT_FALSE(Alive(keyWatch));
    EXPECT_TRUE(Alive(valueWatch));

    // Refilling from text lets the old values go and keeps the read array.
    ASSERT_TRUE(copy->ReadFromString("93010000010000000000000000000000000000000200000001000000"
                                     "00000000000000000000F03F"));
    Collect(4);
    EXPECT_FALSE(Alive(valueWatch));
    RValue* entry = copy->FindFirst();
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry[1].Kind(), uint32_t(VALUE_ARRAY));
    EXPECT_EQ(entry[1].pRefArray->m_pItems[0].val, 1.0);
    CWeakRef* arrayWatch = Watch(entry[1].pRefArray->m_pHolder);
    delete copy;
    Collect(4);
    EXPECT_FALSE(Alive(arrayWatch));
}

} // namespace
