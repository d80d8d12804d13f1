// Soft-body particles from game code: a group dropped into a closed box of
// static fixtures settles inside it with its count and mass kept; the
// group table, shapes and particle data in the cases that matter; and a
// drawn frame with particles where they are.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/MemoryManager.h"
#include "core/RunGlobals.h"
#include "data/Buffer.h"
#include "data/BufferTable.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/Surface.h"
#include "object/RoomLink.h"
#include "physics/PhysicsGame.h"
#include "physics/PhysicsWorld.h"
#include "room/Room.h"

namespace {

using physicsgame::Call;
using physicsgame::Global;
using physicsgame::Keep;
using physicsgame::Num;
using physicsgame::Row;

const CPhysicsWorld* RunningWorld() { return g_RunningRoom ? g_RunningRoom->m_pPhysicsWorld : nullptr; }

// ---- Settling in a box.

// At 0.1 metres a pixel, a closed box of four static walls 10 pixels thick
// whose inside spans x 60..260 and y 60..200; a group of particles of
// radius 3 pixels filling an 80 x 60 box at (160, 120) is thrown down and
// sideways into it.
constexpr float kInLeft = 60, kInRight = 260, kInTop = 60, kInBottom = 200;
constexpr float kRadius = 3, kDensity = 1.5f;

std::vector<Row> BoxRows(int groupFlags = 0)
{
    std::vector<Row> rows = {
        {"S1", Call("physics_world_create", {Num(0.1)}), "undefined"},
        {"S2", Keep(Call("physics_fixture_create", {}), "f"), "..."},
    };
    struct Wall {
        double x, y, hw, hh;
        int id;
    };
    const Wall walls[] = {{160, 205, 110, 5, 100002}, {160, 55, 110, 5, 100003}, {55, 130, 5, 80, 100004},
                          {265, 130, 5, 80, 100005}};
    int n = 0;
    for (const Wall& w : walls) {
        const std::string k = std::to_string(n++);
        rows.push_back({"W" + k, Call("physics_fixture_set_box_shape", {Global("f"), Num(w.hw), Num(w.hh)}), "undefined"});
        rows.push_back({"B" + k, Call("physics_fixture_bind", {Global("f"), Num(w.id)}), "0"});
    }
    const std::vector<Row> group = {
        {"G1", Call("physics_particle_set_radius", {Num(kRadius)}), "undefined"},
        {"G2", Call("physics_particle_set_density", {Num(kDensity)}), "undefined"},
        {"G3", Call("physics_particle_group_begin", {Num(0), Num(groupFlags), Num(160), Num(120), Num(0), Num(250), Num(400),
                                                      Num(0), Num(0xFFFFFF), Num(1), Num(1), Num(0)}),
         "undefined"},
        {"G4", Call("physics_particle_group_box", {Num(40), Num(30)}), "undefined"},
        {"G5", Call("physics_particle_group_end", {}), "0"},
    };
    rows.insert(rows.end(), group.begin(), group.end());
    return rows;
}

std::string BoxGame(const std::vector<Row>& rows)
{
    return "header { version 17; room_order 0 }\ncode {\n" +
           lifetest::Entry("zero", "push.d 0; pop.v.d self.count\n") + physicsgame::FirstStepEntry("ctl", rows) + R"(}
objects {
  object "ctl" { event create 0 "zero"; event step 0 "ctl" }
  object "wall" { }
}
rooms { room "r" { size 320 240
  instance { at 0 0; object 0; id 100001 }
  instance { at 160 205; object 1; id 100002 }
  instance { at 160 55; object 1; id 100003 }
  instance { at 55 130; object 1; id 100004 }
  instance { at 265 130; object 1; id 100005 }
  creation_order 100001 100002 100003 100004 100005
} }
)";
}

TEST(PhysicsParticlesGame, GroupDroppedIntoABoxSettlesInsideIt)
{
    struct Snapshot {
        int count = -1;
        float mass = 0;
        float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f, fastest = 0;
    };
    Snapshot first, last;
    int outsideFrames = 0;
    const std::vector<Row> rows = BoxRows();
    const auto run = lifetest::Run(BoxGame(rows), 540, {}, [&](int64_t) {
        const CPhysicsWorld* world = RunningWorld();
        if (!world || world->ParticleCount() == 0) return;
        Snapshot s;
        s.count = world->ParticleCount();
        s.mass = world->GetParticleGroupMass(0);
        bool outside = false;
        for (int i = 0; i < s.count; ++i) {
            const PhysicsParticle& p = const_cast<CPhysicsWorld*>(world)->Particles().At(i);
            const float x = p.position.x / 0.1f, y = p.position.y / 0.1f;
            s.minX = std::min(s.minX, x), s.maxX = std::max(s.maxX, x);
            s.minY = std::min(s.minY, y), s.maxY = std::max(s.maxY, y);
            s.fastest = std::max(s.fastest, p.velocity.Length() / 0.1f);
            outside = outside || x < kInLeft || x > kInRight || y < kInTop || y > kInBottom;
        }
        outsideFrames += outside ? 1 : 0;
        if (first.count < 0) first = s;
        last = s;
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    physicsgame::ExpectTranscript(lifetest::Transcript(run), rows);
    ASSERT_GT(first.count, 0) << run.log;

    // The group filled its box: about density x area of mass (the grid
    // spacing decides the exact count, a few per cent either way).
    const double area = (80 * 0.1) * (60 * 0.1);
    EXPECT_NEAR(first.mass, kDensity * area, 0.15 * kDensity * area);
    EXPECT_EQ(last.count, first.count) << "particles were lost";
    EXPECT_FLOAT_EQ(last.mass, first.mass);
    EXPECT_EQ(outsideFrames, 0) << "a particle left the box";
    EXPECT_GE(last.minX, kInLeft);
    EXPECT_LE(last.maxX, kInRight);
    EXPECT_LE(last.maxY, kInBottom);
    // Settled after nine seconds: lying on the floor, nothing moving faster
    // than a few pixels a second (thrown in at about 470).
    EXPECT_GT(last.maxY, kInBottom - 2 * kRadius);
    EXPECT_LT(last.fastest, 3.0f);
    // The group spread over the floor: a pool wider than it is high.
    EXPECT_GT(last.maxX - last.minX, last.maxY - last.minY);
}

// A rigid group (group flag 2) keeps its shape where a fluid one spreads:
// its inertia about its centre stays what it was made with.
TEST(PhysicsParticlesGame, RigidGroupKeepsItsShapeInTheBox)
{
    float madeInertia = -1, lastInertia = -1, lastY = 0, lastVy = 1;
    int outsideFrames = 0;
    const std::vector<Row> rows = BoxRows(2);
    const auto run = lifetest::Run(BoxGame(rows), 240, {}, [&](int64_t) {
        CPhysicsWorld* world = g_RunningRoom ? g_RunningRoom->m_pPhysicsWorld : nullptr;
        if (!world || world->ParticleCount() == 0) return;
        if (madeInertia < 0) madeInertia = world->GetParticleGroupInertia(0);
        lastInertia = world->GetParticleGroupInertia(0);
        lastY = world->GetParticleGroupCentreY(0);
        lastVy = world->GetParticleGroupVelocityY(0);
        for (int i = 0; i < world->ParticleCount(); ++i) {
            const b2Vec2 p = (1.0f / 0.1f) * world->Particles().At(i).position;
            outsideFrames += (p.x < kInLeft || p.x > kInRight || p.y < kInTop || p.y > kInBottom) ? 1 : 0;
        }
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    physicsgame::ExpectTranscript(lifetest::Transcript(run), rows);
    ASSERT_GT(madeInertia, 0) << run.log;
    EXPECT_EQ(outsideFrames, 0);
    EXPECT_NEAR(lastInertia, madeInertia, 0.05 * madeInertia) << "the rigid group lost its shape";
    // It came to rest on the floor (no bouncing): its centre half its
    // height, 30 pixels, above it.
    EXPECT_NEAR(lastY, kInBottom - 30, 2);
    EXPECT_NEAR(lastVy, 0, 1);
}

// ---- Groups, shapes and data.

// The buffers: global.b1 (alignment 1) and global.b4 (alignment 4), each
// given one byte before the particle data is written.
std::vector<Row> TableRows()
{
    const auto polygonPoints = [] {
        std::vector<Row> points;
        const double corners[4][2] = {{-5, -5}, {5, -5}, {5, 5}, {-5, 5}};
        for (int i = 0; i < 32; ++i)
            points.push_back({"Q" + std::to_string(i),
                              Call("physics_particle_group_add_point", {Num(corners[i % 4][0]), Num(corners[i % 4][1])}),
                              "undefined"});
        points.push_back({"Q32", Call("physics_particle_group_add_point", {Num(200), Num(0)}), "undefined"});
        return points;
    };
    std::vector<Row> rows = {
        {"T1", Call("physics_world_create", {Num(0.1)}), "undefined"},
        {"T2", Call("physics_world_gravity", {Num(0), Num(0)}), "undefined"},
        {"T3", Call("physics_particle_set_radius", {Num(0.5)}), "undefined"},
        {"T4", Call("physics_particle_get_radius", {}), "0.50"},
        // No shape ever set: an empty group, still a slot.
        {"E1", Call("physics_particle_group_end", {}), "0"},
        {"E2", Call("physics_particle_group_count", {Num(0)}), "0"},
        {"E3", Call("physics_particle_group_circle", {Num(-2)}), "undefined"},
        {"E4", Call("physics_particle_group_end", {}), "1"},
        {"E5", Keep(Call("physics_particle_group_count", {Num(1)}), "circle"), "..."},
        // The first slot freed is the next one taken.
        {"E6", Call("physics_particle_group_delete", {Num(0)}), "undefined"},
        {"E7", Call("physics_particle_group_count", {Num(0)}), "0"},
        {"E8", Call("physics_particle_group_begin", {Num(0), Num(3), Num(100), Num(50), Num(30), Num(0), Num(0), Num(0),
                                                      Num(0xFF), Num(1), Num(1), Num(4)}),
         "undefined"},
        {"E9", Call("physics_particle_group_box", {Num(0), Num(0)}), "undefined"},
        {"E10", Call("physics_particle_group_end", {}), "0"},
        {"E11", Keep(Call("physics_particle_group_count", {Num(0)}), "zero"), "..."},
        {"E12", Call("physics_particle_get_group_flags", {Num(0)}), "3"},
        {"E13", Call("physics_particle_group_get_angle", {Num(0)}), "-30..."},
        {"E14", Call("physics_particle_get_group_flags", {Num(7)}), "0"},
        {"E15", Call("physics_particle_group_box", {Num(1), Num(1)}), "undefined"},
        {"E16", Call("physics_particle_group_end", {}), "2"},
        {"E17", Keep(Call("physics_particle_group_count", {Num(2)}), "one"), "..."},
        // 32 points on a 10 x 10 square and a 33rd far away.
        {"E18", Call("physics_particle_group_polygon", {}), "undefined"},
    };
    const std::vector<Row> points = polygonPoints();
    rows.insert(rows.end(), points.begin(), points.end());
    const std::vector<Row> rest = {
        {"E19", Call("physics_particle_group_end", {}), "3"},
        {"E20", Keep(Call("physics_particle_group_count", {Num(3)}), "poly"), "..."},
        {"E21", Call("physics_particle_group_box", {Num(5), Num(5)}), "undefined"},
        {"E22", Call("physics_particle_group_end", {}), "4"},
        {"E23", Keep(Call("physics_particle_group_count", {Num(4)}), "square"), "..."},
        // Joining moves the second group's particles into the first.
        {"E24", Call("physics_particle_group_join", {Num(3), Num(4)}), "undefined"},
        {"E25", Keep(Call("physics_particle_group_count", {Num(3)}), "joined"), "..."},
        {"E26", Call("physics_particle_group_count", {Num(4)}), "0"},
        // A grid of more points than could ever be walked fills nothing
        // instead of hanging the game.
        {"E27", Call("physics_particle_set_radius", {Num(1e-6)}), "undefined"},
        {"E28", Call("physics_particle_group_box", {Num(1000), Num(1000)}), "undefined"},
        {"E29", Call("physics_particle_group_end", {}), "4"},
        {"E30", Call("physics_particle_group_count", {Num(4)}), "0"},
        // A radius of 0 or below is ignored.
        {"E31", Call("physics_particle_set_radius", {Num(0)}), "undefined"},
        {"E32", Call("physics_particle_set_radius", {Num(0.5)}), "undefined"},
        {"E33", Call("physics_particle_set_radius", {Num(-3)}), "undefined"},
        {"E34", Call("physics_particle_get_radius", {}), "0.50"},
        // The data of one particle.
        {"D1", Keep(Call("physics_particle_create", {Num(0), Num(30), Num(40), Num(5), Num(-6), Num(0x0000FF), Num(1),
                                                     Num(7)}),
                    "p"),
         "..."},
        {"D2", Keep(Call("buffer_create", {Num(8), Num(1), Num(1)}), "b1"), "..."},
        {"D3", Keep(Call("buffer_create", {Num(8), Num(1), Num(4)}), "b4"), "..."},
        {"D4", Call("buffer_write", {Global("b1"), Num(1), Num(170)}), "0"},
        {"D5", Call("buffer_write", {Global("b4"), Num(1), Num(170)}), "0"},
        {"D6", Call("physics_particle_get_data", {Global("b1"), Num(0)}), "-1"},
        {"D7", Call("buffer_tell", {Global("b1")}), "1"},
        {"D8", Call("buffer_get_size", {Global("b1")}), "8"},
        {"D9", Call("physics_particle_get_data_particle", {Global("p"), Global("b1"), Num(31)}), "-1"},
        {"D10", Call("buffer_tell", {Global("b1")}), "1"},
        {"D11", Call("physics_particle_get_data_particle", {Global("p"), Global("b4"), Num(31)}), "-1"},
        {"D12", Call("buffer_tell", {Global("b4")}), "1"},
        {"D13", Call("physics_particle_get_data", {Num(30), Num(31)}), "! Illegal Buffer Index 30"},
    };
    rows.insert(rows.end(), rest.begin(), rest.end());
    return rows;
}

std::string TableGame(const std::vector<Row>& rows)
{
    return "header { version 17; room_order 0 }\ncode {\n" +
           lifetest::Entry("zero", "push.d 0; pop.v.d self.count\n") + physicsgame::FirstStepEntry("ctl", rows) + R"(}
objects { object "ctl" { event create 0 "zero"; event step 0 "ctl" } }
rooms { room "r" { size 320 240
  instance { at 0 0; object 0; id 100001 }
  creation_order 100001
} }
)";
}

// A printed number of the transcript.
double Printed(const lifetest::Lines& lines, const std::string& tag)
{
    for (const std::string& line : lines)
        if (line.rfind(tag + " ", 0) == 0) return std::stod(line.substr(tag.size() + 1));
    ADD_FAILURE() << "no line " << tag;
    return -1;
}

struct ParticleRecord {
    uint32_t flags, colour;
    float x, y, vx, vy;
    int32_t category;
};

// The 28 bytes of mask 31 read as little-endian fields in their order.
ParticleRecord DecodeRecord(const uint8_t* bytes)
{
    ParticleRecord r{};
    std::memcpy(&r.flags, bytes, 4);
    std::memcpy(&r.x, bytes + 4, 4);
    std::memcpy(&r.y, bytes + 8, 4);
    std::memcpy(&r.vx, bytes + 12, 4);
    std::memcpy(&r.vy, bytes + 16, 4);
    std::memcpy(&r.colour, bytes + 20, 4);
    std::memcpy(&r.category, bytes + 24, 4);
    return r;
}

TEST(PhysicsParticlesGame, GroupTableShapesAndParticleData)
{
    struct Bytes {
        std::vector<uint8_t> b1, b4;
    } bytes;
    const std::vector<Row> rows = TableRows();
    const auto run = lifetest::Run(TableGame(rows), 1, {}, [&](int64_t) {
        if (!bytes.b1.empty()) return;
        for (int32_t i = 0; i < g_BufferCapacity; ++i) {
            const IBuffer* b = GetIBuffer(i);
            if (!b || b->Size() < 1) continue;
            std::vector<uint8_t>& out = b->Alignment() == 4 ? bytes.b4 : bytes.b1;
            out.assign(b->Data(), b->Data() + b->UsedSize());
        }
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    const lifetest::Lines printed = lifetest::Transcript(run);
    physicsgame::ExpectTranscript(printed, rows);

    // Particles sit on a grid of 0.75 diameters (0.75 pixels here); a
    // shape holds the grid points inside it.
    const auto gridPoints = [](double half) { return 2 * int(std::floor(half / 0.75 + 1e-6)) + 1; };
    EXPECT_NEAR(Printed(printed, "E5"), 3.14159 * 2 * 2 / (0.75 * 0.75), 12) << "a circle of radius |-2|";
    const int one = gridPoints(1) * gridPoints(1);
    EXPECT_EQ(Printed(printed, "E11"), one) << "half extents 0 count as 1 pixel";
    EXPECT_EQ(Printed(printed, "E17"), one);
    const int square = gridPoints(5) * gridPoints(5);
    EXPECT_EQ(Printed(printed, "E23"), square);
    EXPECT_EQ(Printed(printed, "E20"), square) << "the 33rd point was not ignored";
    EXPECT_EQ(Printed(printed, "E25"), 2 * square);

    // Mask 31: 28 bytes a particle after the byte written first, packed with
    // alignment 1 and starting at 4 with alignment 4.
    ASSERT_GE(bytes.b1.size(), 29u);
    ASSERT_GE(bytes.b4.size(), 32u);
    EXPECT_EQ(bytes.b1[0], 170);
    EXPECT_EQ(bytes.b4[0], 170);
    for (const uint8_t* at : {bytes.b1.data() + 1, bytes.b4.data() + 4}) {
        const ParticleRecord r = DecodeRecord(at);
        EXPECT_EQ(r.flags, 0u);
        EXPECT_NEAR(r.x, 30, 1e-3);
        EXPECT_NEAR(r.y, 40, 1e-3);
        EXPECT_NEAR(r.vx, 5, 1e-3);
        EXPECT_NEAR(r.vy, -6, 1e-3);
        EXPECT_EQ(r.colour, 0xFFFF0000u) << "alpha in the top byte, red below it";
        EXPECT_EQ(r.category, 7);
    }
    EXPECT_EQ(bytes.b1.size(), 29u);
}

// ---- A drawn frame.

constexpr int kSide = 64;

constexpr uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) { return a << 24 | b << 16 | g << 8 | r; }
constexpr uint32_t kBlue = Rgba(0, 0, 255), kRed = Rgba(255, 0, 0);

// A 16 x 4 page: three blue 4 x 4 frames and a red one.
std::string PageHex()
{
    std::string hex;
    char buf[16];
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 16; ++x) {
            const uint32_t p = x < 12 ? kBlue : kRed;
            std::snprintf(buf, sizeof buf, "%02X%02X%02X%02X", p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF, p >> 24);
            hex += buf;
        }
    return hex;
}

// A plain particle at (10, 10), a wall particle at (40, 10) and a spring
// particle of category 5 at (10, 40), white; drawn with frame -1 (the
// red one) for type mask 0 and category 0, and with frame 0 twice the size
// for the spring flag and category 5.
const std::vector<Row> kDrawRows = {
    {"R1", Call("physics_world_create", {Num(0.1)}), "undefined"},
    {"R2", Call("physics_world_gravity", {Num(0), Num(0)}), "undefined"},
    {"R3", Call("physics_particle_set_radius", {Num(1)}), "undefined"},
    {"R4", Call("physics_particle_create", {Num(0), Num(10), Num(10), Num(0), Num(0), Num(0xFFFFFF), Num(1), Num(0)}), "0"},
    {"R5", Call("physics_particle_create", {Num(4), Num(40), Num(10), Num(0), Num(0), Num(0xFFFFFF), Num(1), Num(0)}), "1"},
    {"R6", Call("physics_particle_create", {Num(8), Num(10), Num(40), Num(0), Num(0), Num(0xFFFFFF), Num(1), Num(5)}), "2"},
};

std::string DrawGame()
{
    const std::string draw = Call("physics_particle_draw", {Num(0), Num(0), Num(0), Num(-1)}) + "popnull.v\n" +
                             Call("physics_particle_draw_ext", {Num(8), Num(5), Num(0), Num(0), Num(2), Num(2), Num(0),
                                                                Num(0xFFFFFF), Num(1)}) +
                             "popnull.v\n";
    return R"(
header { version 17; room_order 0 }
texture_pages { page 0 0 0 4 4 label f0; page 0 4 0 4 4 label f1; page 0 8 0 4 4 label f2; page 0 12 0 4 4 label f3 }
textures { texture { raw 16 4 )" +
           PageHex() + R"( } }
sprites { sprite "s" { size 4 4; frame f0 f1 f2 f3 } }
code {
)" + lifetest::Entry("zero", "push.d 0; pop.v.d self.count\n") +
           physicsgame::FirstStepEntry("ctl", kDrawRows) + lifetest::Entry("draw", draw) + R"(}
objects { object "ctl" { event create 0 "zero"; event step 0 "ctl"; event draw 0 "draw" } }
rooms { room "r" { size 64 64
  instance { at 0 0; object 0; id 100001 }
  creation_order 100001
} }
)";
}

TEST(PhysicsParticlesGame, ParticlesDrawnWithASpriteFrame)
{
    std::vector<uint32_t> frame;
    solvane::harness::RunOptions options;
    options.frames = 2;
    options.afterTick = [&](int64_t) {
        if (!frame.empty() || !Graphics::Initialised() || !RoomLink_HasRoom() ||
            !GR_Surface_Exists(g_Run.applicationSurface))
            return;
        uint8_t* pixels = GR_Surface_Screenshot_Part(g_Run.applicationSurface, 0, 0, kSide, kSide);
        if (!pixels) return;
        for (int i = 0; i < kSide * kSide; ++i) {
            const uint8_t* p = pixels + 4 * i;
            frame.push_back(uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
        }
        MemoryManager::Free(pixels);
    };
    const auto run = solvane::harness::RunDescription(DrawGame(), options);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    physicsgame::ExpectTranscript(lifetest::Transcript(run), kDrawRows);
    ASSERT_EQ(frame.size(), size_t(kSide * kSide)) << run.log;
    const auto at = [&](int x, int y) { return frame[size_t(y * kSide + x)]; };
    // The plain particle: frame 3 of 4 for sub-image -1, 4 x 4 from (10, 10).
    EXPECT_EQ(at(11, 11), kRed);
    EXPECT_EQ(at(13, 13), kRed);
    EXPECT_NE(at(15, 15), kRed);
    // The wall particle has flags, so type mask 0 leaves it out.
    EXPECT_EQ(at(42, 12), 0u);
    // The spring particle: frame 0 scaled by 2, 8 x 8 from (10, 40).
    EXPECT_EQ(at(11, 41), kBlue);
    EXPECT_EQ(at(16, 46), kBlue);
    EXPECT_EQ(at(19, 49), 0u);
}

} // namespace
