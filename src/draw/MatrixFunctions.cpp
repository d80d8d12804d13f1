// The matrix functions: game code holds a matrix as an array of 16 numbers
// (row by row, points as row vectors on the left). It reads and replaces the
// device's view, projection and world matrices, builds and combines
// transforms, and keeps its own stack of matrices for nested transforms.
#include <cmath>

#include "3DFamilies.h"
#include "core/Array.h"
#include "core/Error.h"
#include "core/RValue.h"
#include "core/ResultArrays.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/GraphicsMatrices.h"
#include "gfx/Matrix.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

// The base slot plus room for 50 pushes.
constexpr int kStackSlots = 51;
// The base starts as zeros, not the identity: only a clear or a pop at the
// bottom makes it the identity.
qxMatrix g_stack[kStackSlots];
// Index of the current top, from 0 to kStackSlots - 1. It is an index and not a count: at 0 the
// base slot is still readable and settable.
int g_depth = 0;

// Answers null for anything but an array of exactly the given length. The pointer is borrowed from
// the value, so it must not be released here or kept beyond the call.
RefDynamicArrayOfRValue* ArrayOfLength(const RValue& value, int length)
{
    if (value.Kind() != VALUE_ARRAY || !value.pRefArray || value.pRefArray->m_length != length) return nullptr;
    return value.pRefArray;
}

// Elements beyond the array's length read as 0.
qxMatrix ReadMatrix(const RefDynamicArrayOfRValue* array)
{
    qxMatrix out{};
    // The cap keeps a longer array from writing past the 16 floats. It matters for
    // matrix_transform_vertex, the one caller that does not check the length first.
    const int n = array->m_length < 16 ? array->m_length : 16;
    for (int i = 0; i < n; ++i) {
        const RValue& e = array->m_pItems[i];
        // Reals are taken directly; other kinds go through the general conversion.
        out.m[i] = static_cast<float>(e.Kind() == VALUE_REAL ? e.val : REAL_RValue_Ex(&e));
    }
    return out;
}

// Writes numbers into a result array the game passed. What the elements held
// is released: a string or array left there would otherwise never be freed.
void WriteNumbers(RefDynamicArrayOfRValue* array, const float* values, int count)
{
    for (int i = 0; i < count; ++i) {
        RELEASE_RValue(&array->m_pItems[i]);
        SetReal(&array->m_pItems[i], values[i]);
    }
}

// Builds a fresh array, so a script that changes it does not reach the matrix it came from.
void NewMatrixArray(RValue& result, const qxMatrix& m)
{
    const float* v = m.m;
    CreateArray(&result, 16, double(v[0]), double(v[1]), double(v[2]), double(v[3]), double(v[4]), double(v[5]),
                double(v[6]), double(v[7]), double(v[8]), double(v[9]), double(v[10]), double(v[11]), double(v[12]),
                double(v[13]), double(v[14]), double(v[15]));
}

// The optional result array at args[index]: null when absent; raises and
// answers false when one is given that cannot take 16 numbers.
bool ResultArray(int argc, RValue* args, int index, const char* name, RefDynamicArrayOfRValue** out)
{
    *out = nullptr;
    if (argc <= index) return true;
    // An argument that is present must be usable. Even undefined is refused, as it is not an
    // array.
    RefDynamicArrayOfRValue* a = ArrayOfLength(args[index], 16);
    if (!a || (a->m_flags & ARRAY_FLAG_IMMUTABLE)) {
        QXError("%s::Illegal result matrix, expecting an array with 16 elements", name);
        return false;
    }
    *out = a;
    return true;
}

// Sends a finished matrix to the caller's array, or to a new one when into is null. With a
// caller's array the function's own result is left alone.
void Answer(RValue& result, RefDynamicArrayOfRValue* into, const qxMatrix& m)
{
    if (into) WriteNumbers(into, m.m, 16);
    else NewMatrixArray(result, m);
}

// Both bounds are inclusive. The caller must return on false, before it reads arguments that may
// not be there.
bool CountIn(int argc, int low, int high, const char* name)
{
    if (argc >= low && argc <= high) return true;
    QXError("%s::Illegal argument count expected %d or %d got %d", name, low, high, argc);
    return false;
}

void F_MatrixGet(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!CountIn(argc, 1, 2, "matrix_get")) return;
    const int32_t slot = QXGetInt32(args, 0);
    // The range is checked before the cast to eMatrix, so no other value reaches the device.
    if (slot < 0 || slot > 2) return QXError("Illegal matrix type");
    RefDynamicArrayOfRValue* into;
    if (!ResultArray(argc, args, 1, "matrix_get", &into)) return;
    qxMatrix m;
    Graphics::GetMatrix(static_cast<eMatrix>(slot), m.m);
    Answer(result, into, m);
}

void F_MatrixSet(RValue&, CInstance*, CInstance*, int, RValue* args) { QXQBL_SetMatrix(QXGetInt32(args, 0), &args[1]); }

void F_MatrixBuildIdentity(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    qxMatrix m;
    qxMatrix::Identity(&m);
    NewMatrixArray(result, m);
}

// Arguments 0 to 2 are the translation, 3 to 5 the angles in degrees about x, y and z, 6 to 8 the
// scale, and 9 an optional result array.
void F_MatrixBuild(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!CountIn(argc, 9, 10, "matrix_build")) return;
    float v[9];
    for (int i = 0; i < 9; ++i) v[i] = QXGetFloat(args, i);
    RefDynamicArrayOfRValue* into;
    if (!ResultArray(argc, args, 9, "matrix_build", &into)) return;
    // Degrees to radians, with the sign reversed. A z angle of 90 gives sz = -1 and cz = 0, so the
    // first row of r becomes (0, -1, 0): the point (1, 0, 0) turns to (0, -1, 0), upwards where y
    // grows downwards.
    const float ax = -(v[3] * 0.017453292f), ay = -(v[4] * 0.017453292f), az = -(v[5] * 0.017453292f);
    const float sx = std::sin(ax), cx = std::cos(ax), sy = std::sin(ay), cy = std::cos(ay), sz = std::sin(az),
                cz = std::cos(az);
    // Rotated about y, then x, then z; each column then scaled along its world axis.
    const float r[3][3] = {{cz * cy - sy * sx * sz, sz * cy + sy * sx * cz, -sy * cx},
                           {-sz * cx, cx * cz, sx},
                           {cz * sy + cy * sx * sz, sz * sy - cy * sx * cz, cx * cy}};
    qxMatrix m{};
    // Points are row vectors, so scaling a column acts after the rotation. With a z angle of 90,
    // (1, 0, 0) lands on the y axis, and there the y scale stretches it while the x scale does
    // nothing.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) m.m[4 * row + col] = r[row][col] * v[6 + col];
    // The translation sits in the last row, so it is added last and is neither rotated nor scaled.
    // The rest of the fourth column stays 0 from the initialiser, which keeps w at 1.
    m.m[12] = v[0], m.m[13] = v[1], m.m[14] = v[2], m.m[15] = 1.0f;
    Answer(result, into, m);
}

// Arguments 0 to 2 are the eye, 3 to 5 the point looked at, 6 to 8 the up vector, and 9 an
// optional result array.
void F_MatrixBuildLookAt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!CountIn(argc, 9, 10, "matrix_build_lookat")) return;
    float v[9];
    for (int i = 0; i < 9; ++i) v[i] = QXGetFloat(args, i);
    RefDynamicArrayOfRValue* into;
    if (!ResultArray(argc, args, 9, "matrix_build_lookat", &into)) return;
    const qxVector3 eye{v[0], v[1], v[2]}, target{v[3], v[4], v[5]}, up{v[6], v[7], v[8]};
    qxMatrix m;
    qxMatrix::LookAtLH(&m, &eye, &target, &up);
    Answer(result, into, m);
}

enum class Projection { Ortho, Perspective, PerspectiveFov };

// One body serves the three projection functions. They share the argument layout and the result
// handling, and P selects the name for messages and the matrix to build.
template <Projection P>
void F_MatrixBuildProjection(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const char* name = P == Projection::Ortho         ? "matrix_build_projection_ortho"
                       : P == Projection::Perspective ? "matrix_build_projection_perspective"
                                                      : "matrix_build_projection_perspective_fov";
    if (!CountIn(argc, 4, 5, name)) return;
    // a and b are width and height for the first two kinds, but field of view in degrees and
    // aspect ratio for the third.
    const float a = QXGetFloat(args, 0), b = QXGetFloat(args, 1), zn = QXGetFloat(args, 2), zf = QXGetFloat(args, 3);
    RefDynamicArrayOfRValue* into;
    if (!ResultArray(argc, args, 4, name, &into)) return;
    qxMatrix m;
    if (P == Projection::Ortho) {
        qxMatrix::OrthoLH(&m, a, b, zn, zf);
    } else if (P == Projection::Perspective) {
        // A perspective matrix divides by width and height, so zero would fill it with infinities.
        // The orthographic branch has no such check.
        if (a == 0.0f || b == 0.0f) return QXError("matrix_build_projection_perspective() - can't have width or height of zero");
        qxMatrix::PerspectiveLH(&m, a, b, zn, zf);
    } else {
        if (a == 0.0f || b == 0.0f) return QXError("matrix_build_projection_perspective_fov() - can't have fov or aspect of zero");
        // The script gives degrees and the builder takes radians: 60 becomes about 1.047.
        qxMatrix::PerspectiveFovLH(&m, a * 0.017453292f, b, zn, zf);
    }
    Answer(result, into, m);
}

// The argument count is tested first, because the kind checks read args[0] and args[1].
void F_MatrixMultiply(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 2 || argc > 3) return QXError("Illegal argument count expected 2 or 3 got %d", argc);
    if (args[0].Kind() != VALUE_ARRAY || args[1].Kind() != VALUE_ARRAY) return QXError("Illegal argument type expected array");
    const RefDynamicArrayOfRValue* a = ArrayOfLength(args[0], 16);
    const RefDynamicArrayOfRValue* b = ArrayOfLength(args[1], 16);
    if (!a || !b) return QXError("Illegal matrix expected array with 16 elements");
    RefDynamicArrayOfRValue* into;
    if (!ResultArray(argc, args, 2, "matrix_multiply", &into)) return;
    // Both operands are copied out before anything is written, so the result array may be one of
    // the inputs, as in matrix_multiply(a, b, a).
    const qxMatrix ma = ReadMatrix(a), mb = ReadMatrix(b);
    Answer(result, into, qxMatrix::Multiply(&ma, &mb));
}

// With four arguments it answers three numbers, taking w as 1. With five or six it works out all
// four components, and the sixth may be an array to receive them.
void F_MatrixTransformVertex(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1 || args[0].Kind() != VALUE_ARRAY || !args[0].pRefArray) return QXError("Illegal argument type");
    if (argc < 4 || argc > 6) return;
    // The array's length is not checked here. One of 12 numbers reads as a matrix whose last row
    // is zero, so it translates nothing.
    const qxMatrix m = ReadMatrix(args[0].pRefArray);
    const float* e = m.m;
    const float x = QXGetFloat(args, 1), y = QXGetFloat(args, 2), z = QXGetFloat(args, 3);
    // Row vector times matrix, without a divide by w. An identity matrix whose last row starts 10,
    // 20, 0 moves (1, 2, 3) to (11, 22, 3).
    if (argc == 4) {
        CreateArray(&result, 3, double(x * e[0] + y * e[4] + z * e[8] + e[12]),
                    double(x * e[1] + y * e[5] + z * e[9] + e[13]), double(x * e[2] + y * e[6] + z * e[10] + e[14]));
        return;
    }
    // Passing undefined for w means 1, which lets a script give a result array without choosing a
    // w.
    const float w = args[4].Kind() == VALUE_UNDEFINED ? 1.0f : QXGetFloat(args, 4);
    float out[4];
    for (int c = 0; c < 4; ++c) out[c] = x * e[c] + y * e[4 + c] + z * e[8 + c] + w * e[12 + c];
    // A sixth argument that is not an array is ignored and a new array is answered. An array of
    // the wrong length, or an immutable one, raises.
    if (argc == 6 && args[5].Kind() == VALUE_ARRAY) {
        RefDynamicArrayOfRValue* into = ArrayOfLength(args[5], 4);
        if (!into || (into->m_flags & ARRAY_FLAG_IMMUTABLE))
            return QXError("matrix_transform_vertex::Illegal result matrix, expecting an array with 4 elements");
        WriteNumbers(into, out, 4);
        return;
    }
    CreateArray(&result, 4, double(out[0]), double(out[1]), double(out[2]), double(out[3]));
}

// Follows the pattern of F_MatrixMultiply: check, copy, compute, then write, so a matrix can be
// inverted into its own array.
void F_MatrixInverse(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1 || argc > 2) return QXError("matrix_inverse: Illegal argument count expected 1 got %d", argc);
    if (args[0].Kind() != VALUE_ARRAY) return QXError("matrix_inverse: Illegal argument type expected array");
    const RefDynamicArrayOfRValue* a = ArrayOfLength(args[0], 16);
    if (!a) return QXError("matrix_inverse: Illegal matrix expected array with 16 elements");
    RefDynamicArrayOfRValue* into;
    if (!ResultArray(argc, args, 1, "matrix_inverse", &into)) return;
    const qxMatrix m = ReadMatrix(a);
    qxMatrix inverse;
    // When Invert answers false, nothing is written: neither the result nor the caller's array
    // changes.
    if (qxMatrix::Invert(&inverse, &m)) Answer(result, into, inverse);
}

void F_MatrixStackPush(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // The last usable index is 50, so a push at that depth would write past the array.
    if (g_depth >= kStackSlots - 1) return QXError("matrix_stack_push() - stack is full");
    // The depth rises before the argument is looked at: a push refused for
    // its argument still leaves the stack one deeper.
    ++g_depth;
    if (argc < 1) {
        // A push without a matrix repeats the top, so what is set afterwards leaves the slot below
        // as it was.
        g_stack[g_depth] = g_stack[g_depth - 1];
        return;
    }
    if (args[0].Kind() != VALUE_ARRAY) return QXError("matrix_stack_push() - argument must be matrix");
    const RefDynamicArrayOfRValue* a = ArrayOfLength(args[0], 16);
    if (!a) return QXError("matrix_stack_push() - matrix not valid");
    const qxMatrix m = ReadMatrix(a);
    // The new matrix is the left operand and the old top the right one. With points on the left,
    // the pushed transform acts first and the enclosing ones after it.
    qxMatrix::Multiply(&g_stack[g_depth], &m, &g_stack[g_depth - 1]);
}

// The slot left behind is not wiped. At the bottom there is nothing to go back to, so the base
// becomes the identity instead of raising an error.
void F_MatrixStackPop(RValue&, CInstance*, CInstance*, int, RValue*)
{
    if (g_depth > 0) --g_depth;
    else qxMatrix::Identity(&g_stack[0]);
}

// Replaces the top as it is, without combining it with the slot below as a push does.
void F_MatrixStackSet(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc != 1 || args[0].Kind() != VALUE_ARRAY) return QXError("matrix_stack_set() - expects matrix");
    const RefDynamicArrayOfRValue* a = ArrayOfLength(args[0], 16);
    if (!a) return QXError("matrix_stack_set() - Illegal matrix");
    g_stack[g_depth] = ReadMatrix(a);
}

// Resets only the base and the depth; the slots above keep their old contents.
void F_MatrixStackClear(RValue&, CInstance*, CInstance*, int, RValue*)
{
    g_depth = 0;
    qxMatrix::Identity(&g_stack[0]);
}

// Works at depth 0 too, where it answers the base slot.
void F_MatrixStackTop(RValue& result, CInstance*, CInstance*, int, RValue*) { NewMatrixArray(result, g_stack[g_depth]); }

void F_MatrixStackIsEmpty(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // 0 when not empty: whatever the result slot held before is no answer.
    SetReal(&result, g_depth == 0 ? 1.0 : 0.0);
}

} // namespace

// Also does the work of matrix_set. The kind, null and length checks must come before ReadMatrix,
// which follows the array pointer without testing it.
void QXQBL_SetMatrix(int32_t slot, RValue* value)
{
    if (slot < 0 || slot > 2) return QXError("Illegal matrix type");
    if (value->Kind() != VALUE_ARRAY || !value->pRefArray) return QXError("Illegal argument type, expecting matrix");
    if (value->pRefArray->m_length != 16) return QXError("Illegal matrix");
    const qxMatrix m = ReadMatrix(value->pRefArray);
    Graphics::SetMatrix(static_cast<eMatrix>(slot), m.m);
    // The world matrix has no part in the view extents, so nothing is left to update.
    if (slot == MATRIX_WORLD) return;
    const qxMatrix& view = *Graphics::GetMatrixPtr(MATRIX_VIEW);
    // Copied by value, unlike the view, because the flip below must not alter the projection the
    // device holds.
    qxMatrix projection = *Graphics::GetMatrixPtr(MATRIX_PROJECTION);
    // Applied only when the view is being set; a new projection is passed on as given.
    if (slot == MATRIX_VIEW && g_RenderTargetSign < 0) {
        // A surface's rows run the other way; the extents are those of the
        // picture as it will be shown.
        qxMatrix flip;
        qxMatrix::Identity(&flip);
        // Negating this element reverses the y column of the product: a clip-space y of 0.5
        // becomes -0.5.
        flip.m[5] = -1.0f;
        // The output is also the left operand, so this relies on Multiply allowing the two to be
        // the same object.
        qxMatrix::Multiply(&projection, &projection, &flip);
    }
    UpdateViewExtents(view, projection, nullptr, nullptr);
}

// Returns the stack to its starting state, zeros in the base included. matrix_stack_clear differs:
// it leaves an identity there.
void MatrixStack_Reset()
{
    for (qxMatrix& m : g_stack) m = qxMatrix{};
    g_depth = 0;
}

// A count of -1 goes to functions that accept a varying number of arguments and check it
// themselves. The handlers given a fixed 0 or 2 read their arguments without looking at argc, so
// those counts have to match.
void AddMatrixFunctions()
{
    Function_Add("matrix_get", F_MatrixGet, -1, true);
    Function_Add("matrix_set", F_MatrixSet, 2, true);
    Function_Add("matrix_build_identity", F_MatrixBuildIdentity, 0, true);
    Function_Add("matrix_build", F_MatrixBuild, -1, true);
    Function_Add("matrix_build_lookat", F_MatrixBuildLookAt, -1, true);
    Function_Add("matrix_build_projection_ortho", F_MatrixBuildProjection<Projection::Ortho>, -1, true);
    Function_Add("matrix_build_projection_perspective", F_MatrixBuildProjection<Projection::Perspective>, -1, true);
    Function_Add("matrix_build_projection_perspective_fov", F_MatrixBuildProjection<Projection::PerspectiveFov>, -1,
                 true);
    Function_Add("matrix_multiply", F_MatrixMultiply, -1, true);
    Function_Add("matrix_transform_vertex", F_MatrixTransformVertex, 4, true);
    Function_Add("matrix_inverse", F_MatrixInverse, -1, true);
    Function_Add("matrix_stack_push", F_MatrixStackPush, 0, true);
    Function_Add("matrix_stack_pop", F_MatrixStackPop, 0, true);
    Function_Add("matrix_stack_set", F_MatrixStackSet, 1, true);
    Function_Add("matrix_stack_clear", F_MatrixStackClear, 0, true);
    Function_Add("matrix_stack_top", F_MatrixStackTop, 0, true);
    Function_Add("matrix_stack_is_empty", F_MatrixStackIsEmpty, 0, true);
}
