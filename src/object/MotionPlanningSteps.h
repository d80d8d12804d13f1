// The two steppers of motion planning and their path builders. A linear
// step goes straight towards a goal unless the step position is taken; a
// potential step steers around obstacles by trying directions ever further
// from the straight one, within a limited turn per step and with a
// look-ahead test. The path builders simulate the steps from the instance's
// position, record each in a path and put the instance back. Main thread
// only.
#pragma once

#include <cstdint>

class CInstance;
class CPath;

// What may block a step: object is an object, an instance or -3 for every
// instance; with -3, checkAll counts every instance, not just solid ones.
// The position test itself is the room's (which sits above the objects), so
// the caller hands it in.
struct MotionObstacles {
    using FreeTest = bool (*)(CInstance* instance, float x, float y, int32_t object, bool checkAll);
    int32_t object;
    bool checkAll;
    FreeTest isFree;

    bool Free(CInstance* instance, float x, float y) const { return isFree(instance, x, y, object, checkAll); }
};

// The potential-field settings, shared by every instance and kept until
// changed (room changes keep them).
namespace Motion_Potential {
extern float Pot_Maxrot;  // the largest turn in one step, degrees; also the turn made on the spot
extern float Pot_Step;    // degrees between tried directions
extern float Pot_Ahead;   // look-ahead distance in steps
extern bool Pot_OnSpot;   // turn on the spot when no direction works
}

// The direction (degrees, 90 up on screen) of the offset (dx, dy) in room
// coordinates; 0 for no offset.
float Motion_DirectionTowards(float dx, float dy);

// One step of size s towards the goal; true when the goal lay within one
// step, also when that last step was blocked. The instance moves only to a
// free position.
bool Motion_Linear_Step(CInstance* instance, float xgoal, float ygoal, float s, const MotionObstacles& obstacles);
// The route of repeated linear steps written into the path; true when the
// goal was reached. The instance is put back; a failed route keeps the
// points found so far.
bool Motion_Linear_Path(CInstance* instance, CPath* path, float xgoal, float ygoal, float s,
                        const MotionObstacles& obstacles);

// Each value below 1 is taken as 1.
void Motion_Potential_Settings(float maxrot, float rotstep, float ahead, bool onspot);
// At shut-down: the settings back to their defaults, so that the next game
// run in the same process starts from them.
void FINALIZE_Motion_Potential();
// Steps in direction a (degrees) when it is within the largest turn of the
// instance's direction and both the step and the look-ahead point are free.
bool TryDir(float a, CInstance* instance, float s, const MotionObstacles& obstacles);
bool Motion_Potential_Step(CInstance* instance, float xgoal, float ygoal, float s, const MotionObstacles& obstacles);
// As Motion_Linear_Path with potential steps; fails once the route is
// longer than factor times the straight distance, or after 101 steps in a
// row that left its length unchanged. A factor below 1 fails at once.
bool Motion_Potential_Path(CInstance* instance, CPath* path, float xgoal, float ygoal, float s, float factor,
                           const MotionObstacles& obstacles);
