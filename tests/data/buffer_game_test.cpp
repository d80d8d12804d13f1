// Buffers from game code: every value type written into grow, wrap and
// fixed buffers and read back, the digests and base64 of "abc" against their
// published values, compression round trips, and a save and load.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/GameScript.h"
#include "harness/GameHarness.h"
#include "vm/InterpreterFixture.h"

namespace {

using datatest::Script;

struct Value {
    int type;
    double number;
    const char* text;  // for the text types
    long long whole;   // for u64
};

const Value kValues[] = {
    {1, 200, nullptr, 0},         {2, -100, nullptr, 0},       {3, 60000, nullptr, 0},
    {4, -30000, nullptr, 0},      {5, 4000000000.0, nullptr, 0}, {6, -2000000000, nullptr, 0},
    {7, -2.5, nullptr, 0},        {8, 0.125, nullptr, 0},      {9, 3.25, nullptr, 0},
    {10, 1, nullptr, 0},          {11, 0, "hello", 0},         {12, 0, nullptr, 1LL << 40},
    {13, 0, "yo", 0},
};

void PushValue(Script& s, const Value& v)
{
    if (v.text) s.Text(v.text);
    else if (v.type == 12) s.Long(v.whole);
    else s.Num(v.number);
}

std::string Game()
{
    Script s;
    s.Text("buffers start").Show();
    // Grow from one byte, wrap from byte 30 of 48 (the f32 and later values
    // run round), fixed with alignment 4.
    const struct {
        const char* name;
        int size, format, alignment, start;
    } buffers[] = {{"g", 1, 1, 1, 0}, {"w", 48, 2, 1, 30}, {"f", 64, 0, 4, 0}};
    for (const auto& b : buffers) {
        s.Num(b.alignment).Num(b.format).Num(b.size).Call("buffer_create", 3).Store(b.name);
        s.Num(b.start).Num(0).Var(b.name).Call("buffer_seek", 3).Drop();
        for (const Value& v : kValues) {
            PushValue(s, v);
            s.Num(v.type).Var(b.name).Call("buffer_write", 3).Drop();
        }
        s.Var(b.name).Call("buffer_tell", 1).Show();
        s.Num(b.start).Num(0).Var(b.name).Call("buffer_seek", 3).Drop();
        for (const Value& v : kValues) s.Num(v.type).Var(b.name).Call("buffer_read", 2).Show();
    }

    // Digests take the whole size: a fixed buffer of exactly "abc".
    s.Num(1).Num(0).Num(3).Call("buffer_create", 3).Store("a");
    s.Text("abc").Num(13).Var("a").Call("buffer_write", 3).Drop();
    for (const char* f : {"buffer_md5", "buffer_sha1", "buffer_crc32", "buffer_base64_encode"})
        s.Num(-1).Num(0).Var("a").Call(f, 3).Show();

    // The grow buffer's bytes: compressed, inflated, saved and loaded.
    s.Var("g").Call("buffer_get_used_size", 1).Num(0).Var("g").Call("buffer_md5", 3).Show();
    s.Num(-1).Num(0).Var("g").Call("buffer_compress", 3).Store("z");
    s.Var("z").Call("buffer_decompress", 1).Store("u");
    s.Var("u").Call("buffer_get_size", 1).Show();
    s.Num(-1).Num(0).Var("u").Call("buffer_md5", 3).Show();
    s.Text("values.bin").Var("g").Call("buffer_save", 2).Show();
    s.Text("values.bin").Call("buffer_load", 1).Store("l");
    s.Var("l").Call("buffer_get_size", 1).Show();
    s.Num(-1).Num(0).Var("l").Call("buffer_md5", 3).Show();
    s.Num(-1).Num(0).Var("l").Call("buffer_base64_encode", 3).Show();
    s.Text("buffers end").Show();

    return "header { version 17 }\nglobal_init { code \"init\" }\ncode {\n  entry \"init\" { locals 8; asm {\n" + s.Asm() +
           "exit\n  } }\n}\n";
}

TEST(BufferGame, GameCodeWritesReadsDigestsCompressesSavesAndLoads)
{
    const solvane::harness::RunResult run = vmtest::RunGameOneFrame(Game().c_str());
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    const int first = run.LineOf("buffers start");
    ASSERT_GE(first, 0) << run.log;
    const std::vector<std::string> values = {"200", "-100", "60000", "-30000", "4000000000", "-2000000000",
                                             "-2.50", "0.12", "3.25", "1", "hello", "1099511627776", "yo"};
    std::vector<std::string> expected = {"buffers start"};
    // The cursor after the writes: 45 bytes on; the wrap buffer ran round
    // from 30 to 27; alignment 4 pads the fixed buffer's elements to 62.
    for (const char* tell : {"45", "27", "62"}) {
        expected.push_back(tell);
        expected.insert(expected.end(), values.begin(), values.end());
    }
    // MD5, SHA-1, CRC-32 (complemented) and base64 of "abc".
    expected.insert(expected.end(), {"900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d",
                                     "3403398717", "YWJj"});
    // The 45 bytes as Python's struct.pack('<BbHhIiefd?', ...) + b'hello\0'
    // + struct.pack('<Q', 2**40) + b'yo' gives them.
    const char* md5 = "27d6d1b8adcafde1cb7540c4c542436c";
    expected.insert(expected.end(), {md5, "45", md5, "0", "45", md5, "yJxg6tCKAChr7gBsyogAwQAAAD4AAAAAAAAKQAFoZWxsbwAAAAAAAAEAAHlv", "buffers end"});
    EXPECT_EQ(vmtest::PrintedLines(run, first, expected.size()), expected) << run.log;
}

} // namespace
