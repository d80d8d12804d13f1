// Test harness: runs a built game in-process on the headless host and
// returns what the debug console printed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class HeadlessHost;

namespace solvane::harness {

struct RunOptions {
    int64_t frames = 10;                  // frames to run (-1: until the game ends)
    bool paced = false;                   // tick at the game's rate (slow) or flat out
    bool exitOnGameEnd = true;
    // Saves go to a fresh folder unless this is set: the host's per-user
    // default save area is used then.
    bool defaultSaveArea = false;
    std::vector<std::string> runnerArgs = {"-headless"};
    std::function<void(int64_t frame)> afterTick;
    // Called before every tick with the frames run so far: inject input on
    // the host here (host.InjectKeyDown(...)) to have that tick's step see it.
    std::function<void(int64_t frame, HeadlessHost& host)> beforeTick;
    // Called with each log line as it is written (a run that never returns
    // still shows how far it got).
    std::function<void(const std::string& line)> onLine;
    // Off: lines go to onLine only and the result's lines and log are empty
    // (runs that measure the process's heap, which a growing log would add
    // to); the load-time code check still sees its refusals.
    bool keepLines = true;
    // Frames (counted from 1) written as captureDir/frame-N.png.
    std::vector<int64_t> captureFrames;
    std::string captureDir;
    // Files to place in the bundle beside games/game.ios (relative name, bytes).
    std::vector<std::pair<std::string, std::string>> bundleFiles;
    // Every game a test builds must pass the load-time code check: a refusal
    // goes to the handler SetCodeRefusalHandler installed, unless the run is
    // of code meant to be refused (damaged or made-up files).
    bool codeMayBeRefused = false;
    // A game that enables the debugger opens its debug server and waits for
    // a debugger before its global initialisation only when this is set;
    // otherwise it starts without one (no test or fuzz run hangs waiting).
    bool debugServer = false;
};

struct RunResult {
    int exitStatus = 0;
    std::vector<std::string> lines;  // every log line, in order
    std::string log;                 // the same lines joined with "\n"
    bool Contains(const std::string& text) const { return log.find(text) != std::string::npos; }
    // Index of the first line containing text, or -1.
    int LineOf(const std::string& text) const;
};

// A fresh folder under the system's temporary folder, removed with all it
// holds when the object goes.
struct TempFolder {
    std::filesystem::path path;
    explicit TempFolder(const char* prefix = "solvane-run");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
};

// Called with the log line of each load the code check refused in a run
// that did not expect it (every test program fails the running test).
void SetCodeRefusalHandler(std::function<void(const std::string& line)> handler);

// Runs the game data file bytes (no file is written when bytes is empty:
// the bundle then has no game).
RunResult RunGameBytes(const std::vector<uint8_t>& bytes, const RunOptions& options = {});
// Packs a game description and runs it, with the files the description
// puts beside the game in the bundle's games folder.
RunResult RunDescription(const std::string& description, const RunOptions& options = {});

} // namespace solvane::harness
