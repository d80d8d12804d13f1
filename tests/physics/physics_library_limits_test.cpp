// Values that the rigid-body library would stop the program on (its checks
// are on in the system build: a solid polygon without area, a negative
// density set on a fixture, an inertia that is not positive about the centre
// of mass, chain points on top of each other, a negative friction-joint
// maximum) are kept from it: each case runs to the end and leaves the world
// usable.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/Error.h"
#include "core/ErrorRecord.h"
#include "core/ScriptErrorLog.h"
#include "object/Instance.h"
#include "physics/PhysicsFixture.h"
#include "physics/PhysicsJoint.h"
#include "physics/PhysicsObject.h"
#include "physics/PhysicsWorld.h"

namespace {

// The script error raised by the call, or "".
std::string ErrorOf(const std::function<void()>& call)
{
    ScriptErrorLog log;
    try {
        call();
    } catch (const QXQBLException& e) {
        return e.Error() ? e.Error()->message : "thrown value";
    }
    std::string text;
    for (const std::string& e : log.Take()) text += e;
    return text;
}

struct Scene {
    CPhysicsWorld world{0.1f, 60};
    CInstance a{10.0f, 10.0f, 100001, -1, false}, b{40.0f, 10.0f, 100002, -1, false};

    ~Scene()
    {
        for (CInstance* i : {&a, &b}) {
            delete i->m_pPhysicsObject;
            i->m_pPhysicsObject = nullptr;
        }
    }
    // A dynamic 10 x 10 pixel box bound to the instance; its fixture index.
    int Box(CInstance& instance)
    {
        CPhysicsFixture* f = CPhysicsFixtureFactory::CreateFixture();
        f->SetBoxShape(0.5f, 0.5f);
        f->m_def.density = 1.0f;
        const int index = world.CreateBody(f, &instance, 0, 0, false);
        CPhysicsFixtureFactory::DestroyFixture(f->m_id);
        return index;
    }
    void Step()
    {
        for (int i = 0; i < 10; ++i) world.Update(60, false);
    }
};

TEST(PhysicsLibraryLimits, RefusedOrMadeSafe)
{
    struct Row {
        const char* name;
        std::function<std::string(Scene&)> run;
        std::string expected;
    };
    const Row rows[] = {
        {"a solid box without area is refused",
         [](Scene& s) {
             CPhysicsFixture* f = CPhysicsFixtureFactory::CreateFixture();
             f->SetBoxShape(0.0f, 0.5f);
             f->m_def.density = 1.0f;
             const std::string error = ErrorOf([&] { s.world.CreateBody(f, &s.a, 0, 0, false); });
             CPhysicsFixtureFactory::DestroyFixture(f->m_id);
             return error + (s.a.m_pPhysicsObject ? " bound" : " unbound");
         },
         "The physics fixture shape for <undefined> has no area unbound"},
        {"a negative density set later counts as none",
         [](Scene& s) {
             const int index = s.Box(s.a);
             s.a.m_pPhysicsObject->SetDensity(index, -2.0f);
             return std::to_string(s.a.m_pPhysicsObject->GetDensity(index));
         },
         "0.000000"},
        {"an inertia below the centre's share is refused",
         [](Scene& s) {
             s.Box(s.a);
             const bool refused = !s.a.m_pPhysicsObject->SetMass(2.0f, 1.0f, 0.0f, 1.0f);
             const bool taken = s.a.m_pPhysicsObject->SetMass(2.0f, 1.0f, 0.0f, 3.0f);
             return std::string(refused ? "refused" : "taken") + (taken ? " taken" : " refused");
         },
         "refused taken"},
        {"chain points on top of each other are refused",
         [](Scene& s) {
             CPhysicsFixture* f = CPhysicsFixtureFactory::CreateFixture();
             f->SetChainShape(false);
             f->AddShapePoint(0, 0);
             f->AddShapePoint(0, 0);
             f->AddShapePoint(1, 0);
             const std::string error = ErrorOf([&] { s.world.CreateBody(f, &s.a, 0, 0, false); });
             CPhysicsFixtureFactory::DestroyFixture(f->m_id);
             return error;
         },
         "The chain shape of fixture %ID has points closer than the physics tolerance"},
        {"a negative friction maximum counts as none",
         [](Scene& s) {
             s.Box(s.a);
             s.Box(s.b);
             const int id = s.world.CreateFrictionJoint(s.a.m_pPhysicsObject, s.b.m_pPhysicsObject, 25, 10, 1, 2,
                                                        false);
             CPhysicsJoint* j = CPhysicsJointFactory::FindJoint(uint32_t(id));
             j->SetValue(kJointMaxForce, -1);
             j->SetValue(kJointMaxTorque, -5);
             return std::to_string(j->GetValue(kJointMaxForce)) + " " + std::to_string(j->GetValue(kJointMaxTorque));
         },
         "0.000000 0.000000"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Scene scene;
        std::string expected = row.expected;
        std::string got = row.run(scene);
        // Fixture ids count up over the whole program.
        const size_t at = expected.find("%ID");
        if (at != std::string::npos) {
            const size_t digits = got.find_first_of("0123456789", at);
            const size_t end = got.find_first_not_of("0123456789", digits);
            if (digits == at) got.replace(at, end - at, "%ID");
        }
        EXPECT_EQ(got, expected);
        scene.Step();
    }
}

} // namespace
