#include "runner/CodeChunks.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "core/ByteOrder.h"
#include "core/ChunkWalker.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/MemoryManager.h"
#include "core/ProcessExit.h"
#include "gfx/GraphicsModule.h"
#include "runner/GameData.h"
#include "runner/Startup.h"
#include "vm/CodeCheck.h"
#include "vm/FunctionTable.h"
#include "vm/VMBuffer.h"
#include "vm/VariableTable.h"

int32_t* g_pTexturePageIds = nullptr;
int32_t g_TexturePageCount = 0;

namespace {

constexpr uint32_t kAssetReferencePush = 0xFFF5;       // low half -11: push of an asset reference
constexpr uint32_t kScriptReferenceType = 0x5000000;   // reference type 5 in the top byte
constexpr uint32_t kSlotMask = 0x07FFFFFF;             // bits 0-26 of a variable operand
constexpr int kTexturePageEntrySize = 22;              // 11 s16 fields
constexpr int kTexturePageTextureField = 20;           // the last of them


void WriteU32(uint8_t* p, uint32_t v) { memcpy(p, &v, 4); }


int32_t SignExtend(uint32_t value, int bits)
{
    const uint32_t sign = 1u << (bits - 1);
    value &= (sign << 1) - 1;
    return int32_t((value ^ sign) - sign);
}

// Ends the process as a failed load does, after the message. The runner is
// taken down first, as a fatal script error takes it down, so that a host
// that stays alive (the test harness) starts clean next time.
[[noreturn]] void EndLoad()
{
    ReturnCode = 1;
    Quit();
    Runner_ExitProcess(1);
}

// A damaged chain, count or offset: says what and where, then ends the process.
[[noreturn]] __attribute__((format(printf, 1, 2))) void DamagedCode(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ChunkLoadRefusedV(format, args);
    va_end(args);
    EndLoad();
}

[[noreturn]] void UnknownName(const char* format, const char* name)
{
    char text[1024];
    snprintf(text, sizeof text, format, name);
    QXError("%s", text);
    EndLoad();
}

// The code words of the code chunk: from after its offset table to its end.
// Absolute file offsets.
struct CodeWords {
    uint64_t begin = 0;
    uint64_t end = 0;
    bool Holds(int64_t offset, uint64_t size) const
    {
        return offset >= 0 && uint64_t(offset) >= begin && uint64_t(offset) <= end && size <= end - uint64_t(offset);
    }
    uint64_t WordCount() const { return (end - begin) / 4; }
};

bool CodeWordsOf(const uint8_t* base, const uint8_t* data, uint32_t length, CodeWords& words)
{
    if (length < 4) return false;
    const uint32_t count = ReadU32(data);
    if (count > (length - 4) / 4) return false;
    const uint64_t at = uint64_t(data - base);
    words.begin = at + 4 + 4ull * count;
    words.end = at + length;
    return true;
}

// The loaded file's code chunk, found once per file.
struct CodeChunkCache {
    const uint8_t* base = nullptr;
    uint32_t fileLength = 0;
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    bool found = false;
    // One flag per byte of the code words: an instruction starts there.
    // Made on first use from every entry's words.
    std::vector<bool> starts;
    bool startsMade = false;
    // Old-format words already carry the current instruction numbers.
    bool remapped = false;
} g_CodeChunk;

bool FindCodeChunk(const uint8_t* base, uint32_t fileLength, const uint8_t*& data, uint32_t& length)
{
    if (g_CodeChunk.base != base || g_CodeChunk.fileLength != fileLength) {
        g_CodeChunk = CodeChunkCache{base, fileLength};
        ChunkWalker walker(base, fileLength);
        ChunkInfo chunk;
        while (walker.Next(chunk)) {
            if (chunk.tag == ChunkTag("CODE")) {
                g_CodeChunk.data = chunk.data;
                g_CodeChunk.length = chunk.length;
                g_CodeChunk.found = true;
                break;
            }
        }
    }
    data = g_CodeChunk.data;
    length = g_CodeChunk.length;
    return g_CodeChunk.found;
}

// The code words that occurrence chains may touch; false when the file has
// no (sound) code chunk.
bool LoadedCodeWords(const uint8_t* base, CodeWords& words)
{
    const uint8_t* data;
    uint32_t length;
    if (!base || !FindCodeChunk(base, g_WADLength, data, length)) return false;
    return CodeWordsOf(base, data, length, words);
}

// Every occurrence is its own operand word, so all the chains of a chunk
// together cannot hold more occurrences than the code has words. This also
// bounds the work a damaged count can cause.
class OccurrenceBudget {
public:
    OccurrenceBudget(const uint8_t* base, const char* what) : m_what(what)
    {
        m_hasCode = LoadedCodeWords(base, m_words);
        m_left = m_hasCode ? m_words.WordCount() : 0;
    }
    const CodeWords& Words() const { return m_words; }
    void Take(const char* name, uint32_t count)
    {
        if (count == 0) return;
        if (!m_hasCode)
            DamagedCode("%s %s has %u occurrences but the game file has no code chunk", m_what, name, count);
        if (count > m_left)
            DamagedCode("%s %s claims %u occurrences, more than the code chunk has words", m_what, name, count);
        m_left -= count;
    }

private:
    const char* m_what;
    CodeWords m_words;
    bool m_hasCode = false;
    uint64_t m_left = 0;
};

bool ReadEntry(const uint8_t* base, const uint8_t* data, uint32_t length, uint32_t index, CodeEntryInfo& entry,
               char* why, size_t whySize);

// Old opcode (bits 24-28) to the current one; the six old compares become
// the one compare instruction (21) with its kind in bits 8-15.
constexpr uint8_t kOldOpcodeRemap[32] = {0,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                                         20, 21, 21, 21, 21, 21, 21, 22, 23, 24, 25, 26, 27, 28, 29, 31};

// Marks where instructions start, walking each entry's words by the
// instructions' lengths (entries that share words walk them alike).
const std::vector<bool>& InstructionStarts(const uint8_t* base, const CodeWords& words)
{
    if (g_CodeChunk.startsMade) return g_CodeChunk.starts;
    g_CodeChunk.startsMade = true;
    std::vector<bool>& starts = g_CodeChunk.starts;
    starts.assign(words.end - words.begin, false);
    const uint32_t count = ReadU32(g_CodeChunk.data);
    char why[256];
    for (uint32_t i = 0; i < count; ++i) {
        CodeEntryInfo entry;
        if (!ReadEntry(base, g_CodeChunk.data, g_CodeChunk.length, i, entry, why, sizeof why)) continue;
        const uint64_t first = uint64_t(entry.words - base) - words.begin;
        for (uint64_t o = 0; o + 4 <= entry.length; o += uint32_t(Instr_Length(ReadU32(entry.words + o))))
            starts[first + o] = true;
    }
    return starts;
}

// The instruction word at a file offset, in the current numbering, when an
// instruction starts there; false for an operand or a word outside the code.
bool InstructionAt(const uint8_t* base, const CodeWords& words, int64_t at, uint32_t& word)
{
    if (!words.Holds(at, 4)) return false;
    if (!InstructionStarts(base, words)[uint64_t(at) - words.begin]) return false;
    word = ReadU32(base + at);
    if (!g_SubFunctionFormat && !g_CodeChunk.remapped && (word >> 24) != 0xFF)
        word = (word & ~(0x1Fu << 24)) | (uint32_t(kOldOpcodeRemap[Instr_Opcode(word)]) << 24);
    return true;
}

// A word that names a variable: a push of a variable, or one of the
// local, global and built-in pushes or a pop, with a 4-byte operand (a
// pop's first type may name the stored value's type instead).
bool NamesVariable(uint32_t w)
{
    if ((w >> 24) == 0xFF || !(w & kInstrOperandFlag) || Instr_Length(w) != 8) return false;
    const int op = Instr_Opcode(w);
    return (op == 0 && Instr_Type1(w) == 5) || (op >= 1 && op <= 3) || op == 5;
}

// A word that names a function: a call by index, a push of the index, or
// the push of an asset reference (a break word), each with a 4-byte operand.
bool NamesFunction(uint32_t w)
{
    if (!(w & kInstrOperandFlag) || Instr_Length(w) != 8) return false;
    if ((w >> 24) == 0xFF) return (w & 0xFFFF) == kAssetReferencePush;
    const int op = Instr_Opcode(w);
    return (op == 25 || op == 0) && Instr_Type1(w) == 2;
}

const char* RecordName(uint32_t offset, const char* what, uint32_t record)
{
    const char* name = GameData_String(offset);
    if (!name) DamagedCode("%s record %u: its name offset %u lies outside the game file", what, record, offset);
    return name;
}

// Patches slot into each variable operand of the chain (operand at
// occurrence + 4, bits 0-26; the distance to the next occurrence sits in
// the low distanceBits bits before the write).
void PatchVariableChain(uint8_t* base, const CodeWords& words, const char* name, int slot, uint32_t count,
                        uint32_t first, int distanceBits)
{
    int64_t at = first;
    for (uint32_t i = 0; i < count; ++i) {
        if (!words.Holds(at, 8))
            DamagedCode("Variable %s: occurrence %u at offset %lld lies outside the code", name, i + 1,
                        static_cast<long long>(at));
        uint32_t instruction;
        if (!InstructionAt(base, words, at, instruction) || !NamesVariable(instruction))
            DamagedCode("Variable %s: occurrence %u at offset %lld is not an instruction that names a variable", name,
                        i + 1, static_cast<long long>(at));
        uint8_t* operand = base + at + 4;
        const uint32_t old = ReadU32(operand);
        WriteU32(operand, (old & ~kSlotMask) | (uint32_t(slot) & kSlotMask));
        at += SignExtend(old, distanceBits);
    }
}

uint8_t* Writable(const uint8_t* base) { return const_cast<uint8_t*>(base); }

} // namespace

bool VARI_Load(const uint8_t* data, uint32_t length, const uint8_t* base)
{
    g_VarGlobalCount = g_VarInstanceCount = g_VarLocalCount = 0;
    // Old records are 12 bytes with no header: a short chunk still names
    // variables whose operands must get their slots.
    if (!g_SubFunctionFormat && length >= 12) {
        OLD_VARI_Load(data, length, base);
        return length >= 32;
    }
    if (length < 32) {
        Code_Variable_Init(0, 0, 0);
        return false;
    }
    const int32_t globals = static_cast<int32_t>(ReadU32(data));
    const int32_t instances = static_cast<int32_t>(ReadU32(data + 4));
    g_VarGlobalCount = globals;
    g_VarInstanceCount = instances == 0 ? 2 : instances;
    g_VarLocalCount = static_cast<int32_t>(ReadU32(data + 8));
    const int32_t capacity = static_cast<int32_t>((uint64_t(length) + 7) / 20);
    // The global list stays empty: its size need not follow a damaged count.
    Code_Variable_Init(globals < 0 ? 0 : (globals < capacity ? globals : capacity), capacity, g_VarLocalCount);

    OccurrenceBudget budget(base, "Variable");
    uint32_t record = 0;
    for (uint32_t at = 12; length - at >= 20; at += 20, ++record) {
        const uint8_t* r = data + at;
        const uint32_t nameOffset = ReadU32(r);
        if (nameOffset == 0) break;
        const char* name = RecordName(nameOffset, "Variable", record);
        const int slot = Code_Variable_Find_Set(name, static_cast<int32_t>(ReadU32(r + 4)),
                                                static_cast<int32_t>(ReadU32(r + 8)));
        if (slot < 0) UnknownName("Error on load\nUnable to find variable %s\n", name);
        const uint32_t count = ReadU32(r + 12);
        budget.Take(name, count);
        PatchVariableChain(Writable(base), budget.Words(), name, slot, count, ReadU32(r + 16), 28);
    }
    return true;
}

void OLD_VARI_Load(const uint8_t* data, uint32_t length, const uint8_t* base)
{
    // Each load numbers the old format's names from 100000 again.
    Code_Variable_ResetOldFormat();
    OccurrenceBudget budget(base, "Variable");
    uint32_t record = 0;
    for (uint32_t at = 0; length - at >= 12; at += 12, ++record) {
        const uint8_t* r = data + at;
        const uint32_t nameOffset = ReadU32(r);
        if (nameOffset == 0) break;  // padding after the last record
        const char* name = RecordName(nameOffset, "Variable", record);
        const int slot = Code_Variable_Find(name);
        if (slot < 0) UnknownName("Error on load\nUnable to find variable %s\n", name);
        const uint32_t count = ReadU32(r + 4);
        budget.Take(name, count);
        PatchVariableChain(Writable(base), budget.Words(), name, slot, count, ReadU32(r + 8), 29);
    }
}

namespace {

// The name of the code entry whose words hold the file offset; null when
// none does. Of entries sharing words (functions inside a script) the one
// starting last before the offset is the innermost.
const char* CodeEntryHolding(const uint8_t* base, int64_t offset)
{
    const uint8_t* data;
    uint32_t length;
    if (!base || offset < 0 || !FindCodeChunk(base, g_WADLength, data, length) || length < 4) return nullptr;
    const uint8_t* at = base + offset;
    const char* found = nullptr;
    uint32_t foundStart = 0;
    const uint32_t count = ReadU32(data);
    for (uint32_t i = 0; i < count; ++i) {
        CodeEntryInfo entry;
        char why[160];
        if (!ReadEntry(base, data, length, i, entry, why, sizeof why) || !entry.name) continue;
        if (at < entry.words || at >= entry.words + entry.length) continue;
        const uint32_t start = entry.startOffset;
        if (uint64_t(at - entry.words) < start) continue;
        if (!found || start > foundStart) found = entry.name, foundStart = start;
    }
    return found;
}

// `firstUse` is the file offset of the instruction of the first call, so
// that the error names the code that needs the function.
int ResolveFunction(const char* name, const uint8_t* base, uint32_t occurrences, int64_t firstUse)
{
    int index = -1;
    if (Code_Function_Find(name, &index) && index >= 0) return index;
    const char* caller = occurrences ? CodeEntryHolding(base, firstUse) : nullptr;
    char text[1024];
    if (caller) snprintf(text, sizeof text, "Error on load\nUnable to find function %s\ncalled in code entry %s\n", name, caller);
    else snprintf(text, sizeof text, "Error on load\nUnable to find function %s\n", name);
    QXError("%s", text);
    EndLoad();
}

} // namespace

int FUNC_Load(const uint8_t* data, uint32_t length, const uint8_t* base)
{
    if (!g_SubFunctionFormat) return OLD_FUNC_Load(data, length, base);
    if (length < 4) return 1;
    const uint32_t count = ReadU32(data);
    if (count > (length - 4) / 12)
        DamagedCode("Function chunk claims %u records but holds only %u bytes", count, length);
    OccurrenceBudget budget(base, "Function");
    const CodeWords& words = budget.Words();
    uint8_t* file = Writable(base);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* r = data + 4 + 12ull * i;
        const char* name = RecordName(ReadU32(r), "Function", i);
        const uint32_t occurrences = ReadU32(r + 4);
        int64_t at = ReadU32(r + 8);
        const int index = ResolveFunction(name, base, occurrences, at - 4);
        budget.Take(name, occurrences);
        for (uint32_t k = 0; k < occurrences; ++k) {
            // The operand is at the offset; its instruction is the word before.
            if (!words.Holds(at - 4, 8))
                DamagedCode("Function %s: occurrence %u at offset %lld lies outside the code", name, k + 1,
                            static_cast<long long>(at));
            uint32_t instruction;
            if (!InstructionAt(base, words, at - 4, instruction) || !NamesFunction(instruction))
                DamagedCode("Function %s: occurrence %u at offset %lld is not an instruction that names a function",
                            name, k + 1, static_cast<long long>(at));
            const uint32_t old = ReadU32(file + at);
            const bool assetPush = (instruction & 0xFFFF) == kAssetReferencePush;
            WriteU32(file + at, assetPush ? (uint32_t(index) | kScriptReferenceType) : uint32_t(index));
            at += static_cast<int32_t>(old);
        }
    }
    return 1;
}

int OLD_FUNC_Load(const uint8_t* data, uint32_t length, const uint8_t* base)
{
    OccurrenceBudget budget(base, "Function");
    const CodeWords& words = budget.Words();
    uint8_t* file = Writable(base);
    for (uint32_t i = 0; length - 12ull * i >= 12; ++i) {
        const uint8_t* r = data + 12ull * i;
        const char* name = RecordName(ReadU32(r), "Function", i);
        const uint32_t occurrences = ReadU32(r + 4);
        int64_t at = ReadU32(r + 8);
        const int index = ResolveFunction(name, base, occurrences, at);
        budget.Take(name, occurrences);
        for (uint32_t k = 0; k < occurrences; ++k) {
            if (!words.Holds(at, 8))
                DamagedCode("Function %s: occurrence %u at offset %lld lies outside the code", name, k + 1,
                            static_cast<long long>(at));
            uint32_t instruction;
            if (!InstructionAt(base, words, at, instruction) || !NamesFunction(instruction))
                DamagedCode("Function %s: occurrence %u at offset %lld is not an instruction that names a function",
                            name, k + 1, static_cast<long long>(at));
            const uint32_t old = ReadU32(file + at + 4);
            WriteU32(file + at + 4, uint32_t(index));
            at += static_cast<int32_t>(old);
        }
    }
    return 1;
}

namespace {

constexpr uint32_t kCompareOpcode = 21;

void RemapOldWords(uint8_t* words, uint32_t length)
{
    uint64_t o = 0;
    while (o + 4 <= length) {
        const uint32_t w = ReadU32(words + o);
        const uint32_t opcode = kOldOpcodeRemap[(w >> 24) & 0x1F];
        uint32_t out = (w & ~(0x1Fu << 24)) | (opcode << 24);
        if (opcode == kCompareOpcode) out = (out & ~0xFF00u) | (((((w >> 24) & 0xFF) - 16) & 0xFF) << 8);
        WriteU32(words + o, out);
        o += 4;
        if (w & kInstrOperandFlag) o += uint32_t(ParamSize(int((w >> 16) & 0xFF)));
    }
}

// Entry `index` of a code chunk, checked: its header inside the chunk, its
// words inside the chunk's code words, its name inside the file.
bool ReadEntry(const uint8_t* base, const uint8_t* data, uint32_t length, uint32_t index, CodeEntryInfo& entry,
               char* why, size_t whySize)
{
    CodeWords words;
    if (!CodeWordsOf(base, data, length, words)) {
        snprintf(why, whySize, "the code chunk's table runs past the chunk");
        return false;
    }
    const uint32_t count = ReadU32(data);
    if (index >= count) {
        snprintf(why, whySize, "code index %u is beyond the %u entries", index, count);
        return false;
    }
    const uint32_t at = ReadU32(data + 4 + 4ull * index);
    const uint64_t chunkBegin = uint64_t(data - base);
    const uint64_t headerSize = g_SubFunctionFormat ? 20 : 8;
    if (at < chunkBegin || at > words.end || headerSize > words.end - at) {
        snprintf(why, whySize, "code entry %u at offset %u lies outside the code chunk", index, at);
        return false;
    }
    const uint8_t* e = base + at;
    const uint32_t nameOffset = ReadU32(e);
    entry = CodeEntryInfo{};
    if (nameOffset != 0) {
        entry.name = GameData_String(nameOffset);
        if (!entry.name) {
            snprintf(why, whySize, "code entry %u: its name offset %u lies outside the game file", index, nameOffset);
            return false;
        }
    }
    entry.length = ReadU32(e + 4);
    int64_t wordsAt = int64_t(at) + 8;
    if (g_SubFunctionFormat) {
        uint16_t v;
        memcpy(&v, e + 8, 2);
        entry.localCount = v;
        memcpy(&v, e + 10, 2);
        entry.argumentWord = v;
        wordsAt = int64_t(at) + 12 + static_cast<int32_t>(ReadU32(e + 12));
        entry.startOffset = ReadU32(e + 16);
        if (entry.startOffset > entry.length) {
            snprintf(why, whySize, "code entry %u: start offset %u is beyond its %u bytes of code", index,
                     entry.startOffset, entry.length);
            return false;
        }
    }
    if (!words.Holds(wordsAt, entry.length)) {
        snprintf(why, whySize, "code entry %u: its %u bytes of code at offset %lld lie outside the code chunk", index,
                 entry.length, static_cast<long long>(wordsAt));
        return false;
    }
    entry.words = const_cast<uint8_t*>(base) + wordsAt;
    return true;
}

} // namespace

namespace {

// Entries that share words (functions inside a script) are checked
// together: each one's start begins a run of the shared words.
struct SharedWords {
    uint32_t entry;
    const char* name;
    uint32_t length;
    std::vector<uint32_t> starts;
};
// The code words of the game being loaded, checked once every chunk has
// patched them.
std::map<const uint8_t*, SharedWords> g_WordsToCheck;

int32_t FunctionIndex(const char* name)
{
    int index = -1;
    return Code_Function_Find(name, &index) && index >= 0 ? index : -1;
}

} // namespace

void Code_BeginLoad() { g_WordsToCheck.clear(); }

bool Code_CheckWords()
{
    // The calls' operands hold the indexes the function table gives, so the
    // try statement's hook and the throw are known by the function they name.
    VMCheckCalls calls;
    calls.tryHook = FunctionIndex("@@try_hook@@");
    calls.throwValue = FunctionIndex("@@throw@@");
    char why[256];
    bool good = true;
    for (const auto& [words, w] : g_WordsToCheck) {
        if (VM_CheckCode(words, w.length, w.starts.data(), w.starts.size(), calls, why, sizeof why)) continue;
        DebugConsoleOutput("Error on load\nCode entry %u (%s): %s\n", w.entry, w.name, why);
        good = false;
        break;
    }
    g_WordsToCheck.clear();
    return good;
}

int Code_Patch(const uint8_t* data, uint32_t length, const uint8_t* base)
{
    if (length < 4) return 1;
    const uint32_t count = ReadU32(data);
    if (count > (length - 4) / 4) {
        DebugConsoleOutput("Error on load\nCode chunk claims %u entries but holds only %u bytes\n", count, length);
        return 0;
    }
    char why[256];
    VM_ForgetCheckedCode();
    g_WordsToCheck.clear();
    for (uint32_t i = 0; i < count; ++i) {
        CodeEntryInfo entry;
        if (!ReadEntry(base, data, length, i, entry, why, sizeof why)) {
            DebugConsoleOutput("Error on load\n%s\n", why);
            return 0;
        }
        if (!g_SubFunctionFormat) RemapOldWords(entry.words, entry.length);
        SharedWords& w =
            g_WordsToCheck.try_emplace(entry.words, SharedWords{i, entry.name ? entry.name : "", 0, {}}).first->second;
        w.length = entry.length > w.length ? entry.length : w.length;
        w.starts.push_back(entry.startOffset);
    }
    const uint8_t* found;
    uint32_t foundLength;
    if (!g_SubFunctionFormat && FindCodeChunk(base, g_WADLength, found, foundLength)) g_CodeChunk.remapped = true;
    return 1;
}

bool Code_ReadEntry(uint32_t index, CodeEntryInfo& entry)
{
    const uint8_t* data;
    uint32_t length;
    if (!g_pWADBaseAddress || !FindCodeChunk(g_pWADBaseAddress, g_WADLength, data, length)) return false;
    char why[256];
    if (ReadEntry(g_pWADBaseAddress, data, length, index, entry, why, sizeof why)) return true;
    DebugConsoleOutput("%s\n", why);
    return false;
}

int Texture_Load(const uint8_t* data, uint32_t length, const uint8_t*)
{
    if (length < 4) return 1;
    const int32_t count = static_cast<int32_t>(ReadU32(data));
    if (count > 0 && uint32_t(count) > (length - 4) / 4) {
        DebugConsoleOutput("Error on load\nTexture chunk claims %d pages but holds only %u bytes\n", count, length);
        return 0;
    }
    MemoryManager::Free(g_pTexturePageIds);
    g_pTexturePageIds = nullptr;
    g_TexturePageCount = 0;
    if (count > 0) {
        g_pTexturePageIds = static_cast<int32_t*>(
            MemoryManager::Alloc(sizeof(int32_t) * uint64_t(count), __FILE__, __LINE__, true));
        g_TexturePageCount = count;
    }
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32(data + 4 + 4ull * uint32_t(i));
        if (!GameData_Contains(at, 28)) {
            DebugConsoleOutput("Error on load\nTexture page %d: its record at offset %u lies outside the game file\n",
                               i, at);
            return 0;
        }
        const uint8_t* r = g_pWADBaseAddress + at;
        const uint32_t flags = ReadU32(r);
        const uint32_t dataLength = ReadU32(r + 8);
        const uint32_t imageAt = ReadU32(r + 24);
        if (imageAt != 0 && !GameData_Contains(imageAt, dataLength)) {
            DebugConsoleOutput("Error on load\nTexture page %d: its %u bytes of image data at offset %u lie outside "
                               "the game file\n",
                               i, dataLength, imageAt);
            return 0;
        }
        const uint8_t* image = imageAt ? g_pWADBaseAddress + imageAt : nullptr;
        g_pTexturePageIds[i] = GR_Texture_Create(image, dataLength, false, (flags & 1) != 0);
        GR_Texture_SetPageInfo(g_pTexturePageIds[i], i, static_cast<int>(ReadU32(r + 20)),
                               static_cast<int>(ReadU32(r + 4)), static_cast<int>(ReadU32(r + 12)),
                               static_cast<int>(ReadU32(r + 16)));
    }
    TextureGroupInfo_RemapIndices(g_pTexturePageIds, count);
    TextureGroupInfo_UpdateTextureGroupIDs();

    // Texture-page entries name their page by its number in the file until here.
    if (g_pTPAGChunk) {
        const uint32_t tpagLength = ReadU32(g_pTPAGChunk - 4);  // the chunk header's length word
        const uint32_t entries = tpagLength >= 4 ? ReadU32(g_pTPAGChunk) : 0;
        if (entries > (tpagLength < 4 ? 0 : (tpagLength - 4) / 4)) {
            DebugConsoleOutput("Error on load\nTexture-page chunk claims %u entries but holds only %u bytes\n", entries,
                               tpagLength);
            return 0;
        }
        for (uint32_t i = 0; i < entries; ++i) {
            const uint32_t at = ReadU32(g_pTPAGChunk + 4 + 4ull * i);
            if (at == 0) continue;
            if (!GameData_Contains(at, kTexturePageEntrySize)) {
                DebugConsoleOutput("Error on load\nTexture-page entry %u at offset %u lies outside the game file\n", i,
                                   at);
                return 0;
            }
            uint8_t* field = g_pWADBaseAddress + at + kTexturePageTextureField;
            int16_t page;
            memcpy(&page, field, 2);
            if (page < 0 || page >= count) {
                DebugConsoleOutput("what!!!!\n");
                continue;
            }
            const int16_t id = static_cast<int16_t>(g_pTexturePageIds[page]);
            memcpy(field, &id, 2);
            // Game code may hand this entry back as a number: it is valid.
            TPE_Register(reinterpret_cast<const QXTPageEntry*>(g_pWADBaseAddress + at));
        }
    }
    return 1;
}

void CodeChunks_Free()
{
    MemoryManager::Free(g_pTexturePageIds);
    g_pTexturePageIds = nullptr;
    g_TexturePageCount = 0;
    g_CodeChunk = CodeChunkCache{};
}
