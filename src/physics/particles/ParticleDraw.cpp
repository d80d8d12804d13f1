/*
 * Turns the live particles of a system into sprite draws or textured quads. The entry points set
 * the world transform, walk the enabled emitters and hand each particle array to DrawParticles,
 * which works out angle, size, tint and blending per particle. A particle without a usable sprite
 * takes the game's own shape image if one was found, else the built-in texture, so the shape
 * tables must be filled before drawing. World transform and blend states are put back afterwards.
 */
#include "physics/particles/ParticleDraw.h"

#include <cmath>

#include "gfx/ColourHelpers.h"
#include "gfx/GlslShaders.h"
#include "gfx/GraphicsMatrices.h"
#include "gfx/Primitives.h"
#include "gfx/RenderStates.h"
#include "gfx/Texture.h"
#include "gfx/TexturePage.h"
#include "gfx/VertexBatch.h"
#include "physics/particles/ParticleSystem.h"
#include "physics/particles/ParticleTypes.h"
#include "room/LayerElements.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteTable.h"

namespace {

const char* const kShapeImageNames[kParticleShapeCount] = {
    "pt_shape_pixel", "pt_shape_disk",  "pt_shape_square", "pt_shape_line",      "pt_shape_star",
    "pt_shape_circle", "pt_shape_ring", "pt_shape_sphere", "pt_shape_flare",     "pt_shape_spark",
    "pt_shape_explosion", "pt_shape_cloud", "pt_shape_smoke", "pt_shape_snow"};

// Null means the game data gave no image for that shape; DrawParticles then falls back to the
// texture of the same index.
const QXTPageEntry* g_ShapeImages[kParticleShapeCount] = {};
Texture* g_ShapeTextures[kParticleShapeCount] = {};

// The blend states the particles' additive switch saves and restores.
constexpr int kParticleBlendStates[4] = {6, 7, 34, 35};

struct ShapeVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

// Whether a quad lies wholly beyond one side of the clip volume under the
// current transform, so that the GL would draw no pixel of it (with a
// margin of a hundredth of the volume against rounding). Only the built-in
// programs place vertices by the transform alone; under a game's program
// nothing is left out.
struct ShapeQuadClip {
    bool active = false;
    float m[16];
};

// Taken once per DrawParticles call, so the world transform has to be in place before that call
// and hold until its loop ends.
ShapeQuadClip ShapeQuadClipNow()
{
    ShapeQuadClip clip;
    clip.active = GlslShader_Drawing() < 0;
    if (clip.active) Graphics::GetMatrix(MATRIX_WORLD_VIEW_PROJECTION, clip.m);
    return clip;
}

bool ShapeQuadOutside(const ShapeQuadClip& clip, const float px[4], const float py[4], float z)
{
    if (!clip.active) return false;
    const float* m = clip.m;
    int left = 0, right = 0, below = 0, above = 0;
    for (int k = 0; k < 4; ++k) {
        const float x = px[k] * m[0] + py[k] * m[4] + z * m[8] + m[12];
        const float y = px[k] * m[1] + py[k] * m[5] + z * m[9] + m[13];
        const float w = px[k] * m[3] + py[k] * m[7] + z * m[11] + m[15];
        // A corner at or behind the eye has no positive w, and the comparisons with w below would
        // mean nothing, so the quad is kept.
        if (!(w > 0)) return false;
        const float edge = w * 1.01f;
        left += x < -edge;
        right += x > edge;
        below += y < -edge;
        above += y > edge;
    }
    // All four corners must be beyond the same side. With w = 1, x values of -1.5, -1.5, -1.2 and
    // -1.2 drop the quad, while two corners at -2 and two at 2 keep it, because it spans the view.
    return left == 4 || right == 4 || below == 4 || above == 4;
}

// A built-in shape's quad, written straight into the batch (none when the
// GL would draw nothing of it).
void DrawShapeQuad(const ShapeQuadClip& clip, Texture* texture, float x, float y, float xs, float ys, float degrees,
                   uint32_t colour, float alpha)
{
    // The centre drops its fraction toward zero (10.7 gives 10, -10.7 gives -10), but the corner
    // offsets keep theirs. A scale of 0.5 gives offsets of 16, a quad 32 wide.
    const float cx = std::trunc(x), cy = std::trunc(y);
    const float dx[4] = {-32 * xs, 32 * xs, 32 * xs, -32 * xs}, dy[4] = {-32 * ys, -32 * ys, 32 * ys, 32 * ys};
    float px[4], py[4];
    if (std::fabs(degrees) >= 0.0001f) {
        const float a = degrees * 0.017453292f, c = std::cos(a), s = std::sin(a);
        // With y running down, a positive angle turns anticlockwise: at 90 degrees the top left
        // corner (-32, -32) lands at (-32, 32), the bottom left.
        for (int i = 0; i < 4; ++i) px[i] = cx + dx[i] * c + dy[i] * s, py[i] = cy - dx[i] * s + dy[i] * c;
    } else {
        for (int i = 0; i < 4; ++i) px[i] = cx + dx[i], py[i] = cy + dy[i];
    }
    const float z = g_DrawingDepth;
    if (ShapeQuadOutside(clip, px, py, z)) return;
    auto* v = static_cast<ShapeVertex*>(Graphics::AllocVerts(PT_TRIANGLELIST, texture, kLayoutTextured, 6));
    if (!v) return;
    const uint32_t word = Graphics::GetColourArray(colour, alpha)[0];
    const int corner[6] = {0, 1, 2, 2, 3, 0};
    const float us[4] = {0, 1, 1, 0}, vs[4] = {0, 0, 1, 1};
    for (int i = 0; i < 6; ++i) {
        const int k = corner[i];
        v[i] = {px[k], py[k], z, word, us[k], vs[k]};
    }
}

// What the drawing reads of a particle's type, looked up again only when
// the type changes from one particle to the next.
struct ParticleDrawType {
    // Matches a particle whose type is -1 at once, and since drawn starts false that particle is
    // skipped without a lookup.
    int32_t index = -1;
    const RParticleType* type = nullptr;
    CSprite* sprite = nullptr;   // null: the built-in shape
    bool drawn = false;          // false: its particles are skipped
};

// The answer is the cache itself, so it holds only until the next call with another index. A
// missing type is remembered too, with drawn left false.
const ParticleDrawType& DrawTypeOf(ParticleDrawType& cache, int32_t index)
{
    if (index == cache.index) return cache;
    cache = ParticleDrawType{};
    cache.index = index;
    const RParticleType* t = ParticleType_Get(index);
    cache.type = t;
    if (!t) return cache;
    // A sprite that no longer exists falls back to the shape, but one that exists with no frames
    // hides the particle instead.
    cache.sprite = t->sprite >= 0 && Sprite_Exists(t->sprite) ? Sprite_Data(t->sprite) : nullptr;
    cache.drawn = cache.sprite ? cache.sprite->m_numFrames >= 1 : t->shape >= 0 && t->shape < kParticleShapeCount;
    return cache;
}

} // namespace

// The loop stops only on reaching end exactly, so step must lead there from first. Three particles
// drawn backwards use first 2, end -1, step -1 and visit 2, 1, 0; an empty array gives first -1,
// equal to end, and draws nothing.
void DrawParticles(RParticleSystem* system, const RParticle* particles, int32_t first, int32_t end, int32_t step,
                   uint32_t colour, float alpha)
{
    if (!system || !particles || step == 0) return;
    // Particles in global space already hold room positions, so the system's own position is added
    // only for the others.
    const float ox = system->globalSpace ? 0 : system->x, oy = system->globalSpace ? 0 : system->y;
    uint32_t saved[4];
    for (int i = 0; i < 4; ++i) saved[i] = g_States.GetRenderState(kParticleBlendStates[i]);
    bool additive = false;
    ParticleDrawType cache;
    const ShapeQuadClip clip = ShapeQuadClipNow();
    for (int32_t i = first; i != end; i += step) {
        const RParticle& p = particles[i];
        if (p.life < 1) continue;
        const ParticleDrawType& dt = DrawTypeOf(cache, p.type);
        if (!dt.drawn) continue;
        const RParticleType* t = dt.type;
        CSprite* sprite = dt.sprite;
        const int32_t ageAngle = (p.age + 2 * p.seed) % 16, ageSize = (p.age + p.seed) % 16;
        // The wiggle is a triangle wave 16 steps long, its phase shifted by the seed so that
        // particles differ. For age 10 and seed 1, ageAngle is 12 and a goes 3, then 1, a factor
        // of 0; ageSize is 11 and b goes 2.75, then 1.25, a factor of 0.25.
        float a = float(ageAngle) * 0.25f, b = float(ageSize) * 0.25f;
        if (a > 2) a = 4 - a;
        if (b > 2) b = 4 - b;
        const float angle = p.angle + (t->angRelative ? p.direction : 0) + (a - 1) * t->angWiggle;
        const float xs = (p.xsize + (b - 1) * t->sizeWiggleX) * t->xscale;
        const float ys = (p.ysize + (b - 1) * t->sizeWiggleY) * t->yscale;
        // Blending is switched only where additive and normal particles meet, which saves state
        // changes in runs of one kind.
        if (t->additive && !additive) {
            GR_D3D_Set_Blend(1);
            additive = true;
        } else if (!t->additive && additive) {
            for (int k = 0; k < 4; ++k) g_States.SetRenderState(kParticleBlendStates[k], saved[k]);
            additive = false;
        }
        const uint32_t tint = Color_Multiply(system->colour, Color_Multiply(p.currentColour, colour));
        const float shade = system->alpha * p.alpha * alpha;
        const float x = ox + p.x, y = oy + p.y;
        if (sprite) {
            sprite->Draw(p.frame, x, y, xs, ys, angle, tint, shade);
        } else if (const QXTPageEntry* image = g_ShapeImages[t->shape]) {
            // The origin 32, 32 is the middle of a 64 x 64 image. This call takes radians, while
            // the sprite and quad paths take degrees.
            GR_Texture_Draw(const_cast<QXTPageEntry*>(image), 32, 32, x, y, xs, ys, angle * 0.017453292f, int(tint),
                            shade);
        } else if (Texture* texture = g_ShapeTextures[t->shape]) {
            DrawShapeQuad(clip, texture, x, y, xs, ys, angle, tint, shade);
        }
    }
    // The last particle drawn may have been additive, and later drawing must not inherit its blend
    // states.
    if (additive)
        for (int k = 0; k < 4; ++k) g_States.SetRenderState(kParticleBlendStates[k], saved[k]);
}

void ParticleSystem_Draw(RParticleSystem* system, uint32_t colour, float alpha)
{
    if (!system) return;
    float world[16];
    // Global positions need no transform, so whatever world matrix the caller set is replaced for
    // the draw and put back at the end.
    if (system->globalSpace) {
        Graphics::GetMatrix(MATRIX_WORLD, world);
        qxMatrix identity;
        qxMatrix::Identity(&identity);
        Graphics::SetMatrix(MATRIX_WORLD, identity.m);
    }
    for (int32_t i = 0; i < system->emitterCount; ++i) {
        const SEmitter* e = system->emitters[i];
        if (!e->enabled) continue;
        if (system->oldToNew) DrawParticles(system, e->particles, 0, e->count, 1, colour, alpha);
        else DrawParticles(system, e->particles, e->count - 1, -1, -1, colour, alpha);
    }
    if (system->globalSpace) Graphics::SetMatrix(MATRIX_WORLD, world);
}

void ParticleSystem_DrawIt(int32_t id)
{
    RParticleSystem* s = ParticleSystem_Get(id);
    if (!s) return;
    float world[16];
    Graphics::GetMatrix(MATRIX_WORLD, world);
    qxMatrix current, combined;
    for (int i = 0; i < 16; ++i) current.m[i] = world[i];
    // The system matrix is combined with the caller's transform here, whereas ParticleElement_Draw
    // sets the system matrix alone.
    qxMatrix::Multiply(&combined, &s->matrix, &current);
    Graphics::SetMatrix(MATRIX_WORLD, combined.m);
    ParticleSystem_Draw(s, 0xFFFFFF, 1);
    Graphics::SetMatrix(MATRIX_WORLD, world);
}

void ParticleElement_Draw(CLayerParticleElement* element)
{
    if (!element) return;
    RParticleSystem* s = ParticleSystem_Get(element->m_systemID);
    // An element left naming a system of an earlier game or room is not its host.
    if (!s || !s->automaticDraw || s->elementId != element->m_id) return;
    float world[16];
    Graphics::GetMatrix(MATRIX_WORLD, world);
    Graphics::SetMatrix(MATRIX_WORLD, s->matrix.m);
    ParticleSystem_Draw(s, uint32_t(element->m_blend), element->m_alpha);
    Graphics::SetMatrix(MATRIX_WORLD, world);
}

void Part_SetupEmbeddedImages()
{
    for (int i = 0; i < kParticleShapeCount; ++i) g_ShapeImages[i] = EmbeddedImage_Find(kShapeImageNames[i], true);
}

void Part_CreateTextures()
{
    for (int i = 0; i < kParticleShapeCount; ++i) {
        // Slots already filled are kept, so a repeated call makes only the textures that are still
        // lacking.
        if (g_ShapeTextures[i]) continue;
        const uint8_t* pixels = Part_ShapePixels(i);
        g_ShapeTextures[i] =
            Graphics::CreateTextureFromData(pixels, 64 * 64 * 4, 64, 64, nullptr, eTextureFormat_A8R8G8B8, 0);
    }
}

void Part_ForgetEmbeddedImages()
{
    for (const QXTPageEntry*& image : g_ShapeImages) image = nullptr;
}

// Nulling the slots lets Part_CreateTextures fill them again. The images are forgotten as well, so
// Part_SetupEmbeddedImages must run again before they are used.
void Part_FreeTextures()
{
    for (Texture*& t : g_ShapeTextures) {
        Graphics::FreeTexture(t);
        t = nullptr;
    }
    Part_ForgetEmbeddedImages();
}
