/*
 * Follows every layer tree of a UILR chunk and refuses the chunk at the first offset, text or
 * child count that does not fit the file. UILayerChunk_Check reads the root offsets and gives each
 * to one Checker, whose Node calls itself for the children. The node count is shared by all the
 * roots, so the limit holds for the whole chunk.
 */
#include "ui/UILayerChunk.h"

#include <cstring>

#include "core/ChunkWalker.h"
#include "core/WadView.h"
#include "ui/UILayerContainer.h"
#include "ui/UILayerFlex.h"

namespace {

using qb::uilayer::ReadS32;
using qb::uilayer::ReadU32;

// Offsets count from the start of the file, and 0 means "none" for texts and child entries.
class Checker {
public:
    Checker(const uint8_t* base, uint64_t length) : m_base(base), m_length(length) {}

    bool Has(uint64_t offset, uint64_t size) const { return FileRangeInside(m_length, offset, size); }
    // A text (0: none) that ends inside the file.
    bool Text(uint32_t offset, const char* what)
    {
        if (offset == 0) return true;
        if (offset < m_length && std::memchr(m_base + offset, 0, size_t(m_length - offset))) return true;
        return ChunkLoadRefused("The UILR chunk's %s text at %u does not end inside the file", what, offset);
    }

    bool Node(uint32_t offset, int32_t depth, bool root)
    {
        if (depth > kUILayerMaxDepth)
            return ChunkLoadRefused("The UILR chunk's nodes nest deeper than %d", kUILayerMaxDepth);
        // Counts visits, not distinct nodes: a child shared by two parents counts twice. This
        // bounds the work where shared offsets would multiply it, which the depth limit alone
        // would not.
        if (++m_nodes > kUILayerMaxNodes)
            return ChunkLoadRefused("The UILR chunk reaches more than %u nodes", kUILayerMaxNodes);
        if (!Has(offset, 12)) return ChunkLoadRefused("The UILR chunk's node at %u lies outside the file", offset);
        const uint8_t* n = m_base + offset;
        const int32_t kind = ReadS32(n);
        if (root && kind != kUINodeLayer) return true;  // skipped at load, unread
        switch (kind) {
        case kUINodeLayer:
            if (!root) return true;  // reported and skipped at load
            [[fallthrough]];
        case kUINodePanel: {
            const uint32_t data = ReadU32(n + 4);
            const uint32_t size = kind == kUINodeLayer ? kUILayerRecordSize : kUIPanelRecordSize;
            // The record's size depends on the kind, and must be proved to fit before its first
            // field is read as a name offset.
            if (!Has(data, size) || data == 0)
                return ChunkLoadRefused("The UILR chunk's node at %u has its data record outside the file", offset);
            if (!Text(ReadU32(m_base + data), kind == kUINodeLayer ? "layer name" : "panel name")) return false;
            const uint32_t count = ReadU32(n + 8);
            // Computed in 64 bits, because 0x40000000 children times 4 would wrap to 0 in 32 bits
            // and pass.
            if (!Has(uint64_t(offset) + 12, uint64_t(count) * 4))
                return ChunkLoadRefused("The UILR chunk's node at %u has %u children, more than the file holds",
                                        offset, count);
            for (uint32_t i = 0; i < count; ++i) {
                const uint32_t child = ReadU32(n + 12 + 4 * i);
                if (child != 0 && !Node(child, depth + 1, false)) return false;
            }
            return true;
        }
        // The whole fixed-size record is tested first, since the text offsets in the cases below
        // are read from inside it.
        case kUINodeInstance: return Record(offset, 88);
        case kUINodeSequence:
        case kUINodeSprite: return Record(offset, 84) && Text(ReadU32(n + 12), "element name");
        case kUINodeText:
            return Record(offset, 120) && Text(ReadU32(n + 12), "element name") && Text(ReadU32(n + 52), "text");
        default: return true;  // reported and skipped at load
        }
    }

private:
    bool Record(uint32_t offset, uint32_t size)
    {
        if (Has(offset, size)) return true;
        return ChunkLoadRefused("The UILR chunk's element at %u runs past the end of the file", offset);
    }

    const uint8_t* m_base;
    uint64_t m_length;
    uint32_t m_nodes = 0;
};

} // namespace

bool UILayerChunk_Check(const uint8_t* data, uint32_t length, const uint8_t* base, uint64_t fileLength)
{
    uint32_t count = 0;
    if (!ChunkOffsetCount(data, length, "UILR", "UI layers", count)) return false;
    Checker checker(base, fileLength);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = ReadU32(data + 4 + 4 * i);
        if (offset != 0 && !checker.Node(offset, 0, true)) return false;
    }
    return true;
}
