// A written map's bytes against an independent packing: entries in bucket
// order of the key hash (the complement of zlib's CRC-32), insertion order
// within a bucket, each key and value in the value encoding.
#include <string>
#include <vector>

#include "../lib/PythonOracle.h"
#include "DsMapCall.h"

using namespace dsmaptest;

namespace {

TEST_F(DsMapTest, WrittenBytesMatchAnIndependentPacking)
{
    if (!mathtest::PythonAvailable()) GTEST_SKIP() << "python3 is not available";
    RValue m = Call("ds_map_create", {Num(4)});  // few buckets, so some keys share one
    RValue seven;
    SetInt32(&seven, 7);
    Do("ds_map_add", {m, Str("alpha"), Num(1)});
    Do("ds_map_add", {m, Str("beta"), Str("b")});
    Do("ds_map_add", {m, Num(1.5), Num(-2)});
    Do("ds_map_add", {m, seven, Str("")});
    Do("ds_map_add", {m, Str("gamma"), Undef()});
    Do("ds_map_add", {m, Str("delta"), Num(4)});
    RValue written = Call("ds_map_write", {m});
    const std::string program = R"(
import struct, zlib
def s(t):
    b = t.encode()
    return struct.pack('<ii', 1, len(b)) + b
def h(b):
    return (~zlib.crc32(b)) & 0xFFFFFFFF
def num(d):
    return struct.pack('<id', 0, d)
entries = [
    (h(b'alpha'), s('alpha') + num(1)),
    (h(b'beta'), s('beta') + s('b')),
    (h(struct.pack('<d', 1.5)), num(1.5) + num(-2)),
    (h(struct.pack('<d', 7.0)), struct.pack('<ii', 7, 7) + s('')),
    (h(b'gamma'), s('gamma') + struct.pack('<i', 5)),
    (h(b'delta'), s('delta') + num(4)),
]
entries.sort(key=lambda e: e[0] & 3)
print((struct.pack('<ii', 403, len(entries)) + b''.join(e[1] for e in entries)).hex().upper())
)";
    std::vector<std::string> lines;
    ASSERT_TRUE(mathtest::RunPython(program, &lines));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(Text(written), lines[0]);
    RELEASE_RValue(&written);
}

// A map many times fuller than its buckets, with keys deleted from it and
// added again, finds every key and keeps the bucket order a game sees (its
// lookups go through an index of their own by then).
TEST_F(DsMapTest, AFullMapFindsEveryKeyAndKeepsBucketOrder)
{
    if (!mathtest::PythonAvailable()) GTEST_SKIP() << "python3 is not available";
    RValue m = Call("ds_map_create", {Num(4)});
    constexpr int kKeys = 300;
    for (int k = 0; k < kKeys; ++k) EXPECT_EQ(Real("ds_map_add", {m, Num(k), Num(2 * k)}), 1) << k;
    for (int k = 0; k < kKeys; k += 3) Do("ds_map_delete", {m, Num(k)});
    for (int k = 0; k < kKeys; k += 9) EXPECT_EQ(Real("ds_map_add", {m, Num(k), Num(-k)}), 1) << k;
    RValue four;
    SetInt32(&four, 4);
    EXPECT_EQ(Real("ds_map_add", {m, four, Num(99)}), 0);  // the int32 4 is the key 4
    for (int k = 0; k < kKeys; ++k) {
        RValue found = Call("ds_map_find_value", {m, Num(k)});
        if (k % 9 == 0 || k % 3 != 0) {
            EXPECT_EQ(found.Kind(), VALUE_REAL) << k;
            EXPECT_EQ(found.val, k % 9 == 0 ? -k : 2 * k) << k;
        } else {
            EXPECT_EQ(found.Kind(), VALUE_UNDEFINED) << k;
        }
        RELEASE_RValue(&found);
    }
    std::string walk;
    RValue key = Call("ds_map_find_first", {m});
    for (int steps = 0; key.Kind() == VALUE_REAL && steps <= kKeys; ++steps) {
        walk += std::to_string(int(key.val)) + " ";
        RValue next = Call("ds_map_find_next", {m, key});
        RELEASE_RValue(&key);
        key = next;
    }
    RELEASE_RValue(&key);
    RValue written = Call("ds_map_write", {m});
    const std::string program = R"(
import struct, zlib
def h(b):
    return (~zlib.crc32(b)) & 0xFFFFFFFF
order = [k for k in range(300) if k % 3 != 0] + list(range(0, 300, 9))
value = {k: (-k if k % 9 == 0 else 2 * k) for k in order}
order.sort(key=lambda k: h(struct.pack('<d', k)) & 3)
print(''.join(str(k) + ' ' for k in order))
body = b''.join(struct.pack('<idid', 0, k, 0, value[k]) for k in order)
print((struct.pack('<ii', 403, len(order)) + body).hex().upper())
)";
    std::vector<std::string> lines;
    ASSERT_TRUE(mathtest::RunPython(program, &lines));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(walk, lines[0]);
    EXPECT_EQ(Text(written), lines[1]);
    RELEASE_RValue(&written);
}

}  // namespace
