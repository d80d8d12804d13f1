// 2,000 dynamic boxes dropped in rows onto a static ground and stepped
// every frame in a packed game's physics room: a frame is the world's
// update as the movement stage runs it (one step of 1/60 s with 10
// velocity and 10 position iterations, the copy of every body back to its
// instance and the collision events of the touching pairs, whose events
// hold no code). Prints milliseconds per frame over the first frames of the
// pile (falling, landing, settling).
//
// The reference is LÖVE 11.4's love.physics (Debian's `love`, under
// xvfb-run) running bench/physics/main.lua: the same ground, boxes, gravity,
// scale, step and iterations, timed by itself (its frame is the library
// step alone). The sides take turns; each keeps its fastest round. The last
// line is "physics_N: ratio R", R = our frame time / LÖVE's.
//
// PHYSICS_FRAMES (300) sets the frames timed a round; PHYSICS_COUNT (2000)
// the boxes; PHYSICS_SIDE_ROUNDS (2) how often the sides take turns;
// PHYSICS_OURS_ONLY=1 leaves LÖVE out.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "GameFrame.h"
#include "core/RunGlobals.h"
#include "harness/GameHarness.h"
#include "physics/PhysicsWorld.h"
#include "room/Room.h"

namespace {

namespace fs = std::filesystem;

int PhysicsEnvInt(const char* name, int fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

double NowMs()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Runs main.lua under LÖVE once; keeps its figure if faster, or says why
// there is none.
void RunLovePhysics(const fs::path& scripts, int count, int frames, double& best, int& contacts, std::string& problem)
{
    solvane::harness::TempFolder folder("solvane-physics");
    std::error_code ec;
    for (const char* name : {"main.lua", "conf.lua"}) fs::copy_file(scripts / name, folder.path / name, ec);
    if (ec) {
        problem = "cannot copy bench/physics: " + ec.message();
        return;
    }
    const std::string command = "PHYSICS_COUNT=" + std::to_string(count) + " PHYSICS_FRAMES=" + std::to_string(frames) +
                                " PHYSICS_ROUNDS=1 xvfb-run -a love '" + folder.path.string() + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        problem = "cannot start love";
        return;
    }
    char line[512];
    std::string last;
    bool found = false;
    while (std::fgets(line, sizeof line, pipe)) {
        int n = 0;
        double ms = 0;
        if (std::sscanf(line, "physics %d: ms_per_frame %lf contacts %d", &n, &ms, &contacts) == 3) {
            if (best <= 0 || ms < best) best = ms;
            found = true;
        } else {
            last = line;
        }
    }
    const int status = pclose(pipe);
    if (!found) problem = "love failed (status " + std::to_string(status) + "): " + bench::LastMessage(last);
}

// Ground (object 0) and box (object 1), colliding with each other and box
// with box; the events hold no code.
const char* const kPileGame = R"(
header { version 17; room_order 0 }
sprites { sprite "spr" { size 16 16 } }
objects {
  object "ground" { sprite 0
    physics { shape 1; density 0; point 0 0; point 800 0; point 800 20; point 0 20 }
    event collision "box" none }
  object "box" { sprite 0
    physics { shape 1; density 1; friction 0.2; point 0 0; point 16 0; point 16 16; point 0 16 }
    event collision "ground" none; event collision "box" none }
}
rooms { room "pile" {
  size 800 800
  physics on; gravity 0 10; pixels_to_metres 0.1
  instance { at 0 780; object 0; id 100001 }
  layer "Instances" { id 2; depth 0; instances 100001 }
} }
)";

// One round of ours: a new game, the pile made, the frames timed.
double RunOurPile(int count, int frames, int& contacts)
{
    double ms = 0;
    bool ran = false;
    solvane::harness::RunOptions options;
    options.frames = 1;
    options.afterTick = [&](int64_t) {
        if (ran || !g_RunningRoom || !g_RunningRoom->m_pPhysicsWorld) return;
        ran = true;
        for (int i = 0; i < count; ++i)
            g_RunningRoom->AddInstance(float(40 + (i % 40) * 18), float(760 - (i / 40) * 18), 1);
        CPhysicsWorld* world = g_RunningRoom->m_pPhysicsWorld;
        const double start = NowMs();
        for (int f = 0; f < frames; ++f) world->Update(60, false);
        ms = (NowMs() - start) / frames;
        contacts = world->m_world.GetContactCount();
    };
    const auto run = solvane::harness::RunDescription(kPileGame, options);
    if (!ran) std::fprintf(stderr, "the pile's room never ran\n%s\n", run.log.c_str());
    return ms;
}

} // namespace

int main()
{
    bench::PinToCurrentCpu();
    const int frames = std::max(1, PhysicsEnvInt("PHYSICS_FRAMES", 300));
    const int count = std::max(1, PhysicsEnvInt("PHYSICS_COUNT", 2000));
    const int rounds = std::max(1, PhysicsEnvInt("PHYSICS_SIDE_ROUNDS", 2));
    const bool withLove = PhysicsEnvInt("PHYSICS_OURS_ONLY", 0) != 1;
    const fs::path scripts = "bench/physics";
    const fs::path root = bench::RepositoryRoot({scripts / "main.lua"});
    std::string loveProblem = withLove ? "" : "left out (PHYSICS_OURS_ONLY=1)";
    if (withLove && root.empty()) loveProblem = "cannot find bench/physics (run from the repository or set SOLVANE_SOURCE_DIR)";
    double ours = 0, love = 0;
    int ourContacts = 0, loveContacts = 0;
    for (int round = 1; round <= rounds; ++round) {
        if (withLove && loveProblem.empty()) {
            std::printf("Round %d of %d: LÖVE stepping the pile under xvfb-run...\n", round, rounds);
            std::fflush(stdout);
            RunLovePhysics(root / scripts, count, frames, love, loveContacts, loveProblem);
        }
        const double mine = RunOurPile(count, frames, ourContacts);
        if (mine > 0 && (ours <= 0 || mine < ours)) ours = mine;
    }
    if (ours <= 0) return 1;
    std::printf("physics_%d ours: %.3f ms per frame (step, copy back and events; %d frames), %d contacts at the end\n",
                count, ours, frames, ourContacts);
    if (love > 0)
        std::printf("physics_%d LÖVE: %.3f ms per frame (step; %d frames), %d contacts at the end\n", count, love, frames,
                    loveContacts);
    if (!loveProblem.empty()) std::printf("LÖVE: %s\n", loveProblem.c_str());
    if (love > 0) std::printf("physics_%d: ratio %.2f\n", count, ours / love);
    return 0;
}
