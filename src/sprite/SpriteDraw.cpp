// CSprite's drawing operations: frame choice, the view-frustum skip and the
// hand-off of a frame to the drawer of the sprite's kind. Bitmap frames go
// to the texture quads of the rendering core.
#include "sprite/SpriteDraw.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/Console.h"
#include "core/Error.h"
#include "core/MathConstants.h"
#include "core/PageEntry.h"
#include "debug/Profiler.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/GraphicsMatrices.h"
#include "gfx/TexturePage.h"
#include "sprite/NineSlice.h"
#include "sprite/SkeletonInstance.h"
#include "sprite/SkeletonSprite.h"
#include "sprite/Sprite.h"

namespace {

// Shared by the operations that draw a source part, a tiling or free corners. It reaches QXError
// as an argument to "%s", so the text is never read as a format itself.
constexpr const char* kNineSliceRefused = "This function can't be used to draw sprites that have nine-slice drawing enabled";

// The most copies one tiled draw of a vector or SWF frame makes.
constexpr int64_t kMaxTiledCopies = int64_t(1) << 20;

// Only the GR_Texture calls are given radians. The SWF, vector, skeleton and nine-slice drawers
// are handed the angle in degrees, so converting it earlier would turn those kinds wrongly.
float Radians(float degrees) { return degrees * kPi / 180.0f; }

// Printing a null pointer through "%s" is undefined, so a sprite without a name prints as empty
// text.
const char* NameOf(const CSprite& s) { return s.m_name ? s.m_name : ""; }

// A subimage reduced toward zero to an int; values beyond the int range
// (and NaN) give 0, as no frame count reaches them.
int Truncated(float subimage)
{
    // The range test is done in double because a float can't hold INT_MAX exactly, and casting an
    // out-of-range value to int is undefined. 3.7 gives 3 and -0.5 gives 0.
    const double t = std::trunc(double(subimage));
    return std::isfinite(t) && t >= double(INT_MIN) && t <= double(INT_MAX) ? int(t) : 0;
}

// Brings an index into 0..frames-1, counting negative ones back from the end: with 4 frames, 9
// gives 1 and -1 gives 3. The caller must ensure that frames is at least 1, since fmod by 0 gives
// NaN.
int Wrapped(double index, int frames)
{
    if (!std::isfinite(index)) return 0;
    double f = std::fmod(index, double(frames));
    // Adding frames to a tiny negative fraction can round to frames itself, which would be one
    // past the end; the min below keeps that case on the last frame.
    if (f < 0) f += frames;
    return std::min(int(f), frames - 1);
}

// The frame DrawSimple of an instance draws: the image index truncated, not
// floored, so that -0.5 still shows frame 0.
int TruncatedFrame(float index, int frames) { return Wrapped(std::trunc(double(index)), frames); }

// Whether the sphere of radius r around (px, py) at the drawing depth lies
// wholly outside one plane of the view frustum after the world transform.
bool Culled(float px, float py, float r)
{
    if (g_IgnoreSpriteCull) return false;
    const float* m = g_Matrices[MATRIX_WORLD].m;
    const float z = g_DrawingDepth;
    // The centre goes through the world matrix as a row vector, with the translation in m[12] to
    // m[14], because the planes are compared with world positions.
    const float wx = px * m[0] + py * m[4] + z * m[8] + m[12];
    const float wy = px * m[1] + py * m[5] + z * m[9] + m[13];
    const float wz = px * m[2] + py * m[6] + z * m[10] + m[14];
    auto length = [](float a, float b, float c) { return std::sqrt(a * a + b * b + c * c); };
    // The radius grows by the largest of the three axis scales. With a world scale of 2 in x and 1
    // elsewhere, k is 2 and a radius of 10 reaches 20.
    const float k = std::max({length(m[0], m[4], m[8]), length(m[1], m[5], m[9]), length(m[2], m[6], m[10])});
    const float reach = -k * r;
    const float (*planes)[4] = Graphics::GetViewFrustum();
    // Plane distances are positive inside the frustum, so with a reach of -20 a centre at -25 is
    // skipped and one at -15 still drawn. Comparing with a radius in this way takes the plane
    // normals to be of unit length.
    for (int i = 0; i < 6; ++i) {
        const float* p = planes[i];
        if (p[0] * wx + p[1] * wy + p[2] * wz + p[3] < reach) return true;
    }
    // Being outside no single plane is not proof of being visible: a sphere near a corner of the
    // frustum may still be drawn for nothing, which costs time but loses no picture.
    return false;
}

// A number of 0 stands for an operation without its own number and leaves the brackets out of the
// message.
void DrawFailed(const CSprite& s, int number)
{
    if (number > 0)
        DebugConsoleOutput("Error attempting to draw sprite (%d) %s\n", number, NameOf(s));
    else
        DebugConsoleOutput("Error attempting to draw sprite %s\n", NameOf(s));
}

// The texture of one frame: its page entry, or its texture id for sprites
// without entries. Each operation reports a failure under its own numbers.
struct FramePage {
    // Set even when loading the entry's texture failed, so callers test ok before they look at
    // entry. When it is null and ok is true, id is the one to draw.
    QXTPageEntry* entry = nullptr;
    int id = -1;
    bool ok = false;
};

// The first number is reported for a page entry whose texture can't be had, the second for a plain
// texture id.
struct FailureNumbers {
    int entry;
    int id;
};

// Picks the source of a frame and makes sure its texture can be had before anything is drawn. The
// frame must already be wrapped into the sprite's range, because the page entry table is indexed
// without a check.
FramePage TextureOf(const CSprite& s, int frame, FailureNumbers numbers)
{
    FramePage t;
    if (s.m_pageEntries) {
        t.entry = s.m_pageEntries[frame];
        // A missing entry has its own message and uses neither failure number.
        if (!t.entry) {
            DebugConsoleOutput("Error: Texture page for %s is not loaded\n", NameOf(s));
            return t;
        }
        if (!GR_Texture_Get(t.entry->tp, false, false, false, true)) {
            DrawFailed(s, numbers.entry);
            return t;
        }
        t.ok = true;
        return t;
    }
    // Only the upper bound needs testing, as the callers pass wrapped frames. A missing or short
    // texture list gives -1, which is then put to the same existence test as a real id.
    t.id = s.m_textures && frame < s.m_numTextures ? s.m_textures[frame] : -1;
    // The order matters: the texture is only requested once its id is known to exist.
    if (!GR_Texture_Exists(t.id, false, false, false, true) || !GR_Texture_Get(t.id, false, false, false, true)) {
        DrawFailed(s, numbers.id);
        return t;
    }
    t.ok = true;
    return t;
}

bool Ordinary(const CSprite& s) { return s.m_type != SPRITE_SWF && s.m_type != SPRITE_SKELETON && s.m_type != SPRITE_VECTOR; }

// The drawers of SWF and vector frames share their tiling.
using KindDrawer = void (CSprite::*)(int, float, float, float, float, float, float, float, unsigned int, float);

// Lays copies of a frame over the area by calling the drawer once for each. The drawer is a member
// pointer, so SWF and vector sprites share the placement and differ only in the final call.
void DrawKindTiled(CSprite& s, KindDrawer drawer, int frame, float x, float y, float xscale, float yscale,
                   bool htiled, bool vtiled, float areaLeft, float areaTop, float areaWidth, float areaHeight,
                   unsigned int colour, float alpha)
{
    if (xscale == 0.0f || yscale == 0.0f) return;
    // Tile sizes are positive even for mirrored frames, so the copies always advance to the right
    // and downward.
    const float tw = std::fabs(xscale) * float(s.m_width), th = std::fabs(yscale) * float(s.m_height);
    float ox = float(s.m_xOrigin) * xscale, oy = float(s.m_yOrigin) * yscale;
    // ox becomes the distance from the left edge of the drawn frame to its origin. With a width of
    // 32, an origin of 10 and xscale -1, it goes from -10 to 22: the mirrored frame covers x - 22
    // to x + 10. The vertical case is the same.
    if (xscale < 0) ox += tw;
    if (yscale < 0) oy += th;
    const SpriteTileSpan cols = Sprite_TileSpan(htiled, x, areaLeft, areaWidth, ox, tw);
    const SpriteTileSpan rows = Sprite_TileSpan(vtiled, y, areaTop, areaHeight, oy, th);
    // A scale near 0 asks for more copies than any screen shows, enough to
    // keep the frame from ending: such a draw draws nothing.
    if (int64_t(cols.count) * rows.count > kMaxTiledCopies) return;
    // Each position is computed from the first one instead of by repeated addition, so rounding
    // errors don't build up across a long row.
    for (int r = 0; r < rows.count; ++r)
        for (int c = 0; c < cols.count; ++c)
            (s.*drawer)(frame, float(s.m_xOrigin), float(s.m_yOrigin), cols.first + float(c) * tw,
                        rows.first + float(r) * th, xscale, yscale, 0.0f, colour, alpha);
}

} // namespace

// Floors before wrapping, so with 4 frames -0.5 becomes -1 and shows frame 3, where TruncatedFrame
// would show frame 0.
int Sprite_FrameOf(float subimage, int frames)
{
    // Keeps a sprite without frames from reaching fmod with a divisor of 0. The 0 returned is then
    // no valid frame, so the drawing methods test the frame count themselves.
    if (frames < 1) return 0;
    return Wrapped(std::floor(double(subimage)), frames);
}

// Finds the origin position of the first copy and how many copies cover the area, keeping the grid
// that passes through pos. For pos 100, an area from 0 of size 200, origin 8 and tile 32: u is 92,
// reduced to 28, so first is 4. That copy starts at -4, and 8 copies reach 252.
SpriteTileSpan Sprite_TileSpan(bool tiled, float pos, float areaStart, float areaSize, float scaledOrigin,
                               float tileSize)
{
    // Written as a negated comparison so that a NaN size also ends here, before it can be used as
    // a divisor.
    if (!tiled || !(tileSize > 0.0f)) return {pos, 1};
    float u = pos - areaStart - scaledOrigin;
    // The inner fmod keeps the sign of u, so one tile is added and the sum reduced again: with a
    // tile of 32, -5 becomes 27.
    if (u < 0.0f || u >= tileSize) u = std::fmod(tileSize + std::fmod(u, tileSize), tileSize);
    // Any positive remainder steps back one tile so that the first copy begins before the area and
    // leaves no gap. A remainder of 0 already starts exactly on the edge.
    const float first = areaStart + scaledOrigin + (u > 0.0f ? u - tileSize : u);
    // An area too large to count is drawn as far as an int counts.
    const double count = std::ceil(double(areaSize) / double(tileSize)) + 1.0;
    // The additional copy makes up for the part of the first one lying before the area. A negative
    // size or NaN fails the comparison and gives one copy, and the cap keeps the cast to int
    // within range.
    return {first, count >= 1.0 ? int(std::min(count, double(INT_MAX))) : 1};
}

void CSprite::Draw(float subimage, float x, float y, float xscale, float yscale, float angle, unsigned int colour,
                   float alpha)
{
    ProfileStageScope profiled(kStageSpriteDraw);
    // A sprite with a sequence draws nothing for a negative subimage; without one, negative values
    // wrap from the end, so -1 shows the last frame.
    if (m_numFrames < 1 || (subimage < 0.0f && m_sequence)) return;
    if (m_type != SPRITE_SKELETON) {
        // The larger scale counts, without its sign, since mirroring doesn't shrink a frame: a
        // radius of 20 at scales 2 and -3 gives 60. The sphere is centred on the draw position, so
        // m_cullRadius must reach the frame's farthest point from the origin.
        const float r = std::max(std::fabs(float(m_cullRadius) * xscale), std::fabs(float(m_cullRadius) * yscale));
        if (Culled(x, y, r)) return;
    }
    const int f = Sprite_FrameOf(subimage, m_numFrames);
    switch (m_type) {
    case SPRITE_SWF:
        DrawSWF(f, float(m_xOrigin), float(m_yOrigin), x, y, xscale, yscale, angle, colour, alpha);
        return;
    case SPRITE_SKELETON:
        // Poses take the frame as it is: it maps onto animation time.
        if (m_skeleton) m_skeleton->Draw(subimage, x, y, xscale, yscale, angle, colour, alpha, this);
        return;
    case SPRITE_VECTOR:
        DrawVector(f, float(m_xOrigin), float(m_yOrigin), x, y, xscale, yscale, angle, colour, alpha);
        return;
    default:
        break;
    }
    // Nine-slice drawing takes a target size where the texture calls take scales, so the scaled
    // size is worked out here.
    if (const CNineSliceData* slices = EnabledNineSlice()) {
        slices->Draw(x, y, float(m_width) * xscale, float(m_height) * yscale, angle, colour, alpha, f,
                       this, false);
        return;
    }
    const FramePage t = TextureOf(*this, f, {0, 0});
    if (!t.ok) return;
    const float a = Radians(angle);
    if (t.entry)
        GR_Texture_Draw(t.entry, float(m_xOrigin), float(m_yOrigin), x, y, xscale, yscale, a, int(colour), alpha);
    else
        GR_Texture_Draw(t.id, float(m_xOrigin), float(m_yOrigin), x, y, xscale, yscale, a, int(colour), alpha);
}

void CSprite::Draw(const SpriteDrawInstance& in)
{
    ProfileStageScope profiled(kStageSpriteDraw);
    if (m_numFrames < 1) return;
    // Branches off before the frustum test, so the count of wrapped frames is taken over even for
    // an instance that is out of view.
    if (m_type == SPRITE_SKELETON) return DrawSkeletonFor(in);
    const float r =
        std::max(std::fabs(float(m_cullRadius) * in.xscale), std::fabs(float(m_cullRadius) * in.yscale));
    if (Culled(in.x, in.y, r)) return;
    const int f = Sprite_FrameOf(in.imageIndex, m_numFrames);
    if (m_type == SPRITE_SWF || m_type == SPRITE_VECTOR) {
        const KindDrawer drawer = m_type == SPRITE_SWF ? &CSprite::DrawSWF : &CSprite::DrawVector;
        (this->*drawer)(f, float(m_xOrigin), float(m_yOrigin), in.x, in.y, in.xscale, in.yscale, in.angle, in.blend,
                        in.alpha);
        return;
    }
    if (const CNineSliceData* slices = EnabledNineSlice()) {
        slices->Draw(in.x, in.y, float(m_width) * in.xscale, float(m_height) * in.yscale, in.angle,
                       in.blend, in.alpha, f, this, false);
        return;
    }
    const FramePage t = TextureOf(*this, f, {3, 4});
    if (!t.ok) return;
    const float a = Radians(in.angle);
    const float xo = float(m_xOrigin), yo = float(m_yOrigin);
    if (t.entry)
        GR_Texture_Draw(t.entry, xo, yo, in.x, in.y, in.xscale, in.yscale, a, int(in.blend), in.alpha);
    else
        GR_Texture_Draw(t.id, xo, yo, in.x, in.y, in.xscale, in.yscale, a, int(in.blend), in.alpha);
}

void CSprite::DrawSkeletonFor(const SpriteDrawInstance& in)
{
    // The pose takes the frames wrapped since it was last drawn, so that it
    // keeps running forward across the animation's end.
    float frame = in.imageIndex;
    // If the index ran from 9.5 past the end of 10 frames to 0.5, the count holds 10 and the pose
    // gets 10.5. Clearing it makes each wrap count once, and this happens even when no skeleton is
    // there to draw.
    if (in.wrappedFrames) {
        frame += *in.wrappedFrames;
        *in.wrappedFrames = 0.0f;
    }
    if (!m_skeleton) return;
    // ms_drawInstance is shared by all skeleton draws. The previous value is put back afterwards,
    // so a draw nested inside another leaves the outer one's instance in place.
    CInstance* const saved = CSkeletonInstance::ms_drawInstance;
    CSkeletonInstance::ms_drawInstance = in.instance;
    m_skeleton->Draw(frame, in.x, in.y, in.xscale, in.yscale, in.angle, in.blend, in.alpha, this);
    CSkeletonInstance::ms_drawInstance = saved;
}

namespace {

// What both forms of DrawSimple do once the frame is chosen.
void DrawSimpleFrame(CSprite& s, int f, float x, float y, FailureNumbers numbers)
{
    // The SWF and vector drawers take the origin as arguments, while the simple texture call has
    // none, so there it is subtracted from the position.
    const float xo = float(s.m_xOrigin), yo = float(s.m_yOrigin);
    if (s.m_type == SPRITE_SWF) return s.DrawSWF(f, xo, yo, x, y, 1.0f, 1.0f, 0.0f, 0xFFFFFFFFu, 1.0f);
    if (s.m_type == SPRITE_VECTOR) return s.DrawVector(f, xo, yo, x, y, 1.0f, 1.0f, 0.0f, 0xFFFFFFFFu, 1.0f);
    if (const CNineSliceData* slices = s.EnabledNineSlice())
        return slices->Draw(x, y, float(s.m_width), float(s.m_height), 0.0f, 0xFFFFFFFFu, 1.0f, f, &s,
                              false);
    const FramePage t = TextureOf(s, f, numbers);
    if (!t.ok) return;
    if (t.entry)
        GR_Texture_Draw_Simple(t.entry, x - xo, y - yo);
    else
        GR_Texture_Draw_Simple(t.id, x - xo, y - yo);
}

} // namespace

void CSprite::DrawSimple(float subimage, float x, float y)
{
    ProfileStageScope profiled(kStageSpriteDrawSimple);
    if (m_numFrames < 1 || (subimage < 0.0f && m_sequence)) return;
    if (m_type == SPRITE_SKELETON) {
        if (m_skeleton) m_skeleton->Draw(subimage, x, y, 1.0f, 1.0f, 0.0f, 0xFFFFFFu, 1.0f, this);
        return;
    }
    if (Culled(x, y, float(m_cullRadius))) return;
    DrawSimpleFrame(*this, Sprite_FrameOf(subimage, m_numFrames), x, y, {7, 6});
}

// Differs from the subimage form in truncating the index where that one floors it, and in
// accepting a negative index on a sprite with a sequence.
void CSprite::DrawSimple(const SpriteDrawInstance& in)
{
    ProfileStageScope profiled(kStageSpriteDrawSimple);
    if (m_numFrames < 1) return;
    if (m_type == SPRITE_SKELETON) return DrawSkeletonFor(in);
    if (Culled(in.x, in.y, float(m_cullRadius))) return;
    float index = in.imageIndex;
    // Nine-slice sprites wrap an outside index before the truncation. With 4 frames, -0.5 becomes
    // 3.5 and shows frame 3, where other sprites show frame 0.
    if (EnabledNineSlice() && (index < 0.0f || index >= float(m_numFrames)))
        index = float(std::fmod(std::fmod(double(index), m_numFrames) + m_numFrames, m_numFrames));
    DrawSimpleFrame(*this, TruncatedFrame(index, m_numFrames), in.x, in.y, {9, 8});
}

void CSprite::DrawStretched(float subimage, float x, float y, float width, float height, unsigned int colour,
                            float alpha)
{
    if (m_numFrames < 1 || (subimage < 0.0f && m_sequence)) return;
    // Rules out division by zero below, and a negative size draws nothing instead of a mirrored
    // frame.
    if (width <= 0.0f || height <= 0.0f || m_width < 1 || m_height < 1) return;
    // A frame 64 wide stretched to 160 gets an xscale of 2.5. The origin is passed as 0
    // throughout, so x and y name the top left corner.
    const float xscale = width / float(m_width), yscale = height / float(m_height);
    const int f = Sprite_FrameOf(subimage, m_numFrames);
    switch (m_type) {
    case SPRITE_VECTOR:
        return DrawVector(f, 0.0f, 0.0f, x, y, xscale, yscale, 0.0f, colour, alpha);
    case SPRITE_SWF:
        return DrawSWF(Truncated(subimage), 0.0f, 0.0f, x, y, xscale, yscale, 0.0f, colour, alpha);
    case SPRITE_SKELETON:
        return;  // refused by the script functions; no stretched skeletons
    default:
        break;
    }
    if (const CNineSliceData* slices = EnabledNineSlice())
        return slices->Draw(x, y, width, height, 0.0f, colour, alpha, f, this, true);
    const FramePage t = TextureOf(*this, f, {10, 11});
    if (!t.ok) return;
    if (t.entry)
        GR_Texture_Draw(t.entry, 0.0f, 0.0f, x, y, xscale, yscale, 0.0f, int(colour), alpha);
    else
        GR_Texture_Draw(t.id, 0.0f, 0.0f, x, y, xscale, yscale, 0.0f, int(colour), alpha);
}

void CSprite::DrawPart(float subimage, float left, float top, float width, float height, float x, float y,
                       float xscale, float yscale, unsigned int colour, float alpha)
{
    if (m_numFrames < 1 || (subimage < 0.0f && m_sequence)) return;
    // Other kinds return silently here, ahead of the nine-slice test, so the error is raised for
    // bitmaps only.
    if (m_type != SPRITE_BITMAP) return;
    if (EnabledNineSlice()) return QXError("%s", kNineSliceRefused);
    const FramePage t = TextureOf(*this, Sprite_FrameOf(subimage, m_numFrames), {12, 13});
    if (!t.ok) return;
    if (t.entry)
        GR_Texture_Draw_Part(t.entry, left, top, width, height, x, y, xscale, yscale, 0.0f, int(colour), alpha);
    else
        GR_Texture_Draw_Part(t.id, left, top, width, height, x, y, xscale, yscale, 0.0f, int(colour), alpha);
}

void CSprite::DrawGeneral(float subimage, float left, float top, float width, float height, float x, float y,
                          float xscale, float yscale, float angle, unsigned int c1, unsigned int c2,
                          unsigned int c3, unsigned int c4, float alpha)
{
    if (m_numFrames < 1 || (subimage < 0.0f && m_sequence)) return;
    if (m_type != SPRITE_BITMAP) return;
    if (EnabledNineSlice()) return QXError("%s", kNineSliceRefused);
    const float a = Radians(angle);
    const float w = width * xscale, h = height * yscale;
    const float ca = std::cos(a), sa = std::sin(a);
    // The part doesn't hang on the sprite's origin, so m_cullRadius is no use; the sphere sits on
    // the centre of the turned rectangle with half its diagonal as radius. A part of 30 by 40 has
    // radius 25, centred at (x + 15, y + 20) for angle 0 and (x + 20, y - 15) for 90 degrees.
    if (Culled(x + (w * ca + h * sa) / 2.0f, y + (h * ca - w * sa) / 2.0f, std::sqrt(w * w + h * h) / 2.0f)) return;
    const FramePage t = TextureOf(*this, Sprite_FrameOf(subimage, m_numFrames), {14, 15});
    if (!t.ok) return;
    if (t.entry)
        GR_Texture_Draw_Part_Color(t.entry, left, top, width, height, x, y, xscale, yscale, a, int(c1), int(c2),
                                   int(c3), int(c4), alpha);
    else
        GR_Texture_Draw_Part_Color(t.id, left, top, width, height, x, y, xscale, yscale, a, int(c1), int(c2),
                                   int(c3), int(c4), alpha);
}

void CSprite::DrawTiled(float subimage, float x, float y, float xscale, float yscale, bool htiled, bool vtiled,
                        float areaLeft, float areaTop, float areaWidth, float areaHeight, unsigned int colour,
                        float alpha)
{
    if (m_numFrames < 1 || (subimage < 0.0f && m_sequence)) return;
    const int f = Sprite_FrameOf(subimage, m_numFrames);
    // Vector and SWF frames leave for their own tiling before the nine-slice test, so that refusal
    // concerns only the sprites drawn from textures.
    switch (m_type) {
    case SPRITE_VECTOR:
        return DrawVectorTiled(f, x, y, xscale, yscale, htiled, vtiled, areaLeft, areaTop, areaWidth, areaHeight,
                               colour, alpha);
    case SPRITE_SWF:
        return DrawSWFTiled(Truncated(subimage), x, y, xscale, yscale, htiled, vtiled, areaLeft, areaTop,
                            areaWidth, areaHeight, colour, alpha);
    case SPRITE_SKELETON:
        return;  // refused by the script functions
    default:
        break;
    }
    if (EnabledNineSlice()) return QXError("%s", kNineSliceRefused);
    const FramePage t = TextureOf(*this, f, {16, 17});
    if (!t.ok) return;
    const float xo = float(m_xOrigin), yo = float(m_yOrigin);
    if (t.entry)
        GR_Texture_Draw_Tiled(t.entry, xo, yo, x, y, xscale, yscale, htiled, vtiled, areaLeft, areaTop, areaWidth,
                              areaHeight, int(colour), alpha);
    else
        GR_Texture_Draw_Tiled(t.id, xo, yo, x, y, xscale, yscale, htiled, vtiled, areaLeft, areaTop, areaWidth,
                              areaHeight, int(colour), alpha);
}

void CSprite::DrawPos(float subimage, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                      float y4, unsigned int colour, float alpha)
{
    if (m_numFrames < 1 || (subimage < 0.0f && m_sequence)) return;
    if (!Ordinary(*this)) return;  // refused by the script functions
    if (EnabledNineSlice()) return QXError("%s", kNineSliceRefused);
    // Frames held as plain textures have no corner form.
    if (!m_pageEntries) return;
    // Both numbers can be 5 because sprites without page entries have already returned, so the
    // texture id path is never taken here.
    const FramePage t = TextureOf(*this, Sprite_FrameOf(subimage, m_numFrames), {5, 5});
    if (!t.ok) return;
    GR_Texture_Draw_Pos(t.entry, x1, y1, x2, y2, x3, y3, x4, y4, int(colour), alpha);
}

// The frame is passed on as given; choosing it is up to the caller.
void CSprite::DrawSWFTiled(int frame, float x, float y, float xscale, float yscale, bool htiled, bool vtiled,
                           float areaLeft, float areaTop, float areaWidth, float areaHeight, unsigned int colour,
                           float alpha)
{
    DrawKindTiled(*this, &CSprite::DrawSWF, frame, x, y, xscale, yscale, htiled, vtiled, areaLeft, areaTop,
                  areaWidth, areaHeight, colour, alpha);
}

void CSprite::DrawVectorTiled(int frame, float x, float y, float xscale, float yscale, bool htiled, bool vtiled,
                              float areaLeft, float areaTop, float areaWidth, float areaHeight, unsigned int colour,
                              float alpha)
{
    DrawKindTiled(*this, &CSprite::DrawVector, frame, x, y, xscale, yscale, htiled, vtiled, areaLeft, areaTop,
                  areaWidth, areaHeight, colour, alpha);
}
