// Properties with attributes on plain structs: define, assignment, read and
// delete with their refusals, accessors met along the prototype chain, the
// "Arguments" objects, reference errors as catchable objects, and structs
// written as JSON.
#include <gtest/gtest.h>

#include <json-c/json.h>

#include <string>

#include "ObjectModelFixture.h"
#include "core/ScriptRef.h"
#include "vm/Exceptions.h"
#include "vm/MethodCalls.h"
#include "vm/ObjectConversions.h"
#include "data/Json.h"
#include "vm/StructRuntimeHooks.h"

namespace {

// Defines, assigns, reads and deletes properties on small structs, then checks both the answer and
// what is left on the object. Attributes travel in the flags field of a value, from the descriptor
// cell to the stored property. Accessors are built from two native handlers that work on a
// property "v" of whatever self they get, so "v" reveals which object they ran with. Refusals are
// tried quietly and with the throw argument; the messages raised are then taken from the fixture's
// error list, which a test must do before it expects that list to be empty.
constexpr uint32_t E = ERV_ENUMERABLE, C = ERV_CONFIGURABLE, W = ERV_WRITABLE;

class PropertyModel : public ObjectModelFixture {
protected:
    // A data descriptor: the value with its attributes.
    static RValue Data(double d, uint32_t flags)
    {
        RValue v = Num(d);
        v.flags = flags;
        return v;
    }
    // Looks at own properties only. A missing or non-real property gives -999, which no test here
    // stores, so a comparison fails cleanly instead of reading through null.
    static double NumberOf(QXObjectBase* object, const char* name)
    {
        const RValue* cell = Own(object, name);
        return cell && cell->Kind() == VALUE_REAL ? cell->val : -999;
    }
};

// Native getter and setter for accessors: "v" doubled, and "v" set.
void GetDoubled(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    // Native handlers receive self typed as CInstance, but these tests call them on structs, so
    // the pointer is cast back.
    auto* object = reinterpret_cast<QXObjectBase*>(self);
    const RValue* v = object->FindValue("v");
    // A "v" of 4 reads as 8. The kind is not checked, so tests must store a real in "v"; -1 means
    // that none was found.
    SetReal(&result, v ? v->val * 2 : -1);
}
void SetV(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    auto* object = reinterpret_cast<QXObjectBase*>(self);
    if (argc > 0) object->Add("v", args[0].val, int(E | C | W));
}

// An accessor descriptor value from native handlers (either may be null).
RValue Accessor(bool getter, bool setter)
{
    // The order matters: the setter comes first and the getter second. An undefined entry stands
    // for the missing half. Attributes are not set here, so callers put them in the descriptor's
    // flags before defining.
    RValue parts[2];
    for (RValue& part : parts) SetUndefined(&part);
    if (setter) parts[0] = ObjectModelFixture::Struct(JS_SetupFunction(SetV, 1, false));
    if (getter) parts[1] = ObjectModelFixture::Struct(JS_SetupFunction(GetDoubled, 0, false));
    RValue descriptor;
    SetUndefined(&descriptor);
    F_JSNewProperty(descriptor, nullptr, nullptr, 2, parts);
    return descriptor;
}

TEST_F(PropertyModel, DefineFollowsTheAttributeRules)
{
    // Property "p" is first defined as 1 with currentFlags, then again with newValue and newFlags.
    // The answer is 1 when the second define is accepted and 0 when it is refused, and "after" is
    // the number stored at the end.
    struct Case {
        const char* name;
        uint32_t currentFlags;
        double newValue;
        uint32_t newFlags;
        int answer;
        double after;
    };
    // Without C, a property cannot gain C, E or W, and its value can change only while it has W.
    // Repeating what is already there passes even with no flags. With C set the value changes even
    // without W, as in the last row, where 1 becomes 7.
    const Case cases[] = {
        {"same value and flags on a frozen property", 0, 1, 0, 1, 1},
        {"another value on a frozen property", 0, 2, 0, 0, 1},
        {"asking a frozen property to become writable", 0, 1, W, 0, 1},
        {"asking a non-configurable one to become configurable", W, 1, C | W, 0, 1},
        {"asking a hidden non-configurable one to become enumerable", W, 1, E | W, 0, 1},
        {"a new value for a writable non-configurable one", W, 5, W, 1, 5},
        {"anything on a configurable one", C, 7, E, 1, 7},
    };
    for (const Case& c : cases) {
        QXObjectBase* s = NewStruct();
        RValue first = Data(1, c.currentFlags);
        ASSERT_EQ(JS_DefineOwnProperty_Internal(s, "p", &first, false), 1) << c.name;
        RValue second = Data(c.newValue, c.newFlags);
        EXPECT_EQ(JS_DefineOwnProperty_Internal(s, "p", &second, false), c.answer) << c.name;
        EXPECT_EQ(NumberOf(s, "p"), c.after) << c.name;
        if (c.answer == 0) {
            // A refusal changes nothing, so the same define can be repeated on the same object.
            // With throw set it answers 2 instead of 0.
            EXPECT_EQ(JS_DefineOwnProperty_Internal(s, "p", &second, true), 2) << c.name << " (throw)";
        }
    }
}

TEST_F(PropertyModel, AssignmentCreatesKeepsOrRefuses)
{
    QXObjectBase* s = NewStruct();
    RValue one = Num(1);
    JS_Object_Put(s, &one, "fresh", false);
    ASSERT_NE(Own(s, "fresh"), nullptr);
    EXPECT_EQ(Own(s, "fresh")->flags, E | C | W);

    // An own property that holds undefined keeps its attributes.
    RValue undefinedHidden;
    SetUndefined(&undefinedHidden);
    undefinedHidden.flags = W;
    s->Add("u", undefinedHidden, int(W));
    RValue two = Num(2);
    // The name exists although it holds undefined, so just the value is replaced. Handling it as a
    // new name would give it E | C | W, as "fresh" got above.
    JS_Object_Put(s, &two, "u", false);
    EXPECT_EQ(NumberOf(s, "u"), 2);
    EXPECT_EQ(Own(s, "u")->flags, W);

    // Read-only: nothing changes; with throw, "NoMessage".
    RValue frozen = Data(3, E);
    JS_DefineOwnProperty_Internal(s, "ro", &frozen, false);
    JS_Object_Put(s, &two, "ro", false);
    EXPECT_EQ(NumberOf(s, "ro"), 3);
    // Whether the raise unwinds or returns does not matter here: the catch takes either course,
    // and the message list decides the test.
    try {
        JS_Object_Put(s, &two, "ro", true);
    } catch (...) {
    }
    EXPECT_EQ(errors.Take(), std::vector<std::string>{"NoMessage"});

    // Not extensible: no new property, and an undefined one is not revived.
    s->m_flags &= ~QXOBJ_EXTENSIBLE;
    JS_Object_Put(s, &one, "late", false);
    EXPECT_FALSE(s->HasValue("late"));
    RValue hiddenAgain;
    SetUndefined(&hiddenAgain);
    // Extensible is switched back on just for the setup, so that "u2" exists before the assignment
    // under test.
    s->m_flags |= QXOBJ_EXTENSIBLE;
    s->Add("u2", hiddenAgain, int(E | C | W));
    s->m_flags &= ~QXOBJ_EXTENSIBLE;
    // "u2" is writable, yet it stays undefined: for a property holding undefined the extensible
    // flag decides, as it does for a new name.
    JS_Object_Put(s, &one, "u2", false);
    EXPECT_EQ(Own(s, "u2")->Kind(), uint32_t(VALUE_UNDEFINED));
    EXPECT_TRUE(errors.Take().empty());
}

TEST_F(PropertyModel, InheritedAccessorsRunWithTheReceivingObject)
{
    QXObjectBase* proto = NewStruct();
    RValue accessor = Accessor(true, true);
    accessor.flags = E | C;
    JS_DefineOwnProperty_Internal(proto, "twice", &accessor, false);
    QXObjectBase* child = NewStruct();
    child->m_prototype = proto;
    // "v" exists on the child and not on proto. A getter run with the child as self therefore
    // gives 4 * 2 = 8, while running it on proto would not find this 4.
    child->Add("v", 4.0, int(E | C | W));

    RValue read;
    F_JS_Object_Get(child, &read, "twice");
    EXPECT_EQ(read.Kind(), uint32_t(VALUE_REAL));
    EXPECT_EQ(read.val, 8);

    RValue ten = Num(10);
    JS_Object_Put(child, &ten, "twice", false);
    EXPECT_EQ(NumberOf(child, "v"), 10) << "the setter ran with the child as self";
    EXPECT_EQ(Own(child, "twice"), nullptr) << "no own property is made";
    EXPECT_EQ(Own(proto, "v"), nullptr);

    // A getter-only accessor refuses assignment; a setter-only one reads undefined.
    QXObjectBase* getterOnly = NewStruct();
    RValue g = Accessor(true, false);
    g.flags = E | C;
    JS_DefineOwnProperty_Internal(getterOnly, "g", &g, false);
    EXPECT_FALSE(JS_CanPut(getterOnly, "g"));
    QXObjectBase* setterOnly = NewStruct();
    RValue st = Accessor(false, true);
    st.flags = E | C;
    JS_DefineOwnProperty_Internal(setterOnly, "s", &st, false);
    F_JS_Object_Get(setterOnly, &read, "s");
    // Undefined means that the property exists but has no getter; a name found nowhere on the
    // chain reads as unset, as checked next. Callers can tell the two apart by kind.
    EXPECT_EQ(read.Kind(), uint32_t(VALUE_UNDEFINED));

    // A missing property reads unset through the whole chain.
    F_JS_Object_Get(child, &read, "nothing");
    EXPECT_EQ(read.Kind(), uint32_t(VALUE_UNSET));
    EXPECT_TRUE(JS_HasProperty(child, "twice"));
    EXPECT_FALSE(JS_HasProperty(child, "nothing"));
}

TEST_F(PropertyModel, DeleteRespectsConfigurable)
{
    QXObjectBase* s = NewStruct();
    // The two descriptors differ in C alone, so nothing else can explain the different outcomes.
    RValue kept = Data(1, E | W);
    RValue gone = Data(2, E | C | W);
    JS_DefineOwnProperty_Internal(s, "kept", &kept, false);
    JS_DefineOwnProperty_Internal(s, "gone", &gone, false);
    RValue out;
    // The outcome is written to the cell as a bool whose val is 1 for deleted and 0 for refused.
    JS_DeleteProperty(s, &out, "gone", false);
    EXPECT_EQ(out.Kind(), uint32_t(VALUE_BOOL));
    EXPECT_EQ(out.val, 1);
    RValue read;
    JS_GetOwnProperty(s, &read, "gone");
    EXPECT_EQ(read.Kind(), uint32_t(VALUE_UNSET)) << "a deleted property is absent";

    JS_DeleteProperty(s, &out, "kept", false);
    EXPECT_EQ(out.val, 0);
    EXPECT_TRUE(errors.Take().empty());
    try {
        JS_DeleteProperty(s, &out, "kept", true);
    } catch (...) {
    }
    EXPECT_EQ(errors.Take(),
              std::vector<std::string>{"Trying to delete a non-configurable variable in a strict mode script."});
    EXPECT_EQ(NumberOf(s, "kept"), 1);
    // Deleting a name that was never there counts as success, since nothing is left to remove.
    JS_DeleteProperty(s, &out, "never", false);
    EXPECT_EQ(out.val, 1);
}

TEST_F(PropertyModel, ArgumentsObjects)
{
    RValue holder;
    CScriptRef* method = JS_SetupFunction(GetDoubled, 4, false);  // "length" 4
    RValue args[3] = {Num(10), Str("b"), Num(30)};
    RValue arguments;
    // Three arguments are passed to a method of length 4. "length" reports the 3 that were passed,
    // while the elements are padded to 4, so index 3 exists and holds undefined.
    CreateArgumentsObject(&arguments, method, 3, args, false);
    QXObjectBase* a = arguments.pObj;
    EXPECT_STREQ(a->m_class, "Arguments");

    RValue read;
    JS_GetOwnProperty(a, &read, "length");
    EXPECT_EQ(read.val, 3);
    EXPECT_EQ(read.flags, C | W);
    JS_GetOwnProperty(a, &read, "1");
    EXPECT_EQ(Text(read), "b");
    EXPECT_EQ(read.flags, E | C | W);
    RELEASE_RValue(&read);
    JS_GetOwnProperty(a, &read, "3");
    EXPECT_EQ(read.Kind(), uint32_t(VALUE_UNDEFINED)) << "padded to the method's length";
    JS_GetOwnProperty(a, &read, "5");
    EXPECT_EQ(read.Kind(), uint32_t(VALUE_UNSET)) << "beyond the elements: the own property \"5\", none here";
    JS_GetOwnProperty(a, &read, "callee");
    EXPECT_EQ(read.pObj, method);

    // Element writes and deletes go to the element object.
    RValue seven = Num(7);
    JS_Object_Put(a, &seven, "0", false);
    JS_GetOwnProperty(a, &read, "0");
    EXPECT_EQ(read.val, 7);
    RValue out;
    // Deleting an element leaves its slot in place holding undefined, unlike a plain struct, where
    // the property becomes unset.
    JS_DeleteProperty(a, &out, "2", false);
    EXPECT_EQ(out.val, 1);
    JS_GetOwnProperty(a, &read, "2");
    EXPECT_EQ(read.Kind(), uint32_t(VALUE_UNDEFINED));
    // An index outside the elements answers 0, whereas deleting a missing name on a plain struct
    // answers 1.
    JS_DeleteProperty(a, &out, "9", false);
    EXPECT_EQ(out.val, 0);

    RValue noCallee;
    // Setting the last argument leaves "callee" out. With a count of 0 the argument pointer may be
    // null.
    CreateArgumentsObject(&noCallee, method, 0, nullptr, true);
    JS_GetOwnProperty(noCallee.pObj, &read, "callee");
    EXPECT_EQ(read.Kind(), uint32_t(VALUE_UNSET));
    (void)holder;
}

TEST_F(PropertyModel, ReferenceErrorsAreCatchableObjects)
{
    RValue args[2];
    SetUndefined(&args[0]);
    // Filled in by hand as unset, the kind that reading an absent property gives in the tests
    // above.
    args[1].v64 = 0;
    args[1].flags = 0;
    args[1].kind = VALUE_UNSET;
    RValue result;
    SetUndefined(&result);
    // Nothing catches it here: it reaches the top level as a script error
    // naming the error object.
    try {
        F_JSInstanceOf(result, nullptr, nullptr, 2, args);
    } catch (...) {
    }
    // This flag is global. With no script handler to finish the exception, it is cleared here so
    // that it cannot carry over into later tests.
    fThrownExceptionUnwinding = false;
    const std::vector<std::string> raised = errors.Take();
    ASSERT_EQ(raised.size(), 1u);
    // The error object is printed in the "name : value" form used for structs. Searching for two
    // members keeps the test independent of their order and of any others.
    EXPECT_NE(raised[0].find("message : \"lhs of instanceof does not exist\""), std::string::npos) << raised[0];
    EXPECT_NE(raised[0].find("name : \"ReferenceError\""), std::string::npos) << raised[0];
}

TEST_F(PropertyModel, CallingValuesThatAreNoMethods)
{
    QXObjectBase* s = NewStruct();
    // 42 is a marker that no call here produces, so a failed call that touched the result would
    // show.
    RValue result = Num(42);
    RValue plain = Struct(s);
    RValue number = Num(3);
    EXPECT_EQ(CALL_RValue(s, s, &result, &plain, 0, nullptr), 1);
    EXPECT_EQ(CALL_RValue(s, s, &result, &number, 0, nullptr), 1);
    EXPECT_EQ(Call_RValue(s, &result, &plain, 0, nullptr), 1);
    EXPECT_EQ(result.val, 42) << "the result is left as it was";

    RValue method = Struct(JS_SetupFunction(GetDoubled, 0, false));
    s->Add("v", 2.0, int(E | C | W));
    // Status 0 means that the method ran, against 1 for a value that cannot be called. With "v" at
    // 2 the getter replaces the marker 42 by 4.
    EXPECT_EQ(CALL_RValue(s, s, &result, &method, 0, nullptr), 0);
    EXPECT_EQ(result.val, 4);
}

TEST_F(PropertyModel, EncodeObjectPrefersOwnProperties)
{
    QXObjectBase* proto = NewStruct();
    proto->Add("a", 1.0, int(E | C | W));
    proto->Add("inherited", "yes", int(E | C | W));
    QXObjectBase* s = NewStruct();
    s->m_prototype = proto;
    // Both objects have "a"; the expected 2.5 shows that the own value hides the prototype's 1.
    s->Add("a", 2.5, int(E | C | W));
    s->Add("f", JS_SetupFunction(GetDoubled, 0, false), int(E | C | W));
    // Added by number instead of name and with no attributes, so it is not enumerable. Neither
    // this marker nor the method "f" may appear in the JSON.
    s->Add(99999, 1.0, 0);  // the statics marker
    json_object* json = EncodeObject(s);
    // The returned characters belong to the json object, so they are copied into a string before
    // json_object_put drops it.
    const std::string text = json_object_to_json_string_ext(json, JSON_C_TO_STRING_PLAIN);
    json_object_put(json);
    // Keys in any order: compare as parsed objects.
    json_object* parsed = json_tokener_parse(text.c_str());
    json_object* expected = json_tokener_parse(R"({"a":2.5,"inherited":"yes"})");
    EXPECT_TRUE(json_object_equal(parsed, expected)) << text;
    json_object_put(parsed);
    json_object_put(expected);
}

} // namespace
