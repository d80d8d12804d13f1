// Whole-file reads of large files (the game file): read in slices on the job
// manager's workers when the main thread asks, by one read elsewhere; every
// byte arrives in place either way, whatever the size's remainder.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/JobManager.h"
#include "core/LoadSave.h"
#include "core/MainThread.h"
#include "core/MemoryManager.h"
#include "harness/GameHarness.h"

namespace {

namespace fs = std::filesystem;

class LargeFileReadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_was = g_pJobManager;
        g_pJobManager = &m_jobs;
        m_jobs.Init(4);
    }
    void TearDown() override { g_pJobManager = m_was; }

    // A file of size random bytes; the bytes as the standard library reads
    // them back.
    std::string Write(size_t size, uint32_t seed)
    {
        std::mt19937 random(seed);
        std::string bytes(size, '\0');
        for (char& c : bytes) c = char(random());
        const fs::path path = m_folder.path / ("file-" + std::to_string(size));
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        m_path = path.string();
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // What _ReadFile gives for the last file written, as text.
    std::string Read(bool& ok)
    {
        uint32_t length = 0;
        char* data = LoadSave::_ReadFile(m_path.c_str(), &length);
        ok = data != nullptr;
        std::string out = data ? std::string(data, length) : std::string();
        // The reader ends the text with a zero past its length.
        if (data) {
            EXPECT_EQ(data[length], '\0');
        }
        MemoryManager::Free(data);
        return out;
    }

    JobManager m_jobs;
    JobManager* m_was = nullptr;
    solvane::harness::TempFolder m_folder{"solvane-large-read"};
    std::string m_path;
};

TEST_F(LargeFileReadTest, EveryByteArrivesOnAndOffTheMainThread)
{
    const bool wasMain = IsMainThread();
    MarkMainThread();
    // Below the sliced size, exactly four slices, and slices with a short last one.
    const size_t sizes[] = {size_t{3} << 20, size_t{16} << 20, (size_t{21} << 20) + 12345};
    for (const size_t size : sizes) {
        SCOPED_TRACE(size);
        const std::string expected = Write(size, uint32_t(size));
        ASSERT_EQ(expected.size(), size);
        bool ok = false;
        EXPECT_TRUE(Read(ok) == expected);
        EXPECT_TRUE(ok);
        // Another thread reads the same file in one go.
        std::string other;
        bool otherOk = false;
        std::thread([&] { other = Read(otherOk); }).join();
        EXPECT_TRUE(otherOk);
        EXPECT_TRUE(other == expected);
    }
    if (!wasMain) UnmarkMainThread();
}

} // namespace
