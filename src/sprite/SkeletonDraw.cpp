// Turning a posed skeleton into triangles for the vertex batch: region and
// mesh attachments in draw order with their slot's colour and blend mode,
// premultiplied pages, the dark colour of two-colour tinting for a shader
// that asks for it, and clipping attachments; and the outline of a pose's
// bounding boxes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/MathConstants.h"
#include "core/PageEntry.h"
#include "gfx/GraphicsMatrices.h"
#include "gfx/Primitives.h"
#include "gfx/RenderStates.h"
#include "gfx/Shader.h"
#include "gfx/TexturePage.h"
#include "gfx/VertexBatch.h"
#include "sprite/SkeletonSprite.h"
#include "sprite/skeleton/SkeletonBounds.h"
#include "sprite/skeleton/SkeletonClipping.h"

namespace {

// Render states of the colour and alpha blend factors.
enum { kSrcBlend = 6, kDestBlend = 7, kSrcBlendAlpha = 34, kDestBlendAlpha = 35 };
// Blend factors.
enum { kBlendOne = 2, kBlendInvSrcColour = 4, kBlendSrcAlpha = 5, kBlendInvSrcAlpha = 6, kBlendDestColour = 9 };

// When on, slots draw with the factors of their own blend mode, and DrawSkeleton puts the caller's
// four blend states back at the end.
bool g_blendModes = false;
// Takes effect while g_blendModes is off: premultiplied pages may then switch the source factor,
// provided the caller's states are ordinary alpha blending. A special blend set by the caller is
// left alone.
bool g_blendOverride = true;

// The shader last seen while drawing and its dark-colour uniform.
struct TintBlack {
    // Compared by address: a different pending shader makes DrawSkeleton look the uniform up again
    // and send its values afresh.
    const Shader* shader = nullptr;
    int handle = -1;
    // The values last uploaded, kept so that neighbouring slots with the same dark colour do not
    // break the batch.
    float sent[4] = {0, 0, 0, 0};
};
TintBlack g_tintBlack;

// Written straight into the memory Graphics::AllocVerts hands out, so its size has to match the
// layout requested there.
struct SkeletonVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(SkeletonVertex) == kLayoutTextured, "skeleton vertices are textured vertices");

// World vertices of the slot being drawn; only grows.
std::vector<float>& WorldScratch()
{
    // Shared by every skeleton drawn and kept between calls to save allocations. The next slot
    // overwrites it, and a resize may move its data, so pointers into it are taken after the
    // resize.
    static std::vector<float> scratch;
    return scratch;
}

// Two triangles over the region's four corners, sharing the edge between corners 0 and 2.
constexpr unsigned short kQuadTriangles[6] = {0, 1, 2, 2, 3, 0};

uint32_t Channel(float v)
{
    // Clamped before the conversion, because a float outside the target's range has no defined
    // integer value. The fraction is dropped: 0.5 gives 127.5 and so 127, while 1.2 gives 306 and
    // so 255.
    const float c = v * 255.0f;
    return c <= 0.0f ? 0u : c >= 255.0f ? 255u : uint32_t(c);
}

struct BlendFactors {
    uint32_t source, destination;
};

BlendFactors FactorsOf(int mode, bool premultiplied)
{
    // A premultiplied page already holds colour times alpha, so normal and additive take it with a
    // source factor of one; source alpha would apply the alpha twice and darken soft edges.
    // Multiply and screen use the same factors for both kinds of page.
    switch (mode) {
    case SP_BLEND_MODE_NORMAL: return premultiplied ? BlendFactors{kBlendOne, kBlendInvSrcAlpha}
                                                    : BlendFactors{kBlendSrcAlpha, kBlendInvSrcAlpha};
    case SP_BLEND_MODE_ADDITIVE: return premultiplied ? BlendFactors{kBlendOne, kBlendOne} : BlendFactors{kBlendSrcAlpha, kBlendOne};
    case SP_BLEND_MODE_MULTIPLY: return {kBlendDestColour, kBlendInvSrcAlpha};
    case SP_BLEND_MODE_SCREEN: return {kBlendOne, kBlendInvSrcColour};
    default: return {kBlendSrcAlpha, kBlendInvSrcAlpha};
    }
}

void SetBlend(uint32_t source, uint32_t destination)
{
    // Colour and alpha factors are separate states and are kept equal here, which is why
    // DrawSkeleton saves and restores four values rather than two.
    g_States.SetRenderState(kSrcBlend, source);
    g_States.SetRenderState(kSrcBlendAlpha, source);
    g_States.SetRenderState(kDestBlend, destination);
    g_States.SetRenderState(kDestBlendAlpha, destination);
}

// The texture an atlas page draws with and, for a page entry, where the
// entry sits on it: the atlas's coordinates are the page's own.
struct PageTexture {
    RTexture* texture = nullptr;
    float u0 = 0, v0 = 0, du = 1, dv = 1;
};

PageTexture TextureOfPage(const spAtlasPage* page)
{
    PageTexture out;
    // A page without a renderer object, with a negative id or without a loaded texture yields a
    // null texture, and DrawSkeleton then emits no vertices for the slot.
    const auto* object = page ? static_cast<const SkeletonPageTexture*>(page->rendererObject) : nullptr;
    if (!object) return out;
    const int id = object->entry ? object->entry->tp : object->textureId;
    if (id < 0) return out;
    RTexture* t = GR_Texture_Get(id, false, false, false, true);
    if (!t || !t->texture) return out;
    out.texture = t;
    if (const QXTPageEntry* e = object->entry) {
        // Maps the entry's pixels to texture coordinates. With x = 64, w = 128 and a texelWidth of
        // 1/512, u0 is 0.125 and du is 0.25, so an atlas u of 0.5 lands at 0.125 + 0.5 * 0.25 =
        // 0.25.
        out.u0 = float(e->x) * t->texelWidth;
        out.v0 = float(e->y) * t->texelHeight;
        out.du = float(e->w) * t->texelWidth;
        out.dv = float(e->h) * t->texelHeight;
    }
    return out;
}

}  // namespace

void Skeleton_SetBlendModes(bool on) { g_blendModes = on; }
bool Skeleton_BlendModes() { return g_blendModes; }
void Skeleton_SetBlendOverride(bool on) { g_blendOverride = on; }
bool Skeleton_BlendOverride() { return g_blendOverride; }

void CSkeletonSprite::DrawSkeleton(spSkeleton* skeleton, float x, float y, unsigned int colour, float alpha,
                                   float angle)
{
    if (!skeleton) return;
    // 1. Blend states kept, and whether they are put back at the end.
    uint32_t kept[4] = {};
    bool restore = false;
    if (g_blendModes || g_blendOverride) {
        kept[0] = g_States.GetRenderState(kSrcBlend);
        kept[1] = g_States.GetRenderState(kDestBlend);
        kept[2] = g_States.GetRenderState(kSrcBlendAlpha);
        kept[3] = g_States.GetRenderState(kDestBlendAlpha);
        // The override may replace just this state. Since it also switches back to exactly these
        // factors, a draw that ends on a straight-alpha slot has nothing left to restore.
        const bool normal = kept[0] == kBlendSrcAlpha && kept[1] == kBlendInvSrcAlpha &&
                            kept[2] == kBlendSrcAlpha && kept[3] == kBlendInvSrcAlpha;
        restore = g_blendModes || (g_blendOverride && normal);
    }
    // 2. A new shader is asked for its dark-colour uniform.
    const Shader* shader = Shader_Pending();
    bool forceUpload = false;
    if (shader != g_tintBlack.shader) {
        g_tintBlack.shader = shader;
        // Looked up when the shader changes, not per draw. A handle of -1 turns the dark-colour
        // step off for this shader.
        g_tintBlack.handle = shader ? Shader_Get_Uniform_Handle(shader, "qb_SpineTintBlackColour") : -1;
        // The values in sent went to the previous shader, so a match with them says nothing about
        // this one.
        forceUpload = true;
    }
    // 3. Tint and rotation.
    const float tintR = float(colour & 0xFF) / 255.0f, tintG = float((colour >> 8) & 0xFF) / 255.0f,
                tintB = float((colour >> 16) & 0xFF) / 255.0f;
    const float theta = angle * (kPi / 180.0f);
    const float cosT = std::cos(theta), sinT = std::sin(theta);
    bool appliedPremultiplied = false;
    const float z = g_DrawingDepth;
    std::vector<float>& world = WorldScratch();

    // Draw order can differ from the order of the skeleton's slots. Each way out of an iteration
    // must call clipEnd, except the one that starts clipping: the slot that ends a clip may be
    // empty or undrawable, and missing it would clip the slots after it.
    for (spSlot* slot : skeleton->drawOrder) {
        spAttachment* attachment = slot->attachment;
        if (!attachment) {
            if (m_clipper) spSkeletonClipping_clipEnd(m_clipper, slot);
            continue;
        }
        // 4.2 Colour and page of drawn attachments.
        const spAtlasPage* page = nullptr;
        // White leaves the tint unchanged for attachment types that carry no drawn colour.
        spColor own{1, 1, 1, 1};
        if (attachment->type == SP_ATTACHMENT_REGION) {
            auto* region = static_cast<spRegionAttachment*>(attachment);
            own = region->color;
            page = region->region ? region->region->page : nullptr;
        } else if (attachment->type == SP_ATTACHMENT_MESH || attachment->type == SP_ATTACHMENT_LINKED_MESH) {
            auto* mesh = static_cast<spMeshAttachment*>(attachment);
            own = mesh->color;
            page = mesh->region ? mesh->region->page : nullptr;
        }
        const bool premultiplied = page && page->pma;
        // 4.3 Vertex colour.
        float r = tintR * own.r * skeleton->color.r * slot->color.r;
        float g = tintG * own.g * skeleton->color.g * slot->color.g;
        float b = tintB * own.b * skeleton->color.b * slot->color.b;
        const float a = own.a * skeleton->color.a * slot->color.a * alpha;
        // 4.4 / 4.5 Blend factors.
        if (g_blendModes) {
            const BlendFactors f = FactorsOf(slot->data->blendMode, premultiplied);
            SetBlend(f.source, f.destination);
            // The vertex colour must be premultiplied like the page, or a fading slot would keep
            // its full brightness: r = 1 at a = 0.5 becomes 0.5.
            if (premultiplied) r *= a, g *= a, b *= a;
        } else if (restore && g_blendOverride) {
            // States change just where the kind of page changes, so a run of slots of one kind
            // sets them once.
            if (premultiplied != appliedPremultiplied) {
                appliedPremultiplied = premultiplied;
                SetBlend(premultiplied ? kBlendOne : kBlendSrcAlpha, kBlendInvSrcAlpha);
            }
            if (premultiplied) r *= a, g *= a, b *= a;
        }
        // 4.6 The dark colour for a shader that takes it.
        if (shader && g_tintBlack.handle >= 0) {
            const spColor dark = slot->hasDarkColor ? slot->darkColor : spColor{0, 0, 0, 0};
            // The dark colour takes the same tint as the light one, and the fourth value is the
            // draw's alpha, without the slot's.
            const float values[4] = {tintR * dark.r, tintG * dark.g, tintB * dark.b, alpha};
            if (forceUpload || std::memcmp(values, g_tintBlack.sent, sizeof values) != 0) {
                // Vertices already batched belong to the old dark colour and have to go out before
                // the uniform changes.
                Graphics::Flush();
                std::memcpy(g_tintBlack.sent, values, sizeof values);
                Shader_Set_Uniform_FA(g_tintBlack.handle, 4, values);
                forceUpload = false;
            }
        }
        // 4.7 Clipping starts; nothing drawn.
        if (attachment->type == SP_ATTACHMENT_CLIPPING) {
            // Created at the first clipping attachment, so skeletons without one never pay for a
            // clipper; the null tests on m_clipper elsewhere in this method rely on that.
            if (!m_clipper) m_clipper = spSkeletonClipping_create();
            spSkeletonClipping_clipStart(m_clipper, slot, static_cast<spClippingAttachment*>(attachment));
            continue;
        }
        // 4.8 Geometry.
        const float* vertices = nullptr;
        const float* uvs = nullptr;
        const unsigned short* triangles = nullptr;
        int vertexFloats = 0, indexCount = 0;
        if (attachment->type == SP_ATTACHMENT_REGION) {
            auto* region = static_cast<spRegionAttachment*>(attachment);
            if (world.size() < 8) world.resize(8);
            spRegionAttachment_computeWorldVertices(region, slot, world.data(), 0, 2);
            vertices = world.data();
            vertexFloats = 8;
            uvs = region->uvs;
            triangles = kQuadTriangles;
            indexCount = 6;
        } else if (attachment->type == SP_ATTACHMENT_MESH || attachment->type == SP_ATTACHMENT_LINKED_MESH) {
            auto* mesh = static_cast<spMeshAttachment*>(attachment);
            const int n = mesh->worldVerticesLength;
            // UVs are read at the same positions as vertices, so a mesh with fewer UV floats than
            // vertex floats is skipped.
            if (n <= 0 || mesh->uvs.size() < size_t(n)) {
                if (m_clipper) spSkeletonClipping_clipEnd(m_clipper, slot);
                continue;
            }
            // Grows to the next power of two above n, so slightly larger meshes do not each
            // reallocate: n = 20 gives 32, and n = 32 gives 64.
            if (world.size() < size_t(n)) world.resize(size_t(1) << (32 - __builtin_clz(unsigned(n))));
            spVertexAttachment_computeWorldVertices(mesh, slot, 0, n, world.data(), 0, 2);
            vertices = world.data();
            vertexFloats = n;
            uvs = mesh->uvs.data();
            triangles = mesh->triangles.data();
            indexCount = int(mesh->triangles.size());
        } else {
            if (m_clipper) spSkeletonClipping_clipEnd(m_clipper, slot);
            continue;
        }
        // 4.9 Texture.
        const PageTexture texture = TextureOfPage(page);
        // 4.10 Clipping replaces the geometry.
        if (m_clipper && spSkeletonClipping_isClipping(m_clipper)) {
            spSkeletonClipping_clipTriangles(m_clipper, const_cast<float*>(vertices), vertexFloats,
                                             const_cast<unsigned short*>(triangles), indexCount,
                                             const_cast<float*>(uvs), 2);
            // These arrays belong to the clipper and are refilled by later clipping, so they are
            // used up within this iteration. The UVs are still in atlas coordinates, which lets
            // the page mapping below apply to them unchanged.
            vertices = m_clipper->clippedVertices.data();
            vertexFloats = int(m_clipper->clippedVertices.size());
            uvs = m_clipper->clippedUVs.data();
            triangles = m_clipper->clippedTriangles.data();
            indexCount = int(m_clipper->clippedTriangles.size());
        }
        // 4.11 One vertex per index.
        if (indexCount > 0 && texture.texture) {
            // Red sits in the lowest byte and alpha in the highest: opaque red is 0xFF0000FF.
            const uint32_t word = Channel(r) | Channel(g) << 8 | Channel(b) << 16 | Channel(a) << 24;
            auto* out = static_cast<SkeletonVertex*>(
                Graphics::AllocVerts(PT_TRIANGLELIST, texture.texture->texture, kLayoutTextured, indexCount));
            if (out) {
                for (int k = 0; k < indexCount; ++k) {
                    const int i = triangles[k];
                    // A damaged index draws the first vertex instead of reading past the arrays.
                    const int at = 2 * i + 1 < vertexFloats ? 2 * i : 0;
                    const float vx = vertices[at], vy = vertices[at + 1];
                    // With y running down, a positive angle turns counterclockwise on screen: at
                    // 90 degrees the vertex (10, 0) lands at (x, y - 10). RebuildBounds turns by
                    // minus the angle to agree with this.
                    out[k] = {x + vx * cosT + vy * sinT, y - vx * sinT + vy * cosT, z, word,
                              texture.u0 + uvs[at] * texture.du, texture.v0 + uvs[at + 1] * texture.dv};
                }
            }
        }
        // 4.12
        if (m_clipper) spSkeletonClipping_clipEnd(m_clipper, slot);
    }
    // 5.
    if (m_clipper) spSkeletonClipping_clipEnd2(m_clipper);
    // 6.
    if (restore && (g_blendModes || appliedPremultiplied)) {
        // Reached when slots set their own blend modes or the last slot left premultiplied factors
        // in place; otherwise the states already equal the kept ones.
        g_States.SetRenderState(kSrcBlend, kept[0]);
        g_States.SetRenderState(kDestBlend, kept[1]);
        g_States.SetRenderState(kSrcBlendAlpha, kept[2]);
        g_States.SetRenderState(kDestBlendAlpha, kept[3]);
    }
}

// Draws the box first, then each polygon. The bounds are relative to the skeleton's position and
// (x, y) moves them into place; no rotation happens here, so the caller passes bounds that are
// already turned.
void CSkeletonSprite::DrawCollisionBounds(const spSkeletonBounds* bounds, float x, float y)
{
    if (!bounds) return;
    auto line = [&](float x1, float y1, float x2, float y2) { GR_Draw_Line(x + x1, y + y1, x + x2, y + y2); };
    line(bounds->minX, bounds->minY, bounds->minX, bounds->maxY);
    line(bounds->minX, bounds->maxY, bounds->maxX, bounds->maxY);
    line(bounds->maxX, bounds->maxY, bounds->maxX, bounds->minY);
    line(bounds->maxX, bounds->minY, bounds->minX, bounds->minY);
    for (int p = 0; p < bounds->count; ++p) {
        const spPolygon& polygon = bounds->polygons[size_t(p)];
        // The polygon's count is in floats, two to a point.
        const int points = polygon.count / 2;
        for (int k = 0; k < points; ++k) {
            // The remainder closes the outline: with 4 points, point 3 joins back to point 0.
            const int next = (k + 1) % points;
            line(polygon.vertices[size_t(2 * k)], polygon.vertices[size_t(2 * k + 1)],
                 polygon.vertices[size_t(2 * next)], polygon.vertices[size_t(2 * next + 1)]);
        }
    }
}
