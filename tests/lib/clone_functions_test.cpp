// Deep copies of values: arrays and structs duplicated to a depth, shared
// and cyclic containers kept shared and cyclic, methods re-bound to the
// clones of their structs, and the kinds that are only shared or refused.
#include <string>
#include <utility>
#include <vector>

#include "core/Array.h"
#include "core/GameFile.h"
#include "core/ObjectBase.h"
#include "core/ObjectServices.h"
#include "core/ScriptRef.h"
#include "core/ValuePool.h"
#include "lib/MiscFamilies.h"
#include "object/Instance.h"
#include "string_test_support.h"
#include "vm/BuiltinVariables.h"
#include "vm/VariableTable.h"

namespace {

using namespace string_test;

// Fills the three fields of a value by hand around an existing object pointer. No assign or retain
// routine runs, so two values made from one pointer simply name the same object.
RValue ObjectValue(QXObjectBase* object)
{
    RValue v;
    v.pObj = object;
    v.flags = 0;
    v.kind = VALUE_OBJECT;
    return v;
}

// Fixture that puts the variable table and the clone built-ins on top of the string-call fixture.
// Its helpers build arrays, structs and bound methods directly, so a test can compare raw pointers
// to tell a duplicate from a shared container.
class CloneFunctions : public StringCalls {
protected:
    void SetUp() override
    {
        StringCalls::SetUp();
        Code_Variable_Init(0, 0, 0);
        // The flag is global and outlives the test, so its old value is kept here and put back in
        // TearDown; otherwise later tests would inherit true.
        m_savedFormat = std::exchange(g_SubFunctionFormat, true);
        AddCloneFunctions();
    }
    void TearDown() override
    {
        StringCalls::TearDown();
        FINALIZE_Code_Variable();
        g_SubFunctionFormat = m_savedFormat;
    }
    static RValue NewStruct() { return ObjectValue(QXObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT)); }
    // Builds an array that takes over the references in elements: each value is stored and then
    // released here. A test that still needs its own handle to an element passes Copy(element)
    // instead.
    static RValue Arr(std::vector<RValue> elements)
    {
        RValue a;
        a.pRefArray = ARRAY_RefAlloc();
        a.flags = 0;
        a.kind = VALUE_ARRAY;
        // Runs from the last index to the first, so three elements are written as 2, 1, 0 and the
        // first write already reaches the final length. The test before the decrement keeps the
        // unsigned index from wrapping, and an empty vector writes nothing.
        for (size_t i = elements.size(); i-- > 0;) {
            SET_RValue_Array(&a, &elements[i], nullptr, int32_t(i));
            RELEASE_RValue(&elements[i]);
        }
        return a;
    }
    // Takes over the reference in value just as Arr does: the struct stores it and the local
    // handle is released. The name is turned into a slot first, and one is allocated if the name
    // is new.
    static void SetMember(const RValue& s, const char* name, RValue value)
    {
        Variable_SetValue_Direct(s.pObj, Code_Variable_FindAlloc_Slot_From_Name(nullptr, name), ARRAY_INDEX_NO_INDEX, &value);
        RELEASE_RValue(&value);
    }
    // Returns a pointer to the stored value itself, not a copy. Looking up an unknown name
    // allocates a slot for it as a side effect.
    static const RValue* Member(const RValue& s, const char* name)
    {
        return s.pObj->InternalReadQXVar(Code_Variable_FindAlloc_Slot_From_Name(nullptr, name));
    }
    static RValue Copy(const RValue& v)
    {
        // The target starts as undefined so that the assignment never meets an uninitialized
        // value.
        RValue c = Undefined();
        ASSIGN_RValue(&c, &v);
        return c;
    }
    // Dereferences the entry without a check, so the value must be an array that has element i.
    static const RValue& At(const RValue& a, int32_t i) { return *Array_GetEntry(a.pRefArray, i); }
    // Makes a method whose bound self is the given value. The clone tests follow that field to see
    // which struct a copied method belongs to.
    static RValue MethodBoundTo(const RValue& self)
    {
        auto* method = new CScriptRef(0, VALUE_UNSET);
        method->m_boundSelf = self;
        return ObjectValue(method);
    }

    // The value g_SubFunctionFormat had before SetUp.
    bool m_savedFormat = false;
};

TEST_F(CloneFunctions, PlainValuesAreShared)
{
    EXPECT_EQ(Call("variable_clone", {Num(5)}).val, 5);
    RValue text = Str("abc");
    RValue copy = Call("variable_clone", {Copy(text)});
    EXPECT_EQ(copy.Kind(), VALUE_STRING);
    // Equal pointers prove that the string is shared; comparing the text would also pass for a
    // duplicate.
    EXPECT_EQ(copy.pRefString, text.pRefString);
    RELEASE_RValue(&copy);
    RELEASE_RValue(&text);
    EXPECT_EQ(Call("variable_clone", {Undefined()}).Kind(), VALUE_UNDEFINED);
}

// The outer array is new at each depth tried, and the depth decides whether the array inside it is
// new as well. With depth 0 the clone's element 1 is the source's own inner array; with 1, or with
// no depth given, it is a separate one.
TEST_F(CloneFunctions, DepthDecidesWhatIsDuplicated)
{
    struct Case {
        // Arguments after the value: empty to test the default depth, otherwise the depth.
        std::vector<RValue> extra;
        bool innerDuplicated;
    };
    std::vector<Case> cases;
    cases.push_back({{}, true});
    cases.push_back({{Num(1)}, true});
    cases.push_back({{Num(0)}, false});
    cases.push_back({{Num(-1)}, false});  // a negative depth counts as 0
    cases.push_back({{Num(2147483647)}, true});  // bounds the walk, reserves nothing for it
    for (Case& c : cases) {
        const RValue source = Arr({Num(1), Arr({Num(2), Num(3)})});
        std::vector<RValue> args = {source};
        // Gives one argument for the default row and two for the others.
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const RValue clone = Call("variable_clone", args);
        ASSERT_EQ(clone.Kind(), VALUE_ARRAY);
        EXPECT_NE(clone.pRefArray, source.pRefArray);
        ASSERT_EQ(Array_GetLength(clone.pRefArray), 2);
        EXPECT_EQ(At(clone, 0).val, 1);
        // On failure the printed size tells the default row (0) from the rows with an explicit
        // depth (1).
        EXPECT_EQ(At(clone, 1).pRefArray != At(source, 1).pRefArray, c.innerDuplicated) << c.extra.size();
        EXPECT_EQ(Array_GetLength(At(clone, 1).pRefArray), 2);
    }
}

// Needs the clone to remember which source objects it has already copied. Without that, the struct
// holding itself would be followed forever, and the two equal array elements would become two
// separate structs.
TEST_F(CloneFunctions, SharedAndCyclicContainersStaySo)
{
    const RValue s = NewStruct();
    SetMember(s, "n", Num(1));
    // Closes the cycle: the struct's member is the struct itself.
    SetMember(s, "me", s);
    s.pObj->m_class = "Thing";
    const RValue proto = NewStruct();
    s.pObj->m_prototype = proto.pObj;
    const RValue source = Arr({s, s});
    const RValue clone = Call("variable_clone", {source});
    ASSERT_EQ(clone.Kind(), VALUE_ARRAY);
    const RValue& c0 = At(clone, 0);
    ASSERT_EQ(c0.Kind(), VALUE_OBJECT);
    EXPECT_NE(c0.pObj, s.pObj);
    // Both elements must lead to the one clone of s.
    EXPECT_EQ(At(clone, 1).pObj, c0.pObj);
    // The cycle closes on the clone and does not lead back to the source.
    EXPECT_EQ(Member(c0, "me")->pObj, c0.pObj);
    EXPECT_EQ(Member(c0, "n")->val, 1);
    EXPECT_STREQ(c0.pObj->m_class, "Thing");
    // The prototype is carried over by pointer, so source and clone share it.
    EXPECT_EQ(c0.pObj->m_prototype, proto.pObj);
}

// Method f is bound to the struct being cloned and g to one the clone never reaches. The copy of f
// must point at the new struct, while the copy of g keeps its old target because that has no
// clone.
TEST_F(CloneFunctions, MethodsFollowTheirStructIntoTheClone)
{
    const RValue s = NewStruct(), outside = NewStruct();
    SetMember(s, "f", MethodBoundTo(s));
    SetMember(s, "g", MethodBoundTo(outside));
    const RValue clone = Call("variable_clone", {s});
    ASSERT_EQ(clone.Kind(), VALUE_OBJECT);
    const RValue* f = Member(clone, "f");
    const RValue* g = Member(clone, "g");
    ASSERT_TRUE(f && g);
    EXPECT_NE(f->pObj, Member(s, "f")->pObj);
    EXPECT_EQ(static_cast<CScriptRef*>(f->pObj)->m_boundSelf.pObj, clone.pObj);
    // Re-binding must change the copied method and leave the source's own method alone.
    EXPECT_EQ(static_cast<CScriptRef*>(Member(s, "f")->pObj)->m_boundSelf.pObj, s.pObj);
    EXPECT_EQ(static_cast<CScriptRef*>(g->pObj)->m_boundSelf.pObj, outside.pObj);
}

// Three outcomes are told apart: a shared prototype and an unset value raise a script error, while
// a weak reference comes back as the same object with a printed line and no error.
TEST_F(CloneFunctions, UnsupportedKindsAreSharedOrRefused)
{
    const RValue shared = ObjectValue(QXObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_SHARED_PROTOTYPE));
    const RValue holder = NewStruct();
    holder.pObj->m_prototype = shared.pObj;
    Call("variable_clone", {shared});
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{"variable_clone(): Unable to clone a static structure"});
    // A struct whose own static is the shared one is an ordinary struct.
    EXPECT_NE(Call("variable_clone", {holder}).pObj, holder.pObj);
    // An unset value is assembled by hand, with payload and flags cleared so that nothing in it is
    // left uninitialized.
    RValue unset;
    unset.v64 = 0;
    unset.flags = 0;
    unset.kind = VALUE_UNSET;
    // The unset value sits inside an array, so the error shows that elements are checked during
    // the walk and not just the argument itself.
    Call("variable_clone", {Arr({Num(1), unset})});
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{"variable_clone :: argument is unset"});
    const RValue weak = ObjectValue(QXObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_WEAKREF));
    EXPECT_EQ(Call("variable_clone", {weak}).pObj, weak.pObj);
    EXPECT_EQ(TakeLines(), std::vector<std::string>{
                               "variable_clone(): Trying to clone unsupported object type - object will only be shallow copied\n"});
}

// With depth 1 the variable's array and the arrays directly inside it are copied, and anything
// below is shared. Here list and inner get new arrays while deepest keeps its pointer.
TEST_F(CloneFunctions, CopyingEveryVariableGoesOneLevelDeep)
{
    const RValue source = NewStruct();
    const RValue deepest = Arr({Num(3)});
    // Copy keeps deepest usable after Arr has released its element, so the pointer can be compared
    // at the end. The same holds for inner on the next line.
    const RValue inner = Arr({Num(2), Copy(deepest)});
    SetMember(source, "list", Arr({Num(1), Copy(inner)}));
    SetMember(source, "act", MethodBoundTo(source));
    // A variable that exists without a value.
    const int hollow = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "hollow");
    // The writable lookup makes the variable exist on the source before its kind is set to unset.
    source.pObj->InternalGetQXVar(hollow)->kind = VALUE_UNSET;
    const RValue destination = NewStruct();
    // A variable present on both sides: the number 9 has to give way to the source's array.
    SetMember(destination, "list", Num(9));
    SetMember(destination, "own", Num(7));

    InstanceCopyAllVariables(destination.pObj, source.pObj, 1, GetRValue);

    const RValue* list = Member(destination, "list");
    ASSERT_EQ(list->Kind(), VALUE_ARRAY);
    EXPECT_NE(list->pRefArray, Member(source, "list")->pRefArray);
    const RValue& innerCopy = At(*list, 1);
    ASSERT_EQ(innerCopy.Kind(), VALUE_ARRAY);
    EXPECT_NE(innerCopy.pRefArray, inner.pRefArray) << "the containers directly inside are copied too";
    EXPECT_EQ(At(innerCopy, 1).pRefArray, deepest.pRefArray) << "deeper ones are shared";
    EXPECT_EQ(Member(destination, "own")->val, 7) << "variables the source lacks stay";
    const RValue* act = Member(destination, "act");
    ASSERT_EQ(act->Kind(), VALUE_OBJECT);
    EXPECT_NE(act->pObj, Member(source, "act")->pObj);
    // The method was bound to the source, so its copy is bound to the destination, although the
    // destination existed before the call.
    EXPECT_EQ(static_cast<CScriptRef*>(act->pObj)->m_boundSelf.pObj, destination.pObj);
    EXPECT_EQ(static_cast<CScriptRef*>(Member(source, "act")->pObj)->m_boundSelf.pObj, source.pObj);
    ASSERT_NE(destination.pObj->InternalReadQXVar(hollow), nullptr);
    // An unset variable is copied as unset, and the empty error list below shows that this raises
    // nothing, unlike an unset element given to variable_clone.
    EXPECT_EQ(destination.pObj->InternalReadQXVar(hollow)->Kind(), VALUE_UNSET);
    EXPECT_TRUE(TakeErrors().empty());
}

// Assign between two instances must give the same separation as the variable copy: new arrays at
// both levels, and a method re-bound from source to copy.
TEST_F(CloneFunctions, AnInstanceCopyOwnsItsContainers)
{
    auto* source = new CInstance(0, 0, 100001, -1, false);
    auto* copy = new CInstance(0, 0, 100002, -1, false);
    const RValue self = ObjectValue(source);
    const RValue inner = Arr({Num(1)});
    SetMember(self, "list", Arr({Copy(inner)}));
    SetMember(self, "act", MethodBoundTo(self));

    copy->Assign(source, false);

    const RValue target = ObjectValue(copy);
    const RValue* list = Member(target, "list");
    ASSERT_EQ(list->Kind(), VALUE_ARRAY);
    EXPECT_NE(list->pRefArray, Member(self, "list")->pRefArray);
    EXPECT_NE(At(*list, 0).pRefArray, inner.pRefArray);
    EXPECT_EQ(static_cast<CScriptRef*>(Member(target, "act")->pObj)->m_boundSelf.pObj, copy);
    EXPECT_EQ(static_cast<CScriptRef*>(Member(self, "act")->pObj)->m_boundSelf.pObj, source);
    EXPECT_TRUE(TakeErrors().empty());
    // Both instances were made with new and are freed here. The values self and target hold the
    // raw pointers, so nothing may be read through them afterwards.
    delete copy;
    delete source;
}

} // namespace
