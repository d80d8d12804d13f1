// Libraries opened at first use: a function resolves to the one the linker
// binds (zlib, which the runtime links), and a missing library or function
// is refused with its name, filling no slot of the missing one.
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>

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
