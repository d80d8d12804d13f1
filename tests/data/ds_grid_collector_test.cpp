// What a grid keeps alive: structs stored in its cells, copied into it from
// another grid's region, or read from text, survive collections while the
// grid holds them.
#include <gtest/gtest.h>

#include "../core/CollectorFixture.h"
#include "core/Array.h"
#include "data/DsGrid.h"

namespace {

class DsGridCollector : public CollectorFixture {};

TEST_F(DsGridCollector, StoredObjectsLiveWhileAGridHoldsThem)
{
    auto* source = new CDS_Grid(2, 1);
    QXObjectBase* object = NewStruct();
    CWeakRef* watch = Watch(object);
    RValue value = ObjectValue(object);
    source->SetCell(1, 0, &value);
    Collect(4);
    ASSERT_TRUE(Alive(watch));

    // Only the destination holds it once the source is gone.
    auto* dest = new CDS_Grid(3, 3);
    dest->Grid_Operation(DS_GRID_SET, source, 0, 0, 1, 0, 1, 2);
    delete source;
    dest->Resize(4, 4);
    Collect(4);
    EXPECT_TRUE(Alive(watch));

    RValue zero = OfKind(VALUE_REAL);
    dest->Clear(&zero);
    Collect(4);
    EXPECT_FALSE(Alive(watch));
    delete dest;
}

TEST_F(DsGridCollector, ArraysReadFromTextAreKept)
{
    auto* grid = new CDS_Grid(0, 0);
    // A 1 x 1 grid whose cell is an array of the number 2.
    ASSERT_TRUE(grid->ReadFromString("5B020000" "01000000" "01000000" "02000000" "01000000" "00000000"
                                     "0000000000000040",
                                     false));
    RValue* cell = grid->Cell(0, 0);
    ASSERT_EQ(cell->Kind(), uint32_t(VALUE_ARRAY));
    CWeakRef* watch = Watch(cell->pRefArray->m_pHolder);
    Collect(4);
    ASSERT_TRUE(Alive(watch));
    EXPECT_EQ(cell->pRefArray->m_pItems[0].val, 2.0);
    delete grid;
    Collect(4);
    EXPECT_FALSE(Alive(watch));
}

} // namespace
