// The shapes of vector sprites: triangulated when the game was built, kept
// here as fill styles, line colours and indexed triangle lists that the
// shape drawer transforms, colours and draws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class CSprite;
struct VectorShapeCacheGroup;

enum { VECTOR_FILL_SOLID = 1, VECTOR_FILL_GRADIENT = 2, VECTOR_FILL_BITMAP = 3 };

struct Vector_FillStyle {
    int32_t type = 0;
};

struct Vector_SolidFillStyleData : Vector_FillStyle {
    uint32_t colour = 0;
};

struct Vector_GradientRecord {
    int32_t ratio;  // 0..255
    uint32_t colour;
};

struct Vector_GradientFillStyleData : Vector_FillStyle {
    int32_t gradientKind = 0;  // 0 linear, 1 radial
    int32_t pageEntry = -1;
    float matrix[16] = {};
    std::vector<Vector_GradientRecord> records;
    int32_t textureId = -1;
    void* texture = nullptr;
};

struct Vector_BitmapFillStyleData : Vector_FillStyle {
    int32_t mode = 0;
    int32_t bitmapId = 0;
    int32_t bitmapIndex = -1;  // among the SWF items once resolved
    float matrix[16] = {};
};

struct Vector_GeometryRecord {
    int32_t head0 = 0;        // kept, not drawn
    int32_t fillStyle = -1;   // index into the sub-shape's fill styles
    int32_t lineStyle = -1;   // index into its line colours
    std::vector<float> points;          // x, y pairs
    std::vector<uint32_t> colours;      // one per point, or none
    std::vector<uint16_t> pairs;        // kept, not drawn
    std::vector<uint16_t> triangles;    // three point indices each
    std::vector<float> linePoints;
    std::vector<uint16_t> lineTriangles;
    std::vector<uint16_t> fillEdges;    // two point indices each
    std::vector<float> fillAA;          // one offset x, y per point
    std::vector<uint16_t> lineEdges;
    std::vector<float> lineAA;

    int numPoints() const { return int(points.size() / 2); }
    int numTriangles() const { return int(triangles.size() / 3); }
    int numLinePoints() const { return int(linePoints.size() / 2); }
    int numLineTriangles() const { return int(lineTriangles.size() / 3); }
    int numFillEdges() const { return int(fillEdges.size() / 2); }
    int numLineEdges() const { return int(lineEdges.size() / 2); }
};

struct Vector_SubShape {
    std::vector<Vector_GeometryRecord> records;
    std::vector<Vector_FillStyle*> fillStyles;  // an unknown type leaves a null slot
    std::vector<uint32_t> lineColours;

    Vector_SubShape() = default;
    Vector_SubShape(Vector_SubShape&& other) noexcept;
    Vector_SubShape& operator=(Vector_SubShape&&) = delete;
    Vector_SubShape(const Vector_SubShape&) = delete;
    ~Vector_SubShape();
    // The style of a record's fill: null when there is none.
    const Vector_FillStyle* FillOf(const Vector_GeometryRecord& r) const
    {
        return r.fillStyle >= 0 && size_t(r.fillStyle) < fillStyles.size() ? fillStyles[size_t(r.fillStyle)]
                                                                              : nullptr;
    }
};

struct Vector_Shape {
    std::vector<Vector_SubShape> subShapes;
    float minX = 0, maxX = 0, minY = 0, maxY = 0;
    int32_t numVerts = 0;     // without anti-aliasing
    int32_t numAAVerts = 0;   // with the anti-aliased fringe
    bool textured = false;    // a drawn fill samples a texture: never cached
    std::vector<VectorShapeCacheGroup*> cacheGroups;  // null-free; empty until first cached draw

    Vector_Shape() = default;
    Vector_Shape(const Vector_Shape&) = delete;
    Vector_Shape& operator=(const Vector_Shape&) = delete;
    ~Vector_Shape() { FreeCache(); }
    // Deletes the shape's groups; their built entries stay counted in the
    // cache, orphaned, until pruning frees them.
    void FreeCache();
};

// The most points a geometry record may draw (the scratch buffers' size).
constexpr int kVectorMaxVerts = 65536;

// Reads a vector data block of the given byte length. Every count, index
// and nesting is checked; damaged data returns false with the reason in
// error (the sprite keeps nothing of it).
bool Vector_ReadShapes(CSprite& sprite, const uint8_t* data, uint64_t length, int version, char* error,
                       size_t errorSize);
void Vector_FreeShapes(CSprite& sprite);
const Vector_Shape* Vector_FrameShape(const CSprite& sprite, int frame);

// Builds one collision mask per run-length block over the sprite's box
// (only for precise collisions), freeing masks built before.
void Vector_SetupCollisionMasks(CSprite& sprite, const std::pair<const uint8_t*, int32_t>* runs, int32_t count);

// Drawing helpers shared by vector and SWF sprites.
void Vector_MultiplyMatrix(const float a[16], const float b[16], float out[16]);
// The anti-alias fringe scale for a shape matrix under the world transform.
float Vector_AAScale(const float matrix[16], float extraScale);
// alpha in the top byte over the colour's low 24 bits.
uint32_t Vector_ColourWord(unsigned int colour, float alpha);
// Row-vector matrix: minus the origin, scaled, rotated by the angle in
// degrees, then moved to (x, y).
void Vector_SpriteMatrix(float m[16], float xorigin, float yorigin, float x, float y, float xscale, float yscale,
                         float angle);

// Saves the sampler and render states the shape drawers change and puts
// them back when it goes.
class VectorDrawStates {
public:
    VectorDrawStates();
    ~VectorDrawStates();
    VectorDrawStates(const VectorDrawStates&) = delete;
    VectorDrawStates& operator=(const VectorDrawStates&) = delete;
    uint32_t Saved(int renderState) const;

private:
    uint32_t m_address[2];
    uint32_t m_render[6];
};

// The colour of a gradient at position 0..255.
uint32_t Vector_SampleGradient(const Vector_GradientFillStyleData& gradient, int position);
// Makes the gradient's own texture: 256 x 1 for a linear gradient, 64 x 64
// for a radial one (position 0 at the centre texel); other kinds get none.
void Vector_SetupGradientTexture(Vector_GradientFillStyleData& gradient);
