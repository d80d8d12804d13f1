/*
 * Builds vertex formats one at a time and finds them by id in a hash table of linked lists, with a
 * one-entry cache in front. VertexFormat_Begin opens the single builder, VertexFormat_AddElement
 * appends to it, and VertexFormat_End numbers the format, files it in its bucket and derives the
 * native description. The table owns the finished formats. Because the cache also remembers failed
 * lookups, adding or deleting a format must drop a cached answer for its id.
 */
#include "gfx/VertexFormat.h"

#include <cstring>

#include "gfx/VertexBatch.h"

namespace {

constexpr int kBuckets = 128;
constexpr uint32_t kGlUnsignedByte = 0x1401;
constexpr uint32_t kGlFloat = 0x1406;

struct FormatNode {
    VertexFormat* format;
    FormatNode* next;
};

FormatNode* g_buckets[kBuckets];
int32_t g_formatCount = 0;
// The last lookup, null included: the batch and the vertex writers ask for
// the same format over and over.
int32_t g_cachedId = 0;
VertexFormat* g_cachedFormat = nullptr;
bool g_cacheValid = false;

VertexFormat* g_building = nullptr;
// The mask bit the next element gets; 0 when no format is being built or all 32 bits are used.
uint32_t g_nextBit = 0;
int32_t g_creationCounter = 0;

// Works because kBuckets is a power of two: id 0x1000000 + 130 goes to bucket 2. Even the -1 of a
// buffer with no format gives a valid index, 127.
FormatNode*& Bucket(int32_t id) { return g_buckets[id & (kBuckets - 1)]; }

} // namespace

int32_t VertexFormat::GetTypeSize(int32_t type)
{
    switch (type) {
    case VERTEX_TYPE_FLOAT1: return 4;
    case VERTEX_TYPE_FLOAT2: return 8;
    case VERTEX_TYPE_FLOAT3: return 12;
    case VERTEX_TYPE_FLOAT4: return 16;
    case VERTEX_TYPE_COLOUR:
    case VERTEX_TYPE_UBYTE4: return 4;
    default: return 0;
    }
}

// Counts four-byte units, so a colour counts as 1 although the GL reads it as four bytes;
// CreateNativeVertexFormat handles that case itself.
int32_t VertexFormat::GetNumElementsInType(int32_t type) { return GetTypeSize(type) / 4; }

int32_t VertexFormat::GetElementSizeInType(int32_t type) { return GetTypeSize(type) ? 4 : 0; }

void VertexFormat::Add(qxVertexType type, qxVertexUsage usage, unsigned int bit)
{
    if (element_count >= kVertexFormatMaxElements) return;
    // Elements are packed without gaps: FLOAT3, COLOUR and FLOAT2 get offsets 0, 12 and 16 and
    // make a stride of 24.
    const int32_t offset = static_cast<int32_t>(stride);
    elements[element_count++] = {offset, type, usage, bit};
    full_mask |= bit;
    stride = static_cast<uint32_t>(offset + GetTypeSize(type));
    usage_mask |= 1u << usage;
}

// Compares the layout alone, so two formats with different ids can be equal.
bool VertexFormat::Equals(const VertexFormat* other) const
{
    if (!other || other->element_count != element_count) return false;
    for (int32_t i = 0; i < element_count; ++i) {
        const VertexElement& a = elements[i];
        const VertexElement& b = other->elements[i];
        if (a.offset != b.offset || a.type != b.type || a.usage != b.usage || a.bit != b.bit) return false;
    }
    return true;
}

VertexFormat* GetVertexFormat(int id)
{
    if (g_cacheValid && g_cachedId == id) return g_cachedFormat;
    VertexFormat* found = nullptr;
    for (FormatNode* node = Bucket(id); node; node = node->next) {
        if (node->format->id == id) {
            found = node->format;
            break;
        }
    }
    g_cachedId = id;
    g_cachedFormat = found;
    g_cacheValid = true;
    return found;
}

VertexFormatStatus VertexFormat_Begin()
{
    if (g_building) return VertexFormatStatus::AlreadyBuilding;
    g_building = new VertexFormat();
    g_nextBit = 1;
    return VertexFormatStatus::Ok;
}

VertexFormatStatus VertexFormat_AddElement(int32_t type, int32_t usage)
{
    if (type < VERTEX_TYPE_FLOAT1 || type > VERTEX_TYPE_UBYTE4) return VertexFormatStatus::IllegalType;
    if (usage < VERTEX_USAGE_POSITION || usage > VERTEX_USAGE_LAST) return VertexFormatStatus::IllegalUsage;
    if (!g_building) return VertexFormatStatus::NotBuilding;
    // Shifting the 32nd bit left leaves 0, so a 33rd element is caught here before it could be
    // added without a bit of its own.
    if (g_nextBit == 0) return VertexFormatStatus::TooManyElements;
    if (usage == 5 || usage == 6) usage = VERTEX_USAGE_TEXCOORD;
    g_building->Add(static_cast<qxVertexType>(type), static_cast<qxVertexUsage>(usage), g_nextBit);
    g_nextBit <<= 1;
    return VertexFormatStatus::Ok;
}

VertexFormatStatus VertexFormat_End(int32_t& id)
{
    if (!g_building) return VertexFormatStatus::NotBuilding;
    VertexFormat* format = g_building;
    g_building = nullptr;
    g_nextBit = 0;
    format->id = kVertexFormatIdBit | g_creationCounter++;
    Bucket(format->id) = new FormatNode{format, Bucket(format->id)};
    ++g_formatCount;
    // The id may have been asked for before it existed; the cached null would then hide the new
    // format.
    if (g_cacheValid && g_cachedId == format->id) g_cacheValid = false;
    CreateNativeVertexFormat(format);
    id = format->id;
    return VertexFormatStatus::Ok;
}

bool VertexFormat_Building() { return g_building != nullptr; }

bool VertexFormat_Delete(int32_t id)
{
    // Walking the links rather than the nodes lets the head of a bucket and a later node be
    // unlinked by the same assignment.
    for (FormatNode** link = &Bucket(id); *link; link = &(*link)->next) {
        FormatNode* node = *link;
        if (node->format->id != id) continue;
        *link = node->next;
        // Otherwise the next lookup of this id would return the freed format.
        if (g_cacheValid && g_cachedId == id) g_cacheValid = false;
        FreeVertexFormat(node->format);
        delete node->format;
        delete node;
        --g_formatCount;
        return true;
    }
    return false;
}

int32_t VertexFormat_Count() { return g_formatCount; }

void CreateNativeVertexFormat(VertexFormat* format)
{
    // Drops an earlier description, so a repeated call does not leak; a format without elements is
    // left with none.
    FreeVertexFormat(format);
    if (format->element_count == 0) return;
    auto* native = new NativeVertexElement[format->element_count];
    for (int32_t i = 0; i < format->element_count; ++i) {
        const VertexElement& e = format->elements[i];
        // Counts earlier elements of the same usage: the first texture coordinate gets 0, the
        // second 1.
        int32_t usageIndex = 0;
        for (int32_t j = 0; j < i; ++j)
            if (format->elements[j].usage == e.usage) ++usageIndex;
        const bool bytes = e.type == VERTEX_TYPE_COLOUR || e.type == VERTEX_TYPE_UBYTE4;
        // Both byte types are four unsigned bytes, but only a colour is normalised: its 255
        // reaches the shader as 1.0, while UBYTE4 keeps 255.
        native[i] = {bytes ? kGlUnsignedByte : kGlFloat, bytes ? 4 : VertexFormat::GetNumElementsInType(e.type),
                     e.type == VERTEX_TYPE_COLOUR, usageIndex};
    }
    format->native_description = native;
}

void FreeVertexFormat(VertexFormat* format)
{
    delete[] format->native_description;
    format->native_description = nullptr;
}

void VertexFormats_Clear()
{
    for (FormatNode*& head : g_buckets) {
        while (head) {
            FormatNode* node = head;
            head = node->next;
            FreeVertexFormat(node->format);
            delete node->format;
            delete node;
        }
    }
    g_formatCount = 0;
    g_cacheValid = false;
    // A format still being built is in no bucket, so the loop above does not free it.
    delete g_building;
    g_building = nullptr;
    g_nextBit = 0;
}

void FINALIZE_VertexFormats()
{
    // The batch may hold vertices of a format about to go.
    Graphics::Flush();
    VertexFormats_Clear();
}
