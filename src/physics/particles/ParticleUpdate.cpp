#include "physics/particles/ParticleUpdate.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "core/Console.h"
#include "core/Error.h"
#include "core/JobParts.h"
#include "core/Random.h"
#include "core/Saturate.h"
#include "gfx/ColourHelpers.h"
#include "physics/particles/ParticleEmitters.h"
#include "physics/particles/ParticleMotion.h"
#include "physics/particles/ParticleSystem.h"
#include "physics/particles/ParticleSystemElements.h"
#include "physics/particles/ParticleTypes.h"
#include "room/LayerElements.h"

namespace {

// Step spawns reach the particles spawned in the same pass, so types that
// spawn each other would never finish a pass: a pass makes at most this
// many particles by spawning, or four for each particle it started with.
constexpr int64_t kSpawnsPerPass = 1 << 18;

// min, or a uniform draw between min and max when the range is real.
float RangeDraw(float min, float max)
{
    if (!(max - min > 0)) return min;
    return float(double(min) + fQXRandom(1) * double(max - min));
}

// A channel drawn between two colour words taken as unsigned numbers.
uint32_t ChannelDraw(uint32_t min, uint32_t max)
{
    if (!(max > min)) return min;
    return uint32_t(double(min) + fQXRandom(1) * double(max - min));
}

bool SameSystem(int32_t id, uint32_t serial)
{
    const RParticleSystem* s = ParticleSystem_Get(id);
    return s && s->serial == serial;
}

// Spawns n particles of a type at a point into the emitter's list: a
// negative n makes one with a chance of 1 in -n.
void SpawnParticles(RParticleSystem* system, SEmitter* e, float x, float y, int32_t number, int32_t type,
                    int64_t& budget)
{
    if (number == 0) return;
    int64_t n = number;
    if (number < 0) n = int64_t(fQXRandom(1) * -double(number)) == 0 ? 1 : 0;
    if (n == 0) return;
    if (budget < n) {
        if (budget >= 0) DebugConsoleOutput("particles :: too many particles spawned in one step; the rest are not made\n");
        budget = -1;
        return;
    }
    budget -= n;
    if (!ParticleEmitter_Reserve(e, n, "particle spawn")) return;
    for (int64_t i = 0; i < n; ++i) {
        if (!CreateParticle(system, x, y, type, &e->particles[e->count])) return;
        ++e->count;
    }
}

// How a step may go through an emitter's list, from what the types spawn.
enum class StepPath {
    Parts,     // no type spawns: the list is stepped in parts on several threads
    OnePass,   // spawns draw random numbers in list order: one pass
    Separate,  // a type spawns its own kind: its particles raise an error, which
               // may run game code in the middle of a pass
};

StepPath StepPathOfTypes()
{
    StepPath path = StepPath::Parts;
    const int32_t n = ParticleType_Number();
    for (int32_t i = 0; i < n; ++i) {
        const RParticleType* t = ParticleType_Get(i);
        if (!t) continue;
        if (t->stepNumber != 0 && t->stepType == i) return StepPath::Separate;
        if (t->stepNumber != 0 || t->deathNumber != 0) path = StepPath::OnePass;
    }
    return path;
}

// Lists shorter than this are stepped in one pass: a part must outweigh
// handing it to a worker.
constexpr int32_t kParticlesPerPart = 8192;
constexpr int32_t kMostStepParts = 16;

// A list is stepped in runs of this many, which stay in the cache while
// the survivors among them are moved down.
constexpr int32_t kMoveRun = 256;

// An emitter's list stepped in parts when no type spawns: ageing, motion and
// shape touch each particle alone and draw no random numbers (a particle
// that lives on is at least a step old, so its colour draws none), and each
// part moves its survivors down within itself; the parts are then joined.
struct PartStep {
    SEmitter* e;
    int32_t parts;
    int32_t kept[kMostStepParts];
};

int32_t PartBegin(const PartStep& run, int32_t part)
{
    return int32_t(int64_t(run.e->count) * part / run.parts);
}

// The parts an emitter's list is cut into: one for a short list.
int32_t PartsFor(const SEmitter* e, int32_t helpers)
{
    if (helpers == 0 || e->count < 2 * kParticlesPerPart) return 1;
    return std::min({helpers + 1, e->count / kParticlesPerPart, kMostStepParts});
}

// Each run is aged, moved and shaped in place, those that reached their
// life with the rest (the step touches nothing but the particle); then the
// survivors move down over the dead, a whole run at once where none died.
void StepPartOf(PartStep& run, int32_t part)
{
    const int32_t begin = PartBegin(run, part), end = PartBegin(run, part + 1);
    RParticle* particles = run.e->particles;
    ParticleStepType cache;
    int32_t kept = begin;
    for (int32_t i = begin; i < end; i += kMoveRun) {
        const int32_t n = std::min(kMoveRun, end - i);
        if (StepParticles(particles, i, i + n, cache, kStepAll | kStepAge) == 0) {
            if (kept != i) std::copy(particles + i, particles + i + n, particles + kept);
            kept += n;
            continue;
        }
        for (int32_t k = i; k < i + n; ++k) {
            if (particles[k].age >= particles[k].life) continue;
            if (k != kept) particles[kept] = particles[k];
            ++kept;
        }
    }
    run.kept[part] = kept - begin;
}

void StepPart(void* context, int32_t part) { StepPartOf(*static_cast<PartStep*>(context), part); }

// Moves each part's survivors down after those of the parts before it.
void JoinParts(const PartStep& run)
{
    SEmitter* e = run.e;
    int32_t kept = run.kept[0];
    for (int32_t part = 1; part < run.parts; ++part) {
        const int32_t begin = PartBegin(run, part);
        if (kept != begin) std::copy(e->particles + begin, e->particles + begin + run.kept[part], e->particles + kept);
        kept += run.kept[part];
    }
    e->count = kept;
}

// A list too short to split, or without workers to share it, is one part
// stepped here.
void StepEmitterInParts(SEmitter* e)
{
    PartStep run;
    run.e = e;
    run.parts = PartsFor(e, JobParts_Helpers());
    JobParts_Run(run.parts, StepPart, &run);
    JoinParts(run);
}

// Whether an update steps the emitter and runs its timers.
bool EmitterSteps(const RParticleSystem* s, const SEmitter* e)
{
    return s && s->automaticUpdate && e->enabled && (e->live || e->draining);
}

// The lists of every automatically updated system, stepped in one run of
// parts; kept from frame to frame so that a frame allocates nothing.
struct SystemsStep {
    std::vector<PartStep> lists;
    std::vector<std::pair<int32_t, int32_t>> parts;  // (list, part of it)
};
SystemsStep g_SystemsStep;

void StepListedPart(void* context, int32_t part)
{
    auto& step = *static_cast<SystemsStep*>(context);
    const auto [list, of] = step.parts[size_t(part)];
    StepPartOf(step.lists[size_t(list)], of);
}

// Where no type spawns, a step draws no random number and runs no game code
// until the emitters' timers: the lists of every system are stepped
// together on the job manager's workers, each system's transform built
// first, and then the timers run in the order that stepping one system
// after another runs them, drawing the same numbers. False (nothing done)
// when there is too little to share out.
bool StepSystemsTogether()
{
    const int32_t helpers = JobParts_Helpers();
    if (helpers == 0) return false;
    SystemsStep& step = g_SystemsStep;
    step.lists.clear();
    step.parts.clear();
    int64_t particles = 0;
    const int32_t systems = ParticleSystem_Number();
    for (int32_t i = 0; i < systems; ++i) {
        const RParticleSystem* s = ParticleSystem_AtPosition(i);
        for (int32_t k = 0; s && k < s->emitterCount; ++k) {
            SEmitter* e = s->emitters[k];
            if (!EmitterSteps(s, e) || e->count == 0) continue;
            PartStep run{};
            run.e = e;
            run.parts = PartsFor(e, helpers);
            for (int32_t part = 0; part < run.parts; ++part) step.parts.emplace_back(int32_t(step.lists.size()), part);
            step.lists.push_back(run);
            particles += e->count;
        }
    }
    if (step.lists.size() < 2 || particles < 2 * kParticlesPerPart) return false;
    for (int32_t i = 0; i < systems; ++i) {
        RParticleSystem* s = ParticleSystem_AtPosition(i);
        if (s && s->automaticUpdate) ParticleSystem_BuildMatrix(s);
    }
    JobParts_Run(int32_t(step.parts.size()), StepListedPart, &step);
    for (const PartStep& run : step.lists) JoinParts(run);
    for (int32_t i = 0; i < systems; ++i) {
        RParticleSystem* s = ParticleSystem_AtPosition(i);
        for (int32_t k = 0; s && k < s->emitterCount; ++k)
            if (EmitterSteps(s, s->emitters[k])) ParticleEmitter_RunTimers(s, k);
    }
    return true;
}

// Ageing, spawning, motion and shape of an emitter's particles in one pass
// over the list, when no error can arise in it: each particle is aged (its
// spawns appended and visited later in the same pass, as they are in
// HandleLife), then moved down over the dead; the survivors are moved and
// shaped in runs once in place. Only the spawns draw random numbers, in the
// same order as the separate passes draw them; motion and shape touch the
// particle alone (a survivor is at least a step old, so its colour draws
// none).
void StepEmitterInOnePass(RParticleSystem* system, SEmitter* e)
{
    int64_t budget = std::max(kSpawnsPerPass, 4 * int64_t(e->count));
    ParticleStepType spawnCache, stepCache;
    int32_t kept = 0, moved = 0;
    for (int32_t i = 0; i < e->count; ++i) {
        RParticle* p = &e->particles[i];
        if (!p->alive) continue;
        p->age += 1;
        const RParticleType* t = StepTypeOf(spawnCache, p->type).type;
        if (p->age >= p->life) {
            p->alive = false;
            if (t) SpawnParticles(system, e, p->x, p->y, t->deathNumber, t->deathType, budget);
            continue;
        }
        if (t && t->stepNumber != 0) {
            SpawnParticles(system, e, p->x, p->y, t->stepNumber, t->stepType, budget);
            p = &e->particles[i];   // the list may have moved
        }
        if (i != kept) e->particles[kept] = *p;
        // Positions, not addresses: a spawn may move the list.
        if (++kept - moved == kMoveRun) {
            StepParticles(e->particles, moved, kept, stepCache, kStepAll);
            moved = kept;
        }
    }
    StepParticles(e->particles, moved, kept, stepCache, kStepAll);
    e->count = kept;
}

} // namespace

bool CreateParticle(RParticleSystem* system, float x, float y, int32_t type, RParticle* p)
{
    const RParticleType* t = ParticleType_Get(type);
    if (!t) return false;
    p->alive = true;
    p->type = type;
    p->x = p->xprev = x;
    p->y = p->yprev = y;
    p->speed = RangeDraw(t->speedMin, t->speedMax);
    p->direction = RangeDraw(t->dirMin, t->dirMax);
    p->angle = RangeDraw(t->angMin, t->angMax);
    // A life near the int's top rounds up past it as a float.
    p->life = TruncSaturated32(RangeDraw(float(t->lifeMin), float(t->lifeMax)));
    p->age = 0;
    p->colourMode = t->colourMode;
    for (int i = 0; i < 6; ++i) p->colour[i] = t->colour[i];
    Compute_Color(p);
    p->alpha = t->alpha1;
    const float r = float(fQXRandom(1));
    p->xsize = t->sizeMinX + (t->sizeMaxX - t->sizeMinX) * r;
    p->ysize = t->sizeMinY + (t->sizeMaxY - t->sizeMinY) * r;
    p->startFrame = t->random ? int32_t(QXRandom(10000)) : t->subimage;
    p->frame = float(p->startFrame);
    if (system && system->globalSpace)
        p->direction += std::atan2(system->matrix.m[4], system->matrix.m[0]) * kPartRadToDeg;
    p->seed = int32_t(QXRandom(100000));
    return true;
}

void Compute_Color(RParticle* p)
{
    const uint32_t* c = p->colour;
    if (p->age < 1 || p->life <= 0) {
        switch (p->colourMode) {
        case 3: {
            const uint32_t r = ChannelDraw(c[0], c[1]), g = ChannelDraw(c[2], c[3]), b = ChannelDraw(c[4], c[5]);
            p->currentColour = Color_RGBToColor(Color_RGB(int(r & 0xFF), int(g & 0xFF), int(b & 0xFF)));
            break;
        }
        case 4: {
            const uint32_t h = ChannelDraw(c[0], c[1]), s = ChannelDraw(c[2], c[3]), v = ChannelDraw(c[4], c[5]);
            p->currentColour = Color_HSVToColor(Color_HSV(float(h), float(s), float(v)));
            break;
        }
        case 5: p->currentColour = Color_Merge(c[0], c[1], float(fQXRandom(1))); break;
        default: p->currentColour = c[0]; break;
        }
        return;
    }
    const float life = float(p->life), age = float(p->age);
    switch (p->colourMode) {
    case 0: p->currentColour = c[0]; break;
    case 1: p->currentColour = Color_Merge(c[0], c[1], std::fmin(age / life, 1.0f)); break;
    case 2: {
        const float t = std::fmin(2 * age / life, 2.0f);
        p->currentColour = t < 1 ? Color_Merge(c[0], c[1], t) : Color_Merge(c[1], c[2], t - 1);
        break;
    }
    default: break;
    }
}

// False when the system went while an error was being raised.
static bool HandleLifeOf(RParticleSystem* system, int32_t emitter)
{
    const int32_t id = system->id;
    const uint32_t serial = system->serial;
    SEmitter* e = ParticleSystem_GetEmitter(system, emitter);
    int64_t budget = e ? std::max(kSpawnsPerPass, 4 * int64_t(e->count)) : 0;
    // The count is read again each time: spawns join this pass.
    for (int32_t i = 0; e && i < e->count; ++i) {
        RParticle* p = &e->particles[i];
        if (!p->alive) continue;
        p->age += 1;
        const RParticleType* t = ParticleType_Get(p->type);
        if (p->age >= p->life) {
            p->alive = false;
            if (t) SpawnParticles(system, e, p->x, p->y, t->deathNumber, t->deathType, budget);
            continue;
        }
        if (!t || t->stepNumber == 0) continue;
        if (t->stepType == p->type) {
            // Game code may run while the error is raised (and the error
            // may not stop this pass): the system, its emitters and their
            // lists are looked up again afterwards.
            QXError("Error: a particle cannot spawn another of the same type");
            if (!SameSystem(id, serial)) return false;
            e = ParticleSystem_GetEmitter(system, emitter);
            continue;
        }
        SpawnParticles(system, e, p->x, p->y, t->stepNumber, t->stepType, budget);
    }
    if (!e) return true;
    int32_t kept = 0;
    for (int32_t i = 0; i < e->count; ++i) {
        if (!e->particles[i].alive) continue;
        if (i != kept) e->particles[kept] = e->particles[i];
        ++kept;
    }
    e->count = kept;
    return true;
}

void HandleLife(RParticleSystem* system, int32_t emitter)
{
    if (system) HandleLifeOf(system, emitter);
}

void HandleMotion(RParticleSystem*, SEmitter* e)
{
    ParticleStepType cache;
    StepParticles(e->particles, 0, e->count, cache, kStepMotion);
}

void HandleShape(RParticleSystem*, SEmitter* e)
{
    ParticleStepType cache;
    StepParticles(e->particles, 0, e->count, cache, kStepShape);
}

void ParticleSystem_BuildMatrix(RParticleSystem* s)
{
    float angle = 0, sx = 1, sy = 1, ex = 0, ey = 0;
    if (const CLayerParticleElement* e = ParticleElement_Find(s)) {
        angle = e->m_angle, sx = e->m_xscale, sy = e->m_yscale, ex = e->m_x, ey = e->m_y;
    }
    qxMatrix move, scale, turn, moved;
    qxMatrix::Identity(&move);
    move.m[12] = -s->x - s->xorigin;
    move.m[13] = -s->y - s->yorigin;
    qxMatrix::Identity(&scale);
    scale.m[0] = sx;
    scale.m[5] = sy;
    qxMatrix::SetZRotation(&turn, s->angle + angle);
    qxMatrix::Multiply(&moved, &move, &scale);
    qxMatrix::Multiply(&s->matrix, &moved, &turn);
    s->matrix.m[12] += s->x + ex;
    s->matrix.m[13] += s->y + ey;
}

void ParticleSystem_Update(int32_t id)
{
    RParticleSystem* s = ParticleSystem_Get(id);
    if (!s) return;
    ParticleSystem_BuildMatrix(s);
    // Without a type that raises the self-spawn error no game code runs
    // during the step, and each emitter's list is stepped in one pass, or
    // in parts where nothing spawns.
    const StepPath path = StepPathOfTypes();
    for (int32_t i = 0; i < s->emitterCount; ++i) {
        SEmitter* e = s->emitters[i];
        if (!e->enabled || !(e->live || e->draining)) continue;
        if (path == StepPath::Separate) {
            if (!HandleLifeOf(s, i)) return;
            e = s->emitters[i];
            ParticleStepType cache;
            StepParticles(e->particles, 0, e->count, cache, kStepAll);
        } else if (path == StepPath::OnePass) {
            StepEmitterInOnePass(s, e);
        } else {
            StepEmitterInParts(e);
        }
        ParticleEmitter_RunTimers(s, i);
    }
}

void ParticleSystem_UpdateAll()
{
    if (StepPathOfTypes() == StepPath::Parts && StepSystemsTogether()) return;
    // Positions are read again after each system: an update may end or
    // make systems.
    for (int32_t i = 0; i < ParticleSystem_Number(); ++i) {
        const RParticleSystem* s = ParticleSystem_AtPosition(i);
        if (s && s->automaticUpdate) ParticleSystem_Update(s->id);
    }
}

void ParticleSystem_SetMatrix(int32_t id, const qxMatrix& matrix)
{
    if (RParticleSystem* s = ParticleSystem_Get(id)) s->matrix = matrix;
}
