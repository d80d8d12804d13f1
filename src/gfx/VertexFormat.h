// Vertex formats: ordered lists of (type, usage) elements that game code
// builds with begin / add / end and names by id. Ids carry bit 24, which
// tells them apart from the batch's built-in vertex layouts; the creation
// counter never goes back, so an id is never reused during a run.
#pragma once

#include <cstdint>

enum qxVertexType : int32_t {
    VERTEX_TYPE_FLOAT1 = 1,
    VERTEX_TYPE_FLOAT2 = 2,
    VERTEX_TYPE_FLOAT3 = 3,
    VERTEX_TYPE_FLOAT4 = 4,
    VERTEX_TYPE_COLOUR = 5,
    VERTEX_TYPE_UBYTE4 = 6,
};

enum qxVertexUsage : int32_t {
    VERTEX_USAGE_POSITION = 1,
    VERTEX_USAGE_COLOUR = 2,
    VERTEX_USAGE_NORMAL = 3,
    VERTEX_USAGE_TEXCOORD = 4,
    VERTEX_USAGE_LAST = 14,
};

constexpr int32_t kVertexFormatIdBit = 0x1000000;
constexpr int32_t kVertexFormatMaxElements = 32;

struct VertexElement {
    int32_t offset;
    int32_t type;
    int32_t usage;
    uint32_t bit;
};

// How the back end hands one element to the GL: component type, component
// count, normalised, and the element's place among those of its usage.
struct NativeVertexElement {
    uint32_t glType;
    int32_t components;
    bool normalised;
    int32_t usageIndex;
};

struct VertexFormat {
    int32_t id = 0;
    int32_t element_count = 0;
    VertexElement elements[kVertexFormatMaxElements] = {};
    NativeVertexElement* native_description = nullptr;
    uint32_t full_mask = 0;
    uint32_t stride = 0;
    uint32_t usage_mask = 0;

    void Add(qxVertexType type, qxVertexUsage usage, unsigned int bit);
    bool Equals(const VertexFormat* other) const;
    static int32_t GetTypeSize(int32_t type);
    static int32_t GetNumElementsInType(int32_t type);
    static int32_t GetElementSizeInType(int32_t type);
};

// The format with that id, or null.
VertexFormat* GetVertexFormat(int id);

enum class VertexFormatStatus {
    Ok,
    AlreadyBuilding,  // begin while another format is being built
    NotBuilding,      // add or end without begin
    TooManyElements,  // the 33rd element
    IllegalType,
    IllegalUsage,
};

// The builder. A refused call leaves the builder as it was.
VertexFormatStatus VertexFormat_Begin();
// Usages 5 and 6 are stored as texture coordinates.
VertexFormatStatus VertexFormat_AddElement(int32_t type, int32_t usage);
VertexFormatStatus VertexFormat_End(int32_t& id);
bool VertexFormat_Building();

// Frees the format and its native description; false for an unknown id.
bool VertexFormat_Delete(int32_t id);
int32_t VertexFormat_Count();

void CreateNativeVertexFormat(VertexFormat* format);
void FreeVertexFormat(VertexFormat* format);

// Shut-down and restart: every format freed, the builder dropped. The
// creation counter is kept, so no id of this run comes back.
void VertexFormats_Clear();
// The same at shut-down.
void FINALIZE_VertexFormats();
