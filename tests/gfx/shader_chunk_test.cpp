// Shaders of a packed game: the "SHDR" chunk read into the shader table
// (names, sources, attribute names, empty slots, the extension's blocks),
// and damaged chunks refused with the reason instead of being read outside
// the file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx/Shader.h"
#include "harness/GameHarness.h"

namespace {

// Both sources are spliced into quoted strings of the game description below, so they must not
// contain a double quote themselves.
const char* const kVertex = "attribute vec3 in_Position; void main() { gl_Position = vec4(in_Position, 1.0); }";
const char* const kFragment = "precision mediump float; void main() { gl_FragColor = vec4(1.0); }";

// A copy of one shader's fields, taken while the game runs so that the checks can be made after
// the run. Lists are joined into one string, and an empty table slot leaves all members at their
// defaults.
struct Seen {
    std::string name, vertex, fragment, attributes, blocks;
    int32_t type = 0;
};

// The "> " lines of the run.
std::vector<std::string> Names(const solvane::harness::RunResult& run)
{
    std::vector<std::string> out;
    for (std::string line : run.lines) {
        while (!line.empty() && line.back() == '\n') line.pop_back();
        // Searching backwards from position 0 can match just at the start, so this is a prefix
        // test.
        if (line.rfind("> ", 0) == 0) out.push_back(line.substr(2));
    }
    return out;
}

// Four slots go in: a plain shader, an empty one, one with a filled extension and one with
// extension 0 and no vertex source. The table is inspected from the tick callback, and the init
// code asks about the same slots through the script functions.
TEST(ShaderChunk, PackedGameLoadsItsShaders)
{
    // Arguments are pushed last one first, so shader_get_uniform gets its name pushed before its
    // shader index. The last two calls ask about slot 1, the empty one, which must answer 0 and -1
    // instead of stopping the game.
    const std::string game = std::string(R"(
header { version 17 }
shaders {
  shader "sh_plain" { vertex ")") + kVertex + R"("; fragment ")" + kFragment + R"(" ; attributes "in_Position" "in_Colour" none }
  empty
  shader "sh_ext" { type 3; vertex "v"; fragment "f"; source 5 "kept"; extension 1; block 2 "0A0B0C" }
  shader "sh_ext0" { vertex none; fragment "f"; extension 0 }
}
code { entry "init" { asm {
  push.s "> "; conv.s.v; pushasset shader 0; call shader_get_name, 1; add.v.v; call show_debug_message, 1; popnull.v
  push.s "> "; conv.s.v; pushi 3; conv.i.v; call shader_get_name, 1; add.v.v; call show_debug_message, 1; popnull.v
  push.s "> "; conv.s.v; pushi 1; conv.i.v; call shader_is_compiled, 1; call string, 1; add.v.v; call show_debug_message, 1; popnull.v
  push.s "> "; conv.s.v; push.s "qb_Matrices"; conv.s.v; pushi 1; conv.i.v; call shader_get_uniform, 2; call string, 1; add.v.v; call show_debug_message, 1; popnull.v
  exit
} } }
global_init { code "init" }
)";
    std::vector<Seen> seen;
    // Stays -1 if no tick ran, which the assertion on the count then reports.
    int32_t count = -1;
    solvane::harness::RunOptions options;
    // One frame is enough, and more would append the table to seen again on each tick.
    options.frames = 1;
    options.afterTick = [&](int64_t) {
        count = Shader_Count();
        for (int i = 0; i < count; ++i) {
            const Shader* s = GetShader(i);
            Seen one;
            if (s) {
                // Null pointers are spelled "(null)" so that a missing string can be told from an
                // empty one.
                one.name = s->name ? s->name : "(null)";
                one.vertex = s->sources[0] ? s->sources[0] : "(null)";
                one.fragment = s->sources[1] ? s->sources[1] : "(null)";
                for (const char* a : s->attribute_names) one.attributes += std::string(a ? a : "(null)") + ",";
                for (const ShaderBlock& b : s->blocks) one.blocks += std::to_string(b.length) + ",";
                // Follows the last block's comma directly, so "0,0,3,0,kept" reads as four block
                // lengths and then source 5.
                if (s->sources[5]) one.blocks += s->sources[5];
                one.type = s->type;
            }
            seen.push_back(one);
        }
    };
    const auto run = solvane::harness::RunDescription(game, options);
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    // Asserted before the indexing below, which needs all four entries to exist.
    ASSERT_EQ(count, 4) << run.log;
    EXPECT_EQ(seen[0].name, "sh_plain");
    EXPECT_EQ(seen[0].vertex, kVertex);
    EXPECT_EQ(seen[0].fragment, kFragment);
    // The "none" attribute keeps its place in the list as a null pointer instead of being dropped.
    EXPECT_EQ(seen[0].attributes, "in_Position,in_Colour,(null),");
    EXPECT_EQ(seen[1].name, "");  // the empty slot
    EXPECT_EQ(seen[2].name, "sh_ext");
    EXPECT_EQ(seen[2].type, 3);
    // Block 2 was given as "0A0B0C", six hex digits and so three bytes. The blocks not given have
    // length 0.
    EXPECT_EQ(seen[2].blocks, "0,0,3,0,kept");
    EXPECT_EQ(seen[3].vertex, "(null)");
    EXPECT_EQ(seen[3].blocks, "0,0,0,0,");
    // A shader without a vertex source is never compiled, on any device.
    EXPECT_TRUE(run.Contains("Invalid shader (is it marked as incompatible type for this target?) \"sh_ext0\":"))
        << run.log;
    const std::vector<std::string> expected = {"sh_plain", "sh_ext0", "0", "-1"};
    EXPECT_EQ(Names(run), expected);
}

// Each case loads a game with one damaged chunk and expects the load to stop with an error, the
// reason in the log, no frame run and no shader left in the table.
TEST(ShaderChunk, DamagedChunksAreRefused)
{
    struct Case {
        const char* what;
        std::string body;
        // Looked for as a substring of the log, so cases whose exact offset depends on the file's
        // layout can give just part of the message.
        const char* reason;
    };
    // Several numbers sit where 32-bit arithmetic goes wrong. The attribute count 0x40000001 is
    // 1073741825, and at four bytes an entry the product wraps to 4, which would seem to fit. The
    // data block at offset 8 starts inside the file, but its length 0xFFFFFFF0 puts its end at
    // 4294967288. As a signed value that length would be -16 and could slip under an upper bound.
    const std::vector<Case> cases = {
        {"chunk shorter than its count", "chunk SHDR { u8 1 }", "The shader chunk is too short to hold its count"},
        {"count beyond the chunk", "shaders { count 1000; shader \"a\" }", "The shader chunk claims 1000 shaders beyond its end"},
        {"entry offset outside the file", "shaders { shader \"a\" { at 0x7FFFFFF0 } }",
         "Shader 0: its record at offset 2147483632 lies outside the shader chunk"},
        {"entry offset before the chunk", "shaders { shader \"a\" { at 8 } }",
         "Shader 0: its record at offset 8 lies outside the shader chunk"},
        {"record cut short by the chunk's end", "chunk SHDR { u32 1; offset r; label r; u32 0 0 0 }",
         "lies outside the shader chunk"},
        {"name outside the file", "shaders { shader 0x7FFFFFF0 }",
         "Shader 0: its name at offset 2147483632 lies outside the game file"},
        {"source outside the file", "shaders { shader \"a\" { fragment 0xFFFFFFFF } }",
         "Shader 0: a source at offset 4294967295 lies outside the game file"},
        {"attribute count beyond the chunk", "shaders { shader \"a\" { attributes \"in_Position\"; attribute_count 0x40000001 } }",
         "Shader 0: its 1073741825 attribute names run past the end of the shader chunk"},
        {"attribute name outside the file", "shaders { shader \"a\" { attributes 0x7FFFFFF0 } }",
         "Shader 0: an attribute name at offset 2147483632 lies outside the game file"},
        {"extension past the chunk", "chunk SHDR { u32 1; offset r; label r; u32 0 0x80000000 0 0 0 0 0 0 0 0 0 }",
         "its extension at offset"},
        {"blocks past the chunk", "chunk SHDR { u32 1; offset r; label r; u32 0 0x80000000 0 0 0 0 0 0 0 0 0; s32 1; u32 0 0 }",
         "its data blocks at offset"},
        {"block outside the file",
         "chunk SHDR { u32 1; offset r; label r; u32 0 0x80000000 0 0 0 0 0 0 0 0 0; s32 1; u32 8 0xFFFFFFF0 0 0 0 0 0 0 }",
         "Shader 0: a data block at offset 8 lies outside the game file"},
        {"second entry damaged after a sound one", "shaders { shader \"a\"; shader \"b\" { attribute_count 99999 } }",
         "Shader 1: its 99999 attribute names run past the end of the shader chunk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string game = "header { version 17 }\n" + c.body + "\n";
        solvane::harness::RunOptions options;
        options.frames = 1;
        // The callback overwrites this with the shader count, so -1 afterwards proves that no tick
        // happened.
        int32_t loaded = -1;
        options.afterTick = [&](int64_t) { loaded = Shader_Count(); };
        const auto run = solvane::harness::RunDescription(game, options);
        EXPECT_NE(run.exitStatus, 0) << run.log;
        EXPECT_TRUE(run.Contains("Error on load")) << run.log;
        EXPECT_TRUE(run.Contains(c.reason)) << run.log;
        EXPECT_FALSE(run.Contains("Entering main loop.")) << run.log;
        EXPECT_EQ(loaded, -1);  // no frame ran
        // Matters most for the last case: shader 0 was sound, yet it must not remain once shader 1
        // is refused.
        EXPECT_EQ(Shader_Count(), 0);
    }
}

} // namespace
