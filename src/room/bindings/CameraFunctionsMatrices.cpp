// A camera's view and projection matrices read and replaced by game code as
// arrays of 16 numbers in row order.
#include "core/Array.h"
#include "core/Error.h"
#include "core/RValue.h"
#include "core/ResultArrays.h"
#include "room/Camera.h"
#include "room/bindings/CameraFunctions.h"

namespace camerafn {
namespace {

// Raises the function's error and answers false unless the value is an
// array of exactly 16 entries.
bool ReadMatrix(const RValue& value, const char* name, qxMatrix* out)
{
    const RefDynamicArrayOfRValue* array = value.Kind() == VALUE_ARRAY ? value.pRefArray : nullptr;
    if (!array) {
        QXError("%s() - array invalid (has it been created properly?)", name);
        return false;
    }
    if (array->m_length != 16 || !array->m_pItems) {
        QXError("%s() - must be 16 entries in array", name);
        return false;
    }
    for (int i = 0; i < 16; ++i) out->m[i] = float(REAL_RValue_Ex(&array->m_pItems[i]));
    return true;
}

// A camera still to be rebuilt is rebuilt first, so that a matrix given now
// is not replaced by the rebuild later and one read now is current.
CCamera* CurrentCamera(RValue* args)
{
    CCamera* camera = CameraArg(args);
    if (camera && camera->IsViewDirty()) camera->BuildView();
    return camera;
}

void MatrixResult(RValue& result, const qxMatrix& matrix)
{
    const float* m = matrix.m;
    CreateArray(&result, 16, double(m[0]), double(m[1]), double(m[2]), double(m[3]), double(m[4]), double(m[5]),
                double(m[6]), double(m[7]), double(m[8]), double(m[9]), double(m[10]), double(m[11]), double(m[12]),
                double(m[13]), double(m[14]), double(m[15]));
}

} // namespace

void F_CameraSetViewMat(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!Start(result, argc, 2, "camera_set_view_mat")) return;
    CCamera* camera = CurrentCamera(args);
    qxMatrix matrix;
    if (camera && ReadMatrix(args[1], "camera_set_view_mat", &matrix)) camera->SetViewMat(matrix);
}

void F_CameraSetProjMat(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!Start(result, argc, 2, "camera_set_proj_mat")) return;
    CCamera* camera = CurrentCamera(args);
    qxMatrix matrix;
    if (camera && ReadMatrix(args[1], "camera_set_proj_mat", &matrix)) camera->SetProjMat(matrix);
}

void F_CameraGetViewMat(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!Start(result, argc, 1, "camera_get_view_mat")) return;
    if (const CCamera* camera = CurrentCamera(args)) MatrixResult(result, camera->GetViewMat());
}

void F_CameraGetProjMat(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!Start(result, argc, 1, "camera_get_proj_mat")) return;
    if (const CCamera* camera = CurrentCamera(args)) MatrixResult(result, camera->GetProjMat());
}

} // namespace camerafn
