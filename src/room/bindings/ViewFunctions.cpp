// The view functions: each reads or writes the view built-in variable of its
// name for the view that argument 0 gives (outside 0 .. 7, view 0), so that
// both ways of reaching a view behave alike.
#include "core/RValue.h"
#include "core/VariableSlots.h"
#include "room/bindings/CameraFunctions.h"
#include "vm/ArgumentReaders.h"
#include "vm/BuiltinVariables.h"

namespace camerafn {
namespace {

// Finds the variable by name on each call and runs its getter, with argument 0 as the array index.
// The instance is null because views belong to the room. The getter decides the type of the
// result: a real for most names, a surface reference for view_surface_id.
void Get(RValue& result, RValue* args, const char* variable)
{
    Variable_BuiltIn_Get(Variable_BuiltIn_Find(variable), nullptr, QXGetInt32(args, 0), &result);
}

void Set(RValue* args, const char* variable)
{
    // The value is turned into a real first, and the variable's own setter then converts it to
    // suit its field: 2.7 given for view_xport is stored as 3.
    RValue value;
    SetReal(&value, QXGetReal(args, 1));
    Variable_BuiltIn_Set(Variable_BuiltIn_Find(variable), nullptr, QXGetInt32(args, 0), &value);
}

} // namespace

// The name in each wrapper must match a row of kViewVariables; the compiler can't check it, as it
// is looked up at run time.
void F_ViewGetCamera(RValue& r, CInstance*, CInstance*, int, RValue* args) { Get(r, args, "view_camera"); }
void F_ViewGetVisible(RValue& r, CInstance*, CInstance*, int, RValue* args) { Get(r, args, "view_visible"); }
void F_ViewGetXport(RValue& r, CInstance*, CInstance*, int, RValue* args) { Get(r, args, "view_xport"); }
void F_ViewGetYport(RValue& r, CInstance*, CInstance*, int, RValue* args) { Get(r, args, "view_yport"); }
void F_ViewGetWport(RValue& r, CInstance*, CInstance*, int, RValue* args) { Get(r, args, "view_wport"); }
void F_ViewGetHport(RValue& r, CInstance*, CInstance*, int, RValue* args) { Get(r, args, "view_hport"); }
void F_ViewGetSurfaceId(RValue& r, CInstance*, CInstance*, int, RValue* args) { Get(r, args, "view_surface_id"); }
// The setters leave the result untouched, and without a running room they change nothing.
void F_ViewSetCamera(RValue&, CInstance*, CInstance*, int, RValue* args) { Set(args, "view_camera"); }
void F_ViewSetVisible(RValue&, CInstance*, CInstance*, int, RValue* args) { Set(args, "view_visible"); }
void F_ViewSetXport(RValue&, CInstance*, CInstance*, int, RValue* args) { Set(args, "view_xport"); }
void F_ViewSetYport(RValue&, CInstance*, CInstance*, int, RValue* args) { Set(args, "view_yport"); }
void F_ViewSetWport(RValue&, CInstance*, CInstance*, int, RValue* args) { Set(args, "view_wport"); }
void F_ViewSetHport(RValue&, CInstance*, CInstance*, int, RValue* args) { Set(args, "view_hport"); }
void F_ViewSetSurfaceId(RValue&, CInstance*, CInstance*, int, RValue* args) { Set(args, "view_surface_id"); }

} // namespace camerafn
