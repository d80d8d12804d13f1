// Animations as lists of timelines, and applying them to a skeleton with a
// weight and a blend.
#pragma once

#include <vector>

#include "sprite/skeleton/SkeletonTypes.h"

enum spMixBlend { SP_MIX_BLEND_SETUP, SP_MIX_BLEND_FIRST, SP_MIX_BLEND_REPLACE, SP_MIX_BLEND_ADD };

enum spTimelineKind {
    SP_TIMELINE_ROTATE,
    SP_TIMELINE_TRANSLATE,
    SP_TIMELINE_TRANSLATEX,
    SP_TIMELINE_TRANSLATEY,
    SP_TIMELINE_SCALE,
    SP_TIMELINE_SCALEX,
    SP_TIMELINE_SCALEY,
    SP_TIMELINE_SHEAR,
    SP_TIMELINE_SHEARX,
    SP_TIMELINE_SHEARY,
    SP_TIMELINE_RGBA,
    SP_TIMELINE_RGB,
    SP_TIMELINE_ALPHA,
    SP_TIMELINE_RGBA2,
    SP_TIMELINE_RGB2,
    SP_TIMELINE_ATTACHMENT,
    SP_TIMELINE_DEFORM,
    SP_TIMELINE_DRAWORDER,
    SP_TIMELINE_EVENT,
    // Constraint timelines: target is the constraint's index in its kind.
    SP_TIMELINE_IK,              // mix, softness; flags per key
    SP_TIMELINE_TRANSFORM,       // rotate, x, y, scale x, scale y, shear y mixes
    SP_TIMELINE_PATH_POSITION,
    SP_TIMELINE_PATH_SPACING,
    SP_TIMELINE_PATH_MIX         // rotate, x, y mixes
};

enum spCurveType { SP_CURVE_LINEAR, SP_CURVE_STEPPED, SP_CURVE_BEZIER };

// Bezier curves are kept as 9 sampled points per value (x = time, y = value),
// between the key's own point and the next key's.
constexpr int kSkeletonBezierSamples = 9;

struct spTimeline {
    spTimelineKind kind = SP_TIMELINE_ROTATE;
    int target = 0;        // bone or slot index
    int valueCount = 1;    // numbers per key
    bool shortestRotation = false;  // older files turn rotations the short way
    std::vector<float> times;
    std::vector<float> values;     // valueCount per key
    std::vector<unsigned char> curveTypes;  // per key
    // Curved keys only: where the key's samples start in bezier (-1 for
    // other keys); per value 2 x samples floats.
    std::vector<int> bezierStart;
    std::vector<float> bezier;
    // Attachment keys: names (empty + !has = clear the slot).
    std::vector<std::string> names;
    std::vector<unsigned char> hasName;
    // Deform keys: the attachment and one vertex array per key (absolute for
    // unweighted meshes, offsets for weighted ones).
    spVertexAttachment* attachment = nullptr;
    std::vector<std::vector<float>> deforms;
    // Draw-order keys: slot order per key (empty = setup order).
    std::vector<std::vector<int>> drawOrders;
    // Event keys.
    std::vector<spEvent*> events;
    // IK keys: bend positive (1), compress (2), stretch (4), held until the
    // next key.
    std::vector<unsigned char> ikFlags;
    unsigned long long propertyIds[3] = {};
    int propertyCount = 0;
};
void spTimeline_dispose(spTimeline* timeline);
// Fills the timeline's property ids (what it writes: kind family and target,
// so timelines of two animations writing the same thing share an id).
void spTimeline_setPropertyIds(spTimeline* timeline);
// Fills the animation's sorted property list and its duration.
void spAnimation_finish(spAnimation* animation);

// The curve's value v (0..valueCount-1) at time, between key i and i + 1.
float spTimeline_curveValue(const spTimeline* timeline, int key, int v, float time);

// Applies at time with weight alpha; events between lastTime (exclusive) and
// time (inclusive) are appended to events when given.
// mixingOut: the timeline belongs to an animation being mixed out (scale
// keeps the current sign; attachments and draw order go back to setup).
// shortestRotation: rotations blend the short way round (mixing two
// animations that both turn a bone).
void spTimeline_apply(const spTimeline* timeline, spSkeleton* skeleton, float lastTime, float time,
                      std::vector<spEvent*>* events, float alpha, spMixBlend blend, bool mixingOut,
                      bool shortestRotation = false);

void spAnimation_dispose(spAnimation* animation);
void spAnimation_apply(const spAnimation* animation, spSkeleton* skeleton, float lastTime, float time, int loop,
                       std::vector<spEvent*>* events, float alpha, spMixBlend blend);
