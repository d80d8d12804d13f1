// An instance's collision geometry: its cached bounding box, and the
// narrow-phase tests of whether it touches a point, a rectangle, an ellipse,
// a line segment or another instance. Cheap rejections come first: the
// cached box, then a separating-axis test for rotated rectangles, then the
// sprite's per-pixel mask.
//
// Corner pairs of the shape tests may come in any order. All of this runs on
// the main thread.
#pragma once

class CInstance;
class CSkeletonInstance;
struct tagQXRECT;

// Bounding box ----------------------------------------------------------

// Recomputes the box from the collision sprite, position, scales and angle,
// sets or clears the precise flag and clears the box-dirty flag; with
// updateTree the instance is then moved in its collision tree. A box that
// is not finite raises a script error and leaves the tree alone.
void Compute_BoundingBox(CInstance* instance, bool updateTree = true);
// Brings the box up to date only when it is marked dirty (or a posed
// skeleton changed).
void Maybe_Compute_BoundingBox(CInstance* instance, bool updateTree = true);

// Skeletons -------------------------------------------------------------
// An instance whose skeleton sprite has collision kind 3 collides with its
// pose's bounding-box attachments; its box is theirs. A mask_index naming a
// skeleton sprite of collision kind 3 gives the instance a second pose of
// that sprite's skeleton, always at frame 0, to collide with.

// Keeps, builds or drops the mask's pose to match mask_index; returns it.
CSkeletonInstance* MaskCollisionSkeleton(CInstance* instance);
CSkeletonInstance* GetCollisionSkeleton(CInstance* instance);
bool UseSkeletonCollision(CInstance* instance);
// The frame at which a skeleton is tested; with consume the image loop
// offset is added once and cleared.
float CollisionImageIndex(CInstance* instance, bool consume);

// Shape tests -----------------------------------------------------------
// precise asks for the exact test (mask, rotated rectangle) after the box.

bool Collision_Point(CInstance* instance, float x, float y, bool precise);
bool Collision_Rectangle(CInstance* instance, float x1, float y1, float x2, float y2, bool precise);
// The ellipse inscribed in the rectangle (x1, y1)-(x2, y2).
bool Collision_Ellipse(CInstance* instance, float x1, float y1, float x2, float y2, bool precise);
bool Collision_Line(CInstance* instance, float x1, float y1, float x2, float y2, bool precise);
// Instance against instance; with updateBoxes the dirty boxes of both are
// recomputed first (trees updated).
bool Collision_Instance(CInstance* instance, CInstance* other, bool updateBoxes);
// A skeleton-collision instance against another.
bool Collision_Skeleton(CInstance* skeletonInstance, CInstance* other, bool precise);

// Separating-axis tests -------------------------------------------------

struct s_point {
    float x, y;
};
struct s_points {
    float x0, y0, x1, y1, x2, y2, x3, y3;  // corners 0 .. 3
};
struct s_pointsLine {
    float x0, y0, x1, y1;
};

// The four world corners of the instance's rotated box: (left, top),
// (right, top), (right, bottom), (left, bottom).
void getPoints(CInstance* instance, s_points& out);

// Touching intervals count as overlapping on every axis.
bool sa_checkCollision(const s_points& a, const s_points& b);
bool sa_checkCollisionPoint(const s_points& a, const s_point& p);
bool sa_checkCollisionEllipse(s_points a, float cx, float cy, float rx, float ry);
bool sa_checkCollisionLine(const s_points& a, const s_pointsLine& line);

bool SeparatingAxisCollision(CInstance* a, CInstance* b);
bool SeparatingAxisCollisionBox(CInstance* instance, float x1, float y1, float x2, float y2);
bool SeparatingAxisCollisionPoint(CInstance* instance, float x, float y);
bool SeparatingAxisCollisionEllipse(CInstance* instance, float x1, float y1, float x2, float y2);
bool SeparatingAxisCollisionLine(CInstance* instance, float x1, float y1, float x2, float y2);

// Whether (x, y) lies in the ellipse inscribed in the rectangle (double
// precision, the edge included).
bool InEll(const tagQXRECT& ellipse, double x, double y);
