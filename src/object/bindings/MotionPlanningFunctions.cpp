// mp_linear_*, mp_potential_* and mp_grid_*: the motion planners for self
// and the motion grids. -3 names every instance.
#include "core/Error.h"
#include "core/RValue.h"
#include "object/Instance.h"
#include "object/MotionPlanningGrid.h"
#include "object/MotionPlanningSteps.h"
#include "object/PathTable.h"
#include "object/WithIterator.h"
#include "object/bindings/GameFunctionFamilies.h"
#include "object/bindings/InstanceFunctionsShared.h"
#include "room/CollisionCommands.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

// The same value as instance_functions::kTargetAll. A script can also pass it to the _object
// functions, where ReadTarget hands it on and RoomPositionFree takes its every-instance branch.
constexpr int32_t kAllInstances = -3;

// The room's position tests: a named object or instance must not meet the
// instance there; with every instance, none may (check all) or no solid one.
bool RoomPositionFree(CInstance* instance, float x, float y, int32_t object, bool checkAll)
{
    // IsMeeting answers whether the place is blocked, hence the negation; the two tests below
    // already answer whether it is free. checkAll plays no part for a named object.
    if (object != kAllInstances) return !Command_IsMeeting(instance, object, x, y);
    return checkAll ? Command_IsEmpty(instance, x, y, kAllInstances) : Command_IsFree(instance, x, y);
}

// Bundles what to avoid with the test itself, so that the planners can call RoomPositionFree for
// the positions they try without knowing the room's commands.
MotionObstacles Obstacles(int32_t object, bool checkAll) { return {object, checkAll, RoomPositionFree}; }

// The planners move self, so a self that is no instance is refused with
// the function's name.
CInstance* Planner(CInstance* self, const char* name)
{
    // Self may be a script object that is no instance, which InstanceOf turns into null. Callers
    // must return on null, and they leave the result as it was.
    CInstance* instance = InstanceOf(self);
    if (!instance) QXError("%s :: function cannot be called from outside the scope of an instance", name);
    return instance;
}

// The path argument, read before any other; null after the script error.
CPath* PathArgument(RValue* args, int index)
{
    // The index is checked before Path_Data is asked for the path. The pointer belongs to the path
    // table, so callers use it and do not free it.
    const int32_t path = QXGetInt32(args, index);
    if (!Path_Exists(path)) {
        QXErrorC("Trying to assign to a non-existing path.");
        return nullptr;
    }
    return Path_Data(path);
}

// Answers with the number 1 or 0 rather than a boolean value, unlike sphere_is_visible, which uses
// SetBool.
void SetTruth(RValue& result, bool value) { SetReal(&result, value ? 1.0 : 0.0); }

void F_MpLinearStep(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    CInstance* instance = Planner(self, "mp_linear_step");
    if (!instance) return;
    // Arguments are read into locals first because C++ leaves the order unspecified in which the
    // arguments of one call are evaluated. Declared like this they are read from left to right, so
    // with several bad arguments the first one is reported first.
    const float x = QXGetFloat(args, 0), y = QXGetFloat(args, 1), step = QXGetFloat(args, 2);
    // True makes every instance an obstacle, false only the solid ones.
    const bool all = QXGetBool(args, 3);
    SetTruth(result, Motion_Linear_Step(instance, x, y, step, Obstacles(kAllInstances, all)));
}

void F_MpLinearStepObject(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    CInstance* instance = Planner(self, "mp_linear_step_object");
    if (!instance) return;
    const float x = QXGetFloat(args, 0), y = QXGetFloat(args, 1), step = QXGetFloat(args, 2);
    const int32_t object = instance_functions::ReadTarget(args, 3);
    // The true matters only when the target is -3: then every instance blocks, not just the solid
    // ones. For any other target RoomPositionFree ignores it.
    SetTruth(result, Motion_Linear_Step(instance, x, y, step, Obstacles(object, true)));
}

void F_MpPotentialStep(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    CInstance* instance = Planner(self, "mp_potential_step");
    if (!instance) return;
    const float x = QXGetFloat(args, 0), y = QXGetFloat(args, 1), step = QXGetFloat(args, 2);
    const bool all = QXGetBool(args, 3);
    // Same reading and obstacle choice as mp_linear_step; only the planner called is different.
    SetTruth(result, Motion_Potential_Step(instance, x, y, step, Obstacles(kAllInstances, all)));
}

void F_MpPotentialStepObject(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    CInstance* instance = Planner(self, "mp_potential_step_object");
    if (!instance) return;
    const float x = QXGetFloat(args, 0), y = QXGetFloat(args, 1), step = QXGetFloat(args, 2);
    const int32_t object = instance_functions::ReadTarget(args, 3);
    SetTruth(result, Motion_Potential_Step(instance, x, y, step, Obstacles(object, true)));
}

// Needs no instance and does not look at self: the settings are handed over without one, so they
// are not bound to the caller.
void F_MpPotentialSettings(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const float maxrot = QXGetFloat(args, 0), rotstep = QXGetFloat(args, 1), ahead = QXGetFloat(args, 2);
    // One reader may stay inside the call, since the other three have already run and the order is
    // therefore fixed.
    Motion_Potential_Settings(maxrot, rotstep, ahead, QXGetBool(args, 3));
}

void F_MpLinearPath(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    CInstance* instance = Planner(self, "mp_linear_path");
    // The path is looked at only once self has proved to be an instance, so a bad call raises one
    // error and not two. The single null test below then covers both failures.
    CPath* path = instance ? PathArgument(args, 0) : nullptr;
    if (!path) return;
    const float x = QXGetFloat(args, 1), y = QXGetFloat(args, 2), step = QXGetFloat(args, 3);
    const bool all = QXGetBool(args, 4);
    SetTruth(result, Motion_Linear_Path(instance, path, x, y, step, Obstacles(kAllInstances, all)));
}

void F_MpLinearPathObject(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    CInstance* instance = Planner(self, "mp_linear_path_object");
    CPath* path = instance ? PathArgument(args, 0) : nullptr;
    if (!path) return;
    const float x = QXGetFloat(args, 1), y = QXGetFloat(args, 2), step = QXGetFloat(args, 3);
    // The path comes first here, so every later argument sits one place further on than in
    // mp_linear_step_object: the target is argument 4, not 3.
    const int32_t object = instance_functions::ReadTarget(args, 4);
    SetTruth(result, Motion_Linear_Path(instance, path, x, y, step, Obstacles(object, true)));
}

void F_MpPotentialPath(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    CInstance* instance = Planner(self, "mp_potential_path");
    CPath* path = instance ? PathArgument(args, 0) : nullptr;
    if (!path) return;
    const float x = QXGetFloat(args, 1), y = QXGetFloat(args, 2), step = QXGetFloat(args, 3);
    // The factor exists only for the potential paths. It pushes the last argument to index 5,
    // which is why these two register six arguments and the linear paths five.
    const float factor = QXGetFloat(args, 4);
    const bool all = QXGetBool(args, 5);
    SetTruth(result, Motion_Potential_Path(instance, path, x, y, step, factor, Obstacles(kAllInstances, all)));
}

void F_MpPotentialPathObject(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    CInstance* instance = Planner(self, "mp_potential_path_object");
    CPath* path = instance ? PathArgument(args, 0) : nullptr;
    if (!path) return;
    const float x = QXGetFloat(args, 1), y = QXGetFloat(args, 2), step = QXGetFloat(args, 3);
    const float factor = QXGetFloat(args, 4);
    const int32_t object = instance_functions::ReadTarget(args, 5);
    SetTruth(result, Motion_Potential_Path(instance, path, x, y, step, factor, Obstacles(object, true)));
}

void F_MpGridCreate(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    int32_t v[6];
    // A loop keeps the reading order fixed, which six readers inside one call would not.
    for (int i = 0; i < 6; ++i) v[i] = QXGetInt32(args, i);
    const int32_t index = Motion_Grid_Create(v[0], v[1], v[2], v[3], v[4], v[5]);
    // A negative index means that no grid was made. The message shows the order of the values: for
    // 0, 0, 40, 30, 16, 16 it would name 40 x 30 cells of 16 x 16. The result is not set in that
    // case.
    if (index < 0) {
        QXError("mp_grid_create :: cannot make a grid of %d x %d cells of %d x %d", v[2], v[3], v[4], v[5]);
        return;
    }
    // The handle is a plain number, not a typed reference; the other mp_grid functions read it
    // back with QXGetInt32.
    SetReal(&result, index);
}

void F_MpGridDestroy(RValue&, CInstance*, CInstance*, int, RValue* args) { Motion_Grid_Destroy(QXGetInt32(args, 0)); }

void F_MpGridClearAll(RValue&, CInstance*, CInstance*, int, RValue* args) { Motion_Grid_ClearAll(QXGetInt32(args, 0)); }

// The operation is a template argument, so each instantiation is an ordinary function with the
// signature Function_Add expects, and the add and clear variants share one argument reader. Op
// must take the grid, then the two cell indices.
template <void (*Op)(int32_t, int32_t, int32_t)>
void F_MpGridCellOp(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t grid = QXGetInt32(args, 0), h = QXGetInt32(args, 1), v = QXGetInt32(args, 2);
    Op(grid, h, v);
}

void F_MpGridGetCell(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t grid = QXGetInt32(args, 0), h = QXGetInt32(args, 1), v = QXGetInt32(args, 2);
    SetReal(&result, Motion_Grid_GetCell(grid, h, v));
}

// The same scheme for operations on a rectangle: the grid first, then four integers passed on in
// script order, without sorting or clamping them here.
template <void (*Op)(int32_t, int32_t, int32_t, int32_t, int32_t)>
void F_MpGridRectangleOp(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    int32_t v[5];
    for (int i = 0; i < 5; ++i) v[i] = QXGetInt32(args, i);
    Op(v[0], v[1], v[2], v[3], v[4]);
}

void F_MpGridAddInstances(RValue&, CInstance* self, CInstance* other, int, RValue* args)
{
    const int32_t grid = QXGetInt32(args, 0);
    const int32_t target = instance_functions::ReadTarget(args, 1);
    const bool precise = QXGetBool(args, 2);
    // An unknown grid ends the call without an error raised here and before any instance is
    // visited. The arguments have been read by then, so a bad argument is still reported.
    if (!Motion_Grid_Get(grid)) return;
    // Self and other are passed along because the target may be one of the special values that
    // stand for them.
    for (WithObjIterator it(target, self, other, false); *it; it.Next()) {
        CInstance* instance = InstanceOf(*it);
        // The iterator can yield objects that are not instances, which InstanceOf turns into null,
        // and instances marked as skipped; neither may fill cells.
        if (instance && !instance->Skipped()) Motion_Grid_AddInstance(grid, instance, precise);
    }
}

void F_MpGridPath(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The path is argument 1 but is read before the grid at index 0, so a missing path is reported
    // ahead of any problem with the other arguments.
    CPath* path = PathArgument(args, 1);
    if (!path) return;
    const int32_t grid = QXGetInt32(args, 0);
    int32_t v[4];
    // The four coordinates are arguments 2 to 5, which leaves index 6 for the diagonal flag.
    for (int i = 0; i < 4; ++i) v[i] = QXGetInt32(args, 2 + i);
    const bool diagonal = QXGetBool(args, 6);
    SetTruth(result, Motion_Grid_Path(grid, path, v[0], v[1], v[2], v[3], diagonal));
}

void F_MpGridDraw(RValue&, CInstance*, CInstance*, int, RValue* args) { Motion_Grid_Draw(QXGetInt32(args, 0)); }

void F_MpGridToDsGrid(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t grid = QXGetInt32(args, 0);
    // The motion grid was read above, so the order stays fixed: source first, then the target
    // ds_grid.
    Motion_Grid_to_dsGrid(grid, QXGetInt32(args, 1));
}

} // namespace

void AddMotionPlanningFunctions()
{
    // The number is the count of script arguments. The functions ignore the count they are passed
    // and index args directly, so it must stay one above the highest index read: mp_grid_path
    // reads 0 to 6 and registers 7.
    Function_Add("mp_linear_step", F_MpLinearStep, 4, true);
    Function_Add("mp_linear_path", F_MpLinearPath, 5, true);
    Function_Add("mp_linear_step_object", F_MpLinearStepObject, 4, true);
    Function_Add("mp_linear_path_object", F_MpLinearPathObject, 5, true);
    Function_Add("mp_potential_settings", F_MpPotentialSettings, 4, true);
    Function_Add("mp_potential_step", F_MpPotentialStep, 4, true);
    Function_Add("mp_potential_path", F_MpPotentialPath, 6, true);
    Function_Add("mp_potential_step_object", F_MpPotentialStepObject, 4, true);
    Function_Add("mp_potential_path_object", F_MpPotentialPathObject, 6, true);
    Function_Add("mp_grid_create", F_MpGridCreate, 6, true);
    Function_Add("mp_grid_destroy", F_MpGridDestroy, 1, true);
    Function_Add("mp_grid_clear_all", F_MpGridClearAll, 1, true);
    // The clear and add variants differ only in the operation named here, so a new cell operation
    // with the same three integers needs just another line.
    Function_Add("mp_grid_clear_cell", F_MpGridCellOp<Motion_Grid_ClearCell>, 3, true);
    Function_Add("mp_grid_clear_rectangle", F_MpGridRectangleOp<Motion_Grid_ClearRectangle>, 5, true);
    Function_Add("mp_grid_add_cell", F_MpGridCellOp<Motion_Grid_AddCell>, 3, true);
    Function_Add("mp_grid_get_cell", F_MpGridGetCell, 3, true);
    Function_Add("mp_grid_add_rectangle", F_MpGridRectangleOp<Motion_Grid_AddRectangle>, 5, true);
    Function_Add("mp_grid_add_instances", F_MpGridAddInstances, 3, true);
    Function_Add("mp_grid_path", F_MpGridPath, 7, true);
    Function_Add("mp_grid_draw", F_MpGridDraw, 1, true);
    Function_Add("mp_grid_to_ds_grid", F_MpGridToDsGrid, 2, true);
}
