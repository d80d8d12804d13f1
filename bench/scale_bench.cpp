// Cost that stays flat as a game grows: each workload at N = 1,000, 10,000
// and 100,000 items, timed per item, and the ratio of the largest N's cost
// per item to the smallest N's (aim: at most 1.5, the cost growing no faster
// than the work).
//
//   instances  one frame (iPad_Process: every stage, drawing included) of a
//              room with N instances of an 8x8 sprite on a grid of 24-pixel
//              spacing, 200 a row (the room grows with N, the density does
//              not): each step event calls place_meeting at its next place
//              (the collision tree) and turns back on a hit, the motion stage
//              moves it, and every instance draws its sprite through a fixed
//              640x480 view
//   particles  one frame of N live particles: the system stepped, then drawn
//              into 640x480 (the particles of bench_particles)
//   tiles      one frame of a room holding a tilemap of N 32x32 cells (8:5),
//              drawn through a 640x480 view that moves every frame
//   map        game code: ds_map_add of N keys, then ds_map_find_value of
//              each, the map destroyed (per entry)
//   array      game code: array_push of N values, then each read (per entry)
//   gc         a full collection of every generation (DoFullGC, the
//              collector thread drained) with N live structs held by arrays
//              that the global object holds (per struct)
//
// Drawing frames end with one pixel read back, so that the software
// rasteriser has finished them. Each figure is the wall-clock time of the
// fastest batch of runs (of 10 ms or one run), after untimed runs; the
// particles', the fastest of three rounds of 30 frames, each round from a
// new burst, as LÖVE's. Every N runs in a game of its own.
//
// LÖVE (Debian's `love`, under xvfb-run) runs the same instances (Lua
// tables, a spatial hash of 32-pixel cells, a SpriteBatch refilled every
// frame) and tiles (one static SpriteBatch drawn through the moving view)
// from bench/scale/main.lua, and the particles from bench/particles/main.lua;
// its cost per item is printed beside ours. LÖVE draws every tile of the
// batch a frame and leaves clipping to the rasteriser; our tilemap draws
// the cells the view shows.
//
// The last lines are "scale_WORK: ratio R (...)" with the figures per item
// at each N, or "scale_WORK: no ratio, <why>". Words after the options name
// the workloads to run (all when none): bench/run.sh scale tiles map, or
// bench/run.sh scale -- particles gc (workloads named as families).
// SCALE_COUNTS="1000 100000" runs only the given counts (the ratio compares
// the smallest with the largest); SCALE_OURS_ONLY=1 leaves LÖVE out (for
// profiling our side alone). Under bench/callgrind.sh each workload's work
// runs once more, counted, at each count (SCALE_COUNTS=N for one count).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "BenchParticles.h"
#include "GameFrame.h"
#include "core/Array.h"
#include "core/CollectorState.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "core/Random.h"
#include "core/RunGlobals.h"
#include "core/SlotObjects.h"
#include "gamedata/description/Description.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/VertexBatch.h"
#include "harness/GameHarness.h"
#include "object/Instance.h"
#include "object/InstanceIdTable.h"
#include "object/RoomLink.h"
#include "physics/particles/ParticleModule.h"
#include "room/Camera.h"
#include "room/CameraManager.h"
#include "room/Room.h"
#include "runner/Startup.h"
#include "vm/Code.h"

namespace {

namespace fs = std::filesystem;

constexpr double kAim = 1.5;
constexpr int kWidth = 640, kHeight = 480;
// The timed runs of a workload at one count, and of one batch of them.
constexpr double kTimedSeconds = 0.45, kBatchSeconds = 0.01;
// Rounds of LÖVE's particles (and of ours, each from a new burst).
constexpr int kRounds = 3;
// Made instances take ids from here (the rooms place none).
constexpr int kFirstId = 100001;

std::vector<int> g_counts = {1000, 10000, 100000};

double Seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Seconds per run of work: two runs untimed, then batches of runs of at
// least kBatchSeconds (one run when a run is longer) for kTimedSeconds in
// all, at least three batches; the fastest batch's mean, the one a busy
// neighbour disturbed least. between runs after each timed run, outside the
// time. Under bench/callgrind.sh, the untimed runs and then one counted run.
double TimeRuns(const std::function<void()>& work, const std::function<void()>& between = {})
{
    for (int i = 0; i < 2; ++i) {
        work();
        if (between) between();
    }
    if (bench::CountingInstructions()) {
        bench::CountedRun(work);
        return 1;
    }
    double best = HUGE_VAL, total = 0;
    for (int batches = 0; batches < 3 || total < kTimedSeconds; ++batches) {
        double spent = 0;
        int runs = 0;
        while (spent < kBatchSeconds) {
            const double start = Seconds();
            work();
            spent += Seconds() - start;
            ++runs;
            if (between) between();
        }
        best = std::min(best, spent / runs);
        total += spent;
    }
    return best;
}

// One workload's figures: seconds per frame or run at each N, for each side.
struct Figures {
    std::map<int, double> ours, love;
    std::string problem, loveProblem;  // why a side has no figures, or empty
};

// Runs inFrame once, inside a tick of the packed game once its room and
// the graphics device are up. Empty on success, else why it could not run.
std::string RunInRoom(const solvane::gamedata::PackResult& packed, bool collect, const std::function<void()>& inFrame)
{
    if (!packed.ok()) return "packing failed: " + packed.error;
    bool ran = false;
    solvane::harness::RunOptions options;
    options.frames = 5;
    options.keepLines = false;
    if (collect) options.runnerArgs.clear();
    options.afterTick = [&](int64_t) {
        if (ran || !Graphics::Initialised() || !RoomLink_HasRoom()) return;
        ran = true;
        inFrame();
    };
    const solvane::harness::RunResult run = solvane::harness::RunGameBytes(packed.bytes, options);
    if (ran) return {};
    return "no EGL device or the room did not start (exit status " + std::to_string(run.exitStatus) + ")";
}

// Raw RGBA texels of a w x h image, colourOf(x, y) giving 0xRRGGBBAA.
std::string Texels(int w, int h, const std::function<uint32_t(int, int)>& colourOf)
{
    std::string hex;
    char word[16];
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::snprintf(word, sizeof word, "%08X", colourOf(x, y));
            hex += word;
        }
    return hex;
}

void FinishFrame()
{
    uint8_t pixel[4];
    Graphics::ReadPixels(kWidth / 2, kHeight / 2, 1, 1, pixel);
}

const char* kView = "flags views; view { visible on; view 0 0 640 480; port 0 0 640 480 }";

// ---------------------------------------------------------------- instances

constexpr int kPerRow = 200, kSpacing = 24;

std::string InstancesGame(int count)
{
    const int rows = (count + kPerRow - 1) / kPerRow;
    const int height = std::max(kHeight, (rows + 1) * kSpacing);
    return R"(
header { version 17; room_order 0 }
texture_pages { page 0 0 0 8 8 label f0 }
textures { texture { raw 8 8 )" +
           Texels(8, 8, [](int, int) { return 0xFF8040FFu; }) + R"( } }
sprites { sprite "spr" { size 8 8; origin 0 0; bbox 0 0 7 7; collision box; frame f0 } }
code {
  entry "mover_create" { asm {
    push.d 0.5; pop.v.d self.hspeed
    push.d 0.25; pop.v.d self.vspeed
    pushi 0; pop.v.i self.counter
    exit } }
  entry "mover_step" { asm {
    pushi 0; conv.i.v
    push.v self.y; push.v self.vspeed; add.v.v
    push.v self.x; push.v self.hspeed; add.v.v
    call place_meeting, 3
    conv.v.b; bf counted
    push.v self.hspeed; neg.v; pop.v.v self.hspeed
  counted:
    push.v self.counter; pushi 1; add.i.v; pop.v.v self.counter
    exit } }
  entry "make_movers" { locals 3; asm {
    pushi 0; pop.v.i local.i
    pushi 0; pop.v.i local.cx
    pushi 0; pop.v.i local.cy
  loop:
    pushlocal i; push.i )" +
           std::to_string(count) + R"(; cmp.lt.i.v; bf done
    pushi 0; conv.i.v; pushi 0; conv.i.v; pushlocal cy; pushlocal cx
    call instance_create_depth, 4; popnull.v
    pushlocal cx; pushi )" +
           std::to_string(kSpacing) + R"(; add.i.v; pop.v.v local.cx
    pushlocal cx; push.i )" +
           std::to_string(kPerRow * kSpacing) + R"(; cmp.lt.i.v; bt next
    pushi 0; pop.v.i local.cx
    pushlocal cy; pushi )" +
           std::to_string(kSpacing) + R"(; add.i.v; pop.v.v local.cy
  next:
    pushlocal i; pushi 1; add.i.v; pop.v.v local.i
    b loop
  done:
    exit } }
}
objects { object "mover" { sprite 0; event create 0 "mover_create"; event step 0 "mover_step" } }
rooms { room "rm" { size )" +
           std::to_string(kPerRow * kSpacing) + " " + std::to_string(height) +
           R"(; speed 60; creation_code "make_movers"; )" + kView + R"( } }
)";
}

// Why the running room is not what the workload expects, or empty: N
// instances, the last one moved by a frame.
std::string CheckInstances(int count)
{
    if (g_RunningRoom->m_active.m_count != count)
        return "the room holds " + std::to_string(g_RunningRoom->m_active.m_count) + " instances, not " +
               std::to_string(count);
    CInstance* last = CInstance::ms_ID2Instance.Find(kFirstId + count - 1);
    if (!last) return "the last instance is missing";
    const float x = last->x;
    iPad_Process();
    if (last->x == x) return "a frame did not move the instances";
    return {};
}

void Instances(int count, Figures& f)
{
    std::string problem;
    double perFrame = 0;
    const std::string run =
        RunInRoom(solvane::gamedata::PackDescription(InstancesGame(count)), false, [&] {
            problem = CheckInstances(count);
            if (problem.empty()) perFrame = TimeRuns([] {
                iPad_Process();
                FinishFrame();
            });
        });
    if (!run.empty()) problem = run;
    if (problem.empty()) f.ours[count] = perFrame;
    else f.problem = problem;
}

// ---------------------------------------------------------------- particles

// Frames a round from each burst (bench/particles/main.lua's PARTICLES_FRAMES).
constexpr int kParticleFrames = 30;

void Particles(int count, Figures& f)
{
    double perFrame = 0;
    std::string problem;
    const std::string game = "header { version 17; room_order 0 }\nrooms { room \"r\" { size 640 480 } }\n";
    const std::string run = RunInRoom(solvane::gamedata::PackDescription(game), false, [&] {
        const BenchParticles made = MakeBenchParticles(kWidth, kHeight);
        const int32_t type = made.type, system = made.system, emitter = made.emitter;
        RParticleSystem* s = ParticleSystem_Get(system);
        auto frame = [&] {
            ParticleSystem_Update(system);
            GR_D3D_Set_View_Port(0, 0, kWidth, kHeight);
            GR_D3D_Set_View_Area(0, 0, float(kWidth), float(kHeight), 0);
            Graphics::Clear(0xFF000000u, 1.0f, 0, 7);
            ParticleSystem_Draw(s, 0xFFFFFF, 1);
            Graphics::Flush();
            FinishFrame();
        };
        // Every round starts from a new burst, with one frame untimed, and
        // times as many frames as LÖVE's does: the particles rise, then fall
        // out of the target, so a round's length decides how many are drawn.
        perFrame = HUGE_VAL;
        for (int round = 0; round < kRounds && problem.empty(); ++round) {
            ParticleSystem_Particles_Clear(system);
            ParticleSystem_Emitter_Burst(system, emitter, type, float(count));
            if (ParticleSystem_Particles_Count(system) != count)
                problem = "the burst made " + std::to_string(ParticleSystem_Particles_Count(system)) + " particles";
            frame();
            if (bench::CountingInstructions()) {
                bench::CountedRun(frame);
                perFrame = 1;
                break;
            }
            const double start = Seconds();
            for (int i = 0; i < kParticleFrames; ++i) frame();
            perFrame = std::min(perFrame, (Seconds() - start) / kParticleFrames);
        }
        ParticleSystem_Destroy(system);
    });
    if (!run.empty()) problem = run;
    if (problem.empty()) f.ours[count] = perFrame;
    else f.problem = problem;
}

// ---------------------------------------------------------------- tiles

// Tilemap columns and rows for N cells, 8:5 as LÖVE's twin makes them.
bool TileGrid(int count, int& w, int& h)
{
    for (const auto& [n, cw, ch] : {std::tuple{1000, 40, 25}, {10000, 125, 80}, {100000, 400, 250}})
        if (n == count) {
            w = cw;
            h = ch;
            return true;
        }
    return false;
}

std::string TilesGame(int w, int h)
{
    // Four 32x32 tiles side by side: black (never drawn: tile 0), red,
    // green, blue.
    const uint32_t colours[4] = {0x000000FFu, 0xCC3333FFu, 0x33CC33FFu, 0x3333CCFFu};
    std::string cells = "cells";
    cells.reserve(size_t(w) * size_t(h) * 2 + 8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            cells += ' ';
            cells += char('1' + (x * 7 + y * 3) % 3);
        }
    return R"(
header { version 17; room_order 0 }
texture_pages { page 0 0 0 128 32 label ts }
textures { texture { raw 128 32 )" +
           Texels(128, 32, [&](int x, int) { return colours[x / 32]; }) + R"( } }
backgrounds { tileset "ts" { page ts; size 32 32; columns 4; frame_length 100000; tile 0; tile 1; tile 2; tile 3 } }
rooms { room "rm" { size )" +
           std::to_string(w * 32) + " " + std::to_string(h * 32) + "; speed 60; " + kView +
           "\n  layer \"Tiles\" { id 1; depth 100; tilemap 0 " + std::to_string(w) + " " + std::to_string(h) + " { " +
           cells + " } } } }\n";
}

void Tiles(int count, Figures& f)
{
    int w = 0, h = 0;
    if (!TileGrid(count, w, h)) {
        f.problem = "no tilemap size for " + std::to_string(count) + " tiles";
        return;
    }
    std::string problem;
    double perFrame = 0;
    const std::string run = RunInRoom(solvane::gamedata::PackDescription(TilesGame(w, h)), false, [&] {
        CRoomView* view = g_RunningRoom->m_views[0];
        CCamera* camera = view ? CameraManager().GetCamera(view->m_cameraId) : nullptr;
        if (!camera) {
            problem = "the room's view has no camera";
            return;
        }
        const int rangeX = w * 32 - kWidth, rangeY = h * 32 - kHeight;
        int frame = 0;
        auto step = [&] {
            ++frame;
            camera->m_viewX = float((frame * 4) % rangeX);
            camera->m_viewY = float((frame * 3) % rangeY);
            camera->m_viewDirty = true;
            iPad_Process();
        };
        // The view shows tiles: the pixel at its centre is one of the three
        // colours.
        step();
        uint8_t pixel[4] = {};
        Graphics::ReadPixels(kWidth / 2, kHeight / 2, 1, 1, pixel);
        if (pixel[0] < 0x30 && pixel[1] < 0x30 && pixel[2] < 0x30) {
            problem = "the view shows no tile";
            return;
        }
        perFrame = TimeRuns([&] {
            step();
            FinishFrame();
        });
    });
    if (!run.empty()) problem = run;
    if (problem.empty()) f.ours[count] = perFrame;
    else f.problem = problem;
}

// ---------------------------------------------------------------- map, array

std::string MapGame(int count)
{
    const std::string n = std::to_string(count);
    return R"(
header { version 17; room_order 0 }
code { entry "bench_map" { locals 3; asm {
  call ds_map_create, 0; pop.v.v local.m
  pushi 0; pop.v.i local.i
fill:
  pushlocal i; push.i )" + n + R"(; cmp.lt.i.v; bf filled
  pushlocal i; pushlocal i; pushlocal m; call ds_map_add, 3; popnull.v
  pushlocal i; pushi 1; add.i.v; pop.v.v local.i
  b fill
filled:
  push.d 0; pop.v.d local.sum
  pushi 0; pop.v.i local.i
find:
  pushlocal i; push.i )" + n + R"(; cmp.lt.i.v; bf done
  pushlocal sum; pushlocal i; pushlocal m; call ds_map_find_value, 2; add.v.v; pop.v.v local.sum
  pushlocal i; pushi 1; add.i.v; pop.v.v local.i
  b find
done:
  pushlocal m; call ds_map_destroy, 1; popnull.v
  pushlocal sum; ret.v
} } }
rooms { room "r" { size 640 480 } }
)";
}

std::string ArrayGame(int count)
{
    const std::string n = std::to_string(count);
    return R"(
header { version 17; room_order 0 }
code { entry "bench_array" { locals 3; asm {
  push.d 0; conv.d.v; call array_create, 1; pop.v.v local.a
  pushi 0; pop.v.i local.i
fill:
  pushlocal i; push.i )" + n + R"(; cmp.lt.i.v; bf filled
  pushlocal i; pushlocal a; call array_push, 2; popnull.v
  pushlocal i; pushi 1; add.i.v; pop.v.v local.i
  b fill
filled:
  push.d 0; pop.v.d local.sum
  pushi 0; pop.v.i local.i
read:
  pushlocal i; push.i )" + n + R"(; cmp.lt.i.v; bf done
  pushlocal sum; pushlocal i; conv.v.i; push.v local.a[]; add.v.v; pop.v.v local.sum
  pushlocal i; pushi 1; add.i.v; pop.v.v local.i
  b read
done:
  pushlocal sum; ret.v
} } }
rooms { room "r" { size 640 480 } }
)";
}

// Code entry 0 of the game, run with the collector on as a game runs; its
// result must be the sum of 0 .. N-1. The collector takes a frame's turn
// after every run, outside the time.
void GameCode(const std::string& game, int count, Figures& f)
{
    std::string problem;
    double perRun = 0;
    const std::string run = RunInRoom(solvane::gamedata::PackDescription(game), true, [&] {
        auto code = std::make_unique<CCode>(0u, false);
        auto once = [&]() -> double {
            RValue r{};
            r.kind = VALUE_UNDEFINED;
            const bool ran = Code_Execute(nullptr, nullptr, code.get(), &r, 0);
            const double value = ran ? REAL_RValue_Ex(&r) : -1;
            RELEASE_RValue(&r);
            return value;
        };
        const double want = double(count) * double(count - 1) / 2;
        const double got = once();
        if (got != want) {
            problem = "the code gave " + std::to_string(got) + ", not " + std::to_string(want);
            return;
        }
        perRun = TimeRuns([&] { once(); }, [] { bench::EndOfRun(); });
    });
    if (!run.empty()) problem = run;
    if (problem.empty()) f.ours[count] = perRun;
    else f.problem = problem;
}

void Map(int count, Figures& f) { GameCode(MapGame(count), count, f); }
void Array(int count, Figures& f) { GameCode(ArrayGame(count), count, f); }

// ---------------------------------------------------------------- gc

constexpr int kPerHolder = 1000;         // live structs per rooted array
constexpr int kFirstHolderSlot = 300000;  // the global object's slots that hold them

RValue ValueOf(QXObjectBase* object)
{
    RValue v;
    v.pObj = object;
    v.flags = 0;
    v.kind = VALUE_OBJECT;
    return v;
}

void Collector(int count, Figures& f)
{
    std::string problem;
    double perCollection = 0;
    const std::string game = "header { version 17; room_order 0 }\nrooms { room \"r\" { size 640 480 } }\n";
    const std::string run = RunInRoom(solvane::gamedata::PackDescription(game), true, [&] {
        DoFullGC();
        GCDrainThread();
        const int before = slotObjects.m_used;
        const int holders = (count + kPerHolder - 1) / kPerHolder;
        for (int h = 0; h < holders; ++h) {
            RValue array;
            array.kind = VALUE_ARRAY;
            array.flags = 0;
            array.pRefArray = ARRAY_RefAlloc();
            for (int i = 0; i < kPerHolder && h * kPerHolder + i < count; ++i) {
                RValue element = ValueOf(QXObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT));
                SET_RValue_Array(&array, &element, nullptr, i);
            }
            pGlobal->Add(kFirstHolderSlot + h, array, 0);
            RELEASE_RValue(&array);
        }
        DoFullGC();
        GCDrainThread();
        if (slotObjects.m_used - before < count) {
            problem = "the collection kept " + std::to_string(slotObjects.m_used - before) + " of " +
                      std::to_string(count) + " live structs";
            return;
        }
        perCollection = TimeRuns([] {
            DoFullGC();
            GCDrainThread();
        });
        if (slotObjects.m_used - before < count) problem = "the collections freed live structs";
        for (int h = 0; h < holders; ++h) {
            RValue none{};
            none.kind = VALUE_UNDEFINED;
            pGlobal->Add(kFirstHolderSlot + h, none, 0);
        }
    });
    if (!run.empty()) problem = run;
    if (problem.empty()) f.ours[count] = perCollection;
    else f.problem = problem;
}

// ---------------------------------------------------------------- LÖVE

// Runs love on a copy of the given scripts with the environment; calls
// onLine with every line it prints. Empty on success, else why it failed
// (when no line was taken).
std::string RunLove(const fs::path& scripts, const std::string& environment,
                    const std::function<bool(const char* line)>& onLine)
{
    solvane::harness::TempFolder folder("solvane-scale");
    std::error_code ec;
    for (const char* name : {"main.lua", "conf.lua"}) fs::copy_file(scripts / name, folder.path / name, ec);
    if (ec) return "cannot copy " + scripts.string() + ": " + ec.message();
    const std::string command = environment + " xvfb-run -a love '" + folder.path.string() + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return "cannot start love";
    char line[512];
    std::string last;
    int taken = 0;
    while (std::fgets(line, sizeof line, pipe)) {
        if (onLine(line)) ++taken;
        else last = line;
    }
    const int status = pclose(pipe);
    if (taken > 0) return {};
    return "love failed (status " + std::to_string(status) + "): " + bench::LastMessage(last);
}

std::string CountList()
{
    std::string out;
    for (int c : g_counts) {
        if (!out.empty()) out += ' ';
        out += std::to_string(c);
    }
    return out;
}

// bench/scale/main.lua: the instances or the tiles at every count.
void LoveScale(const fs::path& root, const std::string& work, Figures& f)
{
    const std::string problem =
        RunLove(root / "bench" / "scale", "SCALE_WORK=" + work + " SCALE_COUNTS='" + CountList() + "'",
                [&](const char* line) {
                    int n = 0;
                    double ms = 0;
                    char name[32] = {};
                    if (std::sscanf(line, "scale_%31s %d: ms_per_frame %lf", name, &n, &ms) != 3 || work != name)
                        return false;
                    f.love[n] = ms / 1000;
                    return true;
                });
    if (!problem.empty()) f.loveProblem = problem;
}

// bench/particles/main.lua, once per count.
void LoveParticles(const fs::path& root, Figures& f)
{
    for (int count : g_counts) {
        const std::string problem =
            RunLove(root / "bench" / "particles",
                    "PARTICLES_COUNT=" + std::to_string(count) + " PARTICLES_FRAMES=" +
                        std::to_string(kParticleFrames) + " PARTICLES_ROUNDS=" + std::to_string(kRounds),
                    [&](const char* line) {
                        int n = 0, live = 0;
                        double step = 0, ms = 0;
                        if (std::sscanf(line, "particles %d: live %d step_ms %lf ms_per_frame %lf", &n, &live, &step, &ms) !=
                            4)
                            return false;
                        f.love[n] = ms / 1000;
                        return true;
                    });
        if (!problem.empty()) {
            f.loveProblem = problem;
            return;
        }
    }
}

// ---------------------------------------------------------------- report

struct Workload {
    const char* name;
    const char* item;  // what the cost is per
    void (*ours)(int count, Figures& f);
    void (*love)(const fs::path& root, Figures& f);  // null: no reference
};

void LoveInstances(const fs::path& root, Figures& f) { LoveScale(root, "instances", f); }
void LoveTiles(const fs::path& root, Figures& f) { LoveScale(root, "tiles", f); }

const Workload kWorkloads[] = {
    {"instances", "instance", Instances, LoveInstances},
    {"particles", "particle", Particles, LoveParticles},
    {"tiles", "tile", Tiles, LoveTiles},
    {"map", "entry", Map, nullptr},
    {"array", "entry", Array, nullptr},
    {"gc", "live struct", Collector, nullptr},
};

// "1000 12.3, 10000 11.0, 100000 10.9" in nanoseconds per item.
std::string PerItem(const std::map<int, double>& seconds)
{
    std::string out;
    char buf[64];
    for (const auto& [n, s] : seconds) {
        std::snprintf(buf, sizeof buf, "%s%d %.1f", out.empty() ? "" : ", ", n, s * 1e9 / n);
        out += buf;
    }
    return out;
}

// Largest N's cost per item / the smallest's; 0 without both.
double Ratio(const std::map<int, double>& seconds)
{
    if (seconds.size() < 2) return 0;
    const auto& [small, smallSeconds] = *seconds.begin();
    const auto& [large, largeSeconds] = *seconds.rbegin();
    return (largeSeconds / large) / (smallSeconds / small);
}

} // namespace

int main(int argc, char** argv)
{
    if (const char* counts = std::getenv("SCALE_COUNTS"); counts && *counts) {
        g_counts.clear();
        for (const char* p = counts; *p;) {
            char* end = nullptr;
            const long n = std::strtol(p, &end, 10);
            if (end == p) break;
            if (n > 0) g_counts.push_back(int(n));
            p = end;
        }
        std::sort(g_counts.begin(), g_counts.end());
    }
    std::vector<const Workload*> chosen;
    for (int i = 1; i < argc; ++i) {
        const Workload* found = nullptr;
        for (const Workload& w : kWorkloads)
            if (argv[i] == std::string(w.name)) found = &w;
        if (!found) {
            std::fprintf(stderr, "bench_scale: no workload named \"%s\"\n", argv[i]);
            return 1;
        }
        chosen.push_back(found);
    }
    if (chosen.empty())
        for (const Workload& w : kWorkloads) chosen.push_back(&w);
    const char* oursOnly = std::getenv("SCALE_OURS_ONLY");
    const bool withLove = !(oursOnly && std::string(oursOnly) == "1");
    const fs::path root = bench::RepositoryRoot({"bench/scale/main.lua", "bench/particles/main.lua"});

    std::vector<std::pair<const Workload*, Figures>> results;
    int status = 0;
    for (const Workload* w : chosen) {
        Figures f;
        for (int count : g_counts) {
            w->ours(count, f);
            if (!f.problem.empty()) break;
            if (bench::CountingInstructions()) {
                std::printf("scale_%s %d: counted\n", w->name, count);
                continue;
            }
            std::printf("scale_%s %d: ours %.3f ms, %.1f ns per %s\n", w->name, count, f.ours[count] * 1e3,
                        f.ours[count] * 1e9 / count, w->item);
            std::fflush(stdout);
        }
        if (bench::CountingInstructions()) {
            if (!f.problem.empty()) std::printf("scale_%s: %s\n", w->name, f.problem.c_str());
            if (!f.problem.empty()) status = 1;
            continue;
        }
        if (w->love) {
            if (!withLove) {
                f.loveProblem = "left out (SCALE_OURS_ONLY=1)";
            } else if (root.empty()) {
                f.loveProblem = "cannot find bench/scale (run from the repository or set SOLVANE_SOURCE_DIR)";
            } else {
                std::printf("scale_%s: LÖVE running the same work under xvfb-run...\n", w->name);
                std::fflush(stdout);
                w->love(root, f);
                for (const auto& [n, s] : f.love)
                    std::printf("scale_%s %d: LÖVE %.3f ms, %.1f ns per %s\n", w->name, n, s * 1e3, s * 1e9 / n, w->item);
            }
        }
        results.emplace_back(w, std::move(f));
    }

    if (bench::CountingInstructions()) return status;
    std::printf("Cost per item in nanoseconds at each N; ratio = the largest N's / the smallest N's (aim %.1f)\n", kAim);
    for (const auto& [w, f] : results) {
        if (!f.problem.empty() || f.ours.size() < 2) {
            std::printf("scale_%s: no ratio, %s\n", w->name,
                        f.problem.empty() ? "fewer than two counts ran" : f.problem.c_str());
            status = 1;
            continue;
        }
        std::string line = "ns per " + std::string(w->item) + ": " + PerItem(f.ours);
        if (!f.love.empty()) {
            line += "; LÖVE " + PerItem(f.love);
            if (const double r = Ratio(f.love); r > 0) {
                char buf[48];
                std::snprintf(buf, sizeof buf, ", its ratio %.2f", r);
                line += buf;
            }
        } else if (!f.loveProblem.empty()) {
            line += "; no LÖVE figures: " + f.loveProblem;
        }
        const double ratio = Ratio(f.ours);
        std::printf("scale_%s: ratio %.2f%s (%s)\n", w->name, ratio, ratio > kAim ? ", above its aim" : "", line.c_str());
    }
    return status;
}
