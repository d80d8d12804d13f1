// The families the game-function registrar adds, each from its own file, in
// the order their names take in the built-in table.
#pragma once

// move_random to move_wrap: placement and movement.
void AddPlacementFunctions();
// motion_set to sphere_is_visible.
void AddMotionFunctions();
// path_start and path_end.
void AddPathFunctions();
// mp_linear_*, mp_potential_* and mp_grid_*.
void AddMotionPlanningFunctions();
// collision_point to collision_line_list.
void AddCollisionFunctions();
// game_change to rectangle_in_circle.
void AddGameGeometryFunctions();
