/*
 * Holds the transforms and lights that draws read. A change to view, projection or world first
 * draws the batch, then stores the matrix, rebuilds the products that depend on it and raises
 * g_MatrixChangeCount so that programs take the matrices again. View and projection changes also
 * mark the device's frustum dirty. Matrix setters do nothing until the device is initialised,
 * whereas the light table and drawing depth can be set at any time.
 */
#include "gfx/GraphicsMatrices.h"

#include <cmath>
#include <cstring>

#include "gfx/GraphicsDevice.h"
#include "gfx/RenderStates.h"
#include "gfx/VertexBatch.h"

// Indexed by eMatrix: slots 0 to 2 are set by callers, 3 and 4 are products derived from them.
qxMatrix g_Matrices[5];
int g_MatrixChangeCount = 0;
float g_DrawingDepth = 0.0f;
bool g_IgnoreSpriteCull = false;
LightTable g_Lights;
int MaxUsedLights = 0;

namespace {

void RebuildWorldView()
{
    qxMatrix::Multiply(&g_Matrices[MATRIX_WORLD_VIEW], &g_Matrices[MATRIX_WORLD], &g_Matrices[MATRIX_VIEW]);
}
// Reads the stored world-view product, so after a world or view change RebuildWorldView must run
// first.
void RebuildWorldViewProjection()
{
    qxMatrix::Multiply(&g_Matrices[MATRIX_WORLD_VIEW_PROJECTION], &g_Matrices[MATRIX_WORLD_VIEW],
                       &g_Matrices[MATRIX_PROJECTION]);
}
// The front face follows the render target, which the projection's sign
// reflects.
void ReapplyCull() { Graphics::SetRenderState(8, static_cast<uint32_t>(g_GLMirror.cullMode)); }

// The frustum lies in world space and depends on view and projection alone, so a world change only
// raises the count.
void Changed(bool viewOrProjection)
{
    ++g_MatrixChangeCount;
    if (viewOrProjection) Graphics_MarkFrustumDirty();
}

// The top byte is ignored and alpha is fixed at 1; 0x0000FF gives pure red.
void SetColour(float* out, uint32_t colour)
{
    out[0] = static_cast<float>(colour & 0xFF) / 255.0f;
    out[1] = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
    out[3] = 1.0f;
}

} // namespace

void Graphics::GetMatrix(eMatrix slot, float* out) { std::memcpy(out, g_Matrices[slot].m, sizeof(qxMatrix)); }
qxMatrix* Graphics::GetMatrixPtr(eMatrix slot) { return &g_Matrices[slot]; }

void Graphics::SetMatrix(eMatrix slot, const float* values)
{
    if (!Graphics::Initialised()) return;
    Graphics::Flush();
    std::memcpy(g_Matrices[slot].m, values, sizeof(qxMatrix));
    // The world-view product does not involve the projection, so only the last product is rebuilt.
    if (slot == MATRIX_PROJECTION) {
        RebuildWorldViewProjection();
        ReapplyCull();
    } else {
        // A value written to a product slot does not last, because both products are computed anew
        // here.
        RebuildWorldView();
        RebuildWorldViewProjection();
        if (slot == MATRIX_VIEW || slot == MATRIX_WORLD) GR_3D_Light_Process();
    }
    Changed(slot == MATRIX_VIEW || slot == MATRIX_PROJECTION);
}

// A null pointer keeps that matrix. Setting several together costs one flush and one rebuild,
// where separate SetMatrix calls repeat them.
void Graphics::SetMatrices(const float* world, const float* view, const float* projection)
{
    if (!Graphics::Initialised()) return;
    Graphics::Flush();
    if (world) std::memcpy(g_Matrices[MATRIX_WORLD].m, world, sizeof(qxMatrix));
    if (view) std::memcpy(g_Matrices[MATRIX_VIEW].m, view, sizeof(qxMatrix));
    if (projection) std::memcpy(g_Matrices[MATRIX_PROJECTION].m, projection, sizeof(qxMatrix));
    if (world || view) {
        RebuildWorldView();
        GR_3D_Light_Process();
    }
    RebuildWorldViewProjection();
    if (projection) ReapplyCull();
    Changed(view || projection);
}

float ClampDepth(float depth)
{
    if (depth < -16000.0f) return -16000.0f;
    if (depth > 16000.0f) return 16000.0f;
    return depth;
}

void GR_3D_Set_Depth(float depth) { g_DrawingDepth = ClampDepth(depth); }

// Sets the same kind of matrices as GR_D3D_Set_View_Area, but leaves the recorded view area and
// room extents alone.
void GR_3D_Projection_Ortho(float x, float y, float width, float height, float angle)
{
    const double a = -angle * M_PI / 180.0;
    const qxVector3 eye{x + width / 2, y + height / 2, -16000.0f};
    const qxVector3 target{x + width / 2, y + height / 2, 0.0f};
    const qxVector3 up{static_cast<float>(std::sin(a)), static_cast<float>(std::cos(a)), 0.0f};
    qxMatrix view, projection;
    qxMatrix::LookAtLH(&view, &eye, &target, &up);
    Graphics::SetMatrix(MATRIX_VIEW, view.m);
    Graphics_SetOrthographic();
    qxMatrix::OrthoLH(&projection, width, -(height * static_cast<float>(g_RenderTargetSign)), 1.0f, 32000.0f);
    Graphics::SetMatrix(MATRIX_PROJECTION, projection.m);
    g_IgnoreSpriteCull = true;
}

void GR_3D_Set_Ambient(uint32_t colour) { SetColour(g_Lights.ambient, colour); }

void GR_3D_Light_Define_Direction(int index, float dx, float dy, float dz, uint32_t colour)
{
    // The index wraps within the eight lights: 9 addresses light 1.
    const int i = index & 7;
    SetColour(g_Lights.colour[i], colour);
    // The fourth component tells the kinds apart: 0 for a direction, 1 for the position of a point
    // light.
    const float v[4] = {dx, dy, dz, 0.0f};
    std::memcpy(g_Lights.vector[i], v, sizeof v);
    g_Lights.range[i] = 1000000.0f;
    g_Lights.type[i] = 0;
    // A light redefined while on may change kind: count again, or the lit
    // program would be chosen for the old mix of lights.
    GR_3D_Light_Enable(i, (g_Lights.enabled >> i) & 1);
}

void GR_3D_Light_Define_Point(int index, float x, float y, float z, float range, uint32_t colour)
{
    const int i = index & 7;
    SetColour(g_Lights.colour[i], colour);
    const float v[4] = {x, y, z, 1.0f};
    std::memcpy(g_Lights.vector[i], v, sizeof v);
    // Zero and negative ranges become 0.001, so a point light's range is always positive.
    g_Lights.range[i] = range > 0.0f ? range : 0.001f;
    g_Lights.type[i] = 1;
    GR_3D_Light_Enable(i, (g_Lights.enabled >> i) & 1);
}

void GR_3D_Light_Enable(int index, bool on)
{
    const int i = index & 7;
    if (on) g_Lights.enabled |= 1u << i;
    else g_Lights.enabled &= ~(1u << i);
    // Counted afresh from the enabled bits, so the totals stay right when a light changes kind or
    // is enabled twice.
    g_Lights.directionalCount = g_Lights.pointCount = 0;
    for (int k = 0; k < 8; ++k) {
        if (!((g_Lights.enabled >> k) & 1)) continue;
        if (g_Lights.type[k] == 0) ++g_Lights.directionalCount;
        else if (g_Lights.type[k] == 1) ++g_Lights.pointCount;
    }
    // The larger of the two counts, not their sum: 3 directional and 2 point lights give 3.
    MaxUsedLights = g_Lights.directionalCount > g_Lights.pointCount ? g_Lights.directionalCount : g_Lights.pointCount;
}

void GR_3D_Light_Process() {}
