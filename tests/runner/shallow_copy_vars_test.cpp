// Copying a struct's variables into a new instance: values are copied, and
// a method bound to the struct becomes a method bound to the receiver, while
// the struct keeps its own (it may make another instance).
#include <gtest/gtest.h>

#include "../core/ObjectModelFixture.h"
#include "core/ScriptRef.h"
#include "room/InstanceCommands.h"

namespace {

class ShallowCopy : public ObjectModelFixture {};

void Nothing(RValue&, CInstance*, CInstance*, int, RValue*) {}

QXObjectBase* BoundSelfOf(QXObjectBase* holder, const char* name)
{
    const RValue* cell = holder->FindValue(name);
    if (!cell || cell->Kind() != VALUE_OBJECT || !cell->pObj || cell->pObj->m_kind != OBJECT_KIND_SCRIPTREF) return nullptr;
    const RValue& bound = static_cast<CScriptRef*>(cell->pObj)->m_boundSelf;
    return bound.Kind() == VALUE_OBJECT ? bound.pObj : nullptr;
}

TEST_F(ShallowCopy, MethodsBoundToTheSourceAreReboundPerReceiver)
{
    QXObjectBase* source = NewStruct();
    source->Add("hp", 5.0, 7);
    RValue args[2] = {Struct(source), Struct(JS_SetupFunction(Nothing, 0, false))};
    RValue bound;
    SetUndefined(&bound);
    F_Method(bound, nullptr, nullptr, 2, args);
    source->Add("act", bound, 7);
    QXObjectBase* other = NewStruct();
    RValue elsewhere[2] = {Struct(other), args[1]};
    RValue foreign;
    SetUndefined(&foreign);
    F_Method(foreign, nullptr, nullptr, 2, elsewhere);
    source->Add("foreign", foreign, 7);

    QXObjectBase* first = NewStruct();
    QXObjectBase* second = NewStruct();
    ShallowCopyVars(first, source);
    ShallowCopyVars(second, source);

    EXPECT_EQ(first->FindValue("hp")->val, 5);
    EXPECT_EQ(BoundSelfOf(first, "act"), first);
    EXPECT_EQ(BoundSelfOf(second, "act"), second) << "the source can be used again";
    EXPECT_EQ(BoundSelfOf(source, "act"), source);
    EXPECT_EQ(BoundSelfOf(first, "foreign"), other) << "methods bound elsewhere are shared";
    EXPECT_EQ(first->FindValue("foreign")->pObj, source->FindValue("foreign")->pObj);
}

} // namespace
