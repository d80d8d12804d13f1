// The game-state format: the managed instances of a running room written to
// bytes and brought back, values of every kind with their identity, the
// layout checked at fixed offsets, and damaged states refused whole.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "RollbackGame.h"
#include "core/Array.h"
#include "core/FrameState.h"
#include "core/ResultArrays.h"
#include "core/RunGlobals.h"
#include "core/ScriptRef.h"
#include "core/VariableSlots.h"
#include "net/bindings/RollbackStateFormat.h"
#include "object/bindings/InstanceFunctions.h"
#include "room/Room.h"
#include "sequence/AnimCurve.h"
#include "vm/FunctionTable.h"
#include "vm/MethodValues.h"
#include "vm/StringResult.h"
#include "vm/StructRuntime.h"

using namespace rbtest;

namespace {

RValue Num(double d)
{
    RValue v;
    SetReal(&v, d);
    return v;
}

// The caller owns the returned string and has to release it. Handing the result to Put does that;
// the test that writes "x" straight into an array element releases it by hand.
RValue Text(const char* t)
{
    RValue v;
    SetUndefined(&v);
    QXSetString(&v, t);
    v.flags = 0;
    return v;
}

// Uses up the value it is given: Add stores its own hold on it, then the copy passed in is
// released, so Put(a, "num", Num(2.5)) leaves nothing to clean up. To store one array under two
// names, call Add twice and release once afterwards.
void Put(QXObjectBase* o, const char* name, RValue v)
{
    o->Add(name, v, 0);
    RELEASE_RValue(&v);
}

// Points at the variable where the object keeps it, so a write through the pointer changes the
// object. Look it up again after a load instead of holding on to it.
RValue* Get(QXObjectBase* o, const char* name) { return o->FindValue(name); }

// A missing value or one of another kind gives "<not text>", so a comparison against the expected
// text fails with a readable message instead of following a bad pointer.
std::string TextOf(const RValue* v)
{
    return v && v->Kind() == VALUE_STRING && v->pRefString ? v->pRefString->m_thing : "<not text>";
}

// Copied with memcpy because fields are not aligned: the second record of a state starts at 4 +
// 194 = 198. There is no bounds check, so the caller has to know that four bytes remain at the
// offset.
int32_t ReadS32(const std::vector<uint8_t>& b, size_t at)
{
    int32_t v;
    memcpy(&v, b.data() + at, 4);
    return v;
}

float ReadF32(const std::vector<uint8_t>& b, size_t at)
{
    float v;
    memcpy(&v, b.data() + at, 4);
    return v;
}

// A hand-made instance section in the test's own model of the layout: one
// record of object index 0 whose variables are the given raw entries.
std::vector<uint8_t> OneRecord(const std::vector<uint8_t>& variables, int32_t varCount, int32_t instanceCount = 1)
{
    // Four bytes of instance count, then the 194 fixed bytes of a record without a path. Within
    // the record the flags are at 0, the object index at 4 and the variable count in the last four
    // bytes, at 190, so the raw variables can simply be appended. What stays zero includes the
    // path flag at 180; a non-zero flag would bring a path part and move the count.
    std::vector<uint8_t> out(4 + 194, 0);
    memcpy(out.data(), &instanceCount, 4);
    const uint32_t flags = INSTANCE_MANAGED | INSTANCE_CREATED | INSTANCE_VISIBLE;
    memcpy(out.data() + 4, &flags, 4);
    const int32_t object = 0;
    memcpy(out.data() + 4 + 4, &object, 4);
    memcpy(out.data() + 4 + 190, &varCount, 4);
    out.insert(out.end(), variables.begin(), variables.end());
    return out;
}

// Writes the four bytes in the machine's own order, the same way ReadS32 takes them back.
void AppendS32(std::vector<uint8_t>& b, int32_t v)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&v);
    b.insert(b.end(), p, p + 4);
}

// The + 1 takes the terminating zero along; names in the state have no length in front, so that
// zero is what ends them.
void AppendName(std::vector<uint8_t>& b, const char* name) { b.insert(b.end(), name, name + strlen(name) + 1); }

// A state counts as loaded when the loader returned true and raised no error. The id list carries
// its own length: the first entry is the count and the ids follow, as in {1, 100001}.
bool Load(const std::vector<uint8_t>& state, const std::vector<int32_t>& ids, std::string* error = nullptr)
{
    bool loaded = false;
    const std::string message = ErrorOf([&] {
        Rollback::StateReader in(state.data(), state.size());
        loaded = Rollback::LoadManagedInstances(in, ids.data(), int(ids.size()));
    });
    // Written on success too, so a string used for several loads does not keep the message of an
    // earlier one.
    if (error) *error = message;
    return loaded && message.empty();
}

} // namespace

TEST(RollbackState, ValuesOfEveryKindComeBackWithTheirIdentity)
{
    // Assertions inside the callback prove nothing if the room never gets to run it; the flag is
    // checked at the end so that such a run fails and shows its log.
    bool ran = false;
    const auto run = RunInside([&] {
        ran = true;
        // When the first expected instance is missing, the instances that are there get listed
        // before the assertion below stops the callback.
        if (!Inst(100001)) {
            for (CInstance* i = g_RunningRoom ? g_RunningRoom->m_active.m_pFirst : nullptr; i; i = i->m_pNext)
                ADD_FAILURE() << "instance " << i->m_ID << " of " << i->m_ObjectIndex;
        }
        CInstance* a = Inst(100001);
        CInstance* b = Inst(100002);
        ASSERT_TRUE(a && b && Inst(100003));
        ASSERT_TRUE(Rollback::IsSavedManaged(a));
        Put(a, "num", Num(2.5));
        Put(a, "txt", Text("hello"));
        RValue v;
        SetInt32(&v, -7);
        Put(a, "i32", v);
        SetInt64(&v, int64_t(1) << 40);
        Put(a, "i64", v);
        SetBool(&v, true);
        Put(a, "flag", v);
        SetUndefined(&v);
        Put(a, "nothing", v);
        v.kind = VALUE_NULL;
        Put(a, "nul", v);
        // [1, [4, "x"], 3] shared by two variables.
        RValue arr, inner;
        // The 2.0 in this array and the 0.0 in the inner one are placeholders, replaced below by
        // the inner array and the text.
        CreateArray(&arr, 3, 1.0, 2.0, 3.0);
        CreateArray(&inner, 2, 4.0, 0.0);
        RValue x = Text("x");
        ASSIGN_RValue(&inner.pRefArray->m_pItems[1], &x);
        RELEASE_RValue(&x);
        ASSIGN_RValue(&arr.pRefArray->m_pItems[1], &inner);
        RELEASE_RValue(&inner);
        // Both variables refer to one array, not to two equal ones. The loaded state has to keep
        // that, which is checked later by comparing array pointers.
        a->Add("arr", arr, 0);
        a->Add("shared", arr, 0);
        RELEASE_RValue(&arr);
        // An array that holds itself.
        RValue loop;
        CreateArray(&loop, 1, 0.0);
        // The array is its own element. Saving it can end only because an array already written is
        // named by its RefID the second time, not written out again.
        ASSIGN_RValue(&loop.pRefArray->m_pItems[0], &loop);
        a->Add("loop", loop, 0);
        RELEASE_RValue(&loop);
        // A struct with a nested struct and a method bound to it.
        RValue st, deep;
        QXObjectBase* s = JS_NewPlainStruct(&st);
        QXObjectBase* d = JS_NewPlainStruct(&deep);
        Put(d, "deep", Text("d"));
        s->Add("inner", deep, 0);
        Put(s, "k", Num(5));
        RValue args[2], method;
        SetObject(&args[0], s);
        SetReal(&args[1], double(Function_Find("string_length")));
        SetUndefined(&method);
        // Binds the function to the struct that will also hold the method, so struct and method
        // refer to each other. After the load the bound self has to be the rebuilt struct, not
        // this one.
        F_Method(method, a, a, 2, args);
        ASSERT_NE(MethodOf(&method), nullptr);
        s->Add("m", method, 0);
        a->Add("st", st, 0);
        // The curve asset, the instance itself and a managed peer as struct values.
        RValue curve;
        // Unlike the structs above, this object belongs to the game's own assets, so its channels,
        // points and origin flag are checked after the load as well as its kind.
        SetObject(&curve, g_AnimCurveManager.GetCurveFromID(0));
        ASSERT_NE(curve.pObj, nullptr);
        a->Add("curve", curve, 0);
        // An instance stored as an object value has to come back as the same live instance, not as
        // a copy of it; the pointer checks on "me" and "peer" depend on that.
        SetObject(&v, a);
        a->Add("me", v, 0);
        SetObject(&v, b);
        a->Add("peer", v, 0);
        // Three references that end differently: 100002 is among the saved instances and keeps its
        // id, 100003 is not managed and comes back undefined, and the sprite is not an instance,
        // so the instance mapping leaves it alone.
        SetRef(&v, REF_INSTANCE, 100002);
        Put(a, "peer_ref", v);
        SetRef(&v, REF_INSTANCE, 100003);
        Put(a, "plain_ref", v);
        SetRef(&v, REF_SPRITE, 3);
        Put(a, "spr_ref", v);

        std::vector<uint8_t> state;
        std::vector<int32_t> ids;
        // Three instances are written, and the id list is their count followed by their ids in the
        // order of the records. 100003 is absent because it is not managed.
        ASSERT_EQ(Rollback::SaveManagedInstances(state, ids), 3);
        EXPECT_EQ(ids, (std::vector<int32_t>{3, 100001, 100002, 100004}));

        // Change the live state, then bring the saved one back.
        a->x = 999;
        // Each change tests something else: "num" must be overwritten, "shared" must point to the
        // common array again, and "later", which the state does not know, must survive the load.
        Put(a, "num", Num(0));
        Put(a, "shared", Num(0));
        Put(a, "later", Num(1));
        std::string error;
        ASSERT_TRUE(Load(state, ids, &error)) << error;

        // The load writes into the instance that already has this id instead of replacing it, so
        // pointers held elsewhere stay good.
        EXPECT_EQ(Inst(100001), a);
        EXPECT_FLOAT_EQ(a->x, 10);
        EXPECT_EQ(Get(a, "num")->val, 2.5);
        EXPECT_EQ(TextOf(Get(a, "txt")), "hello");
        EXPECT_EQ(Get(a, "i32")->Kind(), VALUE_INT32);
        EXPECT_EQ(Get(a, "i32")->v32, -7);
        EXPECT_EQ(Get(a, "i64")->Kind(), VALUE_INT64);
        EXPECT_EQ(Get(a, "i64")->v64, int64_t(1) << 40);
        EXPECT_EQ(Get(a, "flag")->Kind(), VALUE_BOOL);
        EXPECT_EQ(Get(a, "nothing")->Kind(), VALUE_UNDEFINED);
        EXPECT_EQ(Get(a, "nul")->Kind(), VALUE_NULL);
        EXPECT_EQ(Get(a, "later")->val, 1);  // not in the state: kept

        RValue* arrBack = Get(a, "arr");
        ASSERT_EQ(arrBack->Kind(), VALUE_ARRAY);
        RefDynamicArrayOfRValue* rec = arrBack->pRefArray;
        ASSERT_EQ(rec->m_length, 3);
        EXPECT_EQ(rec->m_pItems[2].val, 3);
        ASSERT_EQ(rec->m_pItems[1].Kind(), VALUE_ARRAY);
        EXPECT_EQ(TextOf(&rec->m_pItems[1].pRefArray->m_pItems[1]), "x");
        ASSERT_EQ(Get(a, "shared")->Kind(), VALUE_ARRAY);
        // Equal contents would not be enough here: the two variables must share one array again.
        EXPECT_EQ(Get(a, "shared")->pRefArray, rec);
        RValue* loopBack = Get(a, "loop");
        ASSERT_EQ(loopBack->Kind(), VALUE_ARRAY);
        EXPECT_EQ(loopBack->pRefArray->m_pItems[0].pRefArray, loopBack->pRefArray);

        RValue* stBack = Get(a, "st");
        ASSERT_EQ(stBack->Kind(), VALUE_OBJECT);
        QXObjectBase* s2 = stBack->pObj;
        EXPECT_STREQ(s2->m_class, "___struct___");
        EXPECT_EQ(Get(s2, "k")->val, 5);
        EXPECT_EQ(TextOf(Get(Get(s2, "inner")->pObj, "deep")), "d");
        CScriptRef* m2 = MethodOf(Get(s2, "m"));
        ASSERT_NE(m2, nullptr);
        // The method is bound to the rebuilt struct that contains it, so the cycle was closed on
        // the new object.
        EXPECT_EQ(m2->m_boundSelf.pObj, s2);

        RValue* curveBack = Get(a, "curve");
        ASSERT_EQ(curveBack->Kind(), VALUE_OBJECT);
        ASSERT_EQ(curveBack->pObj->m_kind, OBJECT_KIND_ANIMCURVE);
        auto* c = static_cast<CAnimCurve*>(curveBack->pObj);
        EXPECT_EQ(c->m_name.value_or(""), "ac_move");
        EXPECT_TRUE(c->m_fromGameData);
        ASSERT_EQ(c->m_channels.size(), 2u);
        EXPECT_EQ(c->m_channels[0]->m_type, 2);
        EXPECT_EQ(c->m_channels[0]->m_iterations, 8);
        ASSERT_EQ(c->m_channels[0]->m_points.size(), 2u);
        EXPECT_FLOAT_EQ(c->m_channels[0]->m_points[1]->m_inDX, -0.25f);
        EXPECT_EQ(c->m_channels[1]->m_name.value_or(""), "\x04");  // a channel without a name

        EXPECT_EQ(Get(a, "me")->pObj, a);
        EXPECT_EQ(Get(a, "peer")->pObj, b);
        EXPECT_EQ(Get(a, "peer_ref")->Kind(), VALUE_REF);
        // A reference packs its kind into the upper 32 bits and its id into the lower 32; the
        // shift binds tighter than the or.
        EXPECT_EQ(uint64_t(Get(a, "peer_ref")->v64), uint64_t(REF_INSTANCE) << 32 | 100002u);
        EXPECT_EQ(Get(a, "plain_ref")->Kind(), VALUE_UNDEFINED);
        EXPECT_EQ(uint64_t(Get(a, "spr_ref")->v64), uint64_t(REF_SPRITE) << 32 | 3u);

        // Saving again gives the same bytes.
        std::vector<uint8_t> again;
        std::vector<int32_t> ids2;
        // "later" was added after the first save, so it must drop out of the second. Marking its
        // kind unset does that, since such a variable is not written. The bytes can then match
        // only if "plain_ref", undefined since the load, was already written as undefined the
        // first time.
        Put(a, "later", Num(1));
        a->FindValue("later")->kind = VALUE_UNSET;
        Rollback::SaveManagedInstances(again, ids2);
        EXPECT_EQ(again, state);
    });
    EXPECT_TRUE(ran) << run.log;
}

TEST(RollbackState, RecordsFollowTheLayoutAndSortVariablesBySlot)
{
    RunInside([&] {
        CInstance* a = Inst(100001);
        CInstance* b = Inst(100002);
        // These two flags describe where the live instance is linked, and the saved flags must not
        // carry them; they are set here so that their absence in the bytes means something.
        a->m_InstanceFlags |= INSTANCE_ON_LAYER | INSTANCE_IN_TREE;
        // The last of the twelve alarms. At four bytes each from offset 132 it lies at 132 + 44 =
        // 176, right before the path flag at 180.
        a->m_Alarms[11] = 77;
        // Slots handed out in the order s_one, s_two; set the other way round.
        const int one = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "s_one");
        const int two = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "s_two");
        // Without this order the test could not tell sorting by slot from keeping the order in
        // which the variables were set.
        ASSERT_LT(one, two);
        Put(b, "s_two", Num(2));
        Put(b, "s_one", Num(1));
        // Touching the path data gives this instance a path part in its record, while 100001 goes
        // without one. Both shapes of the record are therefore covered.
        b->PathAndTimeline()->m_pathSpeed = 3.5f;

        std::vector<uint8_t> state;
        std::vector<int32_t> ids;
        ASSERT_EQ(Rollback::SaveManagedInstances(state, ids), 3);
        EXPECT_EQ(ReadS32(state, 0), 3);
        // Record of 100001: no path, no variables, 194 bytes.
        const size_t r0 = 4;
        EXPECT_EQ(uint32_t(ReadS32(state, r0)) & (INSTANCE_ON_LAYER | INSTANCE_IN_TREE), 0u);
        EXPECT_NE(uint32_t(ReadS32(state, r0)) & INSTANCE_MANAGED, 0u);
        EXPECT_EQ(ReadS32(state, r0 + 4), 0);  // object index
        EXPECT_FLOAT_EQ(ReadF32(state, r0 + 60), 10.0f);
        EXPECT_FLOAT_EQ(ReadF32(state, r0 + 64), 20.0f);
        EXPECT_EQ(ReadS32(state, r0 + 132 + 44), 77);  // alarm 11
        EXPECT_EQ(ReadS32(state, r0 + 180), 0);        // path flag
        EXPECT_EQ(ReadS32(state, r0 + 190), 0);        // variable count
        // Record of 100002: a path record (246 bytes), then two variables in slot order.
        const size_t r1 = r0 + 194;
        EXPECT_FLOAT_EQ(ReadF32(state, r1 + 64), 40.0f);
        // The path part takes 52 bytes after this flag, which moves the variable count from 190 to
        // 242 and the first variable from 194 to 246.
        EXPECT_EQ(ReadS32(state, r1 + 180), 1);
        EXPECT_FLOAT_EQ(ReadF32(state, r1 + 184 + 12), 3.5f);  // path speed
        ASSERT_EQ(ReadS32(state, r1 + 242), 2);
        size_t at = r1 + 246;
        EXPECT_STREQ(reinterpret_cast<const char*>(state.data() + at), "s_one");
        // Five letters and the terminating zero. The value after the name takes another 12 bytes,
        // 4 for the kind and 8 for the double, so each of these variables is 18 bytes long.
        at += 6;
        EXPECT_EQ(ReadS32(state, at), 0);  // a number
        double d;
        memcpy(&d, state.data() + at + 4, 8);
        EXPECT_EQ(d, 1.0);
        at += 12;
        EXPECT_STREQ(reinterpret_cast<const char*>(state.data() + at), "s_two");
        // Record of 100004 (the other managed object) follows; the unmanaged 100003 is left out.
        EXPECT_EQ(ReadS32(state, at + 18 + 4), 2);
        // In numbers: the count 4, the first record 194, the second 246 with two variables of 18,
        // and the last 194 make 674 bytes, with nothing after them.
        EXPECT_EQ(state.size(), at + 18 + 194);
    });
}

TEST(RollbackState, LoadingDestroysNewerInstancesAndMakesMissingOnesAgain)
{
    RunInside([&] {
        CInstance* b = Inst(100002);
        Put(b, "hp", Num(42));
        b->m_ImageBlend = 0x123456;
        std::vector<uint8_t> state;
        std::vector<int32_t> ids;
        Rollback::SaveManagedInstances(state, ids);

        // Made after the save, so its id is not in the list and the load has to destroy it.
        CInstance* extra = g_RunningRoom->AddInstance(5, 5, 0);
        ASSERT_NE(extra, nullptr);
        const int32_t extraId = extra->m_ID;
        // The destruction marks the instance and RemoveMarked then takes it out of the room. Both
        // are needed before the load, which has to find the id missing and not merely marked.
        DoInstanceDestroy(b, b, 100002, false, true);
        g_RunningRoom->RemoveMarked(false);
        ASSERT_EQ(Inst(100002), nullptr);
        std::string error;
        ASSERT_TRUE(Load(state, ids, &error)) << error;
        // The newer instance is gone; the missing one is back under a new id.
        EXPECT_TRUE(extra->m_InstanceFlags & INSTANCE_DEAD);
        CInstance* back = nullptr;
        int managed = 0;
        // The instance made again has a new id, so it cannot be looked up by the old one. It is
        // found as the live instance of object 0 that is neither 100001 nor the newer one. Dead
        // instances are skipped because they can still be linked in the list.
        for (CInstance* i = g_RunningRoom->m_active.m_pFirst; i; i = i->m_pNext) {
            if (i->m_InstanceFlags & INSTANCE_DEAD) continue;
            if (i->m_ObjectIndex == 0 && i->m_ID != 100001 && i != extra) back = i;
            if (Rollback::IsSavedManaged(i)) ++managed;
        }
        // The three are 100001, the instance made again and 100004, as many as the state holds.
        EXPECT_EQ(managed, 3);
        ASSERT_NE(back, nullptr);
        EXPECT_NE(back->m_ID, extraId);
        EXPECT_FLOAT_EQ(back->x, 30);
        EXPECT_EQ(back->m_ImageBlend, 0x123456u);
        EXPECT_TRUE(back->m_InstanceFlags & INSTANCE_MANAGED);
        EXPECT_EQ(Get(back, "hp")->val, 42);
    });
}

TEST(RollbackState, DamagedStatesAreRefusedAndTheRoomIsLeftAsItWas)
{
    RunInside([&] {
        CInstance* a = Inst(100001);
        Put(a, "keep", Num(7));
        // A shared array, a struct and a text put many sorts of field into the state, so that the
        // cuts below fall inside names, counts, references and values alike.
        RValue arr;
        CreateArray(&arr, 2, 1.0, 2.0);
        a->Add("arr", arr, 0);
        a->Add("arr2", arr, 0);
        RELEASE_RValue(&arr);
        RValue st;
        QXObjectBase* s = JS_NewPlainStruct(&st);
        Put(s, "name", Text("n"));
        a->Add("st", st, 0);
        std::vector<uint8_t> good;
        std::vector<int32_t> ids;
        Rollback::SaveManagedInstances(good, ids);
        // The live room now differs from the saved state. A load that failed halfway after writing
        // something would show as x or "keep" going back to the saved values.
        a->x = 555;
        Put(a, "keep", Num(8));
        const auto unchanged = [&] {
            return a->x == 555 && Get(a, "keep")->val == 8 && !(a->m_InstanceFlags & INSTANCE_DEAD) &&
                   Inst(100002) && !(Inst(100002)->m_InstanceFlags & INSTANCE_DEAD);
        };

        // Every cut-off copy is refused.
        for (size_t n = 0; n < good.size(); ++n) {
            // Lengths run from 0 to one byte less than the whole, so every prefix is tried except
            // the complete state, which is valid.
            std::vector<uint8_t> cut(good.begin(), good.begin() + long(n));
            std::string error;
            ASSERT_FALSE(Load(cut, ids, &error)) << n;
            ASSERT_NE(error.find("malformed input"), std::string::npos) << n << ": " << error;
            ASSERT_TRUE(unchanged()) << n;
        }

        // Hand-made records, one fault each.
        struct Case {
            const char* what;
            std::vector<uint8_t> state;
            // First the count, then the ids, as SaveManagedInstances gives them; one row gets this
            // wrong on purpose.
            std::vector<int32_t> ids;
            // A part of the expected error, so that a row passes only when it is refused for its
            // own fault and not for some other one.
            const char* message;
        };
        std::vector<Case> cases;
        const std::vector<int32_t> one = {1, 100001};
        {
            std::vector<uint8_t> s = OneRecord({}, 0, -1);
            cases.push_back({"negative instance count", s, one, "-1 instances"});
        }
        cases.push_back({"count against id list", OneRecord({}, 0), {2, 100001, 100002}, "id list names 2"});
        // The list claims five ids but holds one. The loader is told the length of the list and
        // can refuse it before reading past its end.
        cases.push_back({"id list count", OneRecord({}, 0), {5, 100001}, "id list does not hold its count"});
        {
            std::vector<uint8_t> v;
            AppendName(v, "x");
            AppendS32(v, 99);
            cases.push_back({"unknown kind", OneRecord(v, 1), one, "Invalid RValue in deserialisation."});
        }
        {
            std::vector<uint8_t> v;
            AppendName(v, "x");
            AppendS32(v, VALUE_ARRAY);
            // The byte after an array's kind says how the array is given: 0 starts a new one with
            // a RefID, 1 names one given earlier, 3 starts one without a RefID. 7 is none of
            // these.
            v.push_back(7);
            cases.push_back({"unknown tag", OneRecord(v, 1), one, "Invalid ReferenceKind 7"});
        }
        {
            std::vector<uint8_t> v;
            AppendName(v, "x");
            AppendS32(v, VALUE_ARRAY);
            v.push_back(1);
            // A reference back to an array, but nothing before it in the state was given the RefID
            // 3.
            AppendS32(v, 3);
            cases.push_back({"RefID never given", OneRecord(v, 1), one, "RefID 3 has no object"});
        }
        {
            std::vector<uint8_t> v;
            AppendName(v, "x");
            AppendS32(v, VALUE_ARRAY);
            v.push_back(0);
            AppendS32(v, 0);
            // A well-formed start of an array with RefID 0, whose length could not fit in the
            // bytes that remain. It has to be refused by comparing the two, before memory is taken
            // for the elements.
            AppendS32(v, 0x7FFFFFFF);
            cases.push_back({"array longer than the state", OneRecord(v, 1), one, "array elements"});
        }
        {
            std::vector<uint8_t> v;
            AppendName(v, "x");
            AppendS32(v, VALUE_REF);
            // An instance reference is stored as a position in the id list. With a single instance
            // the position 0 is the one that exists.
            AppendS32(v, 1);
            cases.push_back({"position outside the mapping", OneRecord(v, 1), one, "1 is not in [0, 1]"});
        }
        {
            std::vector<uint8_t> v;
            AppendName(v, "x");
            AppendS32(v, VALUE_OBJECT);
            AppendS32(v, 0);
            AppendS32(v, 9);
            v.push_back(0);
            AppendS32(v, 0);
            cases.push_back({"object kind that cannot be made", OneRecord(v, 1), one, "No idea how to create OBJECT_KIND=9."});
        }
        {
            std::vector<uint8_t> v;
            AppendName(v, "x");
            // Each round adds nine bytes, the kind, the tag 3 and the length 1, so every array
            // holds the next. The undefined value at the centre completes the nesting, which
            // leaves the depth of 2000 as the fault. The limit of 512 stops the reader long before
            // the centre.
            for (int i = 0; i < 2000; ++i) {
                AppendS32(v, VALUE_ARRAY);
                v.push_back(3);
                AppendS32(v, 1);
            }
            AppendS32(v, VALUE_UNDEFINED);
            cases.push_back({"nesting too deep", OneRecord(v, 1), one, "more than 512 deep"});
        }
        {
            std::vector<uint8_t> s = OneRecord({}, 0);
            const int32_t missing = 12345;
            // Offset 8 is the record's object index: four bytes of instance count, then four of
            // flags.
            memcpy(s.data() + 8, &missing, 4);
            cases.push_back({"object that does not exist", s, one, "names object 12345"});
        }
        {
            std::vector<uint8_t> v;
            AppendName(v, "x");
            AppendS32(v, VALUE_STRING);
            v.push_back('a');
            cases.push_back({"text without its end", OneRecord(v, 1), one, "text without its end"});
        }
        // Expectations instead of assertions, so that one failing row does not hide the rows after
        // it.
        for (const Case& c : cases) {
            std::string error;
            EXPECT_FALSE(Load(c.state, c.ids, &error)) << c.what;
            EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
            EXPECT_TRUE(unchanged()) << c.what;
        }

        // The same hand-made layout, when sound, loads (the cases above are
        // refused for their fault alone).
        std::vector<uint8_t> v;
        AppendName(v, "keep");
        AppendS32(v, VALUE_REAL);
        const double nine = 9;
        v.insert(v.end(), reinterpret_cast<const uint8_t*>(&nine), reinterpret_cast<const uint8_t*>(&nine) + 8);
        std::string error;
        // Only 100001 is in this state, so the load also removes the other managed instances.
        EXPECT_TRUE(Load(OneRecord(v, 1), one, &error)) << error;
        EXPECT_EQ(Get(a, "keep")->val, 9);
        EXPECT_TRUE(Inst(100002)->m_InstanceFlags & INSTANCE_DEAD);  // not in that state
        // The full state still loads after that: the instances just destroyed are missing now and
        // are made again.
        EXPECT_TRUE(Load(good, ids, &error)) << error;
        EXPECT_EQ(Get(a, "keep")->val, 7);
    });
}

TEST(RollbackState, ValueEncodingAloneCarriesPreferences)
{
    RunInside([&] {
        RValue st;
        QXObjectBase* s = JS_NewPlainStruct(&st);
        Put(s, "colour", Text("red"));
        RValue list;
        CreateArray(&list, 2, 3.0, 4.0);
        s->Add("list", list, 0);
        RELEASE_RValue(&list);
        RValue ref;
        // The instance that is not managed, which would come back undefined from a room state.
        SetRef(&ref, REF_INSTANCE, 100003);
        s->Add("who", ref, 0);
        std::vector<uint8_t> bytes;
        Rollback::EncodeValue(&st, bytes);
        RValue back;
        Rollback::DecodeValue(bytes.data(), bytes.size(), &back);
        ASSERT_EQ(back.Kind(), VALUE_OBJECT);
        EXPECT_EQ(TextOf(Get(back.pObj, "colour")), "red");
        EXPECT_EQ(Get(back.pObj, "list")->pRefArray->m_pItems[1].val, 4);
        // Without instances a reference keeps its id.
        EXPECT_EQ(uint64_t(Get(back.pObj, "who")->v64), uint64_t(REF_INSTANCE) << 32 | 100003u);
        // A damaged encoding is refused.
        bytes.resize(bytes.size() - 3);
        const std::string error = ErrorOf([&] { Rollback::DecodeValue(bytes.data(), bytes.size(), &back); });
        EXPECT_NE(error.find("ends early"), std::string::npos) << error;
    });
}

TEST(RollbackState, DetachedCopiesBelongToNoRoom)
{
    RunInside([&] {
        std::vector<uint8_t> state;
        std::vector<int32_t> ids;
        Rollback::SaveManagedInstances(state, ids);
        const int before = g_RunningRoom->m_active.m_count;
        std::vector<CInstance*> copies;
        Rollback::StateReader in(state.data(), state.size());
        // Builds instances from the bytes without entering them in the room, so the room's count
        // must stay the same. The caller owns the copies and deletes them at the end.
        ASSERT_TRUE(Rollback::DeserializeInstances(in, copies));
        ASSERT_EQ(copies.size(), 3u);
        // Copies come in the order of the records: the second is 100002 at x 30, the third is
        // 100004 of object 2.
        EXPECT_FLOAT_EQ(copies[1]->x, 30);
        EXPECT_EQ(copies[2]->m_ObjectIndex, 2);
        EXPECT_EQ(g_RunningRoom->m_active.m_count, before);
        // The reader stands at the very end, so the records account for every byte of the state.
        EXPECT_EQ(in.Cursor(), state.size());
        for (CInstance* c : copies) delete c;
    });
}
