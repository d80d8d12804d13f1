// 100,000 live particles of one system updated and drawn every frame into
// 640x480 on llvmpipe (the headless EGL host): small disks (2 to 5 pixels
// across, so that the figure is not only the rasteriser's fill rate) with a speed range,
// gravity, a colour over life and fading alpha, as a game's
// fountain would. A frame is: one step of the system, clear, draw, flush,
// read one pixel back (so the rasteriser has finished the frame). Prints
// milliseconds per frame for the step alone and for the whole frame, and
// the processor time per frame (all threads, the rasteriser's included);
// ours also the step's processor time (every thread: the rasteriser is idle
// meanwhile, and the job manager's workers take parts of the step), a
// figure that a busy machine changes less than the step's wall-clock time.
//
// The reference is LÖVE (Debian's `love`, under xvfb-run) running
// bench/particles/main.lua: one ParticleSystem of the same particles (the
// same disk image at the same sizes, burst over the same region, the same
// speeds, directions, gravity and colours), stepped and drawn into a canvas
// with one pixel read back, timed by itself. Every round starts from a new
// burst on both sides, with one frame untimed; the sides take turns and
// each keeps its fastest round. The last line is "particles_N: ratio R",
// R = our frame time / LÖVE's.
//
// PARTICLES_FRAMES (100) sets the frames timed a round; PARTICLES_COUNT
// (100000) the live particles; PARTICLES_SIDE_ROUNDS (2) how often the
// sides take turns; PARTICLES_OURS_ONLY=1 leaves LÖVE out.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "BenchParticles.h"
#include "GameFrame.h"
#include "core/Random.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/VertexBatch.h"
#include "harness/GameHarness.h"
#include "physics/particles/ParticleModule.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 640, kHeight = 480;

int EnvInt(const char* name, int fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

double Now(clockid_t clock)
{
    timespec t;
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// One side's figures per frame (its fastest round); frameMs 0 before any.
struct ParticleFigures {
    int live = 0;
    double stepMs = 0, frameMs = 0, cpuMs = 0;
    double stepCpuMs = 0;  // ours only
};

void KeepFastest(ParticleFigures& best, const ParticleFigures& round)
{
    if (best.frameMs <= 0 || round.frameMs < best.frameMs) best = round;
}

// Runs main.lua under LÖVE once; keeps its figures if faster, or says why
// there are none.
void RunLoveParticles(const fs::path& scripts, int count, int frames, ParticleFigures& best, std::string& problem)
{
    solvane::harness::TempFolder folder("solvane-particles");
    std::error_code ec;
    for (const char* name : {"main.lua", "conf.lua"}) fs::copy_file(scripts / name, folder.path / name, ec);
    if (ec) {
        problem = "cannot copy bench/particles: " + ec.message();
        return;
    }
    const std::string command = "PARTICLES_COUNT=" + std::to_string(count) + " PARTICLES_FRAMES=" +
                                std::to_string(frames) + " PARTICLES_ROUNDS=1 xvfb-run -a love '" +
                                folder.path.string() + "' 2>&1";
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
        ParticleFigures round;
        if (std::sscanf(line, "particles %d: live %d step_ms %lf ms_per_frame %lf cpu_ms %lf", &n, &round.live,
                        &round.stepMs, &round.frameMs, &round.cpuMs) == 5) {
            KeepFastest(best, round);
            found = true;
        } else {
            last = line;
        }
    }
    const int status = pclose(pipe);
    if (!found) problem = "love failed (status " + std::to_string(status) + "): " + bench::LastMessage(last);
}

void PrintParticleFigures(const char* side, int count, int frames, const ParticleFigures& f)
{
    std::printf("particles_%d %s: %d live, step %.2f ms, frame %.2f ms, cpu %.2f ms per frame (%d frames)\n", count,
                side, f.live, f.stepMs, f.frameMs, f.cpuMs, frames);
}

} // namespace

int main()
{
    const int frames = std::max(1, EnvInt("PARTICLES_FRAMES", 100)), count = EnvInt("PARTICLES_COUNT", 100000);
    const int rounds = std::max(1, EnvInt("PARTICLES_SIDE_ROUNDS", 2));
    const bool withLove = EnvInt("PARTICLES_OURS_ONLY", 0) != 1;
    const fs::path scripts = "bench/particles";
    const fs::path root = bench::RepositoryRoot({scripts / "main.lua"});
    std::string loveProblem = withLove ? "" : "left out (PARTICLES_OURS_ONLY=1)";
    if (withLove && root.empty()) loveProblem = "cannot find bench/particles (run from the repository or set SOLVANE_SOURCE_DIR)";
    ParticleFigures ours, love;
    bool ran = false;
    solvane::harness::RunOptions options;
    options.frames = 1;
    options.afterTick = [&](int64_t) {
        if (ran || !Graphics::Initialised()) return;
        ran = true;
        const BenchParticles made = MakeBenchParticles(kWidth, kHeight);
        const int32_t type = made.type, system = made.system, emitter = made.emitter;
        RParticleSystem* s = ParticleSystem_Get(system);
        double stepCpu = 0;
        auto frame = [&] {
            const double t0 = Now(CLOCK_MONOTONIC), c0 = Now(CLOCK_PROCESS_CPUTIME_ID);
            ParticleSystem_Update(system);
            const double step = Now(CLOCK_MONOTONIC) - t0;
            stepCpu += Now(CLOCK_PROCESS_CPUTIME_ID) - c0;
            GR_D3D_Set_View_Port(0, 0, kWidth, kHeight);
            GR_D3D_Set_View_Area(0, 0, float(kWidth), float(kHeight), 0);
            Graphics::Clear(0xFF000000u, 1.0f, 0, 7);
            ParticleSystem_Draw(s, 0xFFFFFF, 1);
            Graphics::Flush();
            uint8_t pixel[4];
            Graphics::ReadPixels(kWidth / 2, kHeight / 2, 1, 1, pixel);
            return step;
        };
        for (int round = 1; round <= rounds; ++round) {
            if (withLove && loveProblem.empty()) {
                std::printf("Round %d of %d: LÖVE stepping and drawing the particles under xvfb-run...\n", round, rounds);
                std::fflush(stdout);
                RunLoveParticles(root / scripts, count, frames, love, loveProblem);
            }
            // A new burst, as LÖVE's round starts (the particles rise, then
            // fall out of the target), and one frame untimed.
            ParticleSystem_Particles_Clear(system);
            ParticleSystem_Emitter_Burst(system, emitter, type, float(count));
            ParticleFigures mine;
            mine.live = ParticleSystem_Particles_Count(system);
            frame();
            stepCpu = 0;
            const double wall0 = Now(CLOCK_MONOTONIC), cpu0 = Now(CLOCK_PROCESS_CPUTIME_ID);
            for (int f = 0; f < frames; ++f) mine.stepMs += frame();
            mine.frameMs = (Now(CLOCK_MONOTONIC) - wall0) / frames;
            mine.cpuMs = (Now(CLOCK_PROCESS_CPUTIME_ID) - cpu0) / frames;
            mine.stepMs /= frames;
            mine.stepCpuMs = stepCpu / frames;
            KeepFastest(ours, mine);
        }
    };
    const std::string game = "header { version 17; room_order 0 }\nrooms { room \"r\" { size " + std::to_string(kWidth) +
                             " " + std::to_string(kHeight) + " } }\n";
    const auto run = solvane::harness::RunDescription(game, options);
    if (!ran) {
        std::fprintf(stderr, "no graphics device\n%s\n", run.log.c_str());
        return 1;
    }
    PrintParticleFigures("ours", count, frames, ours);
    std::printf("particles_%d ours: step processor time %.2f ms per frame\n", count, ours.stepCpuMs);
    if (love.frameMs > 0) PrintParticleFigures("LÖVE", count, frames, love);
    if (!loveProblem.empty()) std::printf("LÖVE: %s\n", loveProblem.c_str());
    if (love.frameMs > 0) std::printf("particles_%d: ratio %.2f\n", count, ours.frameMs / love.frameMs);
    return 0;
}
