#include "harness/GameHarness.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "core/RunSwitches.h"
#include "core/SystemLog.h"
#include "debug/link/DebugLink.h"
#include "gamedata/description/Description.h"
#include "platform/headless/Host.h"

namespace solvane::harness {

namespace fs = std::filesystem;

TempFolder::TempFolder(const char* prefix)
{
    std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path = pattern;
}

TempFolder::~TempFolder()
{
    std::error_code ec;
    fs::remove_all(path, ec);
}

namespace {

void WriteFile(const fs::path& path, const char* data, size_t size)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(data, static_cast<std::streamsize>(size));
}

} // namespace

int RunResult::LineOf(const std::string& text) const
{
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find(text) != std::string::npos) return static_cast<int>(i);
    return -1;
}

namespace {

std::function<void(const std::string&)>& CodeRefusalHandler()
{
    static std::function<void(const std::string&)> handler;
    return handler;
}

} // namespace

void SetCodeRefusalHandler(std::function<void(const std::string& line)> handler)
{
    CodeRefusalHandler() = std::move(handler);
}

RunResult RunGameBytes(const std::vector<uint8_t>& bytes, const RunOptions& options)
{
    // A bundle and save area of their own, removed afterwards.
    TempFolder tree;
    const fs::path bundle = tree.path / "bundle";
    fs::create_directories(bundle / "games");
    if (!bytes.empty())
        WriteFile(bundle / "games" / "game.ios", reinterpret_cast<const char*>(bytes.data()), bytes.size());
    for (const auto& [name, content] : options.bundleFiles) WriteFile(bundle / name, content.data(), content.size());

    RunResult result;
    // Without kept lines, a refusal's two lines ("Error on load", then the
    // code entry) are still kept for the check below.
    bool afterLoadError = false;
    LogSink previous = SystemLog_SetSink([&result, &options, &afterLoadError](std::string_view line) {
        const bool loadError = line.rfind("Error on load", 0) == 0;
        if (options.keepLines || loadError || afterLoadError) {
            result.lines.emplace_back(line);
            if (options.onLine) options.onLine(result.lines.back());
        } else if (options.onLine) {
            options.onLine(std::string(line));
        }
        afterLoadError = loadError;
    });

    HostOptions host;
    host.bundle = bundle.string();
    if (!options.defaultSaveArea) host.saveDir = (tree.path / "save").string();
    host.frameLimit = options.frames;
    // Tests read the whole log, the start-up states' times included.
    host.verbose = true;
    host.exitOnGameEnd = options.exitOnGameEnd;
    host.paced = options.paced;
    host.runnerArgs = options.runnerArgs;
    host.afterTick = options.afterTick;
    host.captureFrames = options.captureFrames;
    host.captureDir = options.captureDir;
    g_DebugServerAllowed = options.debugServer;
    // A process runs one game; the harness runs many, so the switches one
    // game's command line set must not reach the next.
    const RunnerSwitches switchesBefore = g_Switches;
    HeadlessHost runner;
    if (options.beforeTick) host.beforeTick = [&](int64_t frame) { options.beforeTick(frame, runner); };
    result.exitStatus = runner.Run(host);

    g_Switches = switchesBefore;
    g_DebugServerAllowed = true;
    SystemLog_SetSink(std::move(previous));
    for (const std::string& line : result.lines) {
        result.log += line;
        result.log += '\n';
    }
    if (!options.codeMayBeRefused && CodeRefusalHandler()) {
        static const std::string kRefused = "Error on load\nCode entry ";
        for (size_t at = result.log.find(kRefused); at != std::string::npos; at = result.log.find(kRefused, at + 1)) {
            const size_t from = at + kRefused.size() - 11;
            CodeRefusalHandler()(result.log.substr(from, result.log.find('\n', from) - from));
        }
    }
    return result;
}

RunResult RunDescription(const std::string& description, const RunOptions& options)
{
    gamedata::PackResult packed = gamedata::PackDescription(description, "<test>");
    if (!packed.ok()) throw std::runtime_error("bad test game: " + packed.error);
    if (packed.files.empty()) return RunGameBytes(packed.bytes, options);
    // The files the description puts beside the game (audio group files,
    // streamed sounds) go into the bundle beside games/game.ios, before the
    // options' files, which may replace them.
    RunOptions withFiles = options;
    withFiles.bundleFiles.clear();
    for (const auto& [name, bytes] : packed.files)
        withFiles.bundleFiles.emplace_back("games/" + name, std::string(bytes.begin(), bytes.end()));
    withFiles.bundleFiles.insert(withFiles.bundleFiles.end(), options.bundleFiles.begin(), options.bundleFiles.end());
    return RunGameBytes(packed.bytes, withFiles);
}

} // namespace solvane::harness
