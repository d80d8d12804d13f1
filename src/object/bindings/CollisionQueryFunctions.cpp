// The shape queries: collision_point, collision_rectangle, collision_circle,
// collision_ellipse and collision_line, each with a list form. The target
// may be an object, an instance, all instances, a tilemap handle or an
// array of these, tried in order; single forms answer the first hit (or
// noone), list forms append every hit to a ds_list and answer their number.
#include "core/Error.h"
#include "data/DsList.h"
#include "object/bindings/CollisionTargets.h"
#include "object/bindings/GameFunctionFamilies.h"
#include "object/bindings/InstanceFunctions.h"
#include "room/CollisionCommands.h"
#include "room/TilemapCollision.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

using namespace instance_functions;

namespace {

// Shared by the circle and ellipse functions, single and list, since both run through the same two
// helpers. The %d receives the reference type that CheckHandle rejected, not the handle's index.
constexpr const char* kEllipseHandleMessage =
    "Collision test being called with handle that isn't a tilemap, instance or object %d\n";

// One shape query: the instance search of a target number (appending to
// the list when given) and the tilemap test of a tilemap id.
struct ShapeQuery {
    // Used in two ways: FirstHit passes a null list and takes the returned instance, null meaning
    // no hit; AllHits passes a list and ignores the return value, reading the hits from the list
    // instead.
    virtual CInstance* Instances(int32_t target, CollisionList* list) const = 0;
    // Answers only whether the shape touches the tilemap; the caller already holds the id and
    // reports that as the hit.
    virtual bool Tilemap(int32_t id) const = 0;
};

// Joins two callables into one ShapeQuery, so that FirstHit and AllHits are written once and need
// not be templates. The callables are held by value. Queries here are temporaries bound to a const
// reference for the length of one call; one must not be deleted through ShapeQuery, whose
// destructor is not virtual.
template <typename InstanceSearch, typename TilemapTest>
struct Query final : ShapeQuery {
    Query(InstanceSearch s, TilemapTest t) : search(s), tile(t) {}
    CInstance* Instances(int32_t target, CollisionList* list) const override { return search(target, list); }
    bool Tilemap(int32_t id) const override { return tile(id); }
    InstanceSearch search;
    TilemapTest tile;
};

// Lambda types cannot be written out, so this function deduces them from its arguments. For the
// same reason the query builders below return auto.
template <typename InstanceSearch, typename TilemapTest>
Query<InstanceSearch, TilemapTest> MakeQuery(InstanceSearch s, TilemapTest t)
{
    return Query<InstanceSearch, TilemapTest>(s, t);
}

// Walks the target's elements until one hits. With an array of a tilemap that is missed, an object
// with a hit and a third element, result becomes the object's instance and the third element is
// not tested.
void FirstHit(RValue& result, RValue& target, const char* handleMessage, const ShapeQuery& query)
{
    // Set before the walk, so that a miss on every element, or an empty array, answers noone
    // without a further step.
    SetInstanceRef(result, kNoone);
    ForEachTargetElement(target, handleMessage, [&](RValue& element) {
        if (IsTilemap(element)) {
            if (!query.Tilemap(element.v32)) return false;
            // The tilemap hit is answered with the handle the script passed in, and true ends the
            // walk.
            CopyTo(result, element);
            return true;
        }
        // The null list asks for a single instance, handed back as the return value.
        CInstance* found = query.Instances(ElementTarget(element), nullptr);
        if (!found) return false;
        SetInstanceRef(result, found->m_ID);
        return true;
    });
}

// Every element's hits, into the script's list in gathering (or distance)
// order from (x, y).
void AllHits(RValue& result, RValue& target, const char* handleMessage, const ShapeQuery& query, CDS_List* dest,
             bool ordered, float x, float y)
{
    // Hits of all elements collect here first, because ordering by distance has to compare them
    // across the whole target array. Nothing removes duplicates: an instance matched by two
    // elements is listed and counted twice.
    CollisionHits hits;
    CollisionList found;
    ForEachTargetElement(target, handleMessage, [&](RValue& element) {
        if (IsTilemap(element)) {
            if (query.Tilemap(element.v32)) hits.push_back({nullptr, element.v32});
            // False keeps the walk going whether or not this element hit; a list form has to reach
            // every element.
            return false;
        }
        // The list is reused between elements. Without the clear, the instances of earlier
        // elements would be gathered again with each later one.
        found.clear();
        query.Instances(ElementTarget(element), &found);
        GatherInstances(found, hits);
        return false;
    });
    AppendCollisionResults(hits, dest, x, y, ordered, result);
}

// notme counts only when the caller is an instance.
bool NotMe(CInstance* self, RValue* args, int index) { return QXGetBool(args, index) && InstanceOf(self); }

// The ds_list of a list function; null (reported) when there is none.
CDS_List* ListArgument(RValue* args, int index) { return F_DsListGetCDS(QXGetInt32(args, index)); }

// Tilemap points have no precise flag: the tile sprite's kind decides.
auto PointQuery(CInstance* self, float x, float y, bool precise, bool notme)
{
    // Resolved once, when the query is built. The lambdas capture by value because the query is
    // returned from this function; captures by reference would refer to parameters that are gone
    // by the time the search runs.
    CInstance* caller = InstanceOf(self);
    return MakeQuery(
        [=](int32_t t, CollisionList* l) { return Command_CollisionPoint(caller, x, y, t, precise, notme, l); },
        [=](int32_t id) { return Tilemap_PointPlace(x, y, id); });
}

// Arguments: x, y, target, prec, notme. The target stays an RValue, since it may be an array or a
// tilemap handle that FirstHit must inspect.
void F_CollisionPoint(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    const float x = QXGetFloat(args, 0), y = QXGetFloat(args, 1);
    const bool precise = QXGetBool(args, 3), notme = NotMe(self, args, 4);
    FirstHit(result, args[2], "collision_point being called with handle that isn't a tilemap, instance or object %d\n",
             PointQuery(self, x, y, precise, notme));
}

// Takes the arguments of collision_point, then the list at 5 and the ordered flag at 6. The point
// itself is the origin for ordering.
void F_CollisionPointList(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    CDS_List* dest = ListArgument(args, 5);
    // Without a list the function ends before any search, and result is not written here.
    if (!dest) return;
    const bool ordered = QXGetBool(args, 6);
    const float x = QXGetFloat(args, 0), y = QXGetFloat(args, 1);
    const bool precise = QXGetBool(args, 3), notme = NotMe(self, args, 4);
    AllHits(result, args[2],
            "collision_point_list being called with handle that isn't a tilemap, instance or object %d\n",
            PointQuery(self, x, y, precise, notme), dest, ordered, x, y);
}

// The rectangle and line queries search the caller's collision domain.
auto RectangleQuery(CInstance* self, float x1, float y1, float x2, float y2, bool precise, bool notme)
{
    // The domain is derived from self as passed, while the caller goes through InstanceOf. It
    // reaches the instance search alone; the tilemap test takes no domain.
    const int domain = ContextDomain(self);
    CInstance* caller = InstanceOf(self);
    return MakeQuery(
        [=](int32_t t, CollisionList* l) {
            return Command_CollisionRectangle(caller, x1, y1, x2, y2, domain, t, precise, notme, l);
        },
        [=](int32_t id) { return Tilemap_CollisionRect(x1, y1, x2, y2, id, precise); });
}

// Built like RectangleQuery, but the two points are the ends of a segment. They are passed on in
// the order given, and collision_line_list relies on the first one as its origin for ordering.
auto LineQuery(CInstance* self, float x1, float y1, float x2, float y2, bool precise, bool notme)
{
    const int domain = ContextDomain(self);
    CInstance* caller = InstanceOf(self);
    return MakeQuery(
        [=](int32_t t, CollisionList* l) {
            return Command_CollisionLine(caller, x1, y1, x2, y2, domain, t, precise, notme, l);
        },
        [=](int32_t id) { return Tilemap_CollisionLine(x1, y1, x2, y2, id, precise); });
}

// The four values are the box around the ellipse, not a centre and radii. No domain is passed to
// this search, unlike the rectangle and line ones.
auto EllipseQuery(CInstance* self, float x1, float y1, float x2, float y2, bool precise, bool notme)
{
    CInstance* caller = InstanceOf(self);
    return MakeQuery(
        [=](int32_t t, CollisionList* l) {
            return Command_CollisionEllipse(caller, x1, y1, x2, y2, t, precise, notme, l);
        },
        [=](int32_t id) { return Tilemap_CollisionEllipse(x1, y1, x2, y2, id, precise); });
}

// x1, y1, x2, y2 at 0..3, the target at 4, prec and notme at 5 and 6.
struct FourCorners {
    // The target at 4 is left out, so each function passes args[4] itself. List forms read their
    // list at 7 and ordered flag at 8, after these.
    float x1, y1, x2, y2;
    bool precise, notme;
    FourCorners(CInstance* self, RValue* args)
        : x1(QXGetFloat(args, 0)), y1(QXGetFloat(args, 1)), x2(QXGetFloat(args, 2)), y2(QXGetFloat(args, 3)),
          precise(QXGetBool(args, 5)), notme(NotMe(self, args, 6))
    {
    }
    // The origin for ordered rectangle hits: corners (10, 20) and (50, 40) give (30, 30). Swapping
    // the corners gives the same centre, so they need no sorting first.
    float CentreX() const { return (x1 + x2) / 2.0f; }
    float CentreY() const { return (y1 + y2) / 2.0f; }
};

void F_CollisionRectangle(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    const FourCorners c(self, args);
    FirstHit(result, args[4],
             "collision_rectangle being called with handle that isn't a tilemap, instance or object %d\n",
             RectangleQuery(self, c.x1, c.y1, c.x2, c.y2, c.precise, c.notme));
}

// The list is looked up before the corners are read, so a missing list costs no further work.
// Ordered hits run outwards from the rectangle's centre, measured to each instance's position and
// not to its nearest edge.
void F_CollisionRectangleList(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    CDS_List* dest = ListArgument(args, 7);
    if (!dest) return;
    const bool ordered = QXGetBool(args, 8);
    const FourCorners c(self, args);
    AllHits(result, args[4],
            "collision_rectangle_list being called with handle that isn't a tilemap, instance or object %d\n",
            RectangleQuery(self, c.x1, c.y1, c.x2, c.y2, c.precise, c.notme), dest, ordered, c.CentreX(),
            c.CentreY());
}

// CallEllipseCollision: the ellipse inscribed in (x1, y1)-(x2, y2).
void CallEllipseCollision(CInstance* self, float x1, float y1, float x2, float y2, RValue& target, bool precise,
                          bool notme, RValue& result)
{
    FirstHit(result, target, kEllipseHandleMessage, EllipseQuery(self, x1, y1, x2, y2, precise, notme));
}

// Ordering starts from the middle of the box. For a circle that is the centre the script gave,
// apart from float rounding, because the box was built as x - r to x + r.
void CallEllipseCollisionList(CInstance* self, float x1, float y1, float x2, float y2, RValue& target, bool precise,
                              bool notme, CDS_List* dest, bool ordered, RValue& result)
{
    AllHits(result, target, kEllipseHandleMessage, EllipseQuery(self, x1, y1, x2, y2, precise, notme), dest, ordered,
            (x1 + x2) / 2.0f, (y1 + y2) / 2.0f);
}

// A circle is turned into its bounding box and tested as an ellipse: x 100, y 50, r 20 becomes
// (80, 30)-(120, 70). With one radius in place of a second corner, the later arguments sit one
// place lower than in FourCorners: target 3, prec 4, notme 5.
void F_CollisionCircle(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    const float x = QXGetFloat(args, 0), y = QXGetFloat(args, 1), r = QXGetFloat(args, 2);
    const bool precise = QXGetBool(args, 4), notme = NotMe(self, args, 5);
    CallEllipseCollision(self, x - r, y - r, x + r, y + r, args[3], precise, notme, result);
}

// Same box as collision_circle, with the list at 6 and the ordered flag at 7.
void F_CollisionCircleList(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    CDS_List* dest = ListArgument(args, 6);
    if (!dest) return;
    const bool ordered = QXGetBool(args, 7);
    const float x = QXGetFloat(args, 0), y = QXGetFloat(args, 1), r = QXGetFloat(args, 2);
    const bool precise = QXGetBool(args, 4), notme = NotMe(self, args, 5);
    CallEllipseCollisionList(self, x - r, y - r, x + r, y + r, args[3], precise, notme, dest, ordered, result);
}

void F_CollisionEllipse(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    const FourCorners c(self, args);
    CallEllipseCollision(self, c.x1, c.y1, c.x2, c.y2, args[4], c.precise, c.notme, result);
}

// The corners go on unchanged; the helper works out the centre for ordering, so CentreX and
// CentreY are not needed here.
void F_CollisionEllipseList(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    CDS_List* dest = ListArgument(args, 7);
    if (!dest) return;
    const bool ordered = QXGetBool(args, 8);
    const FourCorners c(self, args);
    CallEllipseCollisionList(self, c.x1, c.y1, c.x2, c.y2, args[4], c.precise, c.notme, dest, ordered, result);
}

void F_CollisionLine(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    const FourCorners c(self, args);
    FirstHit(result, args[4], "collision_line being called with handle that isn't a tilemap, instance or object %d\n",
             LineQuery(self, c.x1, c.y1, c.x2, c.y2, c.precise, c.notme));
}

void F_CollisionLineList(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    CDS_List* dest = ListArgument(args, 7);
    if (!dest) return;
    const bool ordered = QXGetBool(args, 8);
    const FourCorners c(self, args);
    // Line hits are ordered from the first end point.
    AllHits(result, args[4],
            "collision_line_list being called with handle that isn't a tilemap, instance or object %d\n",
            LineQuery(self, c.x1, c.y1, c.x2, c.y2, c.precise, c.notme), dest, ordered, c.x1, c.y1);
}

} // namespace

// The number given with each name matches what its function reads: collision_circle uses args[0]
// to args[5], hence 6, and each list form has two more for the list and the ordered flag. The
// functions do not look at the argument count themselves, so a new argument must be raised here
// too.
void AddCollisionFunctions()
{
    Function_Add("collision_point", F_CollisionPoint, 5, true);
    Function_Add("collision_point_list", F_CollisionPointList, 7, true);
    Function_Add("collision_rectangle", F_CollisionRectangle, 7, true);
    Function_Add("collision_rectangle_list", F_CollisionRectangleList, 9, true);
    Function_Add("collision_circle", F_CollisionCircle, 6, true);
    Function_Add("collision_circle_list", F_CollisionCircleList, 8, true);
    Function_Add("collision_ellipse", F_CollisionEllipse, 7, true);
    Function_Add("collision_ellipse_list", F_CollisionEllipseList, 9, true);
    Function_Add("collision_line", F_CollisionLine, 7, true);
    Function_Add("collision_line_list", F_CollisionLineList, 9, true);
}
