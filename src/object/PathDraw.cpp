// Drawing a path's route as one line strip in the drawing colour and alpha.
#include <cmath>

#include "gfx/ColourHelpers.h"
#include "gfx/GraphicsMatrices.h"
#include "gfx/Primitives.h"
#include "gfx/VertexBatch.h"
#include "object/Path.h"

namespace {

struct PathVertex {
    float x, y, z;
    uint32_t colour;
};

// A route so long (or of a length that is not a number) that sampling it
// every 4 units would ask for more vertices than this is drawn with this
// many, spread evenly.
constexpr float kMostVertices = 1 << 20;

} // namespace

void CPath::Draw(float x, float y, bool absolute) const
{
    const PathPosition start = GetPosition(0.0f);
    float samples = std::rint(m_length * 0.25f);
    if (!(samples < kMostVertices)) samples = std::isnan(samples) ? 0.0f : kMostVertices;
    int n = int(samples);
    if (n <= 0) return;
    if (m_closed) ++n;
    auto* v = static_cast<PathVertex*>(Graphics::AllocVerts(PT_LINESTRIP, nullptr, kLayoutColour, n));
    const uint32_t drawColour = GR_Draw_Get_Color();
    const uint32_t colour = GR_Color_To_D3DColor(drawColour, drawColour >> 24);
    const float dx = absolute ? x : x - start.x;
    const float dy = absolute ? y : y - start.y;
    const float step = 1.0f / float(n);
    float t = 0.0f;
    for (int k = 0; k < n; ++k, t += step) {
        const PathPosition p = GetPosition(t);
        v[k] = {p.x + dx, p.y + dy, g_DrawingDepth, colour};
    }
}
