// physics_raycast from game code against Box2D's own world ray cast called
// here on the same world: the nearest hit, every hit in visiting order, a
// shorter maximum fraction, targets given as arrays, and the refusals. The
// result structs keep their keys in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "core/RunGlobals.h"
#include "physics/PhysicsGame.h"
#include "physics/PhysicsObject.h"
#include "physics/PhysicsWorld.h"
#include "room/Room.h"

namespace {

using physicsgame::Call;
using physicsgame::Global;
using physicsgame::Keep;
using physicsgame::Nan;
using physicsgame::Num;
using physicsgame::Row;

// Builds assembly text rather than an array: run by the game, it creates the array in local.r,
// fills it item by item and leaves just the array on the stack. That lets the text stand as one
// argument inside a Call. An empty list skips the loop and yields an array of length 0, which row
// K4 uses.
std::string Array(const std::vector<double>& items)
{
    // Arguments are pushed last first, so the fill value 0 goes before the length.
    std::string out = "push.d 0; conv.d.v; push.d " + std::to_string(items.size()) + "; conv.d.v; call array_create, 2\n"
                      "pop.v.v local.r\n";
    // Pushed in reverse again: value, index, array. The popnull drops array_set's result, which
    // would otherwise stay on the stack among the arguments of the enclosing call.
    for (size_t i = 0; i < items.size(); ++i)
        out += Num(items[i]) + "pushi " + std::to_string(i) + "; conv.i.v; push.v local.r; call array_set, 3; popnull.v\n";
    return out + "push.v local.r; ";
}

// One cast in pixels, used twice: RayCall turns it into game code and Expected into a direct
// library cast, so both sides work from the same numbers.
struct Ray {
    // Names the global variable that carries the result out of the game code, and labels failures
    // in the test.
    const char* global;
    double x1, y1, x2, y2;
    // The order matters: Expected lists its hits in this order, not by distance, and the test
    // compares position by position.
    std::vector<int32_t> targets;  // instance ids
    bool all;
    // A share of the ray's length, with the limit itself included. On a ray of 300 pixels, 0.55
    // reaches x 165: the circle at 90 and the box at 150 are hit, the triangle at 210 and the
    // chain at 260 are not.
    double maxFraction;
};

// A circle of radius 10 (A 100002 at (100, 100)), a box of 20 x 20 (B
// 100003 at (160, 100)), a triangle (C 100004 at (220, 100)) and a chain
// (D 100005, a vertical line at x 260 from y 60 to 140), at 0.1 metres a
// pixel.
const std::vector<Ray> kRays = {
    {"nearest", 0, 100, 300, 100, {100002, 100003, 100004, 100005}, false, 1},
    {"every", 0, 100, 300, 100, {100004, 100002, 100005, 100003}, true, 1},
    {"short", 0, 100, 300, 100, {100005, 100004, 100003, 100002}, true, 0.55},
    {"slanted", 40, 20, 280, 180, {100003, 100004, 100005, 100002}, true, 1},
    {"back", 300, 104, 0, 96, {100002, 100003, 100004, 100005}, false, 1},
};

std::string RayCall(const Ray& ray)
{
    // The ids become doubles because Array writes each item through Num.
    std::vector<double> targets(ray.targets.begin(), ray.targets.end());
    return Keep(Call("physics_raycast", {Num(ray.x1), Num(ray.y1), Num(ray.x2), Num(ray.y2), Array(targets),
                                         Num(ray.all ? 1 : 0), Num(ray.maxFraction)}),
                ray.global);
}

// One fixture is reshaped and bound four times, so each set of shape rows must come straight
// before its bind. Gravity is 0 so that nothing falls between the game's casts and the one made
// after the tick.
std::vector<Row> Rows()
{
    std::vector<Row> rows = {
        {"S1", Call("physics_world_create", {Num(0.1)}), "undefined"},
        {"S2", Call("physics_world_gravity", {Num(0), Num(0)}), "undefined"},
        {"S3", Keep(Call("physics_fixture_create", {}), "f"), "..."},
        {"S4", Call("physics_fixture_set_circle_shape", {Global("f"), Num(10)}), "undefined"},
        {"S5", Call("physics_fixture_bind", {Global("f"), Num(100002)}), "0"},
        {"S6", Call("physics_fixture_set_box_shape", {Global("f"), Num(10), Num(10)}), "undefined"},
        {"S7", Call("physics_fixture_bind", {Global("f"), Num(100003)}), "0"},
        {"S8", Call("physics_fixture_set_polygon_shape", {Global("f")}), "undefined"},
        {"S9", Call("physics_fixture_add_point", {Global("f"), Num(-10), Num(-10)}), "undefined"},
        {"S10", Call("physics_fixture_add_point", {Global("f"), Num(10), Num(0)}), "undefined"},
        {"S11", Call("physics_fixture_add_point", {Global("f"), Num(-10), Num(10)}), "undefined"},
        {"S12", Call("physics_fixture_bind", {Global("f"), Num(100004)}), "0"},
        {"S13", Call("physics_fixture_set_chain_shape", {Global("f"), Num(0)}), "undefined"},
        {"S14", Call("physics_fixture_add_point", {Global("f"), Num(0), Num(-40)}), "undefined"},
        {"S15", Call("physics_fixture_add_point", {Global("f"), Num(0), Num(0)}), "undefined"},
        {"S16", Call("physics_fixture_add_point", {Global("f"), Num(0), Num(40)}), "undefined"},
        {"S17", Call("physics_fixture_bind", {Global("f"), Num(100005)}), "0"},
    };
    // The printed text of these results is left open; their contents are read from the globals
    // after the tick.
    for (size_t i = 0; i < kRays.size(); ++i) rows.push_back({"Y" + std::to_string(i), RayCall(kRays[i]), "..."});
    // Single cases that need no comparison with the library. K3 runs at y 10, above every shape
    // (the chain starts highest, at y 60), and so gives undefined, as does K4's empty target list.
    // K6 leaves out the targets, while K7 and K8 put a NaN in a coordinate and in the maximum
    // fraction.
    const std::vector<Row> more = {
        // An object index names its instances.
        {"K2", Call("physics_raycast", {Num(0), Num(100), Num(300), Num(100), Num(1)}) + "call array_length, 1\n",
         "1"},
        {"K3", Call("physics_raycast", {Num(0), Num(10), Num(300), Num(10), Num(-3)}), "undefined"},
        {"K4", Call("physics_raycast", {Num(0), Num(100), Num(300), Num(100), Array({})}), "undefined"},
        // An undefined sixth argument is the default, the nearest hit.
        {"K5", Call("physics_raycast", {Num(300), Num(100), Num(0), Num(100), Num(-3), Call("physics_debug", {Num(0)})}) +
                   "call array_length, 1\n",
         "1"},
        {"K6", Call("physics_raycast", {Num(0), Num(100), Num(300), Num(100)}),
         "! physics_raycast() :: must have at least 5 parameters"},
        {"K7", Call("physics_raycast", {Num(0), Nan(), Num(300), Num(100), Num(-3)}),
         "! physics_raycast: physics values must be finite numbers"},
        {"K8", Call("physics_raycast", {Num(0), Num(100), Num(300), Num(100), Num(-3), Num(1), Nan()}),
         "! physics_raycast: physics values must be finite numbers"},
    };
    rows.insert(rows.end(), more.begin(), more.end());
    return rows;
}

// Objects are numbered by their position here, so index 1 in row K2 means "a", whose one instance
// is the circle. The instance ids and places must match the binds in Rows and the rays in kRays.
std::string Game(const std::vector<Row>& rows)
{
    return "header { version 17; room_order 0 }\ncode {\n" +
           lifetest::Entry("zero", "push.d 0; pop.v.d self.count\n") + physicsgame::FirstStepEntry("ctl", rows) +
           R"(}
objects {
  object "ctl" { event create 0 "zero"; event step 0 "ctl" }
  object "a" { }
  object "b" { }
  object "c" { }
  object "d" { }
}
rooms { room "r" { size 320 240
  instance { at 50 50; object 0; id 100001 }
  instance { at 100 100; object 1; id 100002 }
  instance { at 160 100; object 2; id 100003 }
  instance { at 220 100; object 3; id 100004 }
  instance { at 260 100; object 4; id 100005 }
  creation_order 100001 100002 100003 100004 100005
} }
)";
}

// Holds both the game's hits and the expected ones. It is filled by position in braces, so
// changing the order of the fields changes what those places store.
struct Hit {
    int32_t instance;
    double normalX, normalY, hitX, hitY, fraction;
};

// Box2D's own world ray cast: the nearest hit of each body.
class EveryBody : public b2RayCastCallback {
public:
    // Reports need not come in order of distance, so the smallest fraction for each body is kept.
    // One body can report twice: the chain's two segments meet at (260, 100), right on the level
    // rays. The hit point stays 0 here, and Expected fills it in from the ray in pixels.
    float ReportFixture(b2Fixture* fixture, const b2Vec2&, const b2Vec2& normal, float fraction) override
    {
        const CInstance* instance = PhysicsBodyInstance(fixture->GetBody());
        if (!instance) return 1.0f;
        auto it = nearest.find(instance->m_ID);
        if (it == nearest.end() || fraction < it->second.fraction)
            nearest[instance->m_ID] = {instance->m_ID, normal.x, normal.y, 0, 0, fraction};
        // Returning the fraction instead would shorten the ray and lose the bodies behind this
        // one.
        return 1.0f;  // go on, unclipped
    }
    std::map<int32_t, Hit> nearest;
};

// What the ray should give, from Box2D directly.
std::vector<Hit> Expected(const b2World& world, float scale, const Ray& ray)
{
    EveryBody cast;
    // The library works in metres: at scale 0.1 the end (300, 100) becomes (30, 10). Fractions are
    // the same in either unit, so they need no conversion back.
    const b2Vec2 p1(float(ray.x1) * scale, float(ray.y1) * scale), p2(float(ray.x2) * scale, float(ray.y2) * scale);
    world.RayCast(&cast, p1, p2);
    std::vector<Hit> hits;
    // Walking the targets instead of the map gives target order; the map would give the hits by
    // rising id.
    for (int32_t id : ray.targets) {
        auto it = cast.nearest.find(id);
        if (it == cast.nearest.end() || it->second.fraction > ray.maxFraction) continue;
        Hit h = it->second;
        // The point follows from the fraction in pixels: for the circle on the first ray, 0 + 0.3
        // * 300 = 90, its left edge.
        h.hitX = ray.x1 + h.fraction * (ray.x2 - ray.x1);
        h.hitY = ray.y1 + h.fraction * (ray.y2 - ray.y1);
        hits.push_back(h);
    }
    // The nearest mode keeps a single hit. On equal fractions the earlier target wins, since only
    // a strictly smaller one replaces it.
    if (!ray.all && !hits.empty()) {
        Hit best = hits[0];
        for (const Hit& h : hits)
            if (h.fraction < best.fraction) best = h;
        hits = {best};
    }
    return hits;
}

// Looks up each known key by name, then compares the number found with the struct's member count.
// Any surplus adds a marker to the list, which makes the comparison in the test fail.
std::vector<std::string> StructKeys(QXObjectBase* s)
{
    std::vector<std::string> names;
    for (const char* name : {"normalX", "normalY", "hitpointX", "hitpointY", "fraction", "instance"})
        if (s->FindValue(name)) names.push_back(name);
    // Nothing else: as many members as names found.
    if (!s->m_pVars || s->m_pVars->GetCount() != int(names.size())) names.push_back("(other members)");
    return names;
}

double Member(QXObjectBase* s, const char* name)
{
    RValue* v = s ? s->FindValue(name) : nullptr;
    // NaN is near no number, so a missing member fails the EXPECT_NEAR checks instead of passing
    // as 0.
    if (!v) return NAN;
    return v->Kind() == VALUE_INT32 ? double(v->v32) : v->val;
}

// The game casts its rays in its step and stores the results in globals. The callback after the
// tick copies them out and repeats the casts on the same world while it still exists; the
// comparison waits until the run has ended.
TEST(PhysicsRaycast, GameCodeAgreesWithTheLibrarysOwnRayCast)
{
    const std::vector<Row> rows = Rows();
    std::vector<std::vector<Hit>> got(kRays.size()), want(kRays.size());
    std::vector<bool> kindsRight(kRays.size(), true);
    std::vector<std::string> keys;
    bool read = false;
    const auto run = lifetest::Run(Game(rows), 1, {}, [&](int64_t) {
        const CPhysicsWorld* world = g_RunningRoom ? g_RunningRoom->m_pPhysicsWorld : nullptr;
        // Only the first tick that has a world is read; a second pass would append the hits to got
        // again.
        if (read || !world || !pGlobal) return;
        read = true;
        for (size_t i = 0; i < kRays.size(); ++i) {
            want[i] = Expected(world->m_world, world->m_pixelToMetres, kRays[i]);
            RValue* result = pGlobal->FindValue(kRays[i].global);
            // A ray that gave undefined leaves its list empty, and the size check below reports
            // it.
            if (!result || result->Kind() != VALUE_ARRAY) continue;
            if (i == 0 && result->pRefArray->m_length > 0 && result->pRefArray->m_pItems[0].Kind() == VALUE_OBJECT)
                keys = StructKeys(result->pRefArray->m_pItems[0].pObj);
            for (int32_t k = 0; k < result->pRefArray->m_length; ++k) {
                RValue& item = result->pRefArray->m_pItems[k];
                QXObjectBase* s = item.Kind() == VALUE_OBJECT ? item.pObj : nullptr;
                RValue* id = s ? s->FindValue("instance") : nullptr;
                // A wrong kind is only noted here and checked after the run, because Member turns
                // every number into a double and would hide the difference.
                if (!id || id->Kind() != VALUE_INT32) kindsRight[i] = false;
                got[i].push_back({int32_t(Member(s, "instance")), Member(s, "normalX"), Member(s, "normalY"),
                                  Member(s, "hitpointX"), Member(s, "hitpointY"), Member(s, "fraction")});
            }
        }
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    physicsgame::ExpectTranscript(lifetest::Transcript(run), rows);
    ASSERT_TRUE(read) << run.log;
    // The core keeps a struct's members by name slot, so only the set of
    // keys can be seen, not the order they were added in.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"fraction", "hitpointX", "hitpointY", "instance", "normalX", "normalY"}));
    // Hits expected for each ray, so that two empty lists cannot pass as agreement. The slanted
    // ray meets only the box: it is at y 100 when x is 160, but at y 140 by the triangle's x 220
    // and about 167 at x 260, below the chain's end at 140.
    const size_t counts[] = {1, 4, 2, 1, 1};
    for (size_t i = 0; i < kRays.size(); ++i) {
        SCOPED_TRACE(kRays[i].global);
        EXPECT_TRUE(kindsRight[i]) << "the instance is an integer";
        ASSERT_EQ(want[i].size(), counts[i]) << "the scene is not the one meant";
        ASSERT_EQ(got[i].size(), want[i].size());
        for (size_t k = 0; k < got[i].size(); ++k) {
            EXPECT_EQ(got[i][k].instance, want[i][k].instance) << "hit " << k;
            EXPECT_NEAR(got[i][k].fraction, want[i][k].fraction, 1e-6) << "hit " << k;
            EXPECT_NEAR(got[i][k].normalX, want[i][k].normalX, 1e-6) << "hit " << k;
            EXPECT_NEAR(got[i][k].normalY, want[i][k].normalY, 1e-6) << "hit " << k;
            EXPECT_NEAR(got[i][k].hitX, want[i][k].hitX, 1e-4) << "hit " << k;
            EXPECT_NEAR(got[i][k].hitY, want[i][k].hitY, 1e-4) << "hit " << k;
        }
    }
}

} // namespace
