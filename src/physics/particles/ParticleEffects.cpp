/*
 * Makes the ready-made effects, from explosions to snow, by setting up private particle types and
 * emitting a few particles of them into a given system. Effect_Create first makes sure that the
 * two shared systems and the types exist, then picks the function for the kind, which rewrites its
 * types on each call before emitting. Sizes come down to an index of 0 to 2 into small tables, and
 * one time scale adapts lives and speeds to the frame rate. Systems kept per layer are only
 * recorded here, by id.
 */
#include "physics/particles/ParticleEffects.h"

#include <cmath>
#include <unordered_map>

#include "core/FrameState.h"
#include "core/Random.h"
#include "core/RunGlobals.h"
#include "core/Timing.h"
#include "physics/particles/ParticleEmitters.h"
#include "physics/particles/ParticleSystem.h"
#include "physics/particles/ParticleTypes.h"
#include "room/Room.h"

namespace {

constexpr int kEffectTypeCount = 35;
// Where each kind's types start among the private types: two per size for
// kind 0, one per size for most kinds, one for all sizes for kinds 3, 10, 11.
constexpr int kEffectTypeStart[12] = {0, 6, 9, 12, 13, 16, 19, 22, 25, 28, 31, 32};

int32_t g_BelowSystem = -1;
std::unordered_map<int32_t, int32_t> g_LayerEffectSystems;
int32_t g_AboveSystem = -1;
int32_t g_EffectTypes[kEffectTypeCount];
bool g_EffectTypesMade = false;
// The type table's generation in which g_EffectTypes was filled; once the table has moved on,
// those ids no longer count and the types are made anew.
int32_t g_EffectTypeGeneration = -1;

// Lives and speeds are tuned for 30 steps a second.
double EffectTimeScale()
{
    const double F = std::trunc(g_GameTimer.GetFPS());
    const double S = double(g_fps);
    if (!(F > 30 && S > 30)) return 1;
    return F / S < 1.2 ? 30 / F : 30 / S;
}

// Lives are divided by the scale and speeds multiplied by it, so a particle covers about the same
// way in the same time: at 0.5, 10 steps at speed 2 become 20 steps at speed 1.
int32_t ScaledLife(double steps, double s) { return int32_t(std::nearbyint(steps / s)); }

// Kind 5 at size 1 gives entry 16 + 1 = 17. Only kind 0 passes second: its other type lies 3
// further on, so size 2 uses entries 2 and 5.
int32_t EffectType(int kind, int size, int second = 0) { return g_EffectTypes[kEffectTypeStart[kind] + size + second]; }

// Size index 0 small, 2 large, 1 medium.
int SizeIndex(int32_t size) { return size == 0 ? 0 : (size == 2 ? 2 : 1); }

void EmitAt(int32_t system, float x, float y, int32_t type, uint32_t colour, int32_t number)
{
    ParticleSystem_Particles_Create_Color(system, x, y, type, colour, number);
}

// Two layers: 20 particles in the caller's colour fly out and slow down, while a single black one
// (colour 0) stays at the centre and grows twice as fast, behind a higher starting alpha.
void Explosion(int32_t system, float x, float y, int z, uint32_t colour, double s)
{
    static constexpr float sizes[3] = {0.1f, 0.3f, 0.4f}, growA[3] = {0.05f, 0.1f, 0.2f}, growB[3] = {0.1f, 0.2f, 0.4f};
    static constexpr float speeds[3] = {2, 4, 7}, slow[3] = {-0.1f, -0.18f, -0.2f};
    static constexpr int lifeMin[3] = {10, 12, 15}, lifeMax[3] = {15, 17, 20}, lifeB[3] = {15, 17, 20};
    const float k = float(s);
    const int32_t a = EffectType(0, z), b = EffectType(0, z, 3);
    ParticleType_Shape(a, 10);
    ParticleType_Size(a, sizes[z], sizes[z], growA[z] * k, 0);
    ParticleType_Direction(a, 0, 360, 0, 0);
    ParticleType_Speed(a, speeds[z] * k, speeds[z] * k, slow[z] * k, 0);
    ParticleType_Orientation(a, 0, 360, 0, 0, false);
    ParticleType_Alpha2(a, 0.6f, 0);
    ParticleType_Life(a, ScaledLife(lifeMin[z], s), ScaledLife(lifeMax[z], s));
    ParticleType_Shape(b, 10);
    ParticleType_Size(b, sizes[z], sizes[z], growB[z] * k, 0);
    ParticleType_Orientation(b, 0, 360, 0, 0, false);
    ParticleType_Alpha2(b, 0.8f, 0);
    ParticleType_Life(b, ScaledLife(lifeB[z], s), ScaledLife(lifeB[z], s));
    EmitAt(system, x, y, a, colour, 20);
    EmitAt(system, x, y, b, 0, 1);
}

void Ring(int32_t system, float x, float y, int z, uint32_t colour, double s, bool flat)
{
    static constexpr float grow[3] = {0.15f, 0.25f, 0.4f}, growFlat[3] = {0.2f, 0.35f, 0.6f};
    static constexpr int lifeMin[3] = {10, 13, 18}, lifeMax[3] = {12, 15, 20};
    const int32_t t = EffectType(flat ? 2 : 1, z);
    ParticleType_Shape(t, 6);
    if (flat) ParticleType_Scale(t, 1, 0.5f);
    ParticleType_Size(t, 0, 0, (flat ? growFlat[z] : grow[z]) * float(s), 0);
    ParticleType_Alpha2(t, 1, 0);
    ParticleType_Life(t, ScaledLife(lifeMin[z], s), ScaledLife(lifeMax[z], s));
    EmitAt(system, x, y, t, colour, 1);
}

void Fireworks(int32_t system, float x, float y, int z, uint32_t colour, double s)
{
    static constexpr float fastest[3] = {3, 6, 8}, gravity[3] = {0.1f, 0.15f, 0.17f};
    static constexpr int lifeMin[3] = {15, 20, 30}, lifeMax[3] = {25, 30, 40}, count[3] = {75, 150, 250};
    const float k = float(s);
    // One type serves the three sizes, so a call with another size rewrites the type that sparks
    // still in flight belong to.
    const int32_t t = EffectType(3, 0);
    ParticleType_Shape(t, 8);
    ParticleType_Size(t, 0.1f, 0.2f, 0, 0);
    ParticleType_Direction(t, 0, 360, 0, 0);
    ParticleType_Speed(t, 0.5f * k, fastest[z] * k, 0, 0);
    ParticleType_Gravity(t, gravity[z] * k, 270);
    ParticleType_Alpha2(t, 1, 0.4f);
    ParticleType_Life(t, ScaledLife(lifeMin[z], s), ScaledLife(lifeMax[z], s));
    EmitAt(system, x, y, t, colour, count[z]);
}

void Smoke(int32_t system, float x, float y, int z, uint32_t colour, double s, bool rising)
{
    static constexpr float sizeMin[3] = {0.2f, 0.4f, 0.4f}, sizeMax[3] = {0.4f, 0.7f, 1.0f};
    static constexpr float speedMin[3] = {3, 5, 6}, speedMax[3] = {4, 6, 7};
    static constexpr int life[3] = {25, 30, 50}, count[3] = {6, 11, 16}, spread[3] = {5, 15, 30};
    const float k = float(s);
    const int32_t t = EffectType(rising ? 5 : 4, z);
    ParticleType_Shape(t, 10);
    ParticleType_Size(t, sizeMin[z], sizeMax[z], -0.01f * k, 0);
    if (rising) {
        ParticleType_Direction(t, 90, 90, 0, 0);
        ParticleType_Speed(t, speedMin[z] * k, speedMax[z] * k, 0, 0);
    }
    ParticleType_Alpha2(t, 0.4f, 0);
    ParticleType_Life(t, ScaledLife(life[z], s), ScaledLife(life[z], s));
    const int h = spread[z];
    for (int i = 0; i < count[z]; ++i) {
        // Each puff gets its own place in a square around the point, hence one emit call per puff.
        // For a large effect h is 30, so a draw of 0 gives x - 30 and a draw of 30 gives x.
        const float px = x - float(h) + float(QXRandom(2 * h));
        const float py = y - float(h) + float(QXRandom(2 * h));
        EmitAt(system, px, py, t, colour, 1);
    }
}

// The kind must be 6, 7 or 8, since kind - 6 indexes the shapes. Apart from shape and the small
// size of kind 6, the three are alike: one particle, turned at random, that shrinks as it ages.
void Twinkle(int32_t system, float x, float y, int z, uint32_t colour, double s, int kind)
{
    static constexpr float sizeMin[3] = {0.4f, 0.75f, 1.2f}, sizeMax[3] = {0.3f, 0.75f, 1.2f};
    static constexpr float shrink[3] = {-0.02f, -0.03f, -0.04f};
    static constexpr int life[3] = {20, 25, 30};
    static constexpr int shapes[3] = {4, 9, 8};
    const int32_t t = EffectType(kind, z);
    ParticleType_Shape(t, shapes[kind - 6]);
    // Only the star's small size has a range (running downward).
    ParticleType_Size(t, sizeMin[z], kind == 6 ? sizeMax[z] : sizeMin[z], shrink[z] * float(s), 0);
    ParticleType_Orientation(t, 0, 360, 0, 0, false);
    ParticleType_Life(t, ScaledLife(life[z], s), ScaledLife(life[z], s));
    EmitAt(system, x, y, t, colour, 1);
}

void Cloud(int32_t system, float x, float y, int z, uint32_t colour, double s)
{
    static constexpr float sizes[3] = {2, 4, 8};
    const int32_t t = EffectType(9, z);
    ParticleType_Shape(t, 10);
    ParticleType_Scale(t, 1, 0.5f);
    ParticleType_Size(t, sizes[z], sizes[z], 0, 0);
    // The alpha runs from 0 to 0.3 and back to 0, so the cloud fades in as well as out. A large
    // one has size 8 and half height, which draws as 512 by 256.
    ParticleType_Alpha3(t, 0, 0.3f, 0);
    ParticleType_Life(t, ScaledLife(100, s), ScaledLife(100, s));
    EmitAt(system, x, y, t, colour, 1);
}

// Takes no position: drops start above the top edge and are spread by the room's width, so without
// a running room nothing is made.
void Weather(int32_t system, int z, uint32_t colour, double s, bool snow)
{
    const CRoom* room = g_RunningRoom;
    if (!room) return;
    static constexpr int rain[3] = {2, 5, 9}, flakes[3] = {1, 3, 7};
    const float k = float(s);
    const int32_t t = EffectType(snow ? 11 : 10, 0);
    if (snow) {
        ParticleType_Shape(t, 13);
        ParticleType_Size(t, 0.1f, 0.25f, 0, 0);
        ParticleType_Direction(t, 240, 300, 0, 20);
        ParticleType_Speed(t, 2.5f * k, 3 * k, 0, 0);
        ParticleType_Orientation(t, 0, 360, 0, 0, false);
        ParticleType_Alpha1(t, 0.6f);
    } else {
        ParticleType_Shape(t, 3);
        ParticleType_Size(t, 0.2f, 0.3f, 0, 0);
        ParticleType_Direction(t, 260, 260, 0, 0);
        ParticleType_Speed(t, 7 * k, 7 * k, 0, 0);
        ParticleType_Orientation(t, 0, 0, 0, 0, true);
        ParticleType_Alpha1(t, 0.4f);
    }
    // The life follows the room's height so that drops can cross it. At scale 1 a height of 600
    // gives rain 120 steps at speed 7, a way of 840, and snow 300 steps at its slower speed.
    const int32_t life = ScaledLife(double(room->m_height) * (snow ? 0.5 : 0.2), s);
    ParticleType_Life(t, life, life);
    const int count = snow ? flakes[z] : rain[z];
    for (int i = 0; i < count; ++i) {
        // The spread is 1.2 times the room's width, which leaves some to drift in from the side.
        // In a room 1000 wide a random 0.5 gives 600, and snow moves 60 left to 540.
        float px = float(fQXRandom(1) * 1.2 * double(room->m_width));
        if (snow) px -= 60;
        const float py = float(fQXRandom(20) - 30);
        EmitAt(system, px, py, t, colour, 1);
    }
}

} // namespace

int32_t Effect_BelowSystem() { return g_BelowSystem; }
int32_t Effect_AboveSystem() { return g_AboveSystem; }

// Can be called before each effect: it remakes only what is gone. The systems are checked one by
// one, but the types are made as a whole set, since a new table generation makes the old ids
// worthless together.
void Eff_Check_Systems()
{
    if (!ParticleSystem_Exists(g_BelowSystem)) {
        g_BelowSystem = ParticleSystem_Create(-1, true, -1);
        ParticleSystem_Depth(g_BelowSystem, 50);
    }
    if (!ParticleSystem_Exists(g_AboveSystem)) {
        g_AboveSystem = ParticleSystem_Create(-1, true, -1);
        ParticleSystem_Depth(g_AboveSystem, -15000);
    }
    if (g_EffectTypesMade && g_EffectTypeGeneration == ParticleType_TableGeneration()) return;
    for (int32_t& type : g_EffectTypes) type = ParticleType_Create();
    g_EffectTypesMade = true;
    g_EffectTypeGeneration = ParticleType_TableGeneration();
}

// The system id is worked out by the caller before the check inside runs, so a caller passing
// Effect_BelowSystem() or Effect_AboveSystem() must call Eff_Check_Systems first, or it may hand
// over -1. Kinds 10 and 11 ignore x and y, and an unknown kind emits nothing.
void Effect_Create(int32_t system, int32_t kind, float x, float y, int32_t size, uint32_t colour)
{
    Eff_Check_Systems();
    const int z = SizeIndex(size);
    const double s = EffectTimeScale();
    switch (kind) {
    case 0: Explosion(system, x, y, z, colour, s); break;
    case 1: Ring(system, x, y, z, colour, s, false); break;
    case 2: Ring(system, x, y, z, colour, s, true); break;
    case 3: Fireworks(system, x, y, z, colour, s); break;
    case 4: Smoke(system, x, y, z, colour, s, false); break;
    case 5: Smoke(system, x, y, z, colour, s, true); break;
    case 6:
    case 7:
    case 8: Twinkle(system, x, y, z, colour, s, kind); break;
    case 9: Cloud(system, x, y, z, colour, s); break;
    case 10: Weather(system, z, colour, s, false); break;
    case 11: Weather(system, z, colour, s, true); break;
    default: break;
    }
}

// Empties the two shared systems but keeps them; systems recorded for layers are not touched.
void Effect_Clear()
{
    ParticleSystem_Particles_Clear(g_BelowSystem);
    ParticleSystem_Particles_Clear(g_AboveSystem);
}

// Only forgets the ids and destroys nothing, so the systems and types themselves have to be freed
// elsewhere. The next Eff_Check_Systems makes new ones.
void Effect_Reset()
{
    g_BelowSystem = g_AboveSystem = -1;
    g_LayerEffectSystems.clear();
    g_EffectTypesMade = false;
}

// Gives -1 for a layer with no record. A recorded id is not checked for being alive, which is left
// to the caller.
int32_t Effect_LayerSystem(int32_t layerId)
{
    const auto it = g_LayerEffectSystems.find(layerId);
    return it == g_LayerEffectSystems.end() ? -1 : it->second;
}

// A second call for the same layer replaces the id without destroying the earlier system.
void Effect_SetLayerSystem(int32_t layerId, int32_t system) { g_LayerEffectSystems[layerId] = system; }
