// The collision query functions in a packed room: random points,
// rectangles, circles, ellipses and lines against boxes, precise and
// rotated instances and a tilemap of mirrored, flipped and rotated tiles,
// in single, list and ordered forms, with object, instance, all, tilemap
// and array targets, precise and notme, from callers in two collision
// domains while instances stand on layers of all three and move between
// them. Instances are judged by a geometric model of their boxes and ring
// pixels written here, tiles by a pixel model of the tile images. Then the
// cases where the order and the edges matter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "RoomFixture.h"
#include "support/BuiltinCaller.h"
#include "core/Array.h"
#include "core/RunGlobals.h"
#include "data/DsList.h"
#include "object/Instance.h"
#include "object/InstanceIdTable.h"
#include "room/Layer.h"
#include "room/LayerElements.h"
#include "room/LayerManager.h"
#include "room/Room.h"
#include "ui/UILayers.h"

namespace {

using CallAs = testsupport::BuiltinCaller;

constexpr uint32_t kRefInstance = 0x4000001, kRefTilemap = 0x100000C, kRefSprite = 0x1000001;
constexpr uint32_t M = 1u << 28, F = 1u << 29, R = 1u << 30;
constexpr int kMapW = 12, kMapH = 10, kTile = 8, kMapX = 3, kMapY = 5;
constexpr int kCaller = 100001;

// Tile images 1 and 3 are uneven so that every orientation shows
// differently; 2 is solid. They sit in a 20 x 20 sprite, two a row, with
// 2-pixel separators that are solid: a test reading the wrong place of the
// sprite finds them.
bool TilePixel(int image, int i, int j)
{
    if (image == 1) return (i * 3 + j * 5) % 7 < 3 || (i == 0 && j < 4);
    if (image == 2) return true;
    if (image == 3) return i + 2 * j < 9;
    return false;
}

std::string TileSpriteMask()
{
    std::string rows;
    for (int y = 0; y < 20; ++y) {
        std::string row;
        for (int x = 0; x < 20; ++x) {
            const int column = x / 10, r = y / 10, i = x % 10, j = y % 10;
            const bool separator = i >= 8 || j >= 8;
            row += separator || TilePixel(r * 2 + column, i, j) ? '#' : '.';
        }
        rows += "\"" + row + "\"; ";
    }
    return rows;
}

// A 16 x 16 ring, solid between radii 4 and 8 from the centre.
bool RingPixel(int i, int j)
{
    const float dx = float(i) + 0.5f - 8, dy = float(j) + 0.5f - 8, d = dx * dx + dy * dy;
    return d >= 16 && d <= 64;
}

std::string RingMask()
{
    std::string rows;
    for (int y = 0; y < 16; ++y) {
        std::string row;
        for (int x = 0; x < 16; ++x) row += RingPixel(x, y) ? '#' : '.';
        rows += "\"" + row + "\"; ";
    }
    return rows;
}

struct Placed {
    int id, object;
    float x, y, sx, sy, angle;
};

struct World {
    std::vector<uint32_t> cells;
    std::vector<Placed> instances;
};

World MakeWorld(uint32_t seed)
{
    std::mt19937 random(seed);
    World w;
    const uint32_t indices[] = {0, 1, 2, 3, 5};  // 5: beyond the tileset's table
    for (int i = 0; i < kMapW * kMapH; ++i) {
        const uint32_t index = indices[random() % 5];
        w.cells.push_back(index | (random() % 2 ? M : 0) | (random() % 2 ? F : 0) | (random() % 2 ? R : 0));
    }
    w.instances.push_back({kCaller, 3, 50, 40, 1, 1, 0});
    for (int i = 0; i < 40; ++i) {
        const int object = int(random() % 3);
        const bool turned = object == 1 && random() % 2;
        w.instances.push_back({kCaller + 1 + i, object, float(random() % 120), float(random() % 100),
                               turned ? 1.5f : 1.0f, 1.0f, turned ? float(random() % 360) : 0.0f});
    }
    return w;
}

std::string Describe(const World& w)
{
    std::string text = "header { version 17; room_order 0 }\n"
                       "sprites {\n"
                       "  sprite \"box\" { size 16 16; collision box; frames 1 }\n"
                       "  sprite \"ring\" { size 16 16; origin 8 8; collision precise; frames 1; mask { " +
                       RingMask() +
                       "} }\n"
                       "  sprite \"tiles\" { size 20 20; collision precise; frames 1; mask { " +
                       TileSpriteMask() +
                       "} }\n"
                       "}\n"
                       "backgrounds { tileset \"ts\" { size 8 8; separator 2 2; columns 2; sprite 2\n"
                       "  tile 0; tile 1; tile 2; tile 3 } }\n"
                       "objects { object \"a\" { sprite 0 }; object \"b\" { sprite 1 }\n"
                       "  object \"c\" { sprite 0; parent \"a\" }; object \"caller\" { sprite 0 } }\n"
                       "rooms { room \"r\" { size 200 200\n";
    std::string ids;
    char line[200];
    for (const Placed& p : w.instances) {
        std::snprintf(line, sizeof line, "  instance { at %g %g; object %d; id %d; scale %g %g; angle %g }\n", p.x, p.y,
                      p.object, p.id, p.sx, p.sy, p.angle);
        text += line;
        ids += " " + std::to_string(p.id);
    }
    text += "  layer \"Instances\" { id 1; depth 0; instances" + ids + " }\n";
    text += "  layer \"Tiles\" { id 2; depth 10; offset " + std::to_string(kMapX) + " " + std::to_string(kMapY) +
            "; tilemap 0 " + std::to_string(kMapW) + " " + std::to_string(kMapH) + " { cells";
    for (uint32_t c : w.cells) text += " " + std::to_string(c);
    text += " } }\n} }\n";
    return text;
}

// The tilemap as the model sees it: cells of the description, images drawn
// by TilePixel, oriented by the cell's flags.
class TileModel {
public:
    explicit TileModel(const std::vector<uint32_t>& cells) : m_cells(cells) {}

    int Image(int column, int row) const
    {
        if (column < 0 || row < 0 || column >= kMapW || row >= kMapH) return 0;
        const uint32_t index = m_cells[size_t(row * kMapW + column)] & 0x7FFFF;
        return index >= 1 && index <= 3 ? int(index) : 0;
    }
    // World pixel (px, py): solid in the tile shown there.
    bool PixelSolid(int px, int py) const
    {
        const int column = Floor(px - kMapX, kTile), row = Floor(py - kMapY, kTile);
        const int image = Image(column, row);
        if (!image) return false;
        int i = px - kMapX - column * kTile, j = py - kMapY - row * kTile;
        const uint32_t word = m_cells[size_t(row * kMapW + column)];
        // Rotated tiles turn a quarter clockwise, then flip and mirror.
        if (word & R) {
            const int t = i;
            i = j;
            j = kTile - 1 - t;
        }
        if (word & F) j = kTile - 1 - j;
        if (word & M) i = kTile - 1 - i;
        return TilePixel(image, i, j);
    }

    bool Point(float x, float y) const
    {
        if (x < kMapX || y < kMapY || x >= kMapX + kMapW * kTile || y >= kMapY + kMapH * kTile) return false;
        return PixelSolid(int(std::floor(x)), int(std::floor(y)));
    }

    // Occupied cells touched by the closed box.
    template <typename CellTest>
    bool AnyCell(float minX, float minY, float maxX, float maxY, CellTest&& test) const
    {
        for (int c = 0; c < kMapW; ++c)
            for (int r = 0; r < kMapH; ++r) {
                const float l = float(kMapX + c * kTile), t = float(kMapY + r * kTile);
                if (l > maxX || l + kTile <= minX || t > maxY || t + kTile <= minY) continue;
                if (Image(c, r) && test(l, t, l + kTile, t + kTile)) return true;
            }
        return false;
    }

    bool Rectangle(float x1, float y1, float x2, float y2, bool precise) const
    {
        const float minX = std::min(x1, x2), maxX = std::max(x1, x2), minY = std::min(y1, y2), maxY = std::max(y1, y2);
        if (!precise) return AnyCell(minX, minY, maxX, maxY, [](float, float, float, float) { return true; });
        for (int px = int(std::floor(minX)); px < int(std::ceil(maxX)); ++px)
            for (int py = int(std::floor(minY)); py < int(std::ceil(maxY)); ++py)
                if (PixelSolid(px, py)) return true;
        return false;
    }

    static bool InEllipse(float X, float Y, float l, float t, float r, float b)
    {
        const float dx = (X - (l + r) / 2.0f) / ((r - l) / 2.0f), dy = (Y - (t + b) / 2.0f) / ((b - t) / 2.0f);
        return dx * dx + dy * dy <= 1.0f;
    }

    bool Ellipse(float x1, float y1, float x2, float y2, bool precise) const
    {
        const float l = std::min(x1, x2), r = std::max(x1, x2), t = std::min(y1, y2), b = std::max(y1, y2);
        if (!precise) {
            // Shape against the cells: a whole point of the closed cell inside.
            return AnyCell(l, t, r, b, [&](float cl, float ct, float cr, float cb) {
                for (float X = cl; X <= cr; ++X)
                    for (float Y = ct; Y <= cb; ++Y)
                        if (InEllipse(X, Y, l, t, r, b)) return true;
                return false;
            });
        }
        for (int px = int(std::floor(l)); px <= int(std::ceil(r)); ++px)
            for (int py = int(std::floor(t)); py <= int(std::ceil(b)); ++py)
                if (InEllipse(float(px) + 0.5f, float(py) + 0.5f, l, t, r, b) && PixelSolid(px, py)) return true;
        return false;
    }

    // Lines against the cells' rectangles, sampled at the whole steps of
    // the longer axis (the ends lie on whole numbers of it).
    bool Line(float x1, float y1, float x2, float y2) const
    {
        const bool alongX = std::fabs(x2 - x1) >= std::fabs(y2 - y1);
        return AnyCell(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2),
                       [&](float cl, float ct, float cr, float cb) {
                           const float a1 = alongX ? x1 : y1, a2 = alongX ? x2 : y2;
                           const float b1 = alongX ? y1 : x1, b2 = alongX ? y2 : x2;
                           const float aLow = alongX ? cl : ct, aHigh = alongX ? cr : cb;
                           const float bLow = alongX ? ct : cl, bHigh = alongX ? cb : cr;
                           for (float a = std::max(aLow, std::min(a1, a2)); a <= std::min(aHigh, std::max(a1, a2));
                                ++a) {
                               const float b = b1 + (a - a1) * (b2 - b1) / (a2 - a1);
                               if (b >= bLow - 1e-4f && b <= bHigh + 1e-4f) return true;
                           }
                           return false;
                       });
    }

private:
    static int Floor(int value, int by) { return value >= 0 ? value / by : -((-value + by - 1) / by); }
    std::vector<uint32_t> m_cells;
};

// One instance as the model sees it: its object, collision domain and
// placement as the test gave them, the 16 x 16 box sprite (origin 0, 0,
// collision by box) or the ring (origin 8, 8, precise).
struct Body {
    int id, object, domain;
    float x, y, sx, sy, angle;
    bool ring;
    float left, top, right, bottom;  // the room box: every point of the figure lies inside
};

constexpr float kPi = 3.1415927f;

Body MakeBody(int id, int object, int domain, float x, float y, float sx, float sy, float angle)
{
    Body b{id, object, domain, x, y, sx, sy, angle, object == 1, 0, 0, 0, 0};
    const float origin = b.ring ? 8.0f : 0.0f;
    const float lx[2] = {sx * -origin, sx * (16 - origin)}, ly[2] = {sy * -origin, sy * (16 - origin)};
    if (angle == 0) {
        b.left = x + lx[0], b.right = x + lx[1], b.top = y + ly[0], b.bottom = y + ly[1];
        return b;
    }
    // The frame's corners turned counter-clockwise on the screen (y down).
    const float a = angle * kPi / 180.0f, c = std::cos(a), s = std::sin(a);
    b.left = b.top = INFINITY;
    b.right = b.bottom = -INFINITY;
    for (float cx : lx)
        for (float cy : ly) {
            const float X = x + cx * c + cy * s, Y = y - cx * s + cy * c;
            b.left = std::min(b.left, X), b.right = std::max(b.right, X);
            b.top = std::min(b.top, Y), b.bottom = std::max(b.bottom, Y);
        }
    return b;
}

// Shapes against one body. Without precision (or for the box sprite) a
// shape meets the room box; with it, the ring's solid pixels, each room
// point taken back through the turn and the scale to the frame pixel under
// it. The samples are the ones the runtime promises: pixel centres for
// rectangles, whole points of the ellipse's whole-pixel rectangle, whole
// steps along a line's longer axis from where it enters the box.
class BodyModel {
public:
    static bool Solid(const Body& b, float X, float Y)
    {
        const float theta = (b.angle * -kPi) / 180.0f, c = std::cos(theta), s = std::sin(theta);
        const float dx = X - b.x, dy = Y - b.y;
        const float u = std::floor((c * dx + s * dy) / b.sx + 8), v = std::floor((c * dy - s * dx) / b.sy + 8);
        return u >= 0 && u < 16 && v >= 0 && v < 16 && RingPixel(int(u), int(v));
    }

    static bool Point(const Body& b, float X, float Y, bool precise)
    {
        if (X < b.left || X >= b.right || Y < b.top || Y >= b.bottom) return false;
        return !(b.ring && precise) || Solid(b, X, Y);
    }

    // The overlap (low, high] of two ranges holds a pixel centre.
    static bool CoversCentre(float low, float high)
    {
        for (float n = std::floor(low) - 1; n <= std::ceil(high) + 1; ++n)
            if (low < n + 0.5f && n + 0.5f <= high) return true;
        return false;
    }

    static bool Rectangle(const Body& b, float x1, float y1, float x2, float y2, bool precise)
    {
        const float l = std::min(x1, x2), r = std::max(x1, x2), t = std::min(y1, y2), d = std::max(y1, y2);
        if (l >= b.right || r < b.left || t >= b.bottom || d < b.top) return false;
        if (!(b.ring && precise))
            return CoversCentre(std::max(l, b.left), std::min(r, b.right)) &&
                   CoversCentre(std::max(t, b.top), std::min(d, b.bottom));
        for (float X = std::floor(l) + 0.5f; X <= r; ++X)
            for (float Y = std::floor(t) + 0.5f; Y <= d; ++Y)
                if (X >= l && Y >= t && Solid(b, X, Y)) return true;
        return false;
    }

    static bool Ellipse(const Body& b, float x1, float y1, float x2, float y2, bool precise)
    {
        const float l = std::min(x1, x2), r = std::max(x1, x2), t = std::min(y1, y2), d = std::max(y1, y2);
        if (l >= b.right - 0.00001f || r < b.left || t >= b.bottom - 0.00001f || d < b.top) return false;
        // An ellipse less than a pixel high or wide is taken as its rectangle.
        if (std::nearbyint(x1) == std::nearbyint(x2) || std::nearbyint(y1) == std::nearbyint(y2))
            return Rectangle(b, x1, y1, x2, y2, precise);
        // The box point nearest the centre lies in the ellipse.
        const double cx = (double(l) + r) / 2, cy = (double(t) + d) / 2, rx = (double(r) - l) / 2,
                     ry = (double(d) - t) / 2;
        const double px = std::clamp(cx, double(b.left), double(b.right));
        const double py = std::clamp(cy, double(b.top), double(b.bottom));
        if ((px - cx) * (px - cx) / (rx * rx) + (py - cy) * (py - cy) / (ry * ry) > 1) return false;
        if (!(b.ring && precise)) return true;
        // Whole pixels: the rectangle rounded, each pixel by its top-left
        // corner inside, its centre on a solid pixel.
        const float L = std::nearbyint(l), R = std::nearbyint(r), T = std::nearbyint(t), D = std::nearbyint(d);
        const float ex = (L + R) / 2, ey = (T + D) / 2, hx = (R - L) / 2, hy = (D - T) / 2;
        for (float X = std::trunc(std::max(b.left, L)); X <= std::trunc(std::min(b.right, R)); ++X)
            for (float Y = std::trunc(std::max(b.top, T)); Y <= std::trunc(std::min(b.bottom, D)); ++Y) {
                const float u = (X - ex) / hx, v = (Y - ey) / hy;
                if (u * u + v * v <= 1 && Solid(b, X + 0.5f, Y + 0.5f)) return true;
            }
        return false;
    }

    static bool Line(const Body& b, float x1, float y1, float x2, float y2, bool precise)
    {
        if (x2 < x1) std::swap(x1, x2), std::swap(y1, y2);
        if (b.right <= x1 || x2 < b.left || b.bottom <= std::min(y1, y2) || std::max(y1, y2) < b.top) return false;
        // The part of the segment over the box's columns.
        const float rightmost = b.right - 0.00001f;
        if (x1 != x2) {
            if (x1 < b.left) y1 += (b.left - x1) * (y2 - y1) / (x2 - x1), x1 = b.left;
            if (x2 > rightmost) y2 = y1 + (rightmost - x1) * (y2 - y1) / (x2 - x1), x2 = rightmost;
        }
        if ((y1 < b.top && y2 < b.top) || (y1 > b.bottom && y2 > b.bottom)) return false;
        if (!(b.ring && precise)) return true;
        if (x1 == x2 && y1 == y2) return Solid(b, x1, y1);
        const bool alongX = std::fabs(x2 - x1) >= std::fabs(y2 - y1);
        float a1 = alongX ? x1 : y1, a2 = alongX ? x2 : y2, c1 = alongX ? y1 : x1, c2 = alongX ? y2 : x2;
        if (a2 < a1) std::swap(a1, a2), std::swap(c1, c2);
        const float low = alongX ? b.left : b.top, high = alongX ? b.right : b.bottom;
        const float slope = (c2 - c1) / (a2 - a1);
        for (float a = std::max(low, a1); a <= std::min(high, a2); ++a) {
            const float c = c1 + (a - a1) * slope;
            if (alongX ? Solid(b, a, c) : Solid(b, c, a)) return true;
        }
        return false;
    }
};

enum class Shape { kPoint, kRectangle, kCircle, kEllipse, kLine };

struct Query {
    Shape shape;
    float x1, y1, x2, y2, radius;
    bool precise, notme;
};

const char* kSingle[] = {"collision_point", "collision_rectangle", "collision_circle", "collision_ellipse",
                         "collision_line"};
const char* kList[] = {"collision_point_list", "collision_rectangle_list", "collision_circle_list",
                       "collision_ellipse_list", "collision_line_list"};

// What game code passes before the list arguments.
std::vector<RValue> Arguments(const Query& q, const RValue& target)
{
    auto num = [](double d) {
        RValue v;
        SetReal(&v, d);
        return v;
    };
    RValue t;
    SetReal(&t, 0);
    ASSIGN_RValue(&t, &target);
    switch (q.shape) {
    case Shape::kPoint:
        return {num(q.x1), num(q.y1), t, num(q.precise), num(q.notme)};
    case Shape::kCircle:
        return {num(q.x1), num(q.y1), num(q.radius), t, num(q.precise), num(q.notme)};
    default:
        return {num(q.x1), num(q.y1), num(q.x2), num(q.y2), t, num(q.precise), num(q.notme)};
    }
}

// The instance model and the tile model. Rectangles and lines look only in
// the caller's collision domain; points and ellipses in every domain.
class Oracle {
public:
    explicit Oracle(const TileModel& tiles) : m_tiles(tiles) {}

    static bool InstanceHit(const Body& b, const Query& q)
    {
        switch (q.shape) {
        case Shape::kPoint:
            return BodyModel::Point(b, q.x1, q.y1, q.precise);
        case Shape::kRectangle:
            return BodyModel::Rectangle(b, q.x1, q.y1, q.x2, q.y2, q.precise);
        case Shape::kCircle:
            return BodyModel::Ellipse(b, q.x1 - q.radius, q.y1 - q.radius, q.x1 + q.radius, q.y1 + q.radius,
                                      q.precise);
        case Shape::kEllipse:
            return BodyModel::Ellipse(b, q.x1, q.y1, q.x2, q.y2, q.precise);
        case Shape::kLine:
            return BodyModel::Line(b, q.x1, q.y1, q.x2, q.y2, q.precise);
        }
        return false;
    }

    static bool CallersDomainOnly(Shape shape) { return shape == Shape::kRectangle || shape == Shape::kLine; }

    bool TileHit(const Query& q) const
    {
        switch (q.shape) {
        case Shape::kPoint:
            return m_tiles.Point(q.x1, q.y1);
        case Shape::kRectangle:
            return m_tiles.Rectangle(q.x1, q.y1, q.x2, q.y2, q.precise);
        case Shape::kCircle:
            return m_tiles.Ellipse(q.x1 - q.radius, q.y1 - q.radius, q.x1 + q.radius, q.y1 + q.radius, q.precise);
        case Shape::kEllipse:
            return m_tiles.Ellipse(q.x1, q.y1, q.x2, q.y2, q.precise);
        case Shape::kLine:
            return m_tiles.Line(q.x1, q.y1, q.x2, q.y2);
        }
        return false;
    }

    // Object 2 ("c") is a child of object 0 ("a").
    static bool OfObject(int object, int32_t element) { return object == element || (object == 2 && element == 0); }

    // The references one target element names (a multiset, as ids; the
    // tilemap as -1) for a query made by caller.
    std::multiset<int64_t> Hits(int32_t element, const Query& q, const std::vector<Body>& bodies,
                                const Body& caller) const
    {
        std::multiset<int64_t> out;
        if (element == kTilemapElement) {
            if (TileHit(q)) out.insert(-1);
            return out;
        }
        for (const Body& b : bodies) {
            if (q.notme && b.id == caller.id) continue;
            if (CallersDomainOnly(q.shape) && b.domain != caller.domain) continue;
            const bool named = element == -3 || element == b.id || OfObject(b.object, element);
            if (named && InstanceHit(b, q)) out.insert(b.id);
        }
        return out;
    }

    static constexpr int32_t kTilemapElement = -100;

private:
    const TileModel& m_tiles;
};

int64_t RefKey(const RValue& v)
{
    if (v.Kind() != VALUE_REF) return -999;
    const uint32_t type = uint32_t(v.v64 >> 32);
    if (type == kRefTilemap) return -1;
    if (type == kRefInstance) return v.v32 == -4 ? -4 : v.v32;
    return -999;
}

RValue TargetValue(const std::vector<int32_t>& elements, int32_t tilemapId)
{
    auto one = [&](int32_t e) {
        RValue v;
        if (e == Oracle::kTilemapElement)
            SetRef(&v, kRefTilemap, tilemapId);
        else
            SetReal(&v, e);
        return v;
    };
    if (elements.size() == 1) return one(elements[0]);
    RValue array;
    array.pRefArray = ARRAY_RefAlloc();
    array.flags = 0;
    array.kind = VALUE_ARRAY;
    for (size_t i = 0; i < elements.size(); ++i) {
        RValue v = one(elements[i]);
        SET_RValue_Array(&array, &v, nullptr, int32_t(i));
    }
    return array;
}

// The element id of the instance's place on its layer.
int32_t ElementOf(int id)
{
    for (CLayer* layer = g_RunningRoom->m_layers.m_pFirst; layer; layer = layer->m_next)
        for (CLayerElementBase* e = layer->m_elements.m_pFirst; e; e = e->m_next)
            if (e->m_type == kElementInstance && static_cast<CLayerInstanceElement*>(e)->m_pInstance &&
                static_cast<CLayerInstanceElement*>(e)->m_pInstance->m_ID == id)
                return e->m_id;
    return -1;
}

TEST(CollisionQueryFunctions, RandomShapesAgreeWithAGeometricModelOfTheInstancesAndAPixelModelOfTheTiles)
{
    const World world = MakeWorld(20261215);
    const TileModel tiles(world.cells);
    int compared = 0, tileHits = 0, instanceHits = 0, otherDomainHits = 0, hiddenByDomain = 0;
    // Layers of the two other collision domains: a view UI layer (1) and a
    // GUI one (2).
    UILayers_Add("hud_gui_layer", 1);
    UILayers_Add("hud_gui_gui_layer", 2);
    roomtest::RunGame(roomtest::Pack(Describe(world)), [&] {
        ASSERT_NE(g_RunningRoom, nullptr);
        CLayer* layer = CLayerManager::GetLayerFromName(g_RunningRoom, "Tiles");
        ASSERT_NE(layer, nullptr);
        const int32_t tilemapId = layer->m_elements.m_pFirst->m_id;
        CInstance* roomCaller = CInstance::ms_ID2Instance.Find(kCaller);
        ASSERT_NE(roomCaller, nullptr);
        const Oracle oracle(tiles);
        CallAs call;
        RValue listId = call.Call("ds_list_create", {}, roomCaller);
        CDS_List* list = F_DsListGetCDS(int32_t(listId.val));
        ASSERT_NE(list, nullptr);

        auto num = [](double d) {
            RValue v;
            SetReal(&v, d);
            return v;
        };
        const RValue layers[3] = {call.Call("layer_get_id", {testsupport::Str("Instances")}),
                                  call.Call("layer_create", {num(-50), testsupport::Str("hud_gui_layer")}),
                                  call.Call("layer_create", {num(-60), testsupport::Str("hud_gui_gui_layer")})};
        std::vector<Body> bodies;
        for (const Placed& p : world.instances)
            bodies.push_back(MakeBody(p.id, p.object, 0, p.x, p.y, p.sx, p.sy, p.angle));
        // Moves an instance to the layer of a domain, as game code does:
        // its element, or the instance itself.
        auto moveTo = [&](Body& b, int domain, bool element = true) {
            RValue r = element ? call.Call("layer_element_move", {num(ElementOf(b.id)), layers[domain]})
                               : call.Call("layer_add_instance", {layers[domain], num(b.id)});
            RELEASE_RValue(&r);
            b.domain = domain;
        };
        std::mt19937 pick(11);
        for (size_t i = 1; i < bodies.size(); ++i)
            if (const int domain = int(pick() % 4); domain < 3 && domain > 0) moveTo(bodies[i], domain);
        // New instances made on each layer, and a caller on the view layer.
        auto create = [&](float x, float y, int object, int domain) {
            RValue r = call.Call("instance_create_layer", {num(x), num(y), layers[domain], num(object)});
            bodies.push_back(MakeBody(r.v32, object, domain, x, y, 1, 1, 0));
        };
        for (int i = 0; i < 12; ++i) create(float(pick() % 120), float(pick() % 100), int(pick() % 3), i % 3);
        create(70, 30, 3, 1);
        const std::vector<int> callers = {kCaller, bodies.back().id};

        const std::vector<std::vector<int32_t>> targets = {
            {0},  {1},  {-3}, {kCaller + 3}, {Oracle::kTilemapElement}, {Oracle::kTilemapElement, 0},
            {1, 0}, {kCaller + 5, -3}, {2, Oracle::kTilemapElement}};
        std::mt19937 random(7);
        auto coord = [&](int range) { return float(random() % unsigned(range * 10)) / 10.0f; };
        for (int n = 0; n < 600; ++n) {
            if (n == 300) {
                // Halfway, once the collision trees hold the instances, some
                // change domain again.
                for (size_t i = 1; i < bodies.size(); i += 3) moveTo(bodies[i], (bodies[i].domain + 1) % 3, i % 2);
            }
            Query q{Shape(random() % 5), coord(110), coord(95), 0, 0, 0, bool(random() % 2), bool(random() % 2)};
            q.x2 = q.x1 + coord(40) - 12;
            q.y2 = q.y1 + coord(40) - 12;
            q.radius = 1.0f + coord(20);
            if (q.shape == Shape::kEllipse) {
                // The shape tests need an ellipse of some size.
                if (std::fabs(q.x2 - q.x1) < 1) q.x2 = q.x1 + 2;
                if (std::fabs(q.y2 - q.y1) < 1) q.y2 = q.y1 + 2;
            }
            const std::vector<int32_t>& elements = targets[random() % targets.size()];
            const bool hasTilemap =
                std::find(elements.begin(), elements.end(), Oracle::kTilemapElement) != elements.end();
            if (q.shape == Shape::kLine) {
                // Whole ends on the longer axis, the other's ends between pixels.
                q.x1 = std::floor(q.x1), q.x2 = std::floor(q.x2), q.y1 = std::floor(q.y1), q.y2 = std::floor(q.y2);
                if (std::fabs(q.x2 - q.x1) == std::fabs(q.y2 - q.y1)) q.x2 += 1;
                if (std::fabs(q.x2 - q.x1) > std::fabs(q.y2 - q.y1)) {
                    q.y1 += 0.3141f, q.y2 += 0.2718f;
                } else {
                    q.x1 += 0.3141f, q.x2 += 0.2718f;
                }
                // Lines meet the tiles' rectangles; their pixels are a case below.
                if (hasTilemap) q.precise = false;
            }
            const int callerId = callers[pick() % 2];
            const Body& callerBody = *std::find_if(bodies.begin(), bodies.end(), [&](const Body& b) { return b.id == callerId; });
            CInstance* caller = CInstance::ms_ID2Instance.Find(callerId);
            ASSERT_NE(caller, nullptr);
            const int shape = int(q.shape);
            SCOPED_TRACE("query " + std::to_string(n) + " " + kSingle[shape] + " (" + std::to_string(q.x1) + ", " +
                         std::to_string(q.y1) + ", " + std::to_string(q.x2) + ", " + std::to_string(q.y2) +
                         ") r " + std::to_string(q.radius) + " precise " + std::to_string(q.precise) + " notme " +
                         std::to_string(q.notme) + " target " + std::to_string(elements[0]) +
                         (elements.size() > 1 ? " +" + std::to_string(elements[1]) : std::string()) + " caller " +
                         std::to_string(callerId) + " in domain " + std::to_string(callerBody.domain));

            std::vector<std::multiset<int64_t>> perElement;
            std::multiset<int64_t> all;
            for (int32_t e : elements) {
                perElement.push_back(oracle.Hits(e, q, bodies, callerBody));
                all.insert(perElement.back().begin(), perElement.back().end());
            }
            tileHits += int(all.count(-1));
            instanceHits += int(all.size() - all.count(-1));
            for (const Body& b : bodies) {
                if (b.domain == callerBody.domain || !Oracle::InstanceHit(b, q)) continue;
                if (Oracle::CallersDomainOnly(q.shape))
                    ++hiddenByDomain;
                else
                    ++otherDomainHits;
            }
            const RValue target = TargetValue(elements, tilemapId);

            // Single form: a hit of the first element that has any.
            RValue single = call.Call(kSingle[shape], Arguments(q, target), caller);
            const int64_t got = RefKey(single);
            RELEASE_RValue(&single);
            auto first = std::find_if(perElement.begin(), perElement.end(), [](const auto& s) { return !s.empty(); });
            if (first == perElement.end()) {
                EXPECT_EQ(got, -4);
            } else {
                EXPECT_EQ(first->count(got), 1u) << "answered " << got;
            }

            // List form, ordered or not, after what the list already holds.
            const bool ordered = random() % 2;
            list->Clear();
            RValue keep;
            SetReal(&keep, 12345);
            list->Add(&keep);
            std::vector<RValue> args = Arguments(q, target);
            RValue id, order;
            SetReal(&id, listId.val);
            SetReal(&order, ordered);
            args.push_back(id);
            args.push_back(order);
            RValue count = call.Call(kList[shape], std::move(args), caller);
            EXPECT_EQ(count.val, double(all.size()));
            ASSERT_EQ(list->Size(), int32_t(all.size() + 1));
            EXPECT_EQ(list->GetValue(0)->val, 12345.0);
            std::multiset<int64_t> listed;
            double last = -1;
            for (int32_t i = 1; i < list->Size(); ++i) {
                const RValue* v = list->GetValue(i);
                listed.insert(RefKey(*v));
                if (!ordered || RefKey(*v) < 0) continue;
                auto hit = std::find_if(bodies.begin(), bodies.end(), [&](const Body& b) { return b.id == v->v32; });
                if (hit == bodies.end()) continue;  // reported as unexpected below
                const double rx = q.shape == Shape::kLine    ? q.x1
                                  : q.shape == Shape::kPoint || q.shape == Shape::kCircle ? q.x1
                                                                                          : (q.x1 + q.x2) / 2.0;
                const double ry = q.shape == Shape::kLine    ? q.y1
                                  : q.shape == Shape::kPoint || q.shape == Shape::kCircle ? q.y1
                                                                                          : (q.y1 + q.y2) / 2.0;
                const double d = (hit->x - rx) * (hit->x - rx) + (hit->y - ry) * (hit->y - ry);
                if (!hasTilemap) {
                    EXPECT_GE(d + 1e-3, last) << "ordered list out of order at " << i;
                }
                last = d;
            }
            EXPECT_EQ(listed, all);
            RValue t = target;
            RELEASE_RValue(&t);
            ++compared;
        }
        EXPECT_TRUE(call.Errors().empty()) << call.Errors().front();
    });
    UILayers_Clear();
    EXPECT_EQ(compared, 600);
    // The random queries meet both kinds often enough to mean something,
    // and instances of the other domains often enough that a search of the
    // wrong domains shows.
    EXPECT_GT(tileHits, 60);
    EXPECT_GT(instanceHits, 150);
    EXPECT_GT(otherDomainHits, 200);
    EXPECT_GT(hiddenByDomain, 150);
}

} // namespace

namespace {

// Three cells at the room's corner: image 1 as it is, image 1 mirrored,
// image 2 (solid). Instances: a (box 16 x 16) at (16, 0) under the third
// cell, two more at (110, 45) and (105, 45), and the caller far away.
std::string EdgeGame()
{
    return "header { version 17; room_order 0 }\n"
           "sprites {\n"
           "  sprite \"box\" { size 16 16; collision box; frames 1 }\n"
           "  sprite \"unused\" { size 16 16; collision box; frames 1 }\n"
           "  sprite \"tiles\" { size 20 20; collision precise; frames 1; mask { " +
           TileSpriteMask() +
           "} }\n"
           "}\n"
           "backgrounds { tileset \"ts\" { size 8 8; separator 2 2; columns 2; sprite 2\n"
           "  tile 0; tile 1; tile 2; tile 3 } }\n"
           "objects { object \"a\" { sprite 0 }; object \"b\" { sprite 0 }; object \"caller\" { sprite 0 } }\n"
           "rooms { room \"r\" { size 200 200\n"
           "  instance { at 16 0; object 0; id 100002 }\n"
           "  instance { at 110 45; object 1; id 100003 }\n"
           "  instance { at 105 45; object 1; id 100004 }\n"
           "  instance { at 180 180; object 2; id 100001 }\n"
           "  layer \"Instances\" { id 1; depth 0; instances 100001 100002 100003 100004 }\n"
           "  layer \"Tiles\" { id 2; depth 10; tilemap 0 3 1 { cells 1 " +
           std::to_string(1 | M) + " 2 } }\n} }\n";
}

TEST(CollisionQueryFunctions, TilePixelsEdgesOrderAndHandles)
{
    bool ran = false;
    roomtest::RunGame(roomtest::Pack(EdgeGame()), [&] {
        CLayer* layer = CLayerManager::GetLayerFromName(g_RunningRoom, "Tiles");
        ASSERT_NE(layer, nullptr);
        const int32_t tilemap = layer->m_elements.m_pFirst->m_id;
        CInstance* caller = CInstance::ms_ID2Instance.Find(kCaller);
        CallAs call;
        auto num = [](double d) {
            RValue v;
            SetReal(&v, d);
            return v;
        };
        auto tilemapRef = [&] {
            RValue v;
            SetRef(&v, kRefTilemap, tilemap);
            return v;
        };
        auto key = [&](const char* name, std::vector<RValue> args, CInstance* self) {
            RValue r = call.Call(name, std::move(args), self);
            const int64_t k = RefKey(r);
            RELEASE_RValue(&r);
            return k;
        };

        // Row 5 of image 1 reads .#..#.#. and row 1 starts solid and ends
        // clear; the mirrored cell shows them reversed.
        const struct {
            float x, y;
            bool hit;
            const char* why;
        } points[] = {
            {1.7f, 5.5f, true, "the pixel under the point, not its right neighbour"},
            {3.6f, 5.5f, false, "pixel 3 is clear though pixel 4 is not"},
            {6.5f, 5.5f, true, "the image's seventh column, beside the separator"},
            {7.5f, 5.5f, false, "its last column"},
            {0.0f, 1.5f, true, "left edge of a plain tile: the image's left column"},
            {8.0f, 1.5f, false, "left edge of a mirrored tile: the image's right column"},
            {15.5f, 1.5f, true, "right edge of a mirrored tile: the image's left column"},
            {23.99f, 3.0f, true, "inside the last cell"},
            {24.0f, 3.0f, false, "on the map's right edge"},
            {-0.01f, 3.0f, false, "left of the map"},
        };
        for (const auto& p : points)
            EXPECT_EQ(key("collision_point", {num(p.x), num(p.y), tilemapRef(), num(1), num(0)}, caller),
                      p.hit ? -1 : -4)
                << p.why;

        // Shapes over clear pixels: the rectangle of the cell meets them
        // without precision, the pixels do not.
        const struct {
            const char* name;
            float x1, y1, x2, y2;
            bool precise, hit;
        } shapes[] = {
            {"collision_rectangle", 3, 5, 3.5f, 5.5f, false, true},
            {"collision_rectangle", 3, 5, 3.5f, 5.5f, true, false},
            {"collision_rectangle", 3, 5, 4.5f, 5.5f, true, true},
            {"collision_line", 0.5f, 5.5f, 2.5f, 5.5f, true, true},
            {"collision_line", 2.2f, 5.5f, 3.8f, 5.5f, true, false},
            {"collision_line", 2.2f, 5.5f, 3.8f, 5.5f, false, true},
            {"collision_line", 30, 0, 40, 20, false, false},
            {"collision_ellipse", 2.6f, 4.6f, 3.9f, 6.4f, true, false},
            {"collision_ellipse", 2.6f, 4.6f, 4.9f, 6.4f, true, true},
            // Far and non-finite corners find the cells that are there.
            {"collision_rectangle", -1e30f, -1e30f, 1e30f, 1e30f, false, true},
            {"collision_rectangle", 1e30f, 0, 2e30f, 5, true, false},
            {"collision_rectangle", std::nanf(""), 0, 4, 4, false, false},
            {"collision_line", -1e30f, 3, 1e30f, 3, false, true},
        };
        for (const auto& s : shapes)
            EXPECT_EQ(key(s.name, {num(s.x1), num(s.y1), num(s.x2), num(s.y2), tilemapRef(), num(s.precise), num(0)},
                          caller),
                      s.hit ? -1 : -4)
                << s.name << " (" << s.x1 << ", " << s.y1 << ", " << s.x2 << ", " << s.y2 << ") precise "
                << s.precise;

        // An array answers its first element that hits.
        RValue tileThenObject = TargetValue({Oracle::kTilemapElement, 0}, tilemap);
        RValue objectThenTile = TargetValue({0, Oracle::kTilemapElement}, tilemap);
        RValue copy;
        SetReal(&copy, 0);
        ASSIGN_RValue(&copy, &tileThenObject);
        EXPECT_EQ(key("collision_point", {num(20), num(4), copy, num(1), num(0)}, caller), -1);
        SetReal(&copy, 0);
        ASSIGN_RValue(&copy, &objectThenTile);
        EXPECT_EQ(key("collision_point", {num(20), num(4), copy, num(1), num(0)}, caller), 100002);

        // The caller placed over the cells meets the tilemap.
        for (const auto& [x, y, meets] : std::vector<std::tuple<float, float, bool>>{{30, 30, false}, {10, -10, true}}) {
            RValue r = call.Call("place_meeting", {num(x), num(y), tilemapRef()}, caller);
            EXPECT_EQ(r.val, meets ? 1.0 : 0.0) << x << ", " << y;
            EXPECT_EQ(key("instance_place", {num(x), num(y), tilemapRef()}, caller), meets ? -1 : -4);
        }

        // Ordered by distance from the line's first end: 5 before 10; the
        // list keeps what it held.
        RValue listId = call.Call("ds_list_create", {}, caller);
        CDS_List* list = F_DsListGetCDS(int32_t(listId.val));
        for (bool ordered : {false, true}) {
            list->Clear();
            RValue keep;
            SetReal(&keep, 7);
            list->Add(&keep);
            RValue n = call.Call(
                "collision_line_list",
                {num(100), num(50), num(140), num(50), num(1), num(0), num(0), listId, num(ordered)}, caller);
            EXPECT_EQ(n.val, 2.0);
            ASSERT_EQ(list->Size(), 3);
            EXPECT_EQ(list->GetValue(0)->val, 7.0);
            if (ordered) {
                EXPECT_EQ(list->GetValue(1)->v32, 100004);
                EXPECT_EQ(list->GetValue(2)->v32, 100003);
            }
        }

        // Handles of other kinds are refused with the function's message.
        EXPECT_TRUE(call.Errors().empty());
        const struct {
            const char* name;
            int count;
            const char* message;
        } refusals[] = {
            {"collision_point", 5, "collision_point being called with handle that isn't a tilemap, instance or object 16777217"},
            {"collision_circle", 6, "Collision test being called with handle that isn't a tilemap, instance or object 16777217"},
            {"collision_line_list", 9,
             "collision_line_list being called with handle that isn't a tilemap, instance or object 16777217"},
        };
        for (const auto& r : refusals) {
            std::vector<RValue> args;
            for (int i = 0; i < r.count; ++i) args.push_back(num(0));
            const int targetAt = r.count == 6 ? 3 : r.count == 5 ? 2 : 4;
            SetRef(&args[size_t(targetAt)], kRefSprite, 1);
            if (r.count == 9) args[7] = listId;
            RValue result = call.Call(r.name, std::move(args), caller);
            RELEASE_RValue(&result);
            const std::vector<std::string> errors = call.Errors();
            ASSERT_FALSE(errors.empty()) << r.name;
            EXPECT_NE(errors[0].find(r.message), std::string::npos) << errors[0];
        }
        RELEASE_RValue(&tileThenObject);
        RELEASE_RValue(&objectThenTile);
        ran = true;
    });
    EXPECT_TRUE(ran);
}

} // namespace
