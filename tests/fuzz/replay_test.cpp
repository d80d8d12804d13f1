// Every input a fuzz target found that crashed the runtime is kept under
// tests/fuzz/corpus/<target>/, beside one small seed of each format, and
// handed again to the same entry the target calls: a fault once mended
// stays mended. The sanitizers of this
// build judge each run; the entry returning is the pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/FuzzEntries.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FuzzReplay, EveryKeptInputRunsThroughItsTargetsEntry)
{
    const fs::path corpus = fs::path(SOLVANE_SOURCE_DIR) / "tests/fuzz/corpus";
    ASSERT_TRUE(fs::is_directory(corpus));
    solvane::fuzz::FuzzSetUp();
    const auto start = std::chrono::steady_clock::now();
    int replayed = 0;
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(corpus))
        if (entry.is_directory()) folders.push_back(entry.path());
    std::sort(folders.begin(), folders.end());
    for (const fs::path& folder : folders) {
        const solvane::fuzz::FuzzTarget* target = solvane::fuzz::FindFuzzTarget(folder.filename().string());
        ASSERT_NE(target, nullptr) << folder << " names no fuzz target";
        std::vector<fs::path> inputs;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.is_regular_file() && entry.path().filename() != "README") inputs.push_back(entry.path());
        std::sort(inputs.begin(), inputs.end());
        for (const fs::path& input : inputs) {
            SCOPED_TRACE(input.string());
            const std::vector<uint8_t> bytes = ReadAll(input);
            target->run(bytes.data(), bytes.size());
            ++replayed;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    printf("replayed %d kept inputs in %.2f s\n", replayed, seconds);
    EXPECT_LT(seconds, 60.0);
}

}  // namespace
