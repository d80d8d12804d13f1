// physics_world_*: making the running room's world, its gravity, speed and
// iterations, pausing it; the debug switch and drawing are registered here
// in their places.
#include "core/Error.h"
#include "core/RunGlobals.h"
#include "core/Timing.h"
#include "physics/PhysicsWorld.h"
#include "physics/bindings/PhysicsArguments.h"
#include "physics/bindings/PhysicsFunctionFamilies.h"
#include "room/Room.h"
#include "vm/FunctionTable.h"

namespace {

// Makes the world on the first call for a room. A later call keeps the same CPhysicsWorld object
// and replaces just its scale and speed, so its gravity, iterations and pause flag stay as they
// were.
void F_PhysicsCreateWorld(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (!g_RunningRoom) {
        QXError("%s", kPhysicsNoRoomMessage);
        return;
    }
    PhysicsArgs a(args);
    const float scale = a.Float(0);
    if (a.Refused()) return;
    // Every length leaving the world is divided by the scale.
    if (!(scale > 0.0f)) {
        // NaN fails the comparison too, so the negated test sends it here together with zero and
        // negative scales.
        QXError("physics_world_create: the scale must be above 0");
        return;
    }
    // The world takes the game timer's rate as it is at this call, with any fraction cut off.
    const int speed = int(g_GameTimer.GetFPS());
    CPhysicsWorld* world = g_RunningRoom->m_pPhysicsWorld;
    if (!world) {
        g_RunningRoom->m_pPhysicsWorld = new CPhysicsWorld(scale, speed);
        return;
    }
    world->m_pixelToMetres = scale;
    world->m_updateSpeed = speed;
}

void F_PhysicsSetGravity(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CPhysicsWorld* world = Physics_RoomWorldOrReport();
    if (!world) return;
    PhysicsArgs a(args);
    const float x = a.Float(0), y = a.Float(1);
    // Both components are read before this test, so a refused y leaves the old gravity whole
    // instead of changing x alone.
    if (a.Refused()) return;
    world->SetGravity(x, y);
}

void F_PhysicsSetUpdateSpeed(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CPhysicsWorld* world = Physics_RoomWorldOrReport();
    if (!world) return;
    world->m_updateSpeed = PhysicsArgs(args).Int(0);
}

void F_PhysicsSetUpdateIterations(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CPhysicsWorld* world = Physics_RoomWorldOrReport();
    if (!world) return;
    world->m_iterations = PhysicsArgs(args).Int(0);
}

void F_PhysicsPauseEnable(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Supplies its own message for a room without a world, where the setters above share the text
    // of Physics_RoomWorldOrReport.
    CPhysicsWorld* world =
        Physics_WorldOrReport("physics_pause_enable() The current room does not have a physics world representation");
    if (!world) return;
    world->m_paused = PhysicsArgs(args).Bool(0);
}

} // namespace

void AddPhysicsWorldFunctions()
{
    // The count matches what each function reads: physics_world_gravity, for example, takes 2 and
    // reads arguments 0 and 1.
    Function_Add("physics_world_create", F_PhysicsCreateWorld, 1, true);
    Function_Add("physics_world_gravity", F_PhysicsSetGravity, 2, true);
    Function_Add("physics_world_update_speed", F_PhysicsSetUpdateSpeed, 1, true);
    Function_Add("physics_world_update_iterations", F_PhysicsSetUpdateIterations, 1, true);
    Function_Add("physics_world_draw_debug", F_PhysicsWorldDrawDebug, 1, true);
    Function_Add("physics_pause_enable", F_PhysicsPauseEnable, 1, true);
    Function_Add("physics_debug", F_PhysicsSetDebugMode, 1, true);
    Function_Add("physics_draw_debug", F_PhysicsDrawDebug, 0, true);
}
