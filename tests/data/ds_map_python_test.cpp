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

}  // namespace
