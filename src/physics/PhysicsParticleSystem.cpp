/*
 * Moves soft particles by correcting predicted positions: Step drops the marked ones, predicts
 * where gravity and velocity carry the rest, lets Repel and then HoldShapes adjust the
 * predictions, and reads velocity back from the distance covered. Collide and MoveRigidly then
 * deal with fixtures and with the shared motion of rigid groups. Groups know their particles only
 * by first and count, so a group's particles must stay side by side in m_particles, and Reindex
 * has to follow a change to that order. Destruction merely sets the zombie flag, so indices hold
 * until the next Step or JoinGroups.
 */
#include "physics/PhysicsParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "physics/PhysicsWorld.h"

namespace {

// However large a shape or whatever the limit says, one world never holds
// more particles than this.
constexpr int kParticleHardLimit = 1 << 20;
// The most grid points a group's shape is tested at.
constexpr int64_t kParticleGridLimit = int64_t(1) << 24;
// Relaxation passes of the neighbour repulsion.
constexpr int kParticleRepelPasses = 4;
// The overlap between neighbours, in diameters, that is not pushed apart.
constexpr float kParticleSlop = 0.05f;

// Packs cx into the upper and cy into the lower 32 bits, so each cell has its own key. The
// unsigned cast keeps the sign of a negative cy out of the upper half: (1, -1) gives 0x1FFFFFFFF.
int64_t ParticleCellKey(int32_t cx, int32_t cy) { return (int64_t(cx) << 32) ^ int64_t(uint32_t(cy)); }

int32_t ParticleCell(float v, float cell)
{
    // Floor rather than truncation, so that -0.5 falls in cell -1 and not in cell 0 with +0.5. NaN
    // is caught first because a clamp would let it through; the clamp keeps the cast in range and
    // leaves room for the cell + 1 and cell - 1 lookups in Repel.
    const float c = std::floor(v / cell);
    if (std::isnan(c)) return 0;
    return int32_t(std::clamp(c, -1.0e9f, 1.0e9f));
}

bool ParticleMoves(const PhysicsParticle& p) { return (p.flags & kParticleWallFlag) == 0; }

// Neighbours in one rigid group keep their distances through the group's
// shape; pushing them apart as well would push the group off what it
// rests on.
bool ParticleSameRigidGroup(const PhysicsParticle& a, const PhysicsParticle& b)
{
    // The null test matters: two particles without a group have equal group pointers and must
    // still repel each other.
    return a.group && a.group == b.group && (a.group->groupFlags & kParticleGroupRigidFlag);
}

} // namespace

float PhysicsParticleSystem::ParticleMass() const
{
    // Density times the grid square one particle stands for, so the stride must match the one in
    // CreateGroup. Radius 1 and density 1 give 1.5 * 1.5 = 2.25.
    const float stride = 1.5f * m_radius;
    return m_density * stride * stride;
}

int PhysicsParticleSystem::Create(const PhysicsParticleGroupDef& def)
{
    // Particles marked to go still count towards both limits until RemoveZombies has run. The new
    // particle goes at the end and has no group yet; CreateGroup sets that itself. The push may
    // move the array, so references from At do not survive this call.
    const int n = Count();
    if (n >= kParticleHardLimit || (m_maxCount > 0 && n >= m_maxCount)) return -1;
    PhysicsParticle p;
    p.position = def.position;
    p.velocity = def.linearVelocity;
    p.flags = def.flags;
    std::copy_n(def.colour, 4, p.colour);
    p.category = def.category;
    m_particles.push_back(p);
    return n;
}

void PhysicsParticleSystem::Destroy(int index)
{
    // Only marked here, so that indices and group ranges stay valid until the next step; an index
    // out of range is ignored.
    if (index >= 0 && index < Count()) m_particles[size_t(index)].flags |= kParticleZombieFlag;
}

PhysicsParticleGroup* PhysicsParticleSystem::CreateGroup(const PhysicsParticleGroupDef& def,
                                                         const PhysicsParticleShape& shape)
{
    // Held by pointer, so the address given to particles and callers stays the same when m_groups
    // grows.
    m_groups.push_back(std::make_unique<PhysicsParticleGroup>());
    PhysicsParticleGroup* g = m_groups.back().get();
    g->groupFlags = def.groupFlags;
    g->strength = def.strength;
    g->category = def.category;
    g->position = def.position;
    g->angle = def.angle;
    b2Vec2 lower, upper;
    const float stride = 1.5f * m_radius;
    if (stride > 0 && shape.Bounds(lower, upper)) {
        const b2Rot rot(def.angle);
        // First and last grid index inside the bounds, with the grid anchored at the shape's
        // origin. Radius 1 gives stride 1.5, so a box from -2 to 2 runs from ceil(-1.33) = -1 to
        // floor(1.33) = 1, three columns at -1.5, 0 and 1.5.
        const double x0 = std::ceil(double(lower.x) / stride), x1 = std::floor(double(upper.x) / stride);
        const double y0 = std::ceil(double(lower.y) / stride), y1 = std::floor(double(upper.y) / stride);
        // A grid too large to walk (a huge sliver, a tiny radius) fills
        // nothing rather than stopping the game.
        const bool walkable = (x1 - x0 + 1) * (y1 - y0 + 1) <= double(kParticleGridLimit);
        bool full = false;
        for (int64_t iy = int64_t(y0); walkable && !full && iy <= int64_t(y1); ++iy) {
            for (int64_t ix = int64_t(x0); ix <= int64_t(x1); ++ix) {
                const b2Vec2 local(float(ix) * stride, float(iy) * stride);
                if (!shape.Contains(local)) continue;
                PhysicsParticleGroupDef one = def;
                one.position = def.position + b2Mul(rot, local);
                // The spin adds a velocity at right angles to the arm from the group's position,
                // so the group starts out turning as one piece.
                one.linearVelocity = def.linearVelocity + b2Cross(def.angularVelocity, one.position - def.position);
                const int index = Create(one);
                if (index < 0) {
                    // At the limit the group keeps the particles it has so far; the break leaves
                    // only the row, and the flag ends the outer loop.
                    full = true;
                    break;
                }
                m_particles[size_t(index)].group = g;
            }
        }
    }
    // TakeRestShape walks first and count, which are right only after Reindex.
    Reindex();
    TakeRestShape(*g);
    return g;
}

void PhysicsParticleSystem::JoinGroups(PhysicsParticleGroup* a, PhysicsParticleGroup* b)
{
    // The array is rebuilt with b's particles directly behind a's last one, so that a stays one
    // unbroken run: a a x b b becomes a a b b x. The other particles keep their order, and with it
    // their groups' runs. The joined group keeps a's flags, strength and transform, and takes the
    // present positions as its new rest shape. Pointers to b are dead afterwards.
    if (!a || !b || a == b) return;
    std::vector<PhysicsParticle> order;
    order.reserve(m_particles.size());
    std::vector<PhysicsParticle> moved;
    for (const PhysicsParticle& p : m_particles)
        if (p.group == b) moved.push_back(p), moved.back().group = a;
    int seen = 0;
    for (const PhysicsParticle& p : m_particles) {
        if (p.group == b) continue;
        order.push_back(p);
        if (p.group == a && ++seen == a->count) order.insert(order.end(), moved.begin(), moved.end());
    }
    // With no particle in a, the loop never meets its last one, so b's go to the end.
    if (a->count == 0) order.insert(order.end(), moved.begin(), moved.end());
    m_particles.swap(order);
    m_groups.erase(std::find_if(m_groups.begin(), m_groups.end(), [b](const auto& g) { return g.get() == b; }));
    Reindex();
    TakeRestShape(*a);
}

void PhysicsParticleSystem::ReleaseGroup(PhysicsParticleGroup* group)
{
    if (!group) return;
    for (int i = group->first; i < group->first + group->count; ++i)
        m_particles[size_t(i)].flags |= kParticleZombieFlag;
    group->released = true;
    // An empty group is freed at once, because RemoveZombies returns early when it has no particle
    // to remove. Otherwise the group must live on while its marked particles still point to it.
    if (group->count == 0)
        m_groups.erase(std::find_if(m_groups.begin(), m_groups.end(), [group](const auto& g) { return g.get() == group; }));
}

void PhysicsParticleSystem::DestroyInShape(const PhysicsParticleShape& shape, b2Vec2 at)
{
    // The shape is moved to the given point but not turned; wall particles are marked as well.
    for (PhysicsParticle& p : m_particles)
        if (shape.Contains(p.position - at)) p.flags |= kParticleZombieFlag;
}

void PhysicsParticleSystem::RemoveZombies()
{
    // remove_if keeps the order of the survivors, so each group's run stays unbroken although its
    // indices shift.
    const auto end = std::remove_if(m_particles.begin(), m_particles.end(),
                                    [](const PhysicsParticle& p) { return (p.flags & kParticleZombieFlag) != 0; });
    if (end == m_particles.end()) return;
    m_particles.erase(end, m_particles.end());
    Reindex();
    // Needs the fresh counts from Reindex. A group that ran empty without being released stays,
    // since its owner may still hold the pointer.
    std::erase_if(m_groups, [](const auto& g) { return g->released && g->count == 0; });
}

void PhysicsParticleSystem::Reindex()
{
    for (auto& g : m_groups) g->first = 0, g->count = 0;
    for (int i = 0; i < Count(); ++i) {
        PhysicsParticleGroup* g = m_particles[size_t(i)].group;
        if (!g) continue;
        // The first particle met sets the start of the run; this describes the group correctly
        // only while its particles are adjacent.
        if (g->count++ == 0) g->first = i;
    }
}

b2Vec2 PhysicsParticleSystem::GroupCentre(const PhysicsParticleGroup& g) const
{
    b2Vec2 sum(0, 0);
    if (g.count == 0) return sum;
    for (int i = g.first; i < g.first + g.count; ++i) sum += At(i).position;
    // The plain mean is also the centre of mass, since all particles weigh the same. An empty
    // group gives (0, 0).
    return (1.0f / float(g.count)) * sum;
}

b2Vec2 PhysicsParticleSystem::GroupVelocity(const PhysicsParticleGroup& g) const
{
    b2Vec2 sum(0, 0);
    if (g.count == 0) return sum;
    for (int i = g.first; i < g.first + g.count; ++i) sum += At(i).velocity;
    return (1.0f / float(g.count)) * sum;
}

float PhysicsParticleSystem::GroupInertia(const PhysicsParticleGroup& g) const
{
    const b2Vec2 c = GroupCentre(g);
    float sum = 0;
    // Particles count as point masses: two of mass 2.25, each 1 m from the centre, give 2.25 * (1
    // + 1) = 4.5. A single particle has no inertia.
    for (int i = g.first; i < g.first + g.count; ++i) sum += (At(i).position - c).LengthSquared();
    return ParticleMass() * sum;
}

float PhysicsParticleSystem::GroupAngularVelocity(const PhysicsParticleGroup& g) const
{
    const float inertia = GroupInertia(g);
    // Zero inertia, from an empty group or one whose particles share a spot, would divide by zero;
    // the negated test also catches NaN.
    if (!(inertia > 0)) return 0;
    const b2Vec2 c = GroupCentre(g), v = GroupVelocity(g);
    float sum = 0;
    // Angular momentum about the centre, with the common motion taken out so that only turning
    // counts.
    for (int i = g.first; i < g.first + g.count; ++i) sum += b2Cross(At(i).position - c, At(i).velocity - v);
    return ParticleMass() * sum / inertia;
}

void PhysicsParticleSystem::TakeRestShape(PhysicsParticleGroup& g)
{
    g.restCentre = GroupCentre(g);
    g.restAngle = g.angle;
    g.restPosition = g.position;
    // Offsets are stored as the group lies now, not turned back by its angle, so HoldShapes
    // measures its turn from this moment and adds it to restAngle.
    for (int i = g.first; i < g.first + g.count; ++i) At(i).rest = At(i).position - g.restCentre;
}

// Overlapping neighbours pushed apart, a few passes over the pairs found
// once through a hash of cells two diameters wide; approaching pairs lose
// part of their closing speed.
void PhysicsParticleSystem::Repel(std::vector<b2Vec2>& next, float dt)
{
    const int n = Count();
    const float d = 2.0f * m_radius, cell = 2.0f * d;
    if (!(d > 0)) return;
    std::vector<std::pair<int64_t, int>> cells(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        cells[size_t(i)] = {ParticleCellKey(ParticleCell(next[size_t(i)].x, cell), ParticleCell(next[size_t(i)].y, cell)), i};
    // Sorted by key and then index, so each cell is one run, and the search for (key, 0) below
    // lands on its start.
    std::sort(cells.begin(), cells.end());
    std::vector<std::pair<int, int>> pairs;
    for (int i = 0; i < n; ++i) {
        const int32_t cx = ParticleCell(next[size_t(i)].x, cell), cy = ParticleCell(next[size_t(i)].y, cell);
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int64_t key = ParticleCellKey(cx + dx, cy + dy);
                auto it = std::lower_bound(cells.begin(), cells.end(), std::make_pair(key, 0));
                for (; it != cells.end() && it->first == key; ++it) {
                    const int j = it->second;
                    // Cells are two diameters wide, so a partner closer than one diameter is in
                    // the same or an adjacent cell. Taking only j > i lists each pair once.
                    if (j > i && !ParticleSameRigidGroup(At(i), At(j)) &&
                        (next[size_t(j)] - next[size_t(i)]).LengthSquared() < d * d)
                        pairs.push_back({i, j});
                }
            }
        }
    }
    for (int pass = 0; pass < kParticleRepelPasses; ++pass) {
        for (const auto& [i, j] : pairs) {
            const bool mi = ParticleMoves(At(i)), mj = ParticleMoves(At(j));
            if (!mi && !mj) continue;
            b2Vec2 delta = next[size_t(j)] - next[size_t(i)];
            float dist = delta.Length();
            if (dist >= d) continue;
            // Particles on the same spot have no direction between them, so one is chosen; without
            // it the division would fail.
            if (dist < 1e-6f * d) delta = b2Vec2(0, 1), dist = 0;
            else delta *= 1.0f / dist;
            // A little overlap is let be, so that a resting pile does not
            // chatter.
            const float push = 0.5f * std::max(0.0f, d - dist - kParticleSlop * d);
            // Two moving particles share the push, and beside a wall the other takes it all. With
            // radius 1 and distance 1.5, the overlap 0.5 less slop 0.1 gives a push of 0.2, or 0.1
            // each.
            const float wi = mi && mj ? 0.5f : (mi ? 1.0f : 0.0f), wj = mi && mj ? 0.5f : (mj ? 1.0f : 0.0f);
            next[size_t(i)] -= (push * wi) * delta;
            next[size_t(j)] += (push * wj) * delta;
        }
    }
    // Damping of the closing speed between neighbours, as velocities.
    const float damping = std::clamp(m_damping, 0.0f, 1.0f) * 0.5f;
    for (const auto& [i, j] : pairs) {
        PhysicsParticle &a = At(i), &b = At(j);
        b2Vec2 normal = next[size_t(j)] - next[size_t(i)];
        if (normal.Normalize() <= 0) continue;
        // Positions still hold the start of the step here, so the difference is this step's
        // motion, pushes included. Negative means approaching.
        const float closing = b2Dot((next[size_t(j)] - b.position) - (next[size_t(i)] - a.position), normal) / dt;
        if (closing >= 0) continue;
        // Expressed as a distance, which Step turns back into velocity. At full damping two moving
        // particles lose half their closing speed, a quarter each.
        const float f = damping * closing * dt;
        if (ParticleMoves(a)) next[size_t(i)] += (0.5f * f) * normal;
        if (ParticleMoves(b)) next[size_t(j)] -= (0.5f * f) * normal;
    }
}

// Rigid groups and elastic or spring particles are pulled towards their
// group's rest shape placed where it fits the particles best (same centre,
// best angle); a rigid group's transform follows.
void PhysicsParticleSystem::HoldShapes(std::vector<b2Vec2>& next)
{
    for (auto& owned : m_groups) {
        PhysicsParticleGroup& g = *owned;
        if (g.count == 0) continue;
        const bool rigid = (g.groupFlags & kParticleGroupRigidFlag) != 0;
        bool any = rigid;
        for (int i = g.first; !any && i < g.first + g.count; ++i)
            any = (At(i).flags & (kParticleSpringFlag | kParticleElasticFlag)) != 0;
        if (!any) continue;
        b2Vec2 c(0, 0);
        for (int i = g.first; i < g.first + g.count; ++i) c += next[size_t(i)];
        c *= 1.0f / float(g.count);
        float s = 0, k = 0;
        for (int i = g.first; i < g.first + g.count; ++i) {
            const b2Vec2 r = At(i).rest, q = next[size_t(i)] - c;
            // Summed sines and cosines of the angle from rest offset to present offset; their
            // atan2 is the best fitting turn. Rest (1, 0) now at (0, 1) gives s = 1, k = 0, a
            // quarter turn.
            s += b2Cross(r, q), k += b2Dot(r, q);
        }
        const float turn = (s == 0 && k == 0) ? 0.0f : std::atan2(s, k);
        const b2Rot rot(turn);
        // The share of the way back covered per step: strength 1 goes half way, 2 or more all the
        // way.
        const float elastic = std::clamp(0.5f * g.strength, 0.0f, 1.0f);
        for (int i = g.first; i < g.first + g.count; ++i) {
            PhysicsParticle& p = At(i);
            if (!ParticleMoves(p)) continue;
            const float pull = rigid ? 1.0f : ((p.flags & (kParticleSpringFlag | kParticleElasticFlag)) ? elastic : 0.0f);
            next[size_t(i)] += pull * (c + b2Mul(rot, p.rest) - next[size_t(i)]);
        }
        if (rigid) {
            g.angle = g.restAngle + turn;
            g.position = c + b2Mul(rot, g.restPosition - g.restCentre);
        }
    }
}

void PhysicsParticleSystem::Step(CPhysicsWorld& world, float dt)
{
    if (!(dt > 0)) return;
    RemoveZombies();
    const int n = Count();
    if (n == 0) return;
    const b2Vec2 gravity = m_gravityScale * world.m_world.GetGravity();
    // No particle moves more than its radius in a step, so none passes
    // through a fixture or a neighbour unseen.
    const float reach = m_radius;
    std::vector<b2Vec2> before(static_cast<size_t>(n)), next(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        PhysicsParticle& p = At(i);
        before[size_t(i)] = p.position;
        if (!ParticleMoves(p)) {
            p.velocity.SetZero();
            next[size_t(i)] = p.position;
            continue;
        }
        p.velocity += dt * gravity;
        b2Vec2 move = dt * p.velocity;
        const float length = move.Length();
        if (length > reach) move *= reach / length;
        // The cap shortens the move, and the velocity follows when it is read back below.
        next[size_t(i)] = p.position + move;
    }
    Repel(next, dt);
    HoldShapes(next);
    for (int i = 0; i < n; ++i) {
        PhysicsParticle& p = At(i);
        if (ParticleMoves(p)) p.velocity = (1.0f / dt) * (next[size_t(i)] - before[size_t(i)]);
        p.position = next[size_t(i)];
    }
    Collide(world.m_world, before);
    // Has to come last, since it reads the contact normals of this step.
    MoveRigidly();
}

// A rigid group's particles share one linear and one angular velocity, the
// group's own: what the fixtures did to some of them moves all of them.
void PhysicsParticleSystem::MoveRigidly()
{
    for (auto& owned : m_groups) {
        const PhysicsParticleGroup& g = *owned;
        if (g.count == 0 || !(g.groupFlags & kParticleGroupRigidFlag)) continue;
        const b2Vec2 c = GroupCentre(g), mean = GroupVelocity(g);
        float spin = 0, spread = 0;
        for (int i = g.first; i < g.first + g.count; ++i) {
            const b2Vec2 r = At(i).position - c;
            spin += b2Cross(r, At(i).velocity - mean), spread += r.LengthSquared();
        }
        // Angular momentum over inertia; the equal masses cancel out.
        const float omega = spread > 0 ? spin / spread : 0.0f;
        // The fixtures stop the whole group, not only the particles they
        // touched.
        b2Vec2 v = mean;
        for (int i = g.first; i < g.first + g.count; ++i) {
            const b2Vec2 normal = m_contacts[size_t(i)];
            if (normal.LengthSquared() == 0) continue;
            const float into = b2Dot(v + b2Cross(omega, At(i).position - c), normal);
            // Removes only the part of the motion heading into the surface: v = (0, 3) against
            // normal (0, -1) gives into = -3 and leaves v = (0, 0). Each contact sees the v left
            // by those before it.
            if (into < 0) v -= into * normal;
        }
        for (int i = g.first; i < g.first + g.count; ++i)
            if (ParticleMoves(At(i))) At(i).velocity = v + b2Cross(omega, At(i).position - c);
    }
}
