// physics_fixture_*: fixture descriptions made, set up and deleted by game
// code, their shapes in pixels, and binding them to instances.
#include <algorithm>
#include <cstdint>

#include "core/Error.h"
#include "object/Instance.h"
#include "physics/PhysicsFixture.h"
#include "physics/PhysicsWorld.h"
#include "physics/bindings/PhysicsArguments.h"
#include "physics/bindings/PhysicsFunctionFamilies.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

// The description args[0] names, or null after the report.
CPhysicsFixture* PhysicsFixtureArg(RValue* args)
{
    // The id is read as a signed number and then taken as unsigned, so a negative one is not
    // rejected here but looked up as a large id: -1 becomes 4294967295.
    CPhysicsFixture* fixture = CPhysicsFixtureFactory::FindFixture(uint32_t(QXGetInt32(args, 0)));
    // The report does not replace the null return; each caller still has to test the pointer
    // before using it.
    if (!fixture) QXError("The physics fixture does not exist");
    return fixture;
}

void F_PhysicsFixtureCreate(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Scripts hold the id, not a pointer, and pass it back as argument 0 of the other functions. A
    // 32-bit id fits a double exactly, so it survives the trip unchanged.
    SetReal(&result, double(CPhysicsFixtureFactory::CreateFixture()->m_id));
}

void F_PhysicsFixtureDelete(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // The id goes straight to the factory without PhysicsFixtureArg, so this function raises no
    // message of its own for an unknown id.
    CPhysicsFixtureFactory::DestroyFixture(uint32_t(QXGetInt32(args, 0)));
}

// Takes no flag and can only switch the setting on; none of the functions here sets it back to
// false.
void F_PhysicsFixtureSetKinematic(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CPhysicsFixture* f = PhysicsFixtureArg(args)) f->m_kinematic = true;
}

void F_PhysicsFixtureSetAwake(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CPhysicsFixture* f = PhysicsFixtureArg(args)) f->m_awake = QXGetBool(args, 1);
}

// A setter of one number of the description, unchanged unless `adjust` says.
template <typename Store>
void PhysicsFixtureSetNumber(RValue* args, Store store)
{
    // The description is found before the number is read, so an unknown id is reported ahead of a
    // bad number. The store callback runs only with a finite value, and any adjustment, such as
    // the friction clamp, lives in the callback itself.
    CPhysicsFixture* f = PhysicsFixtureArg(args);
    if (!f) return;
    PhysicsArgs a(args);
    const float value = a.Float(1);
    if (!a.Refused()) store(*f, value);
}

void F_PhysicsFixtureSetDensity(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    PhysicsFixtureSetNumber(args, [](CPhysicsFixture& f, float v) { f.m_def.density = v; });
}
void F_PhysicsFixtureSetRestitution(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    PhysicsFixtureSetNumber(args, [](CPhysicsFixture& f, float v) { f.m_def.restitution = v; });
}
void F_PhysicsFixtureSetFriction(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Negative friction is raised to 0: -0.3 is stored as 0 and 0.4 as 0.4. This matches the clamp
    // that physics_set_friction applies to a fixture already on a body.
    PhysicsFixtureSetNumber(args, [](CPhysicsFixture& f, float v) { f.m_def.friction = std::max(v, 0.0f); });
}
void F_PhysicsFixtureSetLinearDamping(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Damping is kept on the description itself, not in m_def where density, restitution and
    // friction go.
    PhysicsFixtureSetNumber(args, [](CPhysicsFixture& f, float v) { f.m_linearDamping = v; });
}
void F_PhysicsFixtureSetAngularDamping(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    PhysicsFixtureSetNumber(args, [](CPhysicsFixture& f, float v) { f.m_angularDamping = v; });
}

void F_PhysicsFixtureSetCollisionGroup(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // The group is stored as a signed 16-bit number, so values from -32768 to 32767 keep their
    // meaning, sign included.
    if (CPhysicsFixture* f = PhysicsFixtureArg(args)) f->m_def.filter.groupIndex = int16_t(QXGetInt32(args, 1));
}

void F_PhysicsFixtureSetSensor(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CPhysicsFixture* f = PhysicsFixtureArg(args)) f->m_def.isSensor = QXGetBool(args, 1);
}

// The description and the running room's world for a shape in pixels; null
// after the report.
CPhysicsFixture* PhysicsShapeFixture(RValue* args, const CPhysicsWorld** world)
{
    // The description is checked before the world, so an unknown id gives only the fixture
    // message. In that case *world is never written, which is why callers start it at null.
    CPhysicsFixture* f = PhysicsFixtureArg(args);
    if (!f) return nullptr;
    *world = Physics_WorldOrReport();
    // A non-null return means that both the description and the world were found, so callers test
    // this one pointer and may then use the world.
    return *world ? f : nullptr;
}

// Needs a running world although only the description changes, because the radius is converted
// here: at a scale of 0.05, 32 pixels are stored as 1.6 metres. A description set up in one room
// keeps the metres it was given there.
void F_PhysicsFixtureSetCircleShape(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const CPhysicsWorld* world = nullptr;
    CPhysicsFixture* f = PhysicsShapeFixture(args, &world);
    if (!f) return;
    PhysicsArgs a(args);
    const float radius = a.Metres(1, world->m_pixelToMetres);
    if (!a.Refused()) f->SetCircleShape(radius);
}

void F_PhysicsFixtureSetBoxShape(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const CPhysicsWorld* world = nullptr;
    CPhysicsFixture* f = PhysicsShapeFixture(args, &world);
    if (!f) return;
    PhysicsArgs a(args);
    const float s = world->m_pixelToMetres;
    // Both sizes are scaled but not halved, so the script's numbers must already be half extents,
    // as the local names say.
    const float halfWidth = a.Metres(1, s), halfHeight = a.Metres(2, s);
    if (!a.Refused()) f->SetBoxShape(halfWidth, halfHeight);
}

void F_PhysicsFixtureSetEdgeShape(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const CPhysicsWorld* world = nullptr;
    CPhysicsFixture* f = PhysicsShapeFixture(args, &world);
    if (!f) return;
    PhysicsArgs a(args);
    const float s = world->m_pixelToMetres;
    // All four coordinates are read before the check, so one bad number leaves the previous shape
    // in place, not a half-changed edge.
    const float x1 = a.Metres(1, s), y1 = a.Metres(2, s), x2 = a.Metres(3, s), y2 = a.Metres(4, s);
    if (!a.Refused()) f->SetEdgeShape(x1, y1, x2, y2);
}

// Carries no lengths and so needs no world. The points follow one at a time through
// physics_fixture_add_point, which does the scaling.
void F_PhysicsFixtureSetPolygonShape(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CPhysicsFixture* f = PhysicsFixtureArg(args)) f->SetPolygonShape();
}

void F_PhysicsFixtureSetChainShape(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CPhysicsFixture* f = PhysicsFixtureArg(args)) f->SetChainShape(QXGetBool(args, 1));
}

// Scales one point and hands it to the description's current shape. A refused number returns
// before AddShapePoint, so the shape neither grows nor raises the polygon message on top of the
// finite-number one.
void F_PhysicsFixtureAddPoint(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const CPhysicsWorld* world = nullptr;
    CPhysicsFixture* f = PhysicsShapeFixture(args, &world);
    if (!f) return;
    PhysicsArgs a(args);
    const float s = world->m_pixelToMetres;
    const float x = a.Metres(1, s), y = a.Metres(2, s);
    if (a.Refused()) return;
    if (!f->AddShapePoint(x, y))
        // The text games see; the real limit is kMaxPolygonPoints.
        QXError("The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points");
}

// Binds the description to every live instance the target names; the last
// fixture index made, -1 when none.
void PhysicsBind(RValue& result, CInstance* self, CInstance* other, RValue* args, bool withOffset)
{
    // Set before any check, so an unknown description, a missing world, a refused offset and a
    // target naming nobody all give -1.
    SetReal(&result, -1.0);
    CPhysicsFixture* f = PhysicsFixtureArg(args);
    if (!f) return;
    CPhysicsWorld* world =
        Physics_WorldOrReport("Cannot bind a fixture if no physics world exists for the current room");
    if (!world) return;
    PhysicsArgs a(args);
    const int32_t target = a.Int(1);
    // The plain bind is registered with two arguments, so indices 2 and 3 are read only for the
    // extended form. The offsets are read as given: unlike the shape functions, no scaling to
    // metres happens here before CreateBody.
    const float x = withOffset ? a.Float(2) : 0.0f, y = withOffset ? a.Float(3) : 0.0f;
    // Tested before the loop, so a bad offset leaves every target instance unchanged, not just
    // some of them.
    if (a.Refused()) return;
    int last = -1;
    for (CInstance* instance : Physics_Targets(target, self, other, INSTANCE_SKIP_MASK)) {
        const int index = world->CreateBody(f, instance, x, y, false);
        // A negative index from CreateBody does not replace an earlier good one: returns of 0, -1
        // and 2 give 2, and returns of 0 and -1 give 0.
        if (index >= 0) last = index;
    }
    SetReal(&result, double(last));
}

void F_PhysicsFixtureBind(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    PhysicsBind(result, self, other, args, false);
}

void F_PhysicsFixtureBindExt(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    PhysicsBind(result, self, other, args, true);
}

} // namespace

// Each count includes the fixture id in argument 0, so the edge shape with its four coordinates
// has 5 and the extended bind has 4. Keep the count in step with the highest index read, and keep
// the order, which takes part in the built-in indices.
void AddPhysicsFixtureFunctions()
{
    Function_Add("physics_fixture_create", F_PhysicsFixtureCreate, 0, true);
    Function_Add("physics_fixture_delete", F_PhysicsFixtureDelete, 1, true);
    Function_Add("physics_fixture_set_kinematic", F_PhysicsFixtureSetKinematic, 1, true);
    Function_Add("physics_fixture_set_awake", F_PhysicsFixtureSetAwake, 2, true);
    Function_Add("physics_fixture_set_density", F_PhysicsFixtureSetDensity, 2, true);
    Function_Add("physics_fixture_set_restitution", F_PhysicsFixtureSetRestitution, 2, true);
    Function_Add("physics_fixture_set_friction", F_PhysicsFixtureSetFriction, 2, true);
    Function_Add("physics_fixture_set_collision_group", F_PhysicsFixtureSetCollisionGroup, 2, true);
    Function_Add("physics_fixture_set_sensor", F_PhysicsFixtureSetSensor, 2, true);
    Function_Add("physics_fixture_set_linear_damping", F_PhysicsFixtureSetLinearDamping, 2, true);
    Function_Add("physics_fixture_set_angular_damping", F_PhysicsFixtureSetAngularDamping, 2, true);
    Function_Add("physics_fixture_set_circle_shape", F_PhysicsFixtureSetCircleShape, 2, true);
    Function_Add("physics_fixture_set_box_shape", F_PhysicsFixtureSetBoxShape, 3, true);
    Function_Add("physics_fixture_set_edge_shape", F_PhysicsFixtureSetEdgeShape, 5, true);
    Function_Add("physics_fixture_set_polygon_shape", F_PhysicsFixtureSetPolygonShape, 1, true);
    Function_Add("physics_fixture_set_chain_shape", F_PhysicsFixtureSetChainShape, 2, true);
    Function_Add("physics_fixture_add_point", F_PhysicsFixtureAddPoint, 3, true);
    Function_Add("physics_fixture_bind", F_PhysicsFixtureBind, 2, true);
    Function_Add("physics_fixture_bind_ext", F_PhysicsFixtureBindExt, 4, true);
}
