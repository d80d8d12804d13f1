// The world's soft-body particles as game code sees them: pixels and
// degrees in, pixels and degrees out, groups by their slot in the table,
// the pending group description and particle data written into buffers.
#include <algorithm>
#include <cmath>

#include "data/Buffer.h"
#include "physics/PhysicsWorld.h"

namespace {

// Single-precision pi for the conversions between degrees and radians in this code; the world's
// scale handles lengths separately.
constexpr float kParticlePi = 3.1415927f;
// Corner limit shared by the pending polygon group and the polygon delete region; corners past the
// 32nd are dropped without a report.
constexpr int kParticlePolygonPoints = 32;

// A script colour word (red in the low byte) and alpha 0..1 as red, green,
// blue and alpha bytes.
void ParticleColourBytes(uint32_t colour, float alpha, uint8_t out[4])
{
    // The script word has red lowest, so 0x0000FF gives the bytes 255, 0, 0. The packed colour
    // written by GetParticleData has a different order.
    out[0] = uint8_t(colour & 0xFF);
    out[1] = uint8_t((colour >> 8) & 0xFF);
    out[2] = uint8_t((colour >> 16) & 0xFF);
    // Outside 0..1 the byte would wrap around.
    const float a = std::isfinite(alpha) ? std::clamp(alpha * 255.0f, 0.0f, 255.0f) : 0.0f;
    // The cast drops the fraction, so alpha 0.5 becomes 127.5 and then 127. NaN and both
    // infinities have already become 0.
    out[3] = uint8_t(a);
}

} // namespace

// The particle system is made on first use. Calls that create something come through here, while
// the reading and deleting ones test m_pParticles or ParticleCount() first, so that merely asking
// does not build a system.
PhysicsParticleSystem& CPhysicsWorld::Particles()
{
    if (!m_pParticles) m_pParticles = std::make_unique<PhysicsParticleSystem>();
    return *m_pParticles;
}

// A slot number outside the table and a free slot both answer null, so callers need a single test.
// The table holds pointers to non-const groups and this method adds the const, which is why the
// changing methods can cast it away.
const PhysicsParticleGroup* CPhysicsWorld::ParticleGroupAt(int index) const
{
    if (index < 0 || size_t(index) >= m_particleGroups.size()) return nullptr;
    return m_particleGroups[size_t(index)];
}

int CPhysicsWorld::CreateParticle(uint32_t flags, float x, float y, float xSpeed, float ySpeed, uint32_t colour,
                                  float alpha, int32_t category)
{
    // A single particle borrows the group description, but a local one, so the pending group is
    // left alone. Fields not set here keep the defaults of the type.
    PhysicsParticleGroupDef def;
    def.flags = flags;
    def.position = b2Vec2(x * m_pixelToMetres, y * m_pixelToMetres);
    def.linearVelocity = b2Vec2(xSpeed * m_pixelToMetres, ySpeed * m_pixelToMetres);
    ParticleColourBytes(colour, alpha, def.colour);
    def.category = category;
    return Particles().Create(def);
}

void CPhysicsWorld::DeleteParticle(int index)
{
    if (m_pParticles) m_pParticles->Destroy(index);
}

// Fills the settings of the pending group without creating anything; EndParticleGroup does that.
// The shape and its points are not reset, so a group begun without a new shape call gets the shape
// of the one before.
void CPhysicsWorld::BeginParticleGroup(uint32_t flags, uint32_t groupFlags, float x, float y, float angle,
                                       float xSpeed, float ySpeed, float angularSpeed, uint32_t colour, float alpha,
                                       float strength, int32_t category)
{
    PhysicsParticleGroupDef& def = m_pendingGroup.def;
    def.flags = flags;
    def.groupFlags = groupFlags;
    def.position = b2Vec2(x * m_pixelToMetres, y * m_pixelToMetres);
    def.angle = angle * -kParticlePi / 180.0f;
    def.linearVelocity = b2Vec2(xSpeed * m_pixelToMetres, ySpeed * m_pixelToMetres);
    def.angularVelocity = angularSpeed * kParticlePi / 180.0f;
    ParticleColourBytes(colour, alpha, def.colour);
    def.strength = strength;
    def.category = category;
}

void CPhysicsWorld::ParticleGroupCircle(float radius)
{
    m_pendingGroup.shape = PendingParticleGroup::kCircle;
    // The sign of the radius is dropped: at 0.1 metres per pixel, -20 and 20 both give 2 metres.
    m_pendingGroup.radius = std::fabs(radius * m_pixelToMetres);
    m_pendingGroup.points.clear();
}

void CPhysicsWorld::ParticleGroupBox(float halfWidth, float halfHeight)
{
    m_pendingGroup.shape = PendingParticleGroup::kBox;
    // A half size of exactly 0 counts as one pixel, so the box keeps some extent on that axis. The
    // replacement happens before scaling, hence 1 pixel and not 1 metre.
    m_pendingGroup.halfWidth = (halfWidth == 0 ? 1.0f : halfWidth) * m_pixelToMetres;
    m_pendingGroup.halfHeight = (halfHeight == 0 ? 1.0f : halfHeight) * m_pixelToMetres;
    m_pendingGroup.points.clear();
}

// Starts an empty polygon. It has to come before ParticleGroupAddPoint, which ignores points while
// another shape is selected, and calling it again drops the corners gathered so far.
void CPhysicsWorld::ParticleGroupPoly()
{
    m_pendingGroup.shape = PendingParticleGroup::kPolygon;
    m_pendingGroup.points.clear();
}

void CPhysicsWorld::ParticleGroupAddPoint(float x, float y)
{
    if (m_pendingGroup.shape != PendingParticleGroup::kPolygon) return;
    if (m_pendingGroup.points.size() >= size_t(kParticlePolygonPoints)) return;
    m_pendingGroup.points.push_back(b2Vec2(x * m_pixelToMetres, y * m_pixelToMetres));
}

// Builds the shape from the pending description, creates the group and files it in the first free
// slot, whose number is the answer. The pending description is not cleared, so a second call
// straight away describes the same group again.
int CPhysicsWorld::EndParticleGroup()
{
    PhysicsParticleShape shape;
    switch (m_pendingGroup.shape) {
    case PendingParticleGroup::kCircle:
        shape = PhysicsParticleShape::Circle(m_pendingGroup.radius);
        break;
    case PendingParticleGroup::kBox:
        shape = PhysicsParticleShape::Box(m_pendingGroup.halfWidth, m_pendingGroup.halfHeight);
        break;
    case PendingParticleGroup::kPolygon:
        shape = PhysicsParticleShape::Hull(m_pendingGroup.points);
        break;
    // With no shape chosen yet, the default-constructed shape is passed on.
    default:
        break;
    }
    PhysicsParticleGroup* group = Particles().CreateGroup(m_pendingGroup.def, shape);
    // Slots emptied by joining or deleting are reused first, so an index kept after its group has
    // gone may later name a different group.
    const auto free = std::find(m_particleGroups.begin(), m_particleGroups.end(), nullptr);
    if (free != m_particleGroups.end()) {
        *free = group;
        return int(free - m_particleGroups.begin());
    }
    const size_t old = m_particleGroups.size();
    // Grows by about half and fills the new slots with null, which the search above finds next
    // time. The sizes run 0, 1, 3, 6, 10; the added 3 is what gets an empty table started and
    // makes sure that slot old exists.
    m_particleGroups.resize((old * 3 + 3) / 2, nullptr);
    m_particleGroups[old] = group;
    return int(old);
}

void CPhysicsWorld::JoinParticleGroups(int a, int b)
{
    PhysicsParticleGroup* ga = const_cast<PhysicsParticleGroup*>(ParticleGroupAt(a));
    PhysicsParticleGroup* gb = const_cast<PhysicsParticleGroup*>(ParticleGroupAt(b));
    // Joining a group to itself is refused, as the slot cleared below would then be the surviving
    // group's own.
    if (!ga || !gb || ga == gb) return;
    Particles().JoinGroups(ga, gb);
    // Group a keeps its number, while b's slot becomes free for EndParticleGroup to hand out.
    m_particleGroups[size_t(b)] = nullptr;
}

void CPhysicsWorld::DeleteParticleGroup(int index)
{
    PhysicsParticleGroup* g = const_cast<PhysicsParticleGroup*>(ParticleGroupAt(index));
    if (!g) return;
    Particles().ReleaseGroup(g);
    // Emptied so that the released pointer can no longer be reached through this index.
    m_particleGroups[size_t(index)] = nullptr;
}

void CPhysicsWorld::DeleteParticleCircleRegion(float x, float y, float radius)
{
    // Without a particle system there is nothing to delete, and none is made for the purpose.
    if (!m_pParticles) return;
    m_pParticles->DestroyInShape(PhysicsParticleShape::Circle(radius * m_pixelToMetres),
                                 b2Vec2(x * m_pixelToMetres, y * m_pixelToMetres));
}

void CPhysicsWorld::DeleteParticleBoxRegion(float x, float y, float halfWidth, float halfHeight)
{
    if (!m_pParticles) return;
    m_pParticles->DestroyInShape(PhysicsParticleShape::Box(halfWidth * m_pixelToMetres, halfHeight * m_pixelToMetres),
                                 b2Vec2(x * m_pixelToMetres, y * m_pixelToMetres));
}

// The array holds x and y in turn and count is the number of corners, not of floats: a count of 3
// reads points[0] to points[5]. The caller must supply at least that many.
void CPhysicsWorld::DeleteParticlePolyRegion(const float* points, int count)
{
    if (!m_pParticles || !points) return;
    std::vector<b2Vec2> corners;
    for (int i = 0; i < std::min(count, kParticlePolygonPoints); ++i)
        corners.push_back(b2Vec2(points[2 * i] * m_pixelToMetres, points[2 * i + 1] * m_pixelToMetres));
    // The corners are already world positions, so the shape is placed at the origin, unlike the
    // circle and box, which are placed at x and y.
    m_pParticles->DestroyInShape(PhysicsParticleShape::Hull(corners), b2Vec2(0, 0));
}

void CPhysicsWorld::SetParticleFlags(int index, uint32_t flags)
{
    // Replaces the whole flag word rather than adding bits. An index out of range is ignored, and
    // with no system the count is 0, so the null pointer is not reached.
    if (index >= 0 && index < ParticleCount()) m_pParticles->At(index).flags = flags;
}

void CPhysicsWorld::SetParticleCategoryFlags(int32_t category, uint32_t flags)
{
    for (int i = 0; i < ParticleCount(); ++i) {
        PhysicsParticle& p = m_pParticles->At(i);
        // Category 0 acts as a wildcard and selects every particle; another value needs an exact
        // match.
        if (category == 0 || p.category == category) p.flags = flags;
    }
}

void CPhysicsWorld::SetParticleGroupFlags(int index, uint32_t flags)
{
    if (PhysicsParticleGroup* g = const_cast<PhysicsParticleGroup*>(ParticleGroupAt(index))) g->groupFlags = flags;
}

uint32_t CPhysicsWorld::GetParticleGroupFlags(int index) const
{
    const PhysicsParticleGroup* g = ParticleGroupAt(index);
    // An answer of 0 can mean either a missing group or a group with no flags set.
    return g ? g->groupFlags : 0;
}

void CPhysicsWorld::GetParticleData(IBuffer* buffer, uint32_t mask) { GetParticleData(buffer, mask, 0, ParticleCount()); }

void CPhysicsWorld::GetParticleDataParticle(int index, IBuffer* buffer, uint32_t mask)
{
    GetParticleData(buffer, mask, index, index + 1);
}

void CPhysicsWorld::GetParticleDataGroup(int group, IBuffer* buffer, uint32_t mask)
{
    const PhysicsParticleGroup* g = ParticleGroupAt(group);
    // A group's particles lie in one unbroken run, so first 10 and count 5 cover particles 10 to
    // 14. A missing group writes nothing.
    if (g) GetParticleData(buffer, mask, g->first, g->first + g->count);
}

// The other data getters end up here. Each chosen field is written in the order of the mask bits,
// particle by particle, with no gap for a field left out, so the reader must know the mask. A mask
// of 31 gives seven 32-bit values per particle.
void CPhysicsWorld::GetParticleData(IBuffer* buffer, uint32_t mask, int first, int end)
{
    const int count = ParticleCount();
    // The range is refused as a whole rather than trimmed: with 10 particles, 8 to 12 writes
    // nothing. This also stops a bad index from GetParticleDataParticle.
    if (!buffer || first < 0 || end < first || first >= count || end > count) return;
    const uint32_t start = buffer->Position();
    // Metres back to pixels: at 0.1 metres per pixel the factor is 10.
    const float out = 1.0f / m_pixelToMetres;
    for (int i = first; i < end; ++i) {
        const PhysicsParticle& p = m_pParticles->At(i);
        if (mask & 1) buffer->WriteU32(p.flags);
        if (mask & 2) buffer->WriteF32(p.position.x * out), buffer->WriteF32(p.position.y * out);
        if (mask & 4) buffer->WriteF32(p.velocity.x * out), buffer->WriteF32(p.velocity.y * out);
        // Packed as alpha, red, green, blue from the highest byte down, so opaque red is
        // 0xFFFF0000.
        if (mask & 8)
            buffer->WriteU32(uint32_t(p.colour[3]) << 24 | uint32_t(p.colour[0]) << 16 | uint32_t(p.colour[1]) << 8 |
                             uint32_t(p.colour[2]));
        if (mask & 16) buffer->WriteS32(p.category);
    }
    // Goes back to the starting position, so the caller can read the data at once; a second call
    // without moving on overwrites it.
    buffer->Seek(0, int32_t(start));
}

int CPhysicsWorld::GetParticleGroupCount(int index) const
{
    const PhysicsParticleGroup* g = ParticleGroupAt(index);
    return g ? g->count : 0;
}

float CPhysicsWorld::GetParticleGroupMass(int index) const
{
    const PhysicsParticleGroup* g = ParticleGroupAt(index);
    // A group in the table comes from EndParticleGroup, which makes the system first, so
    // m_pParticles needs no test of its own. The mass is not converted to pixel units.
    return g ? m_pParticles->GroupMass(*g) : 0.0f;
}

float CPhysicsWorld::GetParticleGroupInertia(int index) const
{
    const PhysicsParticleGroup* g = ParticleGroupAt(index);
    return g ? m_pParticles->GroupInertia(*g) : 0.0f;
}

float CPhysicsWorld::GetParticleGroupCentreX(int index) const
{
    const PhysicsParticleGroup* g = ParticleGroupAt(index);
    // Computed by the particle system on request, whereas GetParticleGroupX reads the position
    // stored in the group.
    return g ? m_pParticles->GroupCentre(*g).x / m_pixelToMetres : 0.0f;
}

float CPhysicsWorld::GetParticleGroupCentreY(int index) const
{
    const PhysicsParticleGroup* g = ParticleGroupAt(index);
    return g ? m_pParticles->GroupCentre(*g).y / m_pixelToMetres : 0.0f;
}

float CPhysicsWorld::GetParticleGroupX(int index) const
{
    const PhysicsParticleGroup* g = ParticleGroupAt(index);
    return g ? g->position.x / m_pixelToMetres : 0.0f;
}

float CPhysicsWorld::GetParticleGroupY(int index) const
{
    const PhysicsParticleGroup* g = ParticleGroupAt(index);
    return g ? g->position.y / m_pixelToMetres : 0.0f;
}

float CPhysicsWorld::GetParticleGroupVelocityX(int index) const
{
    const PhysicsParticleGroup* g = ParticleGroupAt(index);
    return g ? m_pParticles->GroupVelocity(*g).x / m_pixelToMetres : 0.0f;
}

float CPhysicsWorld::GetParticleGroupVelocityY(int index) const
{
    const PhysicsParticleGroup* g = ParticleGroupAt(index);
    return g ? m_pParticles->GroupVelocity(*g).y / m_pixelToMetres : 0.0f;
}

float CPhysicsWorld::GetParticleGroupOmega(int index) const
{
    const PhysicsParticleGroup* g = ParticleGroupAt(index);
    // Radians to degrees, undoing the conversion of angularSpeed in BeginParticleGroup.
    return g ? m_pParticles->GroupAngularVelocity(*g) * 180.0f / kParticlePi : 0.0f;
}

float CPhysicsWorld::GetParticleGroupAngle(int index) const
{
    const PhysicsParticleGroup* g = ParticleGroupAt(index);
    return g ? g->angle * 180.0f / kParticlePi : 0.0f;
}
