// Loading variables, functions and code: slots and function indices land in
// the code words (read back from the loaded file while the game runs), old
// code is rewritten into the current format, and damaged chains, counts or
// offsets end the load instead of touching memory outside the file.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/FrameState.h"
#include "core/GameFile.h"
#include "gamedata/description/Description.h"
#include "harness/GameHarness.h"
#include "vm/Code.h"
#include "vm/FunctionTable.h"
#include "vm/VMBuffer.h"
#include "vm/VariableTable.h"

using namespace solvane;

namespace {

// Builds small games from text, runs them through the harness and checks what the loader made of
// their variable, function and code chunks. Pack turns a description into file bytes, some tests
// then damage those bytes, and the run executes them and calls back after a frame. Loaded state
// lives in globals that change when the run ends, so the callbacks copy words, indices and names
// into locals and the expectations follow the run. Games meant to be refused are judged by exit
// status and log text instead. The function table is shared by the whole process, which is why
// registration comes before a run that needs the probes.
void Probe(RValue&, CInstance*, CInstance*, int, RValue*) {}

// Names the test games call. They are registered before each run: the
// runner's shut-down clears the table at the end of every run.
void RegisterProbes()
{
    Function_Add("probe_a", Probe, 1, false);
    Function_Add("probe_b", Probe, 0, false);
}

// Throws on a description that does not pack, so the test stops with the packer's own message
// rather than running incomplete bytes. Adds no header, which the debug side file relies on: it
// has chunks of its own and must not gain a game header.
std::vector<uint8_t> PackExactly(const std::string& text)
{
    gamedata::PackResult packed = gamedata::PackDescription(text, "<test>");
    if (!packed.ok()) throw std::runtime_error(packed.error);
    return packed.bytes;
}

// Packs a test game; one without a header directive gets the default
// header (version 17: the sub-function format).
std::vector<uint8_t> Pack(const std::string& text)
{
    // A plain substring search: the word "header" anywhere in the text, even in a name, turns the
    // default off, and the description then has to bring its own.
    return PackExactly(text.find("header") == std::string::npos ? "header { }\n" + text : text);
}

// Copies the bytes instead of casting the pointer, because file offsets need not be aligned for a
// 32-bit read. The value comes out in the host's byte order.
uint32_t U32(const uint8_t* p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

// The words of code entry `index` of the loaded file, read as the file lays them out.
std::vector<uint32_t> LoadedWords(uint32_t index)
{
    // The offset table is itself part of the file, so the element is read through U32; its value
    // counts from the start of the file. The index must be below the number of code entries, as
    // nothing here checks it.
    const uint8_t* entry = g_pWADBaseAddress + U32(reinterpret_cast<const uint8_t*>(g_pCodeOffsets + index));
    const uint32_t length = U32(entry + 4);
    // In the sub-function format the field at +12 holds a signed distance counted from that field
    // itself, so the words may lie before the entry: a distance of -24 puts them at entry - 12. In
    // the old format they follow the length directly.
    const uint8_t* words = g_SubFunctionFormat ? entry + 12 + static_cast<int32_t>(U32(entry + 12)) : entry + 8;
    // The length is in bytes: the 13 words of the first test are stored as 52.
    std::vector<uint32_t> out(length / 4);
    memcpy(out.data(), words, length);
    return out;
}

// Runs the game for a frame and hands the loaded state to `inspect`.
harness::RunResult RunAndInspect(const std::vector<uint8_t>& bytes, const std::function<void()>& inspect = {})
{
    RegisterProbes();
    harness::RunOptions options;
    options.frames = 1;
    options.codeMayBeRefused = true;  // the tables hold code made to be refused
    // The reference captures stay valid because the harness runs the game to its end before this
    // function returns. The test for an empty `inspect` is needed since calling an empty
    // std::function throws. Callers preset their results to values such as -1, which remain if the
    // callback is not reached.
    options.afterTick = [&](int64_t) {
        if (inspect) inspect();
    };
    return harness::RunGameBytes(bytes, options);
}

// Number of the first variable slot. The first distinct name gets 100000 (0x186A0), the next
// 100001, and the same numbers serve for looking a name up again.
constexpr uint32_t kSlot = 100000;

// Checks the patched operands word by word. The five instructions with operands take two words
// each and the three plain ones take one, which gives the 13 words expected. The odd-looking
// 0xFFF2FFF5 is the push of a function as a value, whose operand is patched differently from a
// call's.
TEST(CodeChunks, SubFunctionFormatPatchesSlotsAndFunctionIndices)
{
    const std::string game = R"(
        header { version 17 }
        variables { global "hp"; instance "hp"; instance "pace" }
        functions { function "probe_b"; function "probe_a" }
        code {
          entry "qbl_Script_main" {
            words 0x1D000000                # exit: no path reaches the words after it, so no stack is checked there
            function 0x59020001 "probe_a"
            variable 0x4055FFFF "hp" 0xA0000000
            words 0x16000001
            variable 0x4055FFFF "pace" 0x10000000
            function 0xFFF2FFF5 "probe_b"
            variable 0x4555FFFB "hp"
            words 0x1D000000
          }
        })";
    // Filled inside the callback and compared afterwards, when the loaded file and the tables can
    // no longer be relied on.
    std::vector<uint32_t> words;
    int a = -1, b = -1;
    std::string slot0, slot1;
    auto r = RunAndInspect(Pack(game), [&] {
        words = LoadedWords(0);
        a = Function_Find("probe_a");
        b = Function_Find("probe_b");
        slot0 = Code_Variable_Find_Name(-1, kSlot);
        slot1 = Code_Variable_Find_Name(-1, kSlot + 1);
    });
    ASSERT_EQ(r.exitStatus, 0) << r.log;
    ASSERT_EQ(words.size(), 13u);
    // Stops here if the lookup did not find the probe: -1 cast to unsigned would otherwise be
    // compared with the operand as 0xFFFFFFFF.
    ASSERT_GE(a, 0);
    EXPECT_EQ(words[1], 0x59020001u) << "instructions stay";
    EXPECT_EQ(words[2], uint32_t(a));
    // The slot replaces the low bits and the top bits survive: 0xA0000000 with slot 0x186A0 gives
    // 0xA00186A0.
    EXPECT_EQ(words[4], 0xA0000000u | kSlot) << "a global and an instance hp share one slot; flags kept";
    // Three variable records but two slots: the second "hp" takes no number, so "pace" comes right
    // after the first.
    EXPECT_EQ(words[7], 0x10000000u | (kSlot + 1));
    // The top byte 5 marks the kind of reference and the low bits hold the table index, so index 3
    // would read 0x05000003. A call's operand, as in word 2, is the bare index.
    EXPECT_EQ(words[9], uint32_t(b) | 0x5000000u) << "an asset-reference push gets a script reference";
    // The second use of "hp" was written without flags, so its operand is the bare slot. It also
    // shows that the chain was followed past its first occurrence.
    EXPECT_EQ(words[11], kSlot);
    EXPECT_EQ(words[12], 0x1D000000u);
    EXPECT_EQ(slot0, "hp");
    EXPECT_EQ(slot1, "pace");
}

// The opcode sits in the low five bits of the top byte, and the three bits above it are kept: 0x41
// is 0x40 with old opcode 1 and becomes 0x45, 0x40 with opcode 5. Both old compares become opcode
// 0x15, with their kind, here the old opcode minus 16, moved into the second-lowest byte.
TEST(CodeChunks, OldFormatRemapsOpcodesAndPatchesPlainIndices)
{
    const std::string game = R"(
        header { version 14 }
        variables { instance "px" }
        functions { function "probe_a" }
        code {
          entry "old" {
            words 0x40000000 0x01000000 0x12000000   # push of a double: its operand is not code
            variable 0x41050000 "px" 0xE0000000      # old 1 is the pop (of that double)
            words 0x17000007                         # old 23 is the jump (to the end: no path runs what follows)
            words 0x14220000                         # old compare 20: kind 4
            words 0x9E000000                         # old 30 keeps bit 31
            function 0x5A020001 "probe_a"            # old call 26
            words 0x01000000
            words 0x16000000                         # old compare 22: kind 6
          }
        })";
    std::vector<uint32_t> words;
    int a = -1;
    std::string slot0;
    auto r = RunAndInspect(Pack(game), [&] {
        words = LoadedWords(0);
        a = Function_Find("probe_a");
        slot0 = Code_Variable_Find_Name(-1, kSlot);
    });
    ASSERT_EQ(r.exitStatus, 0) << r.log;
    // Word 1 and word 10 hold the same value in the game, 0x01000000. The first is half of a
    // double's operand and must stay, the second is an instruction and becomes 0x05000000, so the
    // rewrite has to step over operands by their size.
    const std::vector<uint32_t> expected = {0x40000000, 0x01000000, 0x12000000,  0x45050000,
                                            0xE0000000 | kSlot, 0x16000007, 0x15220400, 0x9D000000,
                                            0x59020001, uint32_t(a), 0x05000000, 0x15000600};
    EXPECT_EQ(words, expected);
    EXPECT_EQ(slot0, "px");
}

TEST(CodeChunks, AnUnknownFunctionEndsTheLoad)
{
    auto r = RunAndInspect(Pack(R"(
        variables { instance "x" }
        functions { function "no_such_function_anywhere" }
        code { entry "e" { function 0x59020000 "no_such_function_anywhere"; variable 0x4055FFFF "x" } })"));
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_TRUE(r.Contains("Unable to find function no_such_function_anywhere")) << r.log;
    // The missing main-loop line shows that the failure came during loading, before the game began
    // to run.
    EXPECT_FALSE(r.Contains("Entering main loop.")) << r.log;
}

// The offset of the first occurrence of VARI record 0 (sub-function format).
uint32_t FirstVariableOccurrence(const std::vector<uint8_t>& file)
{
    // Skips the file's own tag and length, then hops from chunk to chunk by 8 header bytes plus
    // the chunk's length. The loop ends on a match alone, so the file must contain the chunk.
    size_t at = 8;
    while (memcmp(file.data() + at, "VARI", 4) != 0) at += 8 + U32(file.data() + at + 4);
    // Past the 8-byte chunk header come three words of table header, then record 0, whose fifth
    // word at +16 is the offset wanted. It points at the instruction, so the operand with the link
    // lies 4 bytes further.
    return U32(file.data() + at + 8 + 12 + 16);
}

// The offset of the first occurrence of FUNC record 0 (sub-function format).
uint32_t FirstFunctionOccurrence(const std::vector<uint8_t>& file)
{
    size_t at = 8;
    while (memcmp(file.data() + at, "FUNC", 4) != 0) at += 8 + U32(file.data() + at + 4);
    // FUNC has a single count word before its records, and the offset is the third word of record
    // 0. Unlike a variable's, it points straight at the operand, so the function cases pass it to
    // SetLink without adding 4.
    return U32(file.data() + at + 8 + 4 + 8);
}

// Sets the distance a chain link holds before it is patched.
void SetLink(std::vector<uint8_t>& file, uint32_t operand, int32_t distance)
{
    // The distance is signed and counted from the occurrence that holds it. In the five-word code
    // below, the variable's occurrence is at byte 0 and the function's at byte 12: a variable link
    // of 8 reaches the call, and a function link of -8 reaches the variable's operand at byte 4.
    memcpy(file.data() + operand, &distance, 4);
}

// Damage comes in two ways: the description overrides a count or a first offset, or writes a raw
// chunk, or a patch edits the packed bytes. Link cases also need `count 2`, because the link of a
// last occurrence is not followed.
TEST(CodeChunks, DamagedChainsCountsAndOffsetsEndTheLoad)
{
    const std::string code = R"(code { entry "e" { variable 0x4055FFFF "x"; function 0x59020001 "probe_a" } })";
    const std::string codeThenExit =
        R"(code { entry "e" { variable 0x4055FFFF "x"; function 0x59020001 "probe_a"; words 0x1D000000 } })";
    const std::string functions = R"(functions { function "probe_a" })";
    // The raw CODE entries spell out name, byte length, two 16-bit fields, distance to the words
    // and start offset. In the last case the distance 8, counted from its field at +12, leads to
    // +20, the word right behind the start offset, so the words themselves are in place and the
    // start offset is what fails.
    struct Case {
        const char* name;
        std::string text;
        // Left empty where the text alone does the damage.
        std::function<void(std::vector<uint8_t>&)> patch;
        // Must match part of the log. Offsets are printed as unsigned decimals: 0x7FFFFFF0 appears
        // as 2147483632, and 0xFFFFFFF0 as 4294967280, not as -16.
        const char* message;
    } cases[] = {
        {"variable chain starts outside the file", R"(variables { instance "x" first 0x7FFFFFF0 })" + functions + code,
         {}, "Variable x: occurrence 1 at offset 2147483632 lies outside the code"},
        {"variable chain starts outside the code", R"(variables { instance "x" first 8 })" + functions + code, {},
         "Variable x: occurrence 1 at offset 8 lies outside the code"},
        {"variable count beyond the code", R"(variables { instance "x" count 100000 })" + functions + code, {},
         "claims 100000 occurrences, more than the code chunk has words"},
        {"a link leaves the code", R"(variables { instance "x" count 2 })" + functions + code,
         [](std::vector<uint8_t>& f) {
             const uint32_t operand = FirstVariableOccurrence(f) + 4;
             // A forward distance of about 128 MB, far past this small file, that still leaves
             // clear the top bits where operands carry their flags.
             const uint32_t far = 0x07FFFFF0;
             memcpy(f.data() + operand, &far, 4);
         },
         "Variable x: occurrence 2 at offset"},
        // Words: push.v x, its operand, call probe_a, its operand, exit.
        {"a variable link lands on another instruction",
         R"(variables { instance "x" count 2 })" + functions + codeThenExit,
         [](std::vector<uint8_t>& f) { SetLink(f, FirstVariableOccurrence(f) + 4, 8); },
         "is not an instruction that names a variable"},
        {"a variable link lands inside another instruction",
         R"(variables { instance "x" count 2 })" + functions + codeThenExit,
         [](std::vector<uint8_t>& f) { SetLink(f, FirstVariableOccurrence(f) + 4, 12); },
         "is not an instruction that names a variable"},
        {"a function link lands on a variable's operand",
         R"(variables { instance "x" } functions { function "probe_a" count 2 })" + codeThenExit,
         [](std::vector<uint8_t>& f) { SetLink(f, FirstFunctionOccurrence(f), -8); },
         "is not an instruction that names a function"},
        {"a function link lands inside an instruction",
         R"(variables { instance "x" } functions { function "probe_a" count 2 })" + codeThenExit,
         [](std::vector<uint8_t>& f) { SetLink(f, FirstFunctionOccurrence(f), -4); },
         "is not an instruction that names a function"},
        {"variables without code", R"(variables { instance "x" count 1 first 40 })", {}, "no code chunk"},
        {"variable name outside the file", R"(chunk VARI { u32 0 0 0; u32 0x7FFFFFF0 0 0 0 0 })", {},
         "Variable record 0: its name offset 2147483632 lies outside the game file"},
        {"function chain outside the file",
         R"(variables { instance "x" }
            functions { function "probe_a" first 0xFFFFFFF0 })" + code,
         {}, "Function probe_a: occurrence 1 at offset 4294967280 lies outside the code"},
        {"function count beyond its chunk", R"(chunk FUNC { u32 1000 })", {}, "Function chunk claims 1000 records"},
        {"old-format variable chain outside the code",
         R"(header { version 14 } variables { instance "x" first 4 })" + functions + code, {},
         "Variable x: occurrence 1 at offset 4 lies outside the code"},
        {"code entry outside its chunk", R"(chunk CODE { u32 1; u32 0x7FFFFFF0 })", {},
         "code entry 0 at offset 2147483632 lies outside the code chunk"},
        {"code words outside their chunk",
         R"(chunk CODE { u32 1; offset e; label e; string "e"; u32 16; u16 0 0; s32 100000; u32 0 })", {},
         "code entry 0: its 16 bytes of code"},
        {"entry start beyond its code",
         R"(chunk CODE { u32 1; offset e; label e; string "e"; u32 4; u16 0 0; s32 8; u32 8; u32 0 })", {},
         "start offset 8 is beyond its 4 bytes"},
    };
    for (Case& c : cases) {
        std::vector<uint8_t> bytes = Pack(c.text);
        if (c.patch) c.patch(bytes);
        auto r = RunAndInspect(bytes);
        EXPECT_EQ(r.exitStatus, 1) << c.name << "\n" << r.log;
        // Exit status 1 alone would also pass if the game were refused for another reason, so the
        // message has to match too.
        EXPECT_TRUE(r.Contains(c.message)) << c.name << "\n" << r.log;
        EXPECT_FALSE(r.Contains("Entering main loop.")) << c.name;
    }
}

// Code that would misread the value stack is refused when the file loads,
// naming the entry; the same words with the types that fit load.
TEST(CodeChunks, CodeThatMisreadsTheStackIsRefusedNamingItsEntry)
{
    // In an instruction's type byte the low half is the first suffix, the item on top of the
    // stack, and the high half the second: conv.f.s is 0x07610000, float 1 then string 6. Reported
    // offsets count bytes, operands included. In the joining case the instructions before conv.s.v
    // take 4, 4, 12, 4 and 8 bytes, hence offset 32; its message stops before the kind, since
    // either path's item could be the one reported.
    struct Case {
        const char* name;
        // Goes into the second entry as it stands. The two numbers of a swap count items of its
        // type: `swap.i 2 1` moves the upper 8 bytes, one double, below the 4-byte integer, so the
        // integer ends on top and must be taken first.
        const char* assembly;
        const char* message;  // empty: the code loads
    } cases[] = {
        {"a number converted as a variable", "push.v self.x; conv.v.s; popnull.s; exit", ""},
        {"a variable converted as a float", "push.v self.x; conv.f.s; popnull.s; exit",
         "Code entry 1 (bad): the instruction 07610000 at offset 8 takes a 4-byte number where the code left a "
         "variable"},
        {"an integer converted as a string", "pushi 1; conv.s.v; popnull.v; exit",
         "the instruction 07560000 at offset 4 takes a string where the code left a 4-byte number"},
        {"a call's arguments that are not variables", "push.d 1; call show_debug_message, 1; popnull.v; exit",
         "takes a variable where the code left a 8-byte number"},
        {"an index that is a variable", "push.v self.x; push.v self.list[]; popnull.v; exit",
         "takes a 4-byte number where the code left a variable"},
        {"a stored value of another kind", "pushi 1; pop.v.v self.x; exit",
         "takes a variable where the code left a 4-byte number"},
        {"a target that is not a variable", "push.v self.x; pushi 2; pop.v.v target.hp; exit",
         "the instruction 4555fff7 at offset 12 takes a variable where the code left a 4-byte number"},
        {"a target and a stored value", "push.v self.x; push.v self.y; pop.v.v target.hp; exit", ""},
        {"an operand cut off by the end of the code", "exit; word 0x40000000", "runs past the end of the code"},
        // An instruction of a type that is no stack item still reads its
        // other operand by that one's type.
        {"a shift of a string and no item over a number", "push.d 1; word 0x13b60000; exit",
         "the instruction 13b60000 at offset 12 takes a string where the code left a 8-byte number"},
        {"a shift of a number and no item over a number", "push.d 1; word 0x13b00000; exit", ""},
        {"more taken than the code pushed", "pushi 1; add.i.v; popnull.v; exit",
         "the instruction 0c520000 at offset 4 takes a variable from an empty stack"},
        // The kinds are followed across jumps, joins and shuffles.
        {"a kind carried across a jump", "pushi 1; b next; next: conv.s.v; popnull.v; exit",
         "the instruction 07560000 at offset 8 takes a string where the code left a 4-byte number"},
        {"paths that join with other kinds",
         "pushi 0; bt second; push.d 1; b join; second: push.s \"a\"; join: conv.s.v; popnull.v; exit",
         "the instruction 07560000 at offset 32 takes a string where the code left a"},
        {"paths that join with one kind",
         "pushi 0; bt second; push.s \"b\"; b join; second: push.s \"a\"; join: conv.s.v; popnull.v; exit", ""},
        {"a swap of a number over a number", "pushi 1; push.d 2; swap.i 2 1; conv.d.v; popnull.v; exit",
         "takes a 8-byte number where the code left a 4-byte number"},
        {"a swap read the way it leaves the items", "pushi 1; push.d 2; swap.i 2 1; popnull.i; popnull.d; exit", ""},
        {"a with-block's target value that is a number",
         "push.d 1; pushi -9; pushenv pe; bd: pushi 0; popnull.i; pe: popenv bd; exit",
         "takes a variable where the code left a 8-byte number"},
        {"a float's four bytes read as a string", "push.f 1.5; not.s; popnull.v; exit",
         "the instruction 12060000 at offset 8 takes a string where the code left a 4-byte number"},
    };
    for (const Case& c : cases) {
        // A harmless entry comes first, so the refused one has index 1 and the message "Code entry
        // 1 (bad)" has to pick out the right one.
        const std::string game = std::string(R"(
            code {
              entry "good" { asm { exit } }
              entry "bad" { asm { )") + c.assembly + R"( } }
            })";
        auto r = RunAndInspect(Pack(game));
        // An accepted case still runs its frame and must end with status 0; the checks for a
        // refusal are then skipped.
        if (!*c.message) {
            EXPECT_EQ(r.exitStatus, 0) << c.name << "\n" << r.log;
            continue;
        }
        EXPECT_EQ(r.exitStatus, 1) << c.name << "\n" << r.log;
        EXPECT_TRUE(r.Contains(c.message)) << c.name << "\n" << r.log;
        EXPECT_FALSE(r.Contains("Entering main loop.")) << c.name;
    }
}

// One byte short of the smallest useful chunk: 12 bytes of header and one 20-byte record make 32.
// The preset -1 tells "no names registered" apart from "the callback did not run".
TEST(CodeChunks, AShortVariableChunkRegistersNothingAndLoadingGoesOn)
{
    int used = -1;
    auto r = RunAndInspect(Pack(R"(chunk VARI { zeros 31 })"), [&] { used = VarNamesInstance.m_used; });
    EXPECT_EQ(r.exitStatus, 0) << r.log;
    EXPECT_EQ(used, 0);
}

TEST(CodeChunks, InstanceCountZeroMeansTwo)
{
    int32_t instances = -1;
    auto r = RunAndInspect(Pack(R"(variables { instances 0; global "g" })"), [&] { instances = g_VarInstanceCount; });
    EXPECT_EQ(r.exitStatus, 0) << r.log;
    EXPECT_EQ(instances, 2);
}

// Two runs in one process must look the same. Entries left over from the first would show up as a
// larger count, a shifted index or a log line about a name registered twice.
TEST(CodeChunks, EveryRunRegistersTheFunctionsAfresh)
{
    const auto bytes = Pack(R"(
        variables { instance "x" }
        functions { function "probe_b" }
        code { entry "e" { function 0x59020000 "probe_b"; variable 0x4055FFFF "x" 0xA0000000 } })");
    std::vector<int> counts, indices;
    for (int run = 0; run < 2; ++run) {
        auto r = RunAndInspect(bytes, [&] {
            counts.push_back(g_FunctionCount);
            // Word 0 is the call and word 1 its operand, already patched to the table index.
            indices.push_back(static_cast<int>(LoadedWords(0)[1]));
        });
        EXPECT_EQ(r.exitStatus, 0) << r.log;
        EXPECT_FALSE(r.Contains("twice")) << r.log;
        EXPECT_EQ(g_FunctionCount, 0) << "shut-down empties the table";
    }
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_EQ(counts[0], counts[1]);
    EXPECT_EQ(indices[0], indices[1]);
}

// The code uses "b" before "a", yet "b" keeps the second slot: numbers follow the order of the
// variable records, not of use. The first operand is therefore 0xA00186A1, before the restart and
// after it.
TEST(CodeChunks, AGameThatEndsAndStartsAgainNumbersItsNamesAfresh)
{
    const auto bytes = Pack(R"(
        variables { instance "a"; instance "b" }
        code { entry "e" { variable 0x4055FFFF "b" 0xA0000000; variable 0x4055FFFF "a" 0xA0000000 } })");
    std::vector<int> used, functions, entries;
    std::vector<uint32_t> firstOperand;
    // Set up by hand because RunAndInspect stops after one frame and hides the frame number. The
    // game calls no probe, so none are registered.
    harness::RunOptions options;
    options.frames = 4;
    // Lets the run go on into a new start when the game ends; without it there would be no later
    // frames to compare.
    options.exitOnGameEnd = false;
    options.afterTick = [&](int64_t frame) {
        used.push_back(VarNamesInstance.m_used);
        functions.push_back(g_FunctionCount);
        firstOperand.push_back(LoadedWords(0)[1]);
        // Adds an entry by hand so that the table has something to lose. The count is read after
        // this, so the first frame already records 1.
        if (frame == 1) Code_CreateEntry(0, false);
        entries.push_back(nCodeCurrEntry);
        // Asks for the end of the game. The expected counts show the entry still present after
        // frame 3 and gone after frame 4.
        if (frame == 2) g_PendingRoom = ROOM_ENDGAME;
    };
    auto r = harness::RunGameBytes(bytes, options);
    EXPECT_EQ(r.exitStatus, 0) << r.log;
    // Has to come before the comparison below, which indexes up to the fourth element.
    ASSERT_EQ(used.size(), 4u);
    EXPECT_EQ(used, (std::vector<int>{2, 2, 2, 2}));
    EXPECT_EQ(functions[0], functions[3]);
    EXPECT_EQ(firstOperand, (std::vector<uint32_t>(4, 0xA0000000 | (kSlot + 1))));
    EXPECT_EQ(entries, (std::vector<int>{1, 1, 1, 0})) << "the entry table starts empty after the restart";
}

// In the side file, DBGI lists a record number for both code entries, 0 and -1, and then the
// records. Record 0 has a length of 2 words, 0 and 5, so 8 bytes are expected with 5 at byte 4.
// SCPT reaches its zero-terminated text through two offsets.
TEST(CodeChunks, CodeObjectsTakeSourceAndDebugRecordsFromTheSideFile)
{
    const auto game = Pack(R"(code { entry "qbl_Script_main" { words 1 2 3 }; entry "b" { words 4 } })");
    // Same container as the game file: a tag, the length, then chunks; offsets from its start.
    const auto debug = PackExactly(R"(
        chunk DBGI { u32 2; s32 0 -1; u32 1; offset rec; label rec; u32 2; u32 0 5 }
        chunk SCPT { u32 1; offset holder; label holder; offset text; label text; bytes "show(1)\n"; u8 0 }
        chunk INST { u32 0 })");
    // The defaults are values the first run must overwrite: -1 bytes, and a record for the second
    // entry, which should have none.
    struct Seen {
        std::string source;
        int32_t debugBytes = -1;
        uint32_t secondWord = 0;
        bool otherRecord = true;
    } seen;
    auto inspect = [&] {
        // The code objects last only as long as the callback, so the text and numbers are copied
        // out while they exist.
        CCode code(0, false);
        seen.source = code.m_pSource ? code.m_pSource : "(null)";
        if (code.m_pVMDebugInfo) {
            seen.debugBytes = code.m_pVMDebugInfo->m_size;
            memcpy(&seen.secondWord, code.m_pVMDebugInfo->m_pBuffer + 4, 4);
        }
        CCode other(1, false);
        seen.otherRecord = other.m_pVMDebugInfo != nullptr;
    };
    RegisterProbes();
    harness::RunOptions options;
    options.frames = 1;
    options.afterTick = [&](int64_t) { inspect(); };
    options.bundleFiles = {{"games/game.qxdebug", std::string(debug.begin(), debug.end())}};
    auto r = harness::RunGameBytes(game, options);
    EXPECT_EQ(r.exitStatus, 0) << r.log;
    EXPECT_EQ(seen.source, "show(1)\n");
    EXPECT_EQ(seen.debugBytes, 8);
    EXPECT_EQ(seen.secondWord, 5u);
    EXPECT_FALSE(seen.otherRecord) << "slot -1 has no record";

    // A side file whose length word is wrong is ignored.
    auto broken = debug;
    // Byte 4 is the first byte of the length word behind the tag; flipping one bit makes the
    // length disagree with the file by one.
    broken[4] ^= 1;
    // The callback writes through a reference to this same object, so it is reset in place.
    // Otherwise results of the first run could be mistaken for those of the second.
    seen = Seen{};
    options.bundleFiles = {{"games/game.qxdebug", std::string(broken.begin(), broken.end())}};
    // Needed again because the shut-down of the first run emptied the function table.
    RegisterProbes();
    r = harness::RunGameBytes(game, options);
    EXPECT_EQ(r.exitStatus, 0) << r.log;
    EXPECT_EQ(seen.source, "(null)");
    // The game itself still loads and ends normally; what is lost is the source text and the debug
    // record.
    EXPECT_EQ(seen.debugBytes, -1);
}

} // namespace
