// Code objects made from the code entries of a loaded file: where their
// words are, their counts and flags, the entry table and constant code.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/GameFile.h"
#include "core/RValue.h"
#include "core/RefString.h"
#include "core/ScriptRef.h"
#include "core/VariableSlots.h"
#include "gamedata/GameDataWriter.h"
#include "gamedata/chunks/Code.h"
#include "runner/CodeChunks.h"
#include "vm/Code.h"
#include "vm/StringResult.h"
#include "vm/VMBuffer.h"

namespace {

using namespace solvane::gamedata;

// Copies four bytes instead of dereferencing a cast pointer, so p needs no alignment. The value is
// read in the host's byte order.
uint32_t U32(const uint8_t* p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

// Makes a file the "loaded game" the way pass 1 leaves it, and undoes that.
class LoadedCode : public ::testing::Test {
protected:
    // Writes a small program into m_file and points the loader's globals at it. Those globals
    // point into m_file's own buffer, so the vector must stay unchanged until TearDown clears
    // them.
    void Load(CodeFormat format)
    {
        CodeProgram p;
        p.format = format;
        CodeEntry script;
        script.name = "qbl_Script_main";
        script.words = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
        script.locals = 3;
        // Fills all 13 low bits, so the flags have to be packed above them: 0x1FFF | 5 << 13 is
        // 0xBFFF, the m_argumentWord that the first test expects.
        script.arguments = 0x1FFF;
        script.flags = 5;
        p.entries.push_back(script);
        CodeEntry none;  // no name
        none.words = {0x55555555};
        p.entries.push_back(none);
        // Only this format gets a third entry. It brings no words of its own and names a parent
        // instead, so it must end up running the parent's words from offset 8.
        if (format == CodeFormat::SubFunctions) {
            CodeEntry inner;
            inner.name = "inner";
            inner.parent = "qbl_Script_main";
            inner.start = 8;
            inner.arguments = 2;
            p.entries.push_back(inner);
        }
        GameDataWriter w;
        w.add_chunk("PADS").put_u8(0);
        PutCode(w.add_chunk("CODE"), p);
        m_file = w.Finish();
        g_pWADBaseAddress = m_file.data();
        g_WADLength = static_cast<uint32_t>(m_file.size());
        g_SubFunctionFormat = format == CodeFormat::SubFunctions;
        g_CompiledToBytecode = true;
        const uint8_t* code = nullptr;
        // Chunks follow the 8-byte file header, each with a four-letter tag, a length and a
        // payload, so one step is 8 plus the length. The loop condition keeps the tag and length
        // reads inside the file.
        for (size_t at = 8; at + 8 <= m_file.size(); at += 8 + U32(m_file.data() + at + 4))
            if (memcmp(m_file.data() + at, "CODE", 4) == 0) code = m_file.data() + at + 8;
        ASSERT_NE(code, nullptr);
        // The payload opens with the entry count, and the table of entry offsets starts four bytes
        // later.
        g_CodeCount = U32(code);
        g_pCodeOffsets = reinterpret_cast<const uint32_t*>(code + 4);
    }
    // The offsets in the table count from the start of the file, not from the CODE chunk.
    const uint8_t* Entry(int i) const { return m_file.data() + U32(reinterpret_cast<const uint8_t*>(g_pCodeOffsets + i)); }
    // Code objects hold pointers into m_file, so the entries go first and the globals that
    // describe the file are reset after them. AGameWithoutCodeEntriesStillGetsEntries relies on
    // g_CodeCount being 0 again.
    void TearDown() override
    {
        FINALIZE_Code_Main();
        CodeChunks_Free();
        g_pWADBaseAddress = nullptr;
        g_WADLength = 0;
        g_CodeCount = 0;
        g_pCodeOffsets = nullptr;
        g_CompiledToBytecode = false;
        g_SubFunctionFormat = false;
    }
    std::vector<uint8_t> m_file;
};

TEST_F(LoadedCode, SubFunctionEntriesGiveWordsCountsAndStart)
{
    Load(CodeFormat::SubFunctions);
    const int before = TotalCodeBlocks;
    {
        // The argument carries the constructor bit beside entry number 0. The number must come
        // back as a plain 0 in m_index, and the bit must turn up in m_codeFlags.
        CCode script(0 | kCodeConstructorBit, false);
        const uint8_t* e = Entry(0);
        // The word at offset 12 of an entry is a signed distance from that word itself to the
        // code, so the code may also lie before the entry.
        const uint8_t* words = e + 12 + static_cast<int32_t>(U32(e + 12));
        ASSERT_NE(script.m_pVM, nullptr);
        EXPECT_EQ(script.m_pVM->m_pBuffer, words);
        EXPECT_EQ(U32(words), 0x11111111u);
        EXPECT_EQ(script.m_pVM->m_size, 16);
        EXPECT_EQ(script.m_pVM->m_numLocalVarsUsed, 3);
        EXPECT_EQ(script.m_pVM->m_argumentWord, 0x1FFF | 5 << 13);
        EXPECT_STREQ(script.m_pName, "qbl_Script_main");
        EXPECT_EQ(script.m_index, 0);
        EXPECT_EQ(script.m_localCount, 3);
        EXPECT_EQ(script.m_argumentCount, 0x1FFF);
        EXPECT_EQ(script.m_codeFlags, 5u | kCodeIsConstructor);
        EXPECT_EQ(script.m_startOffset, 0);
        EXPECT_EQ(script.m_kind, CODE_KIND_NORMAL);
        EXPECT_EQ(script.m_compiled, 1);
        EXPECT_EQ(script.m_pSource, nullptr) << "no debug side file";
        EXPECT_EQ(script.m_value.kind, uint32_t(VALUE_UNSET));

        // The last entry: a function sharing the script's words.
        CCode inner(2, true);
        EXPECT_EQ(inner.m_pVM->m_pBuffer, words);
        EXPECT_EQ(inner.m_startOffset, 8);
        EXPECT_EQ(inner.m_argumentCount, 2);
        EXPECT_EQ(inner.m_kind, CODE_KIND_FLAGGED);

        CCode unnamed(1, false);
        EXPECT_EQ(unnamed.m_pName, nullptr);

        // Beyond the chunk: no name, empty source, nothing to run.
        CCode beyond(3, false);
        EXPECT_EQ(beyond.m_pName, nullptr);
        EXPECT_STREQ(beyond.m_pSource, "");
        EXPECT_EQ(beyond.m_pVM, nullptr);

        // All four objects count, even beyond, which has no m_pVM. New objects go to the front of
        // the list, so beyond is first and unnamed, made just before it, is second.
        EXPECT_EQ(TotalCodeBlocks, before + 4);
        EXPECT_EQ(pFirstCode, &beyond);
        EXPECT_EQ(beyond.m_pNext, &unnamed);
    }
    EXPECT_EQ(TotalCodeBlocks, before) << "destruction unlinks";
}

TEST_F(LoadedCode, OldEntriesHaveTheirWordsBehindTheLength)
{
    Load(CodeFormat::Old);
    CCode script(0, false);
    EXPECT_EQ(script.m_pVM->m_pBuffer, Entry(0) + 8);
    EXPECT_EQ(script.m_pVM->m_size, 16);
    // Load gave this entry 3 locals and 0x1FFF arguments, but an entry in the old format reads
    // back 0 for both.
    EXPECT_EQ(script.m_localCount, 0);
    EXPECT_EQ(script.m_argumentCount, 0);
    EXPECT_EQ(script.m_startOffset, 0);
    EXPECT_STREQ(script.m_pName, "qbl_Script_main");
}

// Table indexes follow the order of creation and are independent of the file's entry numbers: file
// entry 0 ends up at table index 3 here.
TEST_F(LoadedCode, EntryTableGrowsByHalfAndHoldsNullForMinusOne)
{
    Load(CodeFormat::SubFunctions);
    EXPECT_EQ(Code_CreateEntry(0xFFFFFFFF, false), 0);
    EXPECT_EQ(nCodeEntries, 3) << "an empty table starts with the file's entry count";
    EXPECT_EQ(Code_GetEntry(0), nullptr);
    EXPECT_EQ(Code_CreateEntry(1, false), 1);
    EXPECT_EQ(Code_CreateEntry(2, false), 2);
    ASSERT_NE(Code_GetEntry(2), nullptr);
    EXPECT_EQ(Code_GetEntry(2)->m_startOffset, 8);
    // A fourth entry does not fit into 3 slots, so the table grows to 5. Index 4 is then allocated
    // but not handed out, and has to read as null.
    EXPECT_EQ(Code_CreateEntry(0, false), 3);
    EXPECT_EQ(nCodeEntries, 5);
    EXPECT_EQ(Code_GetEntry(nCodeCurrEntry), nullptr);
    EXPECT_EQ(Code_GetEntry(-1), nullptr);

    // Without bytecode the entries stay empty.
    g_CompiledToBytecode = false;
    // A slot is still taken and its index returned, but it holds no code object.
    EXPECT_EQ(Code_GetEntry(Code_CreateEntry(0, false)), nullptr);

    FINALIZE_Code_Main();
    EXPECT_EQ(nCodeCurrEntry, 0);
    EXPECT_EQ(nCodeEntries, 0);
}

// Load is not called, so the file's entry count is 0 and gives the table no starting size. Growing
// by half of nothing would add no room, yet both calls must get a slot.
TEST_F(LoadedCode, AGameWithoutCodeEntriesStillGetsEntries)
{
    EXPECT_EQ(Code_CreateEntry(0xFFFFFFFF, false), 0);
    EXPECT_EQ(Code_CreateEntry(0xFFFFFFFF, false), 1);
    EXPECT_EQ(nCodeCurrEntry, 2);
}

TEST_F(LoadedCode, ConstantCodeYieldsItsValue)
{
    Load(CodeFormat::SubFunctions);
    CCode constant(0, false);
    constant.m_kind = CODE_KIND_CONSTANT;
    SetUndefined(&constant.m_value);
    QXCreateString(&constant.m_value, "seven");
    RValue result;
    SetUndefined(&result);
    EXPECT_TRUE(Code_Execute(nullptr, nullptr, &constant, &result, 0));
    ASSERT_EQ(result.Kind(), uint32_t(VALUE_STRING));
    // The result shares the constant's record instead of copying the text: one reference belongs
    // to m_value and one to result, hence the count of 2.
    EXPECT_EQ(result.pRefString, constant.m_value.pRefString);
    EXPECT_EQ(result.pRefString->m_refCount, 2);
    RELEASE_RValue(&result);

    // Code without words (beyond the chunk) runs nothing and leaves the result.
    CCode code(99, false);
    // A known value goes in first, so that any write to the result would show.
    SetReal(&result, 1);
    EXPECT_TRUE(Code_Execute_Special(nullptr, nullptr, &code, &result, 0));
    EXPECT_EQ(result.val, 1.0);
}

TEST(MethodText, FunctionThenTheNameWhenThereIsOne)
{
    RValue result;
    SetUndefined(&result);
    F_QBL_Method_toString(result, nullptr, nullptr, 0, nullptr);
    ASSERT_EQ(result.Kind(), uint32_t(VALUE_STRING));
    EXPECT_STREQ(result.pRefString->m_thing, "function");

    RValue holder;
    CScriptRef* method = QXSetScriptRef(&holder);
    // The function receives the method itself as self, so the script reference is passed under the
    // instance type.
    auto* self = reinterpret_cast<CInstance*>(method);
    F_QBL_Method_toString(result, self, nullptr, 0, nullptr);
    EXPECT_STREQ(result.pRefString->m_thing, "function");
    method->m_name = "jump";
    F_QBL_Method_toString(result, self, nullptr, 0, nullptr);
    EXPECT_STREQ(result.pRefString->m_thing, "function jump");
    RELEASE_RValue(&result);
    // The method goes with the test: left to a later game's collector it
    // would be swept (and named) in that game.
    method->m_name = nullptr;
    RELEASE_RValue(&holder);
    // So do the variable names the method prototype made: a later game
    // without a variable chunk starts with no name tables, as in a fresh run.
    FINALIZE_Code_Variable();
}

TEST(ParamSizeTable, OperandSizesByType)
{
    // Indexed by operand type: double (0) and int64 (3) take 8 bytes, while type 15 takes none
    // because its constant sits in the low 16 bits of the instruction word.
    const int expected[16] = {8, 4, 4, 8, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int t = 0; t < 16; ++t) EXPECT_EQ(ParamSize(t), expected[t]) << t;
    EXPECT_EQ(ParamSize(0x52), 4) << "only the low four bits count";
    EXPECT_EQ(Instr_Length(0x00000000), 4) << "no operand flag";
    // Bit 30 announces an operand and bits 16 to 19 give its type, so type 0 makes 4 + 8 = 12
    // bytes.
    EXPECT_EQ(Instr_Length(0x40000000), 12);
    EXPECT_EQ(Instr_Length(0x400F0000), 4);
    // ParamSize(7) is 0, yet the length counts 4 operand bytes, so Instr_Length is not simply 4 +
    // ParamSize for this type.
    EXPECT_EQ(Instr_Length(0x40070000), 8) << "type 7 takes the table's 4 bytes";
}

} // namespace
