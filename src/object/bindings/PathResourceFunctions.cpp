// The path resource functions: existence, names and settings, points and
// positions along a path, making, copying and deleting paths, editing their
// points and transforming them. A path argument outside the table is
// refused; an emptied slot answers as "missing".
#include "object/bindings/PathResourceFunctions.h"

#include "core/Error.h"
#include "core/RValue.h"
#include "object/Path.h"
#include "object/PathTable.h"
#include "vm/ArgumentReaders.h"
#include "vm/AssetArguments.h"
#include "vm/FunctionTable.h"
#include "vm/StringResult.h"

namespace {

// Shared reader for the path arguments of this section. The upper bound is asked of the table on
// each call rather than stored, because scripts can add paths while the game runs.
int32_t PathArg(RValue* args, int i, AssetArgMode mode = AssetArgMode::Checked)
{
    return QXGetAssetRef(args, i, REF_PATH, Path_Number(), mode);
}

// The path of a checked argument; null for an emptied slot.
CPath* PathOf(RValue* args, int i) { return Path_Data(PathArg(args, i)); }

// Uses the Quiet mode instead of the default and leaves the decision to Path_Exists. The answer is
// the number 1 or 0, not a bool value.
void F_PathExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(&result, Path_Exists(PathArg(args, 0, AssetArgMode::Quiet)) ? 1 : 0);
}

// No existence test is made here: the index read in the Names mode goes straight to Path_Name,
// which decides the text for a slot without a path.
void F_PathGetName(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    QXCreateString(&result, Path_Name(PathArg(args, 0, AssetArgMode::Names)));
}

// A number read from the path, or `missing` when the slot is empty.
template <typename Read>
void Answer(RValue& result, RValue* args, double missing, Read read)
{
    // The read callback runs only when there is a path, so the lambdas below can take it by
    // reference without testing.
    const CPath* path = PathOf(args, 0);
    SetReal(&result, path ? read(*path) : missing);
}

void F_PathGetLength(RValue& r, CInstance*, CInstance*, int, RValue* a)
{
    Answer(r, a, -1, [](const CPath& p) { return double(p.GetPathLength()); });
}
void F_PathGetKind(RValue& r, CInstance*, CInstance*, int, RValue* a)
{
    Answer(r, a, -1, [](const CPath& p) { return double(p.GetKind()); });
}
// The missing answer is 0 here, not -1, so an emptied slot looks the same as an open path;
// path_exists tells them apart.
void F_PathGetClosed(RValue& r, CInstance*, CInstance*, int, RValue* a)
{
    Answer(r, a, 0, [](const CPath& p) { return p.GetClosed() ? 1.0 : 0.0; });
}
void F_PathGetPrecision(RValue& r, CInstance*, CInstance*, int, RValue* a)
{
    Answer(r, a, -1, [](const CPath& p) { return double(p.GetPrecision()); });
}
void F_PathGetNumber(RValue& r, CInstance*, CInstance*, int, RValue* a)
{
    Answer(r, a, -1, [](const CPath& p) { return double(p.GetCount()); });
}

// One body serves path_get_point_x, _y and _speed; the member pointer picks the coordinate at
// compile time. The point number goes to GetPoint unchanged, so the meaning of an index out of
// range is settled there.
template <float PathPoint::*Field>
void F_PathGetPoint(RValue& r, CInstance*, CInstance*, int, RValue* a)
{
    const CPath* path = PathOf(a, 0);
    const int32_t n = QXGetInt32(a, 1);
    // A coordinate can itself be -1, so this answer alone does not prove that the path is missing.
    SetReal(&r, path ? double(path->GetPoint(n)->*Field) : -1);
}

// Works like F_PathGetPoint, but takes a fractional position along the path instead of a point
// number, and GetPosition computes the values for it.
template <float PathPosition::*Field>
void F_PathGetAt(RValue& r, CInstance*, CInstance*, int, RValue* a)
{
    const CPath* path = PathOf(a, 0);
    const float t = QXGetFloat(a, 1);
    SetReal(&r, path ? double(path->GetPosition(t).*Field) : -1);
}

// The setters read their value before testing the path, so the second argument is converted even
// when the slot is empty; after that an empty slot is passed over without an error.
void F_PathSetKind(RValue&, CInstance*, CInstance*, int, RValue* a)
{
    CPath* path = PathOf(a, 0);
    const int32_t kind = QXGetInt32(a, 1);
    if (path) path->SetKind(kind);
}
void F_PathSetClosed(RValue&, CInstance*, CInstance*, int, RValue* a)
{
    CPath* path = PathOf(a, 0);
    const bool closed = QXGetBool(a, 1);
    if (path) path->SetClosed(closed);
}
void F_PathSetPrecision(RValue&, CInstance*, CInstance*, int, RValue* a)
{
    CPath* path = PathOf(a, 0);
    const int32_t precision = QXGetInt32(a, 1);
    if (path) path->SetPrecision(precision);
}

// Answers with a path reference to the new index, whereas path_duplicate below answers with a
// plain number.
void F_PathAdd(RValue& r, CInstance*, CInstance*, int, RValue*) { SetRef(&r, REF_PATH, Path_Add()); }

void F_PathDuplicate(RValue& r, CInstance*, CInstance*, int, RValue* a)
{
    const int32_t index = PathArg(a, 0);
    // Tested first because the index from Path_Duplicate is handed to the script as it comes. On
    // this error the result is left unset.
    if (!Path_Exists(index)) return QXError("Trying to duplicate non-existing path.");
    SetReal(&r, Path_Duplicate(index));
}

// The destination is the first argument and the source the second. Indices are passed on instead
// of CPath pointers, so the table handles empty slots and reports them by returning false.
void F_PathAssign(RValue&, CInstance*, CInstance*, int, RValue* a)
{
    const int32_t destination = PathArg(a, 0);
    const int32_t source = PathArg(a, 1);
    if (!Path_Assign(destination, source)) QXError("Error assigning a path.");
}

// Both arguments are looked up before either is tested, so when both are missing the error names
// the destination. When both name one path, Append receives its own object as the source.
void F_PathAppend(RValue&, CInstance*, CInstance*, int, RValue* a)
{
    CPath* destination = PathOf(a, 0);
    const CPath* source = PathOf(a, 1);
    if (!destination) return QXError("Appending to non-existing path.");
    if (!source) return QXError("Appending a non-existing path.");
    destination->Append(source);
}

void F_PathDelete(RValue& r, CInstance*, CInstance*, int, RValue* a)
{
    const int32_t index = PathArg(a, 0);
    // Path_Delete both removes the path and tells whether there was one, so the result becomes 1
    // only after a real deletion.
    if (!Path_Delete(index)) return QXError("Trying to delete non-existing path.");
    SetReal(&r, 1);
}

// The three numbers are read in argument order. An emptied slot is ignored here, while path_append
// raises an error for it.
void F_PathAddPoint(RValue&, CInstance*, CInstance*, int, RValue* a)
{
    CPath* path = PathOf(a, 0);
    const float x = QXGetFloat(a, 1), y = QXGetFloat(a, 2), speed = QXGetFloat(a, 3);
    if (path) path->AddPoint(x, y, speed);
}

// Inserting and changing a point take the same arguments, so the CPath method is a template
// parameter. A method used here must accept the point number first, then x, y and speed.
template <void (CPath::*Edit)(int, float, float, float)>
void F_PathEditPoint(RValue&, CInstance*, CInstance*, int, RValue* a)
{
    CPath* path = PathOf(a, 0);
    const int32_t n = QXGetInt32(a, 1);
    const float x = QXGetFloat(a, 2), y = QXGetFloat(a, 3), speed = QXGetFloat(a, 4);
    if (path) (path->*Edit)(n, x, y, speed);
}

// The point number is not compared with the point count here; DeletePoint receives it as the
// script gave it.
void F_PathDeletePoint(RValue&, CInstance*, CInstance*, int, RValue* a)
{
    CPath* path = PathOf(a, 0);
    const int32_t n = QXGetInt32(a, 1);
    if (path) path->DeletePoint(n);
}

// Serves the edits that need nothing but the path: clear, reverse, mirror and flip. The method is
// fixed when the function is registered.
template <void (CPath::*Change)()>
void F_PathChange(RValue&, CInstance*, CInstance*, int, RValue* a)
{
    if (CPath* path = PathOf(a, 0)) (path->*Change)();
}

// The angle reaches Rotate without any conversion, so it has to be in the unit that CPath uses.
void F_PathRotate(RValue&, CInstance*, CInstance*, int, RValue* a)
{
    CPath* path = PathOf(a, 0);
    const float angle = QXGetFloat(a, 1);
    if (path) path->Rotate(angle);
}

// The two factors are separate, so a path can be stretched along one axis only; a factor of 1
// leaves its axis as it was.
void F_PathRescale(RValue&, CInstance*, CInstance*, int, RValue* a)
{
    CPath* path = PathOf(a, 0);
    const float xs = QXGetFloat(a, 1), ys = QXGetFloat(a, 2);
    if (path) path->Scale(xs, ys);
}

void F_PathShift(RValue&, CInstance*, CInstance*, int, RValue* a)
{
    CPath* path = PathOf(a, 0);
    const float dx = QXGetFloat(a, 1), dy = QXGetFloat(a, 2);
    if (path) path->Shift(dx, dy);
}

} // namespace

// The number beside each name is one more than the highest argument index its function reads:
// F_PathEditPoint reads a[4], so it is entered with 5. Change both together.
void InitPathResourceFunctions()
{
    Function_Add("path_exists", F_PathExists, 1, true);
    Function_Add("path_get_name", F_PathGetName, 1, true);
    Function_Add("path_get_length", F_PathGetLength, 1, true);
    Function_Add("path_get_kind", F_PathGetKind, 1, true);
    Function_Add("path_get_closed", F_PathGetClosed, 1, true);
    Function_Add("path_get_precision", F_PathGetPrecision, 1, true);
    Function_Add("path_get_number", F_PathGetNumber, 1, true);
    Function_Add("path_get_point_x", F_PathGetPoint<&PathPoint::x>, 2, true);
    Function_Add("path_get_point_y", F_PathGetPoint<&PathPoint::y>, 2, true);
    Function_Add("path_get_point_speed", F_PathGetPoint<&PathPoint::speed>, 2, true);
    Function_Add("path_get_x", F_PathGetAt<&PathPosition::x>, 2, true);
    Function_Add("path_get_y", F_PathGetAt<&PathPosition::y>, 2, true);
    Function_Add("path_get_speed", F_PathGetAt<&PathPosition::speed>, 2, true);
    Function_Add("path_set_kind", F_PathSetKind, 2, true);
    Function_Add("path_set_closed", F_PathSetClosed, 2, true);
    Function_Add("path_set_precision", F_PathSetPrecision, 2, true);
    Function_Add("path_add", F_PathAdd, 0, true);
    Function_Add("path_duplicate", F_PathDuplicate, 1, true);
    Function_Add("path_assign", F_PathAssign, 2, true);
    Function_Add("path_append", F_PathAppend, 2, true);
    Function_Add("path_delete", F_PathDelete, 1, true);
    Function_Add("path_add_point", F_PathAddPoint, 4, true);
    Function_Add("path_insert_point", F_PathEditPoint<&CPath::InsertPoint>, 5, true);
    Function_Add("path_change_point", F_PathEditPoint<&CPath::ChangePoint>, 5, true);
    Function_Add("path_delete_point", F_PathDeletePoint, 2, true);
    Function_Add("path_clear_points", F_PathChange<&CPath::Clear>, 1, true);
    Function_Add("path_reverse", F_PathChange<&CPath::Reverse>, 1, true);
    Function_Add("path_mirror", F_PathChange<&CPath::Mirror>, 1, true);
    Function_Add("path_flip", F_PathChange<&CPath::Flip>, 1, true);
    Function_Add("path_rotate", F_PathRotate, 2, true);
    Function_Add("path_rescale", F_PathRescale, 3, true);
    Function_Add("path_shift", F_PathShift, 3, true);
}
