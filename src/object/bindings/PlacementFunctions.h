// Shared by the placement functions' files.
#pragma once

struct RValue;
class CInstance;

// A target number -1 (self) or -2 (other) in the argument becomes that
// instance's id, written back into the argument.
void ResolveSelfOrOther(RValue& target, CInstance* self, CInstance* other);

// move_and_collide (dx, dy, target, [iterations, xoff, yoff, max x move,
// max y move]): the swept move with sliding.
void F_MoveAndCollide(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
