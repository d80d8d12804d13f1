/*
 * Keeps the emitters of particle systems and fills their particle lists. An id and index are
 * resolved to a record; a burst, asked for directly or by ParticleEmitter_RunTimers, goes to
 * EmitParticlesInRegion, which works out a count, reserves room and places the particles with
 * RegionDraw. Creation at a point skips the region and uses the first enabled live emitter as
 * host. A destroyed record drains until its particles are gone and is then free for reuse.
 */
#include "physics/particles/ParticleEmitters.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/Console.h"
#include "core/FrameState.h"
#include "core/Random.h"
#include "physics/particles/ParticleSystem.h"
#include "physics/particles/ParticleTypes.h"
#include "physics/particles/ParticleUpdate.h"

namespace {

int32_t g_LiveEmitters = 0;

// The live emitter at that address, or null.
SEmitter* LiveEmitter(RParticleSystem* system, int32_t emitter)
{
    SEmitter* e = ParticleSystem_GetEmitter(system, emitter);
    return e && e->live ? e : nullptr;
}

SEmitter* LiveEmitter(int32_t system, int32_t emitter) { return LiveEmitter(ParticleSystem_Get(system), emitter); }

// A delay or interval: lo plus a whole number of frames below the range,
// or a time in seconds within it.
double PickEmitterTime(double min, double max, int32_t unit)
{
    // The bounds may come in either order. With unit 1 and bounds 10 and 14 the result is 10, 11,
    // 12 or 13.
    const double lo = min < max ? min : max;
    const double range = (min < max ? max : min) - lo;
    // Written as a negation so that a NaN range ends here too, along with equal bounds.
    if (!(range > 0)) return lo;
    if (unit == 1) {
        if (range < 1) return lo;
        const int32_t whole = range >= double(INT32_MAX) ? INT32_MAX : int32_t(range);
        return lo + double(QXRandom(whole));
    }
    return lo + fQXRandom(range);
}

// A step of the timers, in the unit's terms.
double TimerStep(int32_t unit) { return unit == 1 ? 1.0 : double(float(double(g_DeltaTime) * 0.000001)); }

// One value of a gaussian-shaped draw on [0, 1]; inverse puts the peak at
// both ends instead of the middle.
float GaussianDraw(bool inverse)
{
    float v, u, w;
    do {
        // Rejection sampling: v is uniform over -3 to 3 and kept with probability exp(-v*v/2), so
        // values near 0 survive most often.
        v = float((fQXRandom(1) - 0.5) * 6);
        u = std::exp(-v * v / 2);
        w = float(fQXRandom(1));
    } while (w >= u);
    // Adding 6 to the negative half moves the peak from the middle to both ends: v = -0.3 gives
    // 0.95 here and 0.45 on the ordinary path.
    if (inverse) return (v < 0 ? v + 6 : v) * 0.16666667f;
    return (v + 3) * 0.16666667f;
}

// A place in the unit square for the region's shape and distribution.
void RegionDraw(int32_t shape, int32_t distribution, float& t, float& r)
{
    for (;;) {
        if (distribution == 1 || distribution == 2) {
            const bool inverse = distribution == 2;
            t = GaussianDraw(inverse);
            r = GaussianDraw(inverse);
            // Two inverse draws would both lie near 0 or 1 and crowd the corners. Making one axis
            // uniform, picked at random, spreads the points along the edges instead. Shape 3 uses
            // a single coordinate and does not need this.
            if (inverse && shape != 3) {
                const double a = fQXRandom(1);
                const float b = float(fQXRandom(1));
                if (a < 0.5) t = b;
                else r = b;
            }
        } else {
            t = float(fQXRandom(1));
            r = float(fQXRandom(1));
        }
        const float dt = t - 0.5f, dr = r - 0.5f;
        // Rejected points are drawn again. Shape 1 keeps the circle of radius 0.5, an ellipse once
        // stretched over the region, and shape 2 the diamond touching the middle of each side. t =
        // r = 0.8 gives 0.18 and passes the first test, but gives 0.6 and fails the second.
        if (shape == 1 && dt * dt + dr * dr > 0.25f) continue;
        if (shape == 2 && std::fabs(dt) + std::fabs(dr) > 0.5f) continue;
        // Equal coordinates put the point on the diagonal between two opposite corners of the
        // region.
        if (shape == 3) r = t;
        return;
    }
}

// The first enabled live emitter, made when there is none; -1 when the
// system is missing.
int32_t HostEmitter(RParticleSystem* system)
{
    // Disabled emitters are passed over, so a system whose live emitters are all disabled gains a
    // new one.
    for (int32_t i = 0; i < system->emitterCount; ++i)
        if (system->emitters[i]->live && system->emitters[i]->enabled) return i;
    return ParticleSystem_Emitter_Create(system->id);
}

void CreateAtPoint(const char* what, int32_t system, float x, float y, int32_t type, int32_t number,
                   const uint32_t* colour)
{
    RParticleSystem* s = ParticleSystem_Get(system);
    if (!s) {
        DebugConsoleOutput("%s :: particle system does not exist!\n", what);
        return;
    }
    if (!ParticleType_Exists(type)) {
        DebugConsoleOutput("%s :: particle type does not exist!\n", what);
        return;
    }
    const int32_t host = HostEmitter(s);
    SEmitter* e = ParticleSystem_GetEmitter(s, host);
    if (!e || number <= 0 || !ParticleEmitter_Reserve(e, number, what)) return;
    for (int32_t i = 0; i < number; ++i) {
        RParticle* p = &e->particles[e->count];
        // The slot just past the end is filled first and counted afterwards, so a failed creation
        // adds nothing to the list.
        if (!CreateParticle(s, x, y, type, p)) return;
        if (colour) {
            p->colourMode = 0;
            p->colour[0] = *colour;
            p->currentColour = *colour;
        }
        ++e->count;
    }
}

} // namespace

SEmitter* ParticleSystem_GetEmitter(RParticleSystem* system, int32_t emitter)
{
    if (!system || emitter < 0 || emitter >= system->emitterCount) return nullptr;
    return system->emitters[emitter];
}

int32_t ParticleEmitter_LiveCount() { return g_LiveEmitters; }

// The name pointer is dropped without being freed, so callers free it first. With number 0 a
// cleared emitter emits nothing when its timers run out, until a stream is set.
void ClearSEmitter(SEmitter* e)
{
    e->draining = false;
    e->name = nullptr;
    e->enabled = true;
    // Any mode but 1 lets the interval timer run in ParticleEmitter_RunTimers.
    e->mode = -1;
    e->number = 0;
    e->relative = false;
    e->delayMin = e->delayMax = e->delayLeft = 0;
    e->delayUnit = 1;
    e->intervalMin = e->intervalMax = e->intervalLeft = 0;
    e->intervalUnit = 1;
    e->xmin = e->xmax = e->ymin = e->ymax = 0;
    e->distribution = 0;
    e->shape = 0;
    e->type = 0;
}

void ParticleEmitter_Free(SEmitter* e)
{
    if (!e) return;
    if (e->live) --g_LiveEmitters;
    std::free(e->particles);
    std::free(e->name);
    delete e;
}

bool ParticleEmitter_Reserve(SEmitter* e, int64_t more, const char* what)
{
    const int64_t need = int64_t(e->count) + more;
    // The strict comparison keeps at least one slot spare after the request is met.
    if (need < e->capacity) return true;
    // Counts are 32-bit: a request beyond them cannot be met whatever the
    // memory, and one the allocator refuses leaves the list as it was. The
    // list grows by half again at least, so that particles spawned one at a
    // time do not copy it over and over.
    const int64_t least = need + 100;
    // With capacity 1000 and a need of 1000, ample is 1500 and is tried first; 1100 is the
    // fallback. An empty list asked for one particle gets room for 101.
    const int64_t ample = std::max(least, int64_t(e->capacity) + e->capacity / 2);
    void* grown = nullptr;
    for (const int64_t capacity : {ample, least}) {
        if (capacity > INT32_MAX) continue;
        // Success may move the list, so earlier pointers into it must not be used afterwards.
        grown = std::realloc(e->particles, size_t(capacity) * sizeof(RParticle));
        if (grown) {
            e->capacity = int32_t(capacity);
            break;
        }
    }
    if (!grown) {
        DebugConsoleOutput("%s :: not enough memory for %lld more particles\n", what, static_cast<long long>(more));
        return false;
    }
    e->particles = static_cast<RParticle*>(grown);
    return true;
}

int32_t ParticleSystem_Emitter_Create(int32_t system)
{
    RParticleSystem* s = ParticleSystem_Get(system);
    if (!s) return -1;
    // A draining slot is not reused, because it still holds the particles of the emitter that was
    // destroyed.
    int32_t slot = 0;
    while (slot < s->emitterCount && (s->emitters[slot]->live || s->emitters[slot]->draining)) ++slot;
    if (slot == s->emitterCount) {
        auto** grown = new SEmitter*[size_t(s->emitterCount) + 1];
        if (s->emitterCount) std::memcpy(grown, s->emitters, size_t(s->emitterCount) * sizeof(SEmitter*));
        // Records are allocated one by one and the array holds just their pointers, so an SEmitter
        // pointer and its index stay valid when the array is replaced.
        grown[slot] = new SEmitter{};
        delete[] s->emitters;
        s->emitters = grown;
        ++s->emitterCount;
    }
    SEmitter* e = s->emitters[slot];
    std::free(e->name);
    // A reused slot keeps its particle buffer and capacity, since this resets settings alone.
    ClearSEmitter(e);
    e->live = true;
    ++g_LiveEmitters;
    return slot;
}

void ParticleSystem_Emitter_Clear(int32_t system, int32_t emitter)
{
    SEmitter* e = LiveEmitter(system, emitter);
    if (!e) return;
    std::free(e->name);
    // The emitter stays live with its index and particles, so the live count does not change.
    ClearSEmitter(e);
}

void ParticleSystem_Emitter_Destroy(int32_t system, int32_t emitter)
{
    SEmitter* e = LiveEmitter(system, emitter);
    if (!e) return;
    std::free(e->name);
    e->name = nullptr;
    // The particles stay in the record until they die, and ParticleEmitter_RunTimers then ends the
    // draining. Since the record is no longer live, a second destroy returns early and the count
    // drops once.
    e->live = false;
    e->draining = true;
    --g_LiveEmitters;
}

void ParticleSystem_Emitter_DestroyAll(int32_t system)
{
    RParticleSystem* s = ParticleSystem_Get(system);
    if (!s) return;
    for (int32_t i = s->emitterCount - 1; i >= 0; --i) ParticleSystem_Emitter_Destroy(system, i);
}

bool ParticleSystem_Emitter_Exists(int32_t system, int32_t emitter) { return LiveEmitter(system, emitter) != nullptr; }

void ParticleSystem_Emitter_Enable(int32_t system, int32_t emitter, bool on)
{
    if (SEmitter* e = LiveEmitter(system, emitter)) e->enabled = on;
}

void ParticleSystem_Emitter_Relative(int32_t system, int32_t emitter, bool on)
{
    if (SEmitter* e = LiveEmitter(system, emitter)) e->relative = on;
}

void ParticleSystem_Emitter_Name(int32_t system, int32_t emitter, const char* name)
{
    SEmitter* e = LiveEmitter(system, emitter);
    if (!e) return;
    std::free(e->name);
    e->name = nullptr;
    if (name) {
        const size_t n = std::strlen(name) + 1;
        e->name = static_cast<char*>(std::malloc(n));
        if (e->name) std::memcpy(e->name, name, n);
    }
}

void ParticleSystem_Emitter_Region(int32_t system, int32_t emitter, float xmin, float xmax, float ymin, float ymax,
                                   int32_t shape, int32_t distribution)
{
    SEmitter* e = LiveEmitter(system, emitter);
    if (!e) return;
    e->xmin = xmin, e->xmax = xmax, e->ymin = ymin, e->ymax = ymax;
    e->shape = shape;
    e->distribution = distribution;
}

void ParticleSystem_Emitter_Stream(int32_t system, int32_t emitter, int32_t type, float number)
{
    RParticleSystem* s = ParticleSystem_Get(system);
    if (!s) {
        DebugConsoleOutput("part_emitter_stream :: particle system does not exist!\n");
        return;
    }
    SEmitter* e = ParticleSystem_GetEmitter(s, emitter);
    if (!e) {
        DebugConsoleOutput("part_emitter_stream :: specified emitter does not exist\n");
        return;
    }
    // Whether the type exists is checked when a burst is made, not here.
    e->type = type;
    e->number = number;
}

void ParticleSystem_Emitter_Burst(int32_t system, int32_t emitter, int32_t type, float number)
{
    RParticleSystem* s = ParticleSystem_Get(system);
    SEmitter* e = LiveEmitter(s, emitter);
    if (!e || !e->enabled) return;
    // The region comes from the emitter, but type and number come from the call, so a burst leaves
    // the stream's settings untouched.
    EmitParticlesInRegion(s, e, e->shape, e->distribution, type, e->xmin, e->ymin, e->xmax - e->xmin,
                          e->ymax - e->ymin, number);
}

void ParticleSystem_Emitter_Delay(int32_t system, int32_t emitter, double min, double max, int32_t unit)
{
    SEmitter* e = LiveEmitter(system, emitter);
    if (!e) return;
    e->delayMin = min, e->delayMax = max, e->delayUnit = unit;
    // Setting a delay restarts it from a new draw, whatever was left of the old one.
    e->delayLeft = PickEmitterTime(min, max, unit);
}

void ParticleSystem_Emitter_Interval(int32_t system, int32_t emitter, double min, double max, int32_t unit)
{
    SEmitter* e = LiveEmitter(system, emitter);
    if (!e) return;
    e->intervalMin = min, e->intervalMax = max, e->intervalUnit = unit;
    e->intervalLeft = PickEmitterTime(min, max, unit);
}

void EmitterRandomizeDelay(SEmitter* e)
{
    if (e) e->delayLeft = PickEmitterTime(e->delayMin, e->delayMax, e->delayUnit);
}

void EmitParticlesInRegion(RParticleSystem* system, SEmitter* e, int32_t shape, int32_t distribution, int32_t type,
                           float x, float y, float width, float height, float number)
{
    // Without its type a record would be counted unfilled (or bring a dead
    // particle back): nothing is emitted.
    if (!system || !e || !ParticleType_Exists(type)) return;
    float n = number;
    // For a relative emitter the number acts as a density: a region of 100 by 100 with number 5
    // gives about 1.5.
    if (e->relative) n = width * height * number * 0.00003f;
    int64_t count = 0;
    if (n < 0) {
        // A negative number is a chance of a single particle: -4 emits one in about a quarter of
        // the calls. Between -1 and 0 the floor is 0 and nothing is emitted.
        const double k = std::floor(double(-n));
        if (k >= 1) count = QXRandom(k >= double(INT32_MAX) ? INT32_MAX : int32_t(k)) == 0 ? 1 : 0;
    } else if (n >= 0) {   // NaN emits nothing
        const double whole = std::trunc(double(n));
        // The cap leaves room for the increment below and for the sums in ParticleEmitter_Reserve,
        // which would otherwise overflow.
        count = whole >= double(INT64_MAX / 2) ? INT64_MAX / 2 : int64_t(whole);
        const double fraction = double(n) - whole;
        // The fraction is the chance of one more: 2.25 gives two particles, and a third in about a
        // quarter of the calls.
        if (fraction > 0 && fQXRandom(1) <= fraction) ++count;
    }
    if (count <= 0 || !ParticleEmitter_Reserve(e, count, "part_emitter_burst")) return;

    // A place is the corner (cx, cy) plus t times the width edge (ux, uy) plus r times the height
    // edge (vx, vy).
    float cx = x, cy = y, ux = width, uy = 0, vx = 0, vy = height;
    if (system->globalSpace) {
        const float* m = system->matrix.m;
        // In global space the corner is offset by the system's position and takes the whole
        // matrix. The edges are directions, so they leave out the translation in m[12] and m[13].
        const float px = system->x + x, py = system->y + y;
        cx = m[0] * px + m[4] * py + m[12];
        cy = m[1] * px + m[5] * py + m[13];
        ux = m[0] * width, uy = m[1] * width;
        vx = m[4] * height, vy = m[5] * height;
    }
    for (int64_t i = 0; i < count; ++i) {
        float t, r;
        RegionDraw(shape, distribution, t, r);
        // The room reserved above covers the whole loop unless the list changes during it. For the
        // same reason the slot's address is taken anew for each particle.
        if (e->count + 1 >= e->capacity && !ParticleEmitter_Reserve(e, 1, "part_emitter_burst")) return;
        if (!CreateParticle(system, cx + ux * t + vx * r, cy + uy * t + vy * r, type, &e->particles[e->count])) return;
        ++e->count;
    }
}

void ParticleSystem_Particles_Create(int32_t system, float x, float y, int32_t type, int32_t number)
{
    CreateAtPoint("part_particles_create", system, x, y, type, number, nullptr);
}

void ParticleSystem_Particles_Create_Color(int32_t system, float x, float y, int32_t type, uint32_t colour,
                                           int32_t number)
{
    CreateAtPoint("part_particles_create_color", system, x, y, type, number, &colour);
}

void ParticleSystem_Particles_Burst(int32_t system, float x, float y, const SEmitter* const* descriptions,
                                    int32_t count)
{
    RParticleSystem* s = ParticleSystem_Get(system);
    if (!s) {
        DebugConsoleOutput("part_particles_burst :: particle system does not exist!\n");
        return;
    }
    if (!descriptions || count <= 0) return;
    // The hosts, in index order, made up to one per description.
    int32_t hosts = 0;
    for (int32_t i = 0; i < s->emitterCount; ++i)
        if (s->emitters[i]->live && s->emitters[i]->enabled) ++hosts;
    for (; hosts < count; ++hosts) ParticleSystem_Emitter_Create(system);
    // The scan starts again at index 0, because a new host may have taken a free slot before the
    // older ones.
    int32_t k = 0;
    for (int32_t i = 0; i < s->emitterCount && k < count; ++i) {
        SEmitter* host = s->emitters[i];
        if (!host->live || !host->enabled) continue;
        // With three descriptions the first host takes descriptions[2] and the last
        // descriptions[0]. k advances before the check, so a null or disabled description still
        // uses up its host.
        const SEmitter* d = descriptions[count - 1 - k];
        ++k;
        if (!d || !d->enabled) continue;
        EmitParticlesInRegion(s, host, d->shape, d->distribution, d->type, d->xmin + x, d->ymin + y,
                              d->xmax - d->xmin, d->ymax - d->ymin, d->number);
    }
}

void ParticleSystem_Particles_Clear(int32_t system)
{
    RParticleSystem* s = ParticleSystem_Get(system);
    if (!s) return;
    // Draining slots are emptied as well, which lets their timers release them later. Emitters and
    // their settings stay.
    for (int32_t i = 0; i < s->emitterCount; ++i) {
        SEmitter* e = s->emitters[i];
        std::free(e->particles);
        e->particles = nullptr;
        e->capacity = e->count = 0;
    }
}

int32_t ParticleSystem_Particles_Count(int32_t system)
{
    RParticleSystem* s = ParticleSystem_Get(system);
    if (!s) return 0;
    // Particles of draining emitters count too. The sum is 64-bit because several lists together
    // can pass the 32-bit range, and the result is clamped.
    int64_t total = 0;
    for (int32_t i = 0; i < s->emitterCount; ++i) total += s->emitters[i]->count;
    return total > INT32_MAX ? INT32_MAX : int32_t(total);
}

void ParticleEmitter_RunTimers(RParticleSystem* system, int32_t emitter)
{
    SEmitter* e = ParticleSystem_GetEmitter(system, emitter);
    if (!e) return;
    const int32_t id = system->id;
    if (e->delayLeft > 0) {
        e->delayLeft -= TimerStep(e->delayUnit);
        // The step that ends the delay makes one burst and returns, so the interval starts on the
        // next step. With mode 1 no interval follows.
        if (e->delayLeft <= 0) ParticleSystem_Emitter_Burst(id, emitter, e->type, e->number);
        return;
    }
    if (e->mode != 1) {
        e->intervalLeft -= TimerStep(e->intervalUnit);
        if (e->intervalLeft <= 0) {
            ParticleSystem_Emitter_Burst(id, emitter, e->type, e->number);
            // The new draw replaces any overshoot. In unit 1 an interval of 3 bursts on every
            // third step, and one of 0 on every step.
            e->intervalLeft = PickEmitterTime(e->intervalMin, e->intervalMax, e->intervalUnit);
        }
    }
    // An empty record stops draining here, and ParticleSystem_Emitter_Create may then reuse its
    // slot.
    if (e->count == 0) e->draining = false;
}
