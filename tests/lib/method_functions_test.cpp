// `method` from function indices and contexts: unbound methods made once per
// index and kept alive, bound ones made each time, what indices that name
// nothing give, and the contexts that name no instance.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ArrayTestSupport.h"
#include "core/CollectorState.h"
#include "core/GCObjectContainer.h"
#include "core/ScriptRef.h"
#include "vm/FunctionRegistrars.h"
#include "vm/StructRuntime.h"

namespace {

using namespace arraytest;

void F_TestNothing(RValue&, CInstance*, CInstance*, int, RValue*) {}

class MethodFunctions : public mathtest::MathFunctions {
protected:
    void SetUp() override
    {
        InitMathFunctions();
        Function_Add("test_nothing", F_TestNothing, 3, true);
        m_nothing = Function_Find("test_nothing");
    }
    RValue Method(RValue context, RValue function) { return Call("method", {context, function}); }
    static const CScriptRef* MethodIn(const RValue& v)
    {
        if (v.Kind() != VALUE_OBJECT || !v.pObj || v.pObj->m_kind != OBJECT_KIND_SCRIPTREF) return nullptr;
        return static_cast<const CScriptRef*>(v.pObj);
    }
    int m_nothing = -1;
};

TEST_F(MethodFunctions, UnboundMethodsOfAnIndexAreMadeOnceAndKeptAlive)
{
    const RValue first = Method(Undef(), Num(m_nothing));
    const RValue second = Method(Undef(), Num(m_nothing));
    const CScriptRef* method = MethodIn(first);
    ASSERT_NE(method, nullptr);
    EXPECT_EQ(second.pObj, first.pObj);
    EXPECT_TRUE(pGCObjectContainer && pGCObjectContainer->m_pObjects->Contains(first.pObj)) << "never collected";
    EXPECT_EQ(method->m_builtIn, F_TestNothing);
    EXPECT_STREQ(method->m_name, "test_nothing");
    EXPECT_EQ(method->m_boundSelf.Kind(), VALUE_UNSET);

    RValue index = Call("method_get_index", {first});
    EXPECT_EQ(index.Kind(), VALUE_REF);
    EXPECT_EQ(index.v32, m_nothing);

    RValue context;
    SetUndefined(&context);
    JS_NewPlainStruct(&context);
    const RValue bound = Method(context, Num(m_nothing));
    const RValue again = Method(context, Num(m_nothing));
    ASSERT_NE(MethodIn(bound), nullptr);
    EXPECT_NE(bound.pObj, first.pObj);
    EXPECT_NE(again.pObj, bound.pObj) << "bound methods are never shared";
    EXPECT_EQ(MethodIn(bound)->m_boundSelf.pObj, context.pObj);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(MethodFunctions, IndicesThatNameNoFunction)
{
    // Bit 24 set (so is -1): undefined. Past the built-ins with no script or
    // code of that index: a struct without object. Past 500000: an extension
    // function, made once like any other.
    EXPECT_EQ(Method(Undef(), Num(-1)).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Method(Undef(), Num(0x1FFFFFF)).Kind(), VALUE_UNDEFINED);
    const RValue none = Method(Undef(), Num(99999));
    EXPECT_EQ(none.Kind(), VALUE_OBJECT);
    EXPECT_EQ(none.pObj, nullptr);
    const RValue extension = Method(Undef(), Num(500003));
    ASSERT_NE(MethodIn(extension), nullptr);
    EXPECT_EQ(MethodIn(extension)->m_extensionIndex, 3);
    EXPECT_EQ(Method(Undef(), Num(500003)).pObj, extension.pObj);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(MethodFunctions, InstanceContextsThatFindNoInstance)
{
    EXPECT_EQ(Method(Num(12345678), Num(m_nothing)).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Errors(), std::vector<std::string>{"Unable to find instance for id 12345678"});
    // -16 leaves it unbound instead.
    const RValue unbound = Method(Num(-16), Num(m_nothing));
    ASSERT_NE(MethodIn(unbound), nullptr);
    EXPECT_EQ(MethodIn(unbound)->m_boundSelf.Kind(), VALUE_UNSET);
    EXPECT_TRUE(Errors().empty());
}

}  // namespace
