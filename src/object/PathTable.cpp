/*
 * Keeps paths in a vector whose positions are the indices callers hold, so deleting empties a slot
 * in place and adding or duplicating appends. Loading runs in two passes: every record is checked
 * against the game file, and only then is the old table dropped and refilled. A slot exists when
 * its path pointer is set, whatever its name holds, and the lookups and counts go by that pointer.
 */
#include "object/PathTable.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/ByteOrder.h"
#include "core/ChunkWalker.h"
#include "core/Error.h"
#include "core/WadView.h"
#include "object/Path.h"

namespace {

struct PathSlot {
    std::unique_ptr<CPath> path;
    std::string name;
};

std::vector<PathSlot> g_Paths;

bool InRange(int index) { return index >= 0 && index < int(g_Paths.size()); }

std::string NewPathName(int index)
{
    char text[32];
    std::snprintf(text, sizeof text, "__newpath%d", index);
    return text;
}

void FreeAll()
{
    g_Paths.clear();
    g_Paths.shrink_to_fit();
}

// The record at offset at, its name and its points inside the file.
bool CheckRecord(const WadView& file, uint32_t index, uint32_t at)
{
    // This check comes first because the name and count reads below rely on the whole 20-byte
    // record being inside the file.
    if (!file.Has(at, sizeof(YYPathRecord)))
        return ChunkLoadRefused("Path %u: its record at offset %u lies outside the game file", index, at);
    const uint32_t nameAt = file.U32(at);
    if (nameAt != 0 && !file.Text(nameAt))
        return ChunkLoadRefused("Path %u: its name at offset %u lies outside the game file", index, nameAt);
    const uint32_t count = file.U32(at + 16);
    // Widened to 64 bits so a huge count can't wrap: 357913942 points of 12 bytes make 4294967304,
    // which 32 bits would cut to 8 and let through.
    if (!file.Has(uint64_t(at) + sizeof(YYPathRecord), uint64_t(count) * sizeof(PathPoint)))
        return ChunkLoadRefused("Path %u: its %u points run past the end of the game file", index, count);
    return true;
}

} // namespace

void INITIALIZE_Path() { FreeAll(); }
void Path_Init() { FreeAll(); }
void Path_Quit() { FreeAll(); }

bool Path_Load(const uint8_t* data, uint32_t length, const uint8_t* base)
{
    (void)base;  // offsets are checked against the loaded game file itself
    const WadView file;
    uint32_t count = 0;
    if (!ChunkOffsetCount(data, length, "path", "paths", count)) return false;
    // Nothing is changed in this pass, so a refusal returns with the table as it was before the
    // call.
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32(data + 4 + 4 * i);
        if (at != 0 && !CheckRecord(file, i, at)) return false;
    }
    FreeAll();
    g_Paths.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        // The offsets follow the 4-byte count, so slot 2 is read from byte 12; a zero leaves the
        // slot empty but still uses up its index.
        const uint32_t at = ReadU32(data + 4 + 4 * i);
        if (at == 0) continue;
        const auto* record = reinterpret_cast<const YYPathRecord*>(file.At(at));
        auto path = std::make_unique<CPath>();
        path->LoadFromChunk(record);
        g_Paths[i].path = std::move(path);
        g_Paths[i].name = record->name ? file.Text(record->name) : "";
    }
    return true;
}

int Path_Number() { return int(g_Paths.size()); }
bool Path_Exists(int index) { return InRange(index) && g_Paths[size_t(index)].path; }
CPath* Path_Data(int index) { return InRange(index) ? g_Paths[size_t(index)].path.get() : nullptr; }

// The text belongs to the slot's string, so the pointer may go stale once the slot is deleted or
// the vector grows.
const char* Path_Name(int index)
{
    return Path_Exists(index) ? g_Paths[size_t(index)].name.c_str() : "<undefined>";
}

int Path_Find(const char* name)
{
    if (!name) return -1;
    for (size_t i = 0; i < g_Paths.size(); ++i)
        if (g_Paths[i].path && g_Paths[i].name == name) return int(i);
    return -1;
}

void Path_List(std::vector<int>& out)
{
    for (size_t i = 0; i < g_Paths.size(); ++i)
        if (g_Paths[i].path) out.push_back(int(i));
}

int CountPaths()
{
    int count = 0;
    for (const PathSlot& slot : g_Paths) count += slot.path ? 1 : 0;
    return count;
}

int Path_Add()
{
    const int index = int(g_Paths.size());
    g_Paths.push_back({std::make_unique<CPath>(), NewPathName(index)});
    return index;
}

bool Path_Delete(int index)
{
    if (!Path_Exists(index)) return false;
    // Assigning an empty slot frees the path and clears the name while later paths keep their
    // indices.
    g_Paths[size_t(index)] = {};
    return true;
}

int Path_Duplicate(int index)
{
    if (!Path_Exists(index)) return -1;
    auto copy = std::make_unique<CPath>();
    copy->Assign(*g_Paths[size_t(index)].path);
    // Taken before the push, so the index and the generated name agree: with 7 slots the copy is
    // "__newpath7" at index 7.
    const int added = int(g_Paths.size());
    g_Paths.push_back({std::move(copy), NewPathName(added)});
    return added;
}

bool Path_Assign(int destination, int source)
{
    // The source is tested first, so assigning an empty slot to itself just returns false without
    // raising the error.
    if (!Path_Exists(source) || !InRange(destination)) return false;
    if (destination == source) {
        QXError("ERROR: Can not assign a path to itself!");
        return false;
    }
    PathSlot& slot = g_Paths[size_t(destination)];
    if (!slot.path) slot.path = std::make_unique<CPath>();
    slot.path->Assign(*g_Paths[size_t(source)].path);
    return true;
}
