/*
 * Loads the debug side file into one block and answers lookups from it without copying.
 * DebugFile_Load walks the chunks, and ReadChunk keeps a count and a pointer into the block for
 * each DBGI, SCPT and INST table. The lookups by index follow offsets counted from the start of
 * the file and give null where one leads outside it. The pointers they return belong to the block,
 * so they die with the next DebugFile_Load or DebugFile_Free.
 */
#include "runner/DebugFile.h"

#include <cstring>
#include <string>

#include "core/ByteOrder.h"
#include "core/ChunkWalker.h"
#include "core/Console.h"
#include "core/LoadSave.h"
#include "core/MemoryManager.h"
#include "core/WadView.h"

namespace {

uint8_t* g_pFile = nullptr;
uint32_t g_Length = 0;

// DBGI: a slot per code index, and the record offsets the slots select.
uint32_t g_SlotCount = 0;
const uint8_t* g_pSlots = nullptr;
uint32_t g_RecordCount = 0;
const uint8_t* g_pRecordOffsets = nullptr;
// SCPT: per code index, the offset of a word holding the source text's offset.
uint32_t g_SourceCount = 0;
const uint8_t* g_pSourceOffsets = nullptr;
bool g_HasSourceTable = false;
// INST
uint32_t g_InstanceNameCount = 0;
const uint8_t* g_pInstanceNames = nullptr;


bool Inside(uint64_t offset, uint64_t size) { return FileRangeInside(g_Length, offset, size); }



// A u32 count at *at followed by count words, inside [at, end): advances at.
bool ReadTable(const uint8_t*& at, const uint8_t* end, uint32_t& count, const uint8_t*& words)
{
    if (end - at < 4) return false;
    const uint32_t n = ReadU32(at);
    // Dividing what is left, rather than multiplying the count, keeps a huge count from
    // overflowing the test. With 12 bytes left a count of 2 fits, as (12 - 4) / 4 is 2, and at
    // moves on by 12; a count of 3 fails and leaves at, count and words untouched.
    if (n > uint64_t(end - at - 4) / 4) return false;
    count = n;
    words = at + 4;
    at += 4 + 4ull * n;
    return true;
}

void ReadChunk(const ChunkInfo& chunk)
{
    const uint8_t* at = chunk.data;
    const uint8_t* end = chunk.data + chunk.length;
    switch (chunk.tag) {
    case ChunkTag("DBGI"):
        // The two tables lie back to back: the first call moves at to the start of the second. If
        // either fails, both counts become 0, so GetDebugInfo rejects every index.
        if (!ReadTable(at, end, g_SlotCount, g_pSlots) || !ReadTable(at, end, g_RecordCount, g_pRecordOffsets)) {
            g_SlotCount = g_RecordCount = 0;
            DebugConsoleOutput("Debug file: DBGI tables run past their chunk; ignored\n");
        }
        break;
    case ChunkTag("SCPT"):
        if (ReadTable(at, end, g_SourceCount, g_pSourceOffsets)) {
            g_HasSourceTable = true;
        } else {
            g_SourceCount = 0;
            DebugConsoleOutput("Debug file: SCPT table runs past its chunk; ignored\n");
        }
        break;
    case ChunkTag("INST"):
        if (chunk.length >= 4) {
            g_InstanceNameCount = ReadU32(at);
            g_pInstanceNames = at + 4;
        }
        break;
    default:
        break;
    }
}

} // namespace

void DebugFile_Free()
{
    MemoryManager::Free(g_pFile);
    g_pFile = nullptr;
    g_Length = 0;
    g_SlotCount = g_RecordCount = g_SourceCount = g_InstanceNameCount = 0;
    g_pSlots = g_pRecordOffsets = g_pSourceOffsets = g_pInstanceNames = nullptr;
    g_HasSourceTable = false;
}

void DebugFile_Load(const char* gamePath)
{
    // Clearing first means that each early return below leaves nothing of an earlier game's
    // tables.
    DebugFile_Free();
    if (!gamePath) return;
    std::string path = gamePath;
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos) return;
    // Only the part from the last dot on is replaced: "data/game.win" becomes "data/game.qxdebug".
    path.replace(dot, std::string::npos, ".qxdebug");
    if (!LoadSave::BundleFileExists(path.c_str())) return;
    uint32_t length = 0;
    char* file = LoadSave::ReadBundleFile(path.c_str(), &length);
    if (!file) return;
    g_pFile = reinterpret_cast<uint8_t*>(file);
    g_Length = length;
    ChunkWalker walker(g_pFile, g_Length);
    if (!walker.HeaderOk() || g_Length <= 8) {
        DebugConsoleOutput("Debug file %s has a wrong length word; no debug information\n", path.c_str());
        DebugFile_Free();
        return;
    }
    ChunkInfo chunk;
    while (walker.Next(chunk)) {
        StartupConsoleOutput("Process Chunk: %s   %d\n", ChunkTagText(chunk.tag).c_str(), static_cast<int>(chunk.length));
        if (chunk.length == 0) continue;
        ReadChunk(chunk);
    }
    // Tables read before the damage stay in use.
    if (walker.Failed()) DebugConsoleOutput("Debug file %s is damaged: %s\n", path.c_str(), walker.Error().c_str());
}

bool DebugFile_HasSourceTable() { return g_HasSourceTable; }

const char* DebugFile_SourceText(uint32_t codeIndex)
{
    if (!g_pFile || codeIndex >= g_SourceCount) return nullptr;
    // Two hops: the table entry gives the place of a word, and that word gives the place of the
    // text. An offset of 0 at either hop means there is no text.
    const uint32_t holder = ReadU32(g_pSourceOffsets + 4ull * codeIndex);
    if (holder == 0 || !Inside(holder, 4)) return nullptr;
    const uint32_t text = ReadU32(g_pFile + holder);
    if (text == 0 || !Inside(text, 1)) return nullptr;
    const char* p = reinterpret_cast<const char*>(g_pFile + text);
    return memchr(p, '\0', g_Length - text) ? p : nullptr;
}

const uint8_t* GetDebugInfo(int codeIndex)
{
    if (!g_pFile || codeIndex < 0 || uint32_t(codeIndex) >= g_SlotCount) return nullptr;
    // Read as signed, so a slot of 0xFFFFFFFF is -1 and selects no record.
    const int32_t slot = static_cast<int32_t>(ReadU32(g_pSlots + 4ull * uint32_t(codeIndex)));
    if (slot < 0 || uint32_t(slot) >= g_RecordCount) return nullptr;
    const uint32_t offset = ReadU32(g_pRecordOffsets + 4ull * uint32_t(slot));
    if (offset == 0 || !Inside(offset, 4)) return nullptr;
    const uint32_t words = ReadU32(g_pFile + offset);
    // Summed in 64 bits so that a large count cannot wrap round and pass. A record at 100 with 3
    // words needs bytes 104 to 115 inside the file.
    if (!Inside(offset + 4ull, 4ull * words)) return nullptr;
    return g_pFile + offset;
}

uint32_t DebugFile_InstanceNameCount() { return g_InstanceNameCount; }
const uint8_t* DebugFile_InstanceNames() { return g_pInstanceNames; }

const char* DebugFile_InstanceName(uint32_t k)
{
    if (!g_pFile || !g_pInstanceNames || k >= g_InstanceNameCount) return nullptr;
    // The INST count is kept as read from the chunk, so the entry's own place in the file is
    // tested here before it is read.
    const uint64_t entry = uint64_t(g_pInstanceNames - g_pFile) + 4ull * k;
    if (!Inside(entry, 4)) return nullptr;
    const uint32_t text = ReadU32(g_pFile + entry);
    if (text == 0 || !Inside(text, 1)) return nullptr;
    const char* p = reinterpret_cast<const char*>(g_pFile + text);
    return memchr(p, '\0', g_Length - text) ? p : nullptr;
}

const uint8_t* DebugFile_Bytes(uint32_t* length)
{
    if (length) *length = g_pFile ? g_Length : 0;
    return g_pFile;
}
