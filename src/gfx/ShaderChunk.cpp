// The "SHDR" reader. Entry records must lie inside the chunk and every text
// or data block they name inside the game file: a damaged chunk is refused
// with the reason instead of being read outside the file.
#include <cstdint>

#include <cstdio>

#include "core/ByteOrder.h"
#include "core/ChunkWalker.h"
#include "core/Console.h"
#include "core/WadView.h"
#include "gfx/Shader.h"

namespace {

constexpr uint32_t kEntryFixedSize = 44;  // name, type, 8 sources, attribute count
// Bit 31 of the type word says that an extension follows the attribute names.
constexpr uint32_t kExtensionFlag = 0x80000000u;

// Entry records lie inside the chunk; texts they name may lie anywhere in the file.
struct ChunkRange {
    uint64_t begin;
    uint64_t end;
    // The first test keeps offset - begin from wrapping round, since both are unsigned.
    bool Holds(uint64_t offset, uint64_t size) const { return offset >= begin && FileRangeInside(end - begin, offset - begin, size); }
};

// An offset of 0 means no text and succeeds with null; false is kept for a non-zero offset at
// which the file view finds no text.
bool ReadText(const WadView& file, uint32_t offset, const char*& text)
{
    text = nullptr;
    if (offset == 0) return true;
    text = file.Text(offset);
    return text != nullptr;
}

bool Refuse(uint32_t slot, const char* format, uint32_t value)
{
    // Deletes the shader being read too, since it is already in the table; callers must return at
    // once and not touch it.
    Shader_FreeAll();
    char reason[160];
    snprintf(reason, sizeof reason, format, value);
    return ChunkLoadRefused("Shader %u: %s", slot, reason);
}

// Reads one record front to back, testing each part against the chunk before reading it. With 2
// attribute names, the names start at at + 44, the version at at + 52, and the four blocks take at
// + 56 to at + 87.
bool ReadEntry(const WadView& file, const ChunkRange& chunk, uint32_t slot, uint32_t at, Shader* shader)
{
    if (!chunk.Holds(at, kEntryFixedSize)) return Refuse(slot, "its record at offset %u lies outside the shader chunk", at);
    const uint8_t* r = file.At(at);
    if (!ReadText(file, ReadU32(r), shader->name)) return Refuse(slot, "its name at offset %u lies outside the game file", ReadU32(r));
    const uint32_t type = ReadU32(r + 4);
    shader->type = int32_t(type & ~kExtensionFlag);
    for (int i = 0; i < kShaderSourceCount; ++i) {
        const uint32_t source = ReadU32(r + 8 + 4 * uint32_t(i));
        if (!ReadText(file, source, shader->sources[i]))
            return Refuse(slot, "a source at offset %u lies outside the game file", source);
    }
    const uint32_t count = ReadU32(r + 40);
    const uint64_t namesAt = uint64_t(at) + kEntryFixedSize;
    // Tested before the resize, so a damaged count cannot ask for a huge array; the product is
    // 64-bit and cannot wrap.
    if (!chunk.Holds(namesAt, uint64_t(count) * 4))
        return Refuse(slot, "its %u attribute names run past the end of the shader chunk", count);
    shader->attribute_names.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t name = ReadU32(file.At(uint32_t(namesAt + 4 * i)));
        if (!ReadText(file, name, shader->attribute_names[i]))
            return Refuse(slot, "an attribute name at offset %u lies outside the game file", name);
    }
    if (!(type & kExtensionFlag)) return true;
    const uint64_t versionAt = namesAt + uint64_t(count) * 4;
    if (!chunk.Holds(versionAt, 4)) return Refuse(slot, "its extension at offset %u lies outside the shader chunk", uint32_t(versionAt));
    // Compared as signed, so 0 and values with the top bit set also mean no data blocks.
    if (int32_t(ReadU32(file.At(uint32_t(versionAt)))) < 1) return true;
    const uint64_t blocksAt = versionAt + 4;
    if (!chunk.Holds(blocksAt, 8 * kShaderBlockCount))
        return Refuse(slot, "its data blocks at offset %u lie outside the shader chunk", uint32_t(blocksAt));
    for (int i = 0; i < kShaderBlockCount; ++i) {
        const uint8_t* b = file.At(uint32_t(blocksAt + 8 * uint32_t(i)));
        const uint32_t offset = ReadU32(b);
        const uint32_t length = ReadU32(b + 4);
        // An unused block stays null with length 0, whatever length the record gives.
        if (offset == 0) continue;
        if (!file.Has(offset, length)) return Refuse(slot, "a data block at offset %u lies outside the game file", offset);
        shader->blocks[i] = {file.At(offset), length};
    }
    return true;
}

} // namespace

bool Shader_Load(const uint8_t* data, uint32_t length, const uint8_t* base)
{
    Shader_FreeAll();
    (void)base;  // the file view below is the loaded game file itself
    const WadView file;
    // Record offsets count from the start of the file, so the chunk's bounds are put in the same
    // terms.
    const uint32_t start = file.OffsetOf(data);
    const ChunkRange chunk{start, uint64_t(start) + length};
    uint32_t count = 0;
    if (!ChunkOffsetCount(data, length, "shader", "shaders", count)) return false;
    g_Shaders.assign(count, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32(data + 4 + 4 * i);
        // The slot stays empty, so later shaders keep their index.
        if (at == 0) continue;
        auto* shader = new Shader();
        shader->index = int32_t(i);
        // Stored before it is read, so that a refusal frees it with the rest.
        g_Shaders[i] = shader;
        if (!ReadEntry(file, chunk, i, at, shader)) return false;
    }
    // Built only once the whole chunk is known to be sound.
    for (Shader* shader : g_Shaders) {
        // A shader that fails to build stays in the table with its error, and the load still
        // succeeds; the generic text is for failures that gave no reason.
        if (!shader || Shader_Setup(shader) || shader->error) continue;
        DebugConsoleOutput("Invalid shader (is it marked as incompatible type for this target?) \"%s\":\n",
                           shader->name ? shader->name : "");
        shader->error = "Invalid shader";
    }
    return true;
}
