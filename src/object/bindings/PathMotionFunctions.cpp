// path_start and path_end: an instance starts or stops following a path.
#include "core/Error.h"
#include "core/RValue.h"
#include "object/Instance.h"
#include "object/PathTable.h"
#include "object/bindings/GameFunctionFamilies.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

// Checks for an instance first, so a call outside one stops at the error before its arguments are
// read.
void F_PathStart(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    CInstance* instance = InstanceOf(self);
    if (!instance) return QXError("path_start :: function cannot be called from outside the scope of an instance");
    const int path = QXGetRef(args, 0, REF_PATH, Path_Number(), static_cast<void* const*>(nullptr), false, false);
    const float speed = QXGetFloat(args, 1);
    const int endAction = QXGetInt32(args, 2);
    const bool absolute = QXGetBool(args, 3);
    // Scripts ask for an absolute path while Assign_Path takes the opposite flag, hence the
    // negation: true from the script arrives as false.
    instance->Assign_Path(path, speed, 1.0f, 0.0f, !absolute, endAction);
}

void F_PathEnd(RValue&, CInstance* self, CInstance*, int, RValue*)
{
    CInstance* instance = InstanceOf(self);
    if (!instance) return QXError("path_end :: function cannot be called from outside the scope of an instance");
    // Ending goes through the same call as starting: index -1 stands for no path, with speed and
    // end action at zero, so Assign_Path must keep accepting a negative index.
    instance->Assign_Path(-1, 0.0f, 1.0f, 0.0f, false, 0);
}

} // namespace

void AddPathFunctions()
{
    Function_Add("path_start", F_PathStart, 4, true);
    Function_Add("path_end", F_PathEnd, 0, true);
}
