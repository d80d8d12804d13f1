// solvane-pack DESCRIPTION -o FILE
// Packs a game description (docs/packer-format.md) into a game data file,
// with the files it names beside it (audio group files, streamed sounds).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "gamedata/description/Description.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

int Usage(const char* problem) {
  if (problem) std::fprintf(stderr, "solvane-pack: %s\n", problem);
  std::fprintf(stderr, "usage: solvane-pack DESCRIPTION -o FILE\n");
  return problem ? kExitUsage : 0;
}

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error) {
  std::filesystem::path target(path);
  std::error_code code;
  if (target.has_parent_path()) {
    std::filesystem::create_directories(target.parent_path(), code);
    if (code) {
      error = "cannot create " + target.parent_path().string() + ": " + code.message();
      return false;
    }
  }
  // Written beside the target and renamed, so a failed write leaves no half file.
  std::filesystem::path partial = target;
  partial += ".part";
  std::ofstream out(partial, std::ios::binary | std::ios::trunc);
  if (out) out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (out) std::filesystem::rename(partial, target, code);
  if (!out || code) {
    std::filesystem::remove(partial, code);
    error = "cannot write " + path;
    return false;
  }
  return true;
}

} // namespace

int main(int argc, char** argv) {
  std::string input;
  std::string output;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "-h" || arg == "--help") return Usage(nullptr);
    if (arg == "-o") {
      if (i + 1 >= argc) return Usage("-o needs a file name");
      if (!output.empty()) return Usage("-o given twice");
      output = argv[++i];
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage(("unknown option " + std::string(arg)).c_str());
    } else if (input.empty()) {
      input = arg;
    } else {
      return Usage("only one description can be packed at a time");
    }
  }
  if (input.empty()) return Usage("no description given");
  if (output.empty()) return Usage("no output file given (-o FILE)");

  solvane::gamedata::PackResult result = solvane::gamedata::PackDescriptionFile(input);
  if (!result.ok()) {
    std::fprintf(stderr, "%s\n", result.error.c_str());
    return kExitFailure;
  }
  for (const std::string& warning : result.warnings) std::fprintf(stderr, "%s\n", warning.c_str());
  std::string error;
  // Files that go beside the game (audio group files, streamed sounds) first,
  // so that a game file is only there once everything it names is.
  const std::filesystem::path folder = std::filesystem::path(output).parent_path();
  for (const auto& [name, bytes] : result.files) {
    if (!WriteFile((folder / name).string(), bytes, error)) {
      std::fprintf(stderr, "solvane-pack: %s\n", error.c_str());
      return kExitFailure;
    }
  }
  if (!WriteFile(output, result.bytes, error)) {
    std::fprintf(stderr, "solvane-pack: %s\n", error.c_str());
    return kExitFailure;
  }
  return 0;
}
