/*
 * Remembers which code entry each chunk instance node was given, and later turns that into the
 * debugger's list of creation codes. Building elements fills the shared map; the writer then walks
 * the kept chunk from the layer roots down through nested panels and looks up every instance node
 * it meets. The list can therefore only name nodes noted since the map was last cleared, so it has
 * to be written after the layers are built.
 */
#include "ui/UILayerDebugData.h"

#include <cstring>
#include <unordered_map>

#include "data/Buffer.h"
#include "ui/UILayerContainer.h"
#include "ui/UILayerFlex.h"
#include "ui/UILayers.h"
#include "vm/Code.h"
#include "vm/VMBuffer.h"

namespace {

// Chunk node to code entry; a node that several parents share keeps the
// entry of its first element.
std::unordered_map<const uint8_t*, int32_t>& NotedCreationCodes()
{
    static std::unordered_map<const uint8_t*, int32_t> entries;
    return entries;
}

struct CreationCodeWriter {
    Buffer_Standard* buffer;
    const uint8_t* base;
    int32_t firstName;
    const char* (*instanceName)(uint32_t);
    // Counts finished records only. It is also the step added to firstName, so a skipped node uses
    // up no instance name.
    uint32_t count = 0;

    void WriteText(const char* text)
    {
        // The replacement is written like any other name: length 7, then six characters and the
        // zero.
        if (!text) text = "<null>";
        const uint32_t length = uint32_t(std::strlen(text));
        buffer->WriteU32(length + 1);
        buffer->Write(text, 1, uint64_t(length) + 1);
    }

    // The chunk was checked at load: its nodes lie inside the file and nest
    // no deeper than the check allows.
    void Node(const uint8_t* node)
    {
        const int32_t kind = qb::uilayer::ReadS32(node);
        if (kind == kUINodePanel) {
            Children(node);
            return;
        }
        if (kind != kUINodeInstance) return;
        const int32_t object = qb::uilayer::ReadS32(node + 20);
        const auto found = NotedCreationCodes().find(node);
        const CCode* code = found != NotedCreationCodes().end() ? Code_GetEntry(found->second) : nullptr;
        // This test comes before the first write, so a skipped node leaves no half record behind.
        if (object < 0 || !code || code->m_index == -1) return;
        buffer->WriteU32(uint32_t(code->m_index));
        buffer->WriteU64(code->m_pVM ? uint64_t(reinterpret_cast<uintptr_t>(code->m_pVM->m_pBuffer)) : 0);
        WriteText(instanceName ? instanceName(uint32_t(firstName) + count) : nullptr);
        buffer->WriteU32(uint32_t(object));
        ++count;
    }

    void Children(const uint8_t* node)
    {
        const uint32_t n = qb::uilayer::ReadU32(node + 8);
        for (uint32_t i = 0; i < n; ++i)
            if (const uint32_t offset = qb::uilayer::ReadU32(node + 12 + 4 * i)) Node(base + offset);
    }
};

} // namespace

// emplace keeps an entry already stored under the same address, so the map must be cleared before
// rebuilt layers can note new entries for the same nodes.
void UILayers_NoteInstCreationCode(const uint8_t* node, int32_t entry) { NotedCreationCodes().emplace(node, entry); }

void UILayers_ForgetInstCreationCodes() { NotedCreationCodes().clear(); }

void UILayers_WriteInstCreationCodeDebugData(Buffer_Standard* buffer, int32_t base,
                                             const char* (*instanceName)(uint32_t))
{
    if (!buffer) return;
    const uint8_t* chunkBase = nullptr;
    const uint8_t* chunk = UILayers_KeptChunk(&chunkBase);
    if (!chunk) {
        buffer->WriteU32(0);
        return;
    }
    const uint32_t countAt = buffer->Position();
    buffer->WriteU32(0);
    CreationCodeWriter writer{buffer, chunkBase, base, instanceName};
    const uint32_t roots = qb::uilayer::ReadU32(chunk);
    for (uint32_t i = 0; i < roots; ++i) {
        const uint32_t offset = qb::uilayer::ReadU32(chunk + 4 + 4 * i);
        if (offset == 0) continue;
        const uint8_t* root = chunkBase + offset;
        if (qb::uilayer::ReadS32(root) == kUINodeLayer) writer.Children(root);
    }
    const uint32_t end = buffer->Position();
    // The count is known only after the walk, so it replaces the 0 written first; seeking back to
    // the end lets later writes follow the records instead of overwriting them.
    buffer->Seek(eBuffer_Start, int32_t(countAt));
    buffer->WriteU32(writer.count);
    buffer->Seek(eBuffer_Start, int32_t(end));
}
