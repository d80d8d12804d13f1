// Libraries opened at first use: a function resolves to the one the linker
// binds (zlib, which the runtime links), and a missing library or function
// is refused with its name, filling no slot of the missing one; a table of
// them opens once.
#include <gtest/gtest.h>

#include <zlib.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/SystemLibraries.h"

TEST(SystemLibraries, ResolvesWhatExistsAndNamesWhatIsMissing)
{
    const struct {
        const char* library;
        const char* function;
        bool resolves;
        const char* named;  // in the reason
    } cases[] = {
        {"libz.so.1", "zlibVersion", true, ""},
        {"libsolvane-absent.so.7", "zlibVersion", false, "libsolvane-absent.so.7"},
        {"libz.so.1", "solvane_no_such_function", false, "solvane_no_such_function"},
        // Not a soname: a path is refused like any missing library.
        {"/nonexistent/libz.so.1", "zlibVersion", false, "/nonexistent/libz.so.1"},
    };
    for (const auto& c : cases) {
        void* slot = nullptr;
        const SystemSymbol symbol{c.library, c.function, &slot};
        std::string why = "unchanged";
        EXPECT_EQ(SystemLibraries_Resolve(&symbol, 1, why), c.resolves) << c.library << " " << c.function;
        if (c.resolves) {
            EXPECT_EQ(slot, reinterpret_cast<void*>(&zlibVersion));
            EXPECT_TRUE(why.empty()) << why;
        } else {
            EXPECT_EQ(slot, nullptr);
            EXPECT_NE(why.find(c.named), std::string::npos) << why;
        }
    }
}

TEST(SystemLibraries, ResolvesSeveralFunctionsOfSeveralLibraries)
{
    void* version = nullptr;
    void* crc = nullptr;
    void* deflate = nullptr;
    void* length = nullptr;
    const SystemSymbol symbols[] = {
        {"libz.so.1", "zlibVersion", &version},
        {"libz.so.1", "crc32", &crc},
        {"libc.so.6", "strlen", &length},
        {"libz.so.1", "deflateEnd", &deflate},
    };
    std::string why;
    ASSERT_TRUE(SystemLibraries_Resolve(symbols, 4, why)) << why;
    EXPECT_EQ(version, reinterpret_cast<void*>(&zlibVersion));
    EXPECT_EQ(crc, reinterpret_cast<void*>(&crc32));
    EXPECT_EQ(deflate, reinterpret_cast<void*>(&deflateEnd));
    EXPECT_NE(length, nullptr);
}

namespace {
int g_openedCalls = 0;
void CountOpened() { ++g_openedCalls; }
} // namespace

// A table opens once, whichever threads ask at the same time: every caller
// gets the same answer and the call after opening runs once. One that finds
// a function missing keeps none of the slots it had filled, tells why from
// then on, and does not try again.
TEST(SystemLibraries, ATableOpensOnceForEveryThreadAndKeepsNothingOfAMissingOne)
{
    void* slots[2] = {};
    const SystemSymbol good[] = {{"libz.so.1", "zlibVersion", &slots[0]}, {"libz.so.1", "crc32", &slots[1]}};
    g_openedCalls = 0;
    SystemLibraryTable table(good, 2, CountOpened);
    EXPECT_EQ(table.Missing(), nullptr);
    std::vector<std::thread> threads;
    std::atomic<int> opened{0};
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            if (table.Open()) opened.fetch_add(1);
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(opened.load(), 4);
    EXPECT_EQ(g_openedCalls, 1);
    EXPECT_EQ(table.Missing(), nullptr);
    EXPECT_EQ(slots[0], reinterpret_cast<void*>(&zlibVersion));
    EXPECT_EQ(slots[1], reinterpret_cast<void*>(&crc32));

    void* partial[2] = {};
    const SystemSymbol missing[] = {{"libz.so.1", "zlibVersion", &partial[0]},
                                    {"libz.so.1", "solvane_no_such_function", &partial[1]}};
    g_openedCalls = 0;
    SystemLibraryTable broken(missing, 2, CountOpened);
    EXPECT_FALSE(broken.Open());
    EXPECT_EQ(partial[0], nullptr);
    ASSERT_NE(broken.Missing(), nullptr);
    EXPECT_NE(std::string(broken.Missing()).find("solvane_no_such_function"), std::string::npos) << broken.Missing();
    // Not tried again: a slot filled meanwhile stays as it is.
    partial[0] = &partial[1];
    EXPECT_FALSE(broken.Open());
    EXPECT_EQ(partial[0], &partial[1]);
    EXPECT_EQ(g_openedCalls, 0);
}
