// solvane-soak --bundle DIR --frames N --out FILE [--save DIR] [--sample-every K] [--restart-on-end]
//              [runner switches]
// Runs the bundle's game headless and unpaced for N frames, as the player's
// program does, and writes a JSON record for scripts/soak.sh to judge: each
// frame's time (wall clock, and the processor time of the game's thread,
// which a shared machine's other work does not lengthen), the resident size
// every K frames, and the open descriptors,
// sockets and threads before the run, at the first sample, at the last frame
// and after the run. Exits 1 when the game stopped before N frames; with
// --restart-on-end a game that ends is started again, as the player's
// program does.
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ProcessFigures.h"
#include "platform/headless/Host.h"

namespace {

void WriteFigures(FILE* out, const char* name, const ProcessFigures& f, bool comma = true)
{
    std::fprintf(out, "  \"%s\": {\"resident\": %lld, \"descriptors\": %d, \"sockets\": %d, \"threads\": %d}%s\n", name,
                 static_cast<long long>(f.residentBytes), f.descriptors, f.sockets, f.threads, comma ? "," : "");
}

int64_t ThreadCpuMicros()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return int64_t(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

bool Count(const char* text, long long least, long long& n)
{
    char* end = nullptr;
    n = std::strtoll(text, &end, 10);
    return *text && end && !*end && n >= least;
}

} // namespace

int main(int argc, char** argv)
{
    HostOptions options;
    options.paced = false;
    options.exitOnGameEnd = true;
    long long frames = 0, every = 1000;
    std::string outPath;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--bundle" && hasValue) {
            options.bundle = argv[++i];
        } else if (a == "--save" && hasValue) {
            options.saveDir = argv[++i];
        } else if (a == "--out" && hasValue) {
            outPath = argv[++i];
        } else if (a == "--frames" && hasValue) {
            if (!Count(argv[++i], 1, frames)) return std::fprintf(stderr, "solvane-soak: bad --frames\n"), 2;
        } else if (a == "--restart-on-end") {
            options.exitOnGameEnd = false;
        } else if (a == "--sample-every" && hasValue) {
            if (!Count(argv[++i], 1, every)) return std::fprintf(stderr, "solvane-soak: bad --sample-every\n"), 2;
        } else if (a.rfind("--", 0) == 0) {
            std::fprintf(stderr, "solvane-soak: unknown switch or missing value: %s\n", a.c_str());
            return 2;
        } else {
            options.runnerArgs.push_back(a);
        }
    }
    if (options.bundle.empty() || outPath.empty() || frames == 0) {
        std::fprintf(stderr, "usage: solvane-soak --bundle DIR --frames N --out FILE [--save DIR] [--sample-every K]\n");
        return 2;
    }
    options.frameLimit = frames;

    // Filled in place while the game runs: nothing is allocated per frame.
    std::vector<uint32_t> frameMicros(size_t(frames), 0);
    std::vector<uint32_t> frameCpuMicros(size_t(frames), 0);
    std::vector<int64_t> resident(size_t(frames / every) + 1, 0);
    ProcessFigures firstSample, lastFrame;
    int64_t ran = 0;
    using Clock = std::chrono::steady_clock;
    Clock::time_point last;
    int64_t lastCpu = 0;
    options.beforeTick = [&](int64_t frame) {
        if (frame == 0) last = Clock::now(), lastCpu = ThreadCpuMicros();
    };
    options.afterTick = [&](int64_t frame) {
        const Clock::time_point now = Clock::now();
        const int64_t cpu = ThreadCpuMicros();
        if (frame >= 1 && frame <= frames) {
            frameMicros[size_t(frame - 1)] =
                uint32_t(std::chrono::duration_cast<std::chrono::microseconds>(now - last).count());
            frameCpuMicros[size_t(frame - 1)] = uint32_t(cpu - lastCpu);
            if (frame % every == 0) {
                resident[size_t(frame / every)] = ResidentBytes();
                if (frame == every) firstSample = ReadProcessFigures();
            }
            if (frame == frames) lastFrame = ReadProcessFigures();
        }
        ran = frame;
        last = Clock::now();  // the sampling above is not the next frame's time
        lastCpu = ThreadCpuMicros();
    };

    const ProcessFigures before = ReadProcessFigures();
    int status = 0;
    {
        HeadlessHost host;
        status = host.Run(options);
    }
    const ProcessFigures after = ReadProcessFigures();

    FILE* out = std::fopen(outPath.c_str(), "w");
    if (!out) {
        std::perror(outPath.c_str());
        return 2;
    }
    std::fprintf(out, "{\n  \"frames_asked\": %lld,\n  \"frames_run\": %lld,\n  \"status\": %d,\n  \"sample_every\": %lld,\n",
                 frames, static_cast<long long>(ran), status, every);
    WriteFigures(out, "before", before);
    WriteFigures(out, "first_sample", firstSample);
    WriteFigures(out, "last_frame", lastFrame);
    WriteFigures(out, "after", after);
    std::fprintf(out, "  \"resident\": [");
    for (size_t i = 1; i < resident.size(); ++i) std::fprintf(out, "%s%lld", i > 1 ? ", " : "", (long long)resident[i]);
    std::fprintf(out, "],\n  \"frame_micros\": [");
    for (size_t i = 0; i < frameMicros.size(); ++i) std::fprintf(out, "%s%u", i ? ", " : "", frameMicros[i]);
    std::fprintf(out, "],\n  \"frame_cpu_micros\": [");
    for (size_t i = 0; i < frameCpuMicros.size(); ++i) std::fprintf(out, "%s%u", i ? ", " : "", frameCpuMicros[i]);
    std::fprintf(out, "]\n}\n");
    std::fclose(out);
    return ran >= frames ? status : 1;
}
