// physics_particle_*: the running room's soft-body particles. Each function
// without a world raises its own "<name>() The current room does not have a
// physics world representation" (some name themselves differently).
#include <cmath>
#include <cstdio>
#include <iterator>
#include <vector>

#include "core/Error.h"
#include "core/RValue.h"
#include "data/BufferTable.h"
#include "data/DsList.h"
#include "physics/PhysicsWorld.h"
#include "physics/bindings/PhysicsArguments.h"
#include "physics/bindings/PhysicsFunctionFamilies.h"
#include "sprite/SpriteTable.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

// Turns degrees into radians for the extended draw: 90 gives about 1.5708.
constexpr float kParticleDegToRad = 3.1415927f / 180.0f;

CPhysicsWorld* ParticleWorld(const char* name)
{
    // The fixed text takes 64 characters and the longest name passed here 37, so 160 leaves room;
    // a much longer name would be cut off, not overrun the array. The text lives on this stack
    // frame and is valid only during the call below.
    char message[160];
    snprintf(message, sizeof message, "%s() The current room does not have a physics world representation", name);
    return Physics_WorldOrReport(message);
}

// Releases what the result slot held before writing the number. The order matters: releasing
// afterwards would act on the new value.
void ParticleResult(RValue& result, double value)
{
    RELEASE_RValue(&result);
    SetReal(&result, value);
}

// The live buffer of an argument, or null after "Illegal Buffer Index".
IBuffer* ParticleBufferArg(RValue* args, int i)
{
    // The argument is first turned into an index and the buffer is then looked up by it. The null
    // test on that lookup decides whether the message is raised, and the message shows the
    // resolved index.
    const int32_t index = QXGetRef(args, i, kBufferRefType, g_BufferCapacity, static_cast<IBuffer* const*>(nullptr),
                                   false, false);
    IBuffer* buffer = GetIBuffer(index);
    if (!buffer) QXError("Illegal Buffer Index %d", index);
    return buffer;
}

// Numbers that must be finite go through Float; flags, colour and category are integers and cannot
// refuse the call. Positions and speeds are not scaled here. On refusal no particle is made and
// the result is left unwritten.
void F_PhysicsParticleCreate(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CPhysicsWorld* w = ParticleWorld("physics_particle_create");
    if (!w) return;
    PhysicsArgs a(args);
    const uint32_t flags = a.Uint(0);
    const float x = a.Float(1), y = a.Float(2), xs = a.Float(3), ys = a.Float(4);
    const uint32_t colour = a.Uint(5);
    const float alpha = a.Float(6);
    const int32_t category = a.Int(7);
    if (a.Refused()) return;
    ParticleResult(result, w->CreateParticle(flags, x, y, xs, ys, colour, alpha, category));
}

void F_PhysicsParticleDelete(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // A temporary reader is enough because Int never marks a refusal, so there is nothing to test
    // afterwards.
    if (CPhysicsWorld* w = ParticleWorld("physics_particle_delete")) w->DeleteParticle(PhysicsArgs(args).Int(0));
}

// All three numbers are checked before the world is called, so a bad radius deletes nothing.
void F_PhysicsParticleDeleteRegionCircle(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CPhysicsWorld* w = ParticleWorld("physics_particle_delete_region_circle");
    if (!w) return;
    PhysicsArgs a(args);
    const float x = a.Float(0), y = a.Float(1), r = a.Float(2);
    if (!a.Refused()) w->DeleteParticleCircleRegion(x, y, r);
}

void F_PhysicsParticleDeleteRegionBox(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CPhysicsWorld* w = ParticleWorld("physics_particle_delete_region_box");
    if (!w) return;
    PhysicsArgs a(args);
    const float x = a.Float(0), y = a.Float(1), hw = a.Float(2), hh = a.Float(3);
    if (!a.Refused()) w->DeleteParticleBoxRegion(x, y, hw, hh);
}

// Deletes inside a polygon given as a list of alternating x and y values. An unknown list ends the
// call without a message from this function.
void F_PhysicsParticleDeleteRegionPoly(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CPhysicsWorld* w = ParticleWorld("physics_particle_delete_region_poly");
    if (!w) return;
    CDS_List* list = F_DsListGetCDS(PhysicsArgs(args).Int(0));
    if (!list) return;
    std::vector<float> points;
    // Built without an argument array because the numbers come from the list. Only Checked, which
    // is handed its value directly, may be called on it; the indexed readers would have nothing to
    // read from.
    PhysicsArgs numbers(nullptr);
    // Takes everything but the last element, which the next step adds only for an even size. A
    // list of 6 gives 6 numbers and 3 points; a list of 5 gives 4 numbers and 2 points, dropping
    // the x without a y. Writing i + 1 on the left also keeps an empty list out of the loop.
    for (int32_t i = 0; i + 1 < list->Size(); ++i) points.push_back(numbers.Checked(REAL_RValue_Ex(list->GetValue(i))));
    if (list->Size() > 0 && list->Size() % 2 == 0)
        points.push_back(numbers.Checked(REAL_RValue_Ex(list->GetValue(list->Size() - 1))));
    // One refusal covers the whole list, so a single bad coordinate means no particle is deleted.
    if (numbers.Refused()) return;
    // The world is given a count of points, not of floats, hence the division by 2. It divides
    // exactly because the steps above leave an even number of floats.
    w->DeleteParticlePolyRegion(points.data(), int(points.size() / 2));
}

void F_PhysicsParticleSetFlags(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Creating the reader only stores the pointer, so it may come before the world check. Both
    // arguments are integers, so no refusal test follows; the category and group flag setters
    // below work the same way.
    PhysicsArgs a(args);
    if (CPhysicsWorld* w = ParticleWorld("physics_particle_set_flags")) w->SetParticleFlags(a.Int(0), a.Uint(1));
}

void F_PhysicsParticleSetCategoryFlags(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    PhysicsArgs a(args);
    if (CPhysicsWorld* w = ParticleWorld("physics_particle_set_category_flags"))
        w->SetParticleCategoryFlags(a.Int(0), a.Uint(1));
}

void F_PhysicsParticleSetGroupFlags(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    PhysicsArgs a(args);
    if (CPhysicsWorld* w = ParticleWorld("physics_particle_set_group_flags"))
        w->SetParticleGroupFlags(a.Int(0), a.Uint(1));
}

void F_PhysicsParticleGetGroupFlags(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Goes through ParticleResult like the other particle functions that return a number. Without
    // a world the result is not touched.
    if (CPhysicsWorld* w = ParticleWorld("physics_particle_get_group_flags"))
        ParticleResult(result, w->GetParticleGroupFlags(PhysicsArgs(args).Int(0)));
}

void F_PhysicsParticleDraw(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CPhysicsWorld* w = ParticleWorld("physics_particles_draw");
    if (!w) return;
    PhysicsArgs a(args);
    const int32_t sprite = a.Int(2);
    // A sprite that does not exist ends the call quietly, before Sprite_Data is asked for it. The
    // remaining arguments are integers, so there is nothing to refuse.
    if (!Sprite_Exists(sprite)) return;
    w->DrawParticles(a.Uint(0), a.Int(1), Sprite_Data(sprite), a.Int(3));
}

void F_PhysicsParticleDrawExt(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CPhysicsWorld* w = ParticleWorld("physics_particles_draw");
    if (!w) return;
    PhysicsArgs a(args);
    const int32_t sprite = a.Int(2);
    // The angle is checked in degrees and converted afterwards. The factor is below 1, so a finite
    // angle stays finite.
    const float xs = a.Float(4), ys = a.Float(5), angle = a.Float(6) * kParticleDegToRad;
    const uint32_t colour = a.Uint(7);
    const float alpha = a.Float(8);
    // Refused is tested first, but every number has been read by then, so a bad scale is reported
    // even when the sprite is missing too.
    if (a.Refused() || !Sprite_Exists(sprite)) return;
    w->DrawParticlesExt(a.Uint(0), a.Int(1), Sprite_Data(sprite), a.Int(3), xs, ys, angle, colour, alpha);
}

void F_PhysicsParticleCount(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    if (CPhysicsWorld* w = ParticleWorld("physics_particle_count")) ParticleResult(result, w->ParticleCount());
}

// Fills the script's buffer with the fields chosen by the mask in argument 1. The data goes out
// through the buffer, not through the result.
void F_PhysicsParticleGetData(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CPhysicsWorld* w = ParticleWorld("physics_particle_data");
    if (!w) return;
    IBuffer* buffer = ParticleBufferArg(args, 0);
    if (!buffer) return;
    w->GetParticleData(buffer, PhysicsArgs(args).Uint(1));
    // Here -1 is the result of a call that ran to its end, not a sign of failure. When the world
    // or the buffer is missing, the result is left as it was.
    ParticleResult(result, -1);
}

void F_PhysicsParticleGetDataParticle(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CPhysicsWorld* w = ParticleWorld("physics_particle_get_data_particle");
    if (!w) return;
    // Three values are wanted although two are registered.
    if (argc < 3) {
        // Tested before any argument is read, because the mask sits at index 2 and a call with two
        // values has no such element.
        QXError("physics_particle_get_data_particle: a particle index, a buffer and a field mask are needed");
        return;
    }
    // The buffer is argument 1 here, after the particle index, while physics_particle_get_data
    // takes it as argument 0.
    IBuffer* buffer = ParticleBufferArg(args, 1);
    if (!buffer) return;
    PhysicsArgs a(args);
    w->GetParticleDataParticle(a.Int(0), buffer, a.Uint(2));
    ParticleResult(result, -1);
}

// Opens a group with its flags, placement, motion, colour and strength. The shape functions that
// follow take no group index, so they rely on the world remembering the group begun here until
// physics_particle_group_end. A refused number means that no group is begun by this call.
void F_PhysicsParticleGroupBegin(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CPhysicsWorld* w = ParticleWorld("physics_particle_group_begin");
    if (!w) return;
    PhysicsArgs a(args);
    const uint32_t flags = a.Uint(0), groupFlags = a.Uint(1);
    // The angle and spin are read with Float, so unlike the extended draw no conversion to radians
    // happens here.
    const float x = a.Float(2), y = a.Float(3), angle = a.Float(4), xs = a.Float(5), ys = a.Float(6),
                spin = a.Float(7);
    const uint32_t colour = a.Uint(8);
    const float alpha = a.Float(9), strength = a.Float(10);
    const int32_t category = a.Int(11);
    if (a.Refused()) return;
    w->BeginParticleGroup(flags, groupFlags, x, y, angle, xs, ys, spin, colour, alpha, strength, category);
}

void F_PhysicsParticleGroupCircle(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CPhysicsWorld* w = ParticleWorld("physics_particle_group_circle");
    if (!w) return;
    PhysicsArgs a(args);
    const float r = a.Float(0);
    if (!a.Refused()) w->ParticleGroupCircle(r);
}

void F_PhysicsParticleGroupBox(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CPhysicsWorld* w = ParticleWorld("physics_particle_group_box");
    if (!w) return;
    PhysicsArgs a(args);
    const float hw = a.Float(0), hh = a.Float(1);
    if (!a.Refused()) w->ParticleGroupBox(hw, hh);
}

// Reads no arguments: the corners are given one by one through physics_particle_group_add_point.
void F_PhysicsParticleGroupPolygon(RValue&, CInstance*, CInstance*, int, RValue*)
{
    if (CPhysicsWorld* w = ParticleWorld("physics_particle_group_polygon")) w->ParticleGroupPoly();
}

void F_PhysicsParticleGroupAddPoint(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CPhysicsWorld* w = ParticleWorld("physics_particle_group_add_point");
    if (!w) return;
    PhysicsArgs a(args);
    // Both coordinates must be finite before the point is added, so a bad one leaves the outline
    // as it was.
    const float x = a.Float(0), y = a.Float(1);
    if (!a.Refused()) w->ParticleGroupAddPoint(x, y);
}

void F_PhysicsParticleGroupEnd(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Closes the sequence started by group begin. The number the world returns is the script's
    // result, while begin and the shape functions give none.
    if (CPhysicsWorld* w = ParticleWorld("physics_particle_group_end")) ParticleResult(result, w->EndParticleGroup());
}

void F_PhysicsParticleGroupJoin(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    PhysicsArgs a(args);
    if (CPhysicsWorld* w = ParticleWorld("physics_particle_group_join")) w->JoinParticleGroups(a.Int(0), a.Int(1));
}

void F_PhysicsParticleGroupDelete(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CPhysicsWorld* w = ParticleWorld("physics_particle_group_delete"))
        w->DeleteParticleGroup(PhysicsArgs(args).Int(0));
}

// Arguments are the group, the buffer and the field mask, in that order. As with the other data
// functions, the values go into the buffer and -1 marks a completed call.
void F_PhysicsParticleGroupGetData(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CPhysicsWorld* w = ParticleWorld("physics_particle_group_get_data");
    if (!w) return;
    IBuffer* buffer = ParticleBufferArg(args, 1);
    if (!buffer) return;
    PhysicsArgs a(args);
    w->GetParticleDataGroup(a.Int(0), buffer, a.Uint(2));
    ParticleResult(result, -1);
}

// Handlers made from a name and a call: the group queries (one group index
// in, one number out) and the particle settings.
struct PhysicsParticleGroupQueryName {
    // For the group queries and the setters this is the name registered. The getters are
    // registered under the names in kGetNames instead, and there this field is not read.
    const char* name;
    // A plain handler pointer: the lambdas in the macros capture nothing, which is what lets them
    // convert to it.
    TRoutine routine;
};

// NAME is pasted into the lambda as a literal as well as into the name field, since a lambda
// without captures could not read it from the struct. METHOD is a member of the world taking a
// group index and returning a number.
#define SOLVANE_PARTICLE_GROUP_QUERY(NAME, METHOD)                                                        \
    {NAME, [](RValue& result, CInstance*, CInstance*, int, RValue* args) {                                \
         if (CPhysicsWorld* w = ParticleWorld(NAME)) ParticleResult(result, w->METHOD(PhysicsArgs(args).Int(0))); \
     }}

// GET is an expression that uses the name w from the macro's body, so that variable must not be
// renamed. It is evaluated only when the world exists.
#define SOLVANE_PARTICLE_SETTING(NAME, GET)                                                 \
    {NAME, [](RValue& result, CInstance*, CInstance*, int, RValue*) {                       \
         if (CPhysicsWorld* w = ParticleWorld(NAME)) ParticleResult(result, GET);           \
     }}

// SET is an expression that may use w and v from the macro's body. It follows an if without
// braces, so it must stay a single expression: a second statement would run even for a refused
// number.
#define SOLVANE_PARTICLE_SET(NAME, SET)                                              \
    {NAME, [](RValue&, CInstance*, CInstance*, int, RValue* args) {                  \
         CPhysicsWorld* w = ParticleWorld(NAME);                                     \
         if (!w) return;                                                             \
         PhysicsArgs a(args);                                                        \
         const float v = a.Float(0);                                                 \
         if (!a.Refused()) SET;                                                      \
     }}

} // namespace

// Adds the particle functions in table order, mixing single calls with loops over small tables.
// Moving an entry within a table shifts built-in indices just as moving a Function_Add line does.
void AddPhysicsParticleFunctions()
{
    Function_Add("physics_particle_create", F_PhysicsParticleCreate, 8, true);
    Function_Add("physics_particle_delete", F_PhysicsParticleDelete, 1, true);
    Function_Add("physics_particle_delete_region_circle", F_PhysicsParticleDeleteRegionCircle, 3, true);
    Function_Add("physics_particle_delete_region_box", F_PhysicsParticleDeleteRegionBox, 4, true);
    Function_Add("physics_particle_delete_region_poly", F_PhysicsParticleDeleteRegionPoly, 1, true);
    Function_Add("physics_particle_set_flags", F_PhysicsParticleSetFlags, 2, true);
    Function_Add("physics_particle_set_category_flags", F_PhysicsParticleSetCategoryFlags, 2, true);
    Function_Add("physics_particle_set_group_flags", F_PhysicsParticleSetGroupFlags, 2, true);
    Function_Add("physics_particle_get_group_flags", F_PhysicsParticleGetGroupFlags, 1, true);
    Function_Add("physics_particle_draw", F_PhysicsParticleDraw, 4, true);
    Function_Add("physics_particle_draw_ext", F_PhysicsParticleDrawExt, 9, true);
    Function_Add("physics_particle_count", F_PhysicsParticleCount, 0, true);
    Function_Add("physics_particle_get_data", F_PhysicsParticleGetData, 2, true);
    Function_Add("physics_particle_get_data_particle", F_PhysicsParticleGetDataParticle, 2, true);
    Function_Add("physics_particle_group_begin", F_PhysicsParticleGroupBegin, 12, true);
    Function_Add("physics_particle_group_circle", F_PhysicsParticleGroupCircle, 2, true);
    Function_Add("physics_particle_group_box", F_PhysicsParticleGroupBox, 3, true);
    Function_Add("physics_particle_group_polygon", F_PhysicsParticleGroupPolygon, 1, true);
    Function_Add("physics_particle_group_add_point", F_PhysicsParticleGroupAddPoint, 3, true);
    Function_Add("physics_particle_group_end", F_PhysicsParticleGroupEnd, 0, true);
    Function_Add("physics_particle_group_join", F_PhysicsParticleGroupJoin, 2, true);
    Function_Add("physics_particle_group_delete", F_PhysicsParticleGroupDelete, 1, true);
    // Kept apart from the other group queries because physics_particle_group_get_data comes
    // between it and them in the order of registration.
    static const PhysicsParticleGroupQueryName kCount = SOLVANE_PARTICLE_GROUP_QUERY("physics_particle_group_count",
                                                                                  GetParticleGroupCount);
    Function_Add(kCount.name, kCount.routine, 1, true);
    Function_Add("physics_particle_group_get_data", F_PhysicsParticleGroupGetData, 3, true);
    // One index in, one number out for each. The entries are registered from first to last, so
    // their order here is their order in the built-in table.
    static const PhysicsParticleGroupQueryName kGroupQueries[] = {
        SOLVANE_PARTICLE_GROUP_QUERY("physics_particle_group_get_mass", GetParticleGroupMass),
        SOLVANE_PARTICLE_GROUP_QUERY("physics_particle_group_get_inertia", GetParticleGroupInertia),
        SOLVANE_PARTICLE_GROUP_QUERY("physics_particle_group_get_centre_x", GetParticleGroupCentreX),
        SOLVANE_PARTICLE_GROUP_QUERY("physics_particle_group_get_centre_y", GetParticleGroupCentreY),
        SOLVANE_PARTICLE_GROUP_QUERY("physics_particle_group_get_vel_x", GetParticleGroupVelocityX),
        SOLVANE_PARTICLE_GROUP_QUERY("physics_particle_group_get_vel_y", GetParticleGroupVelocityY),
        SOLVANE_PARTICLE_GROUP_QUERY("physics_particle_group_get_ang_vel", GetParticleGroupOmega),
        SOLVANE_PARTICLE_GROUP_QUERY("physics_particle_group_get_x", GetParticleGroupX),
        SOLVANE_PARTICLE_GROUP_QUERY("physics_particle_group_get_y", GetParticleGroupY),
        SOLVANE_PARTICLE_GROUP_QUERY("physics_particle_group_get_angle", GetParticleGroupAngle),
    };
    for (const auto& q : kGroupQueries) Function_Add(q.name, q.routine, 1, true);
    // The names here are the ones used in the missing-world message, without "get_". The radius is
    // stored in metres and divided by the scale to give pixels back: 2 metres at a scale of 0.1
    // read as 20. The other settings are returned as stored.
    static const PhysicsParticleGroupQueryName kGets[] = {
        SOLVANE_PARTICLE_SETTING("physics_particle_max_count", w->Particles().m_maxCount),
        SOLVANE_PARTICLE_SETTING("physics_particle_radius", w->Particles().m_radius / w->m_pixelToMetres),
        SOLVANE_PARTICLE_SETTING("physics_particle_density", w->Particles().m_density),
        SOLVANE_PARTICLE_SETTING("physics_particle_damping", w->Particles().m_damping),
        SOLVANE_PARTICLE_SETTING("physics_particle_gravity_scale", w->Particles().m_gravityScale),
    };
    // Paired with kGets by position, so both arrays need the same length and order. A getter added
    // to one alone would be registered under the wrong name or read past the end of this array.
    const char* const kGetNames[] = {"physics_particle_get_max_count", "physics_particle_get_radius",
                                     "physics_particle_get_density", "physics_particle_get_damping",
                                     "physics_particle_get_gravity_scale"};
    for (size_t i = 0; i < std::size(kGets); ++i) Function_Add(kGetNames[i], kGets[i].routine, 0, true);
    // The first entry is written out because its value is an integer and needs no finite check;
    // the rest come from the macro. Here the name field is both the registered name and the one in
    // the message.
    static const PhysicsParticleGroupQueryName kSets[] = {
        {"physics_particle_set_max_count",
         [](RValue&, CInstance*, CInstance*, int, RValue* args) {
             const int32_t limit = PhysicsArgs(args).Int(0);
             // The limit is stored as read, with no range check at this point. Without a world
             // nothing is stored and the message is raised.
             if (CPhysicsWorld* w = ParticleWorld("physics_particle_set_max_count")) w->Particles().m_maxCount = limit;
         }},
        // A radius of 0 or below would spread no particles and turn the
        // step's limits around: it is ignored.
        SOLVANE_PARTICLE_SET("physics_particle_set_radius",
                             (v > 0 && std::isfinite(v * w->m_pixelToMetres)) ? void(w->Particles().m_radius = v * w->m_pixelToMetres) : void()),
        SOLVANE_PARTICLE_SET("physics_particle_set_density", w->Particles().m_density = v),
        SOLVANE_PARTICLE_SET("physics_particle_set_damping", w->Particles().m_damping = v),
        SOLVANE_PARTICLE_SET("physics_particle_set_gravity_scale", w->Particles().m_gravityScale = v),
    };
    // These five come last in the particle family, each taking one value, so a setter added at the
    // end of kSets moves only the functions of the families registered after this one.
    for (const auto& s : kSets) Function_Add(s.name, s.routine, 1, true);
}

#undef SOLVANE_PARTICLE_GROUP_QUERY
#undef SOLVANE_PARTICLE_SETTING
#undef SOLVANE_PARTICLE_SET
