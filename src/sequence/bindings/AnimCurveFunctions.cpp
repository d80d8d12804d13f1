// The animation-curve script functions: finding curves and their channels
// by index, struct or name, evaluating a channel, and making and destroying
// curves, channels and points. Curves read from the game data stay.
#include "sequence/bindings/AnimCurveFunctions.h"

#include <cstring>

#include "core/Error.h"
#include "core/RValue.h"
#include "sequence/AnimCurve.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

// The shift binds tighter than the bitwise or, so the asset category sits from bit 24 upwards and
// 10 in the low bits.
constexpr uint32_t kCurveFnRefType = REFCAT_ASSET << 24 | 10;

// The struct argument's object when it is a curve (live or not), else null.
CAnimCurve* CurveFnCurveOfStruct(const RValue& value)
{
    // The order of the tests matters: the kind shows that pObj is the member in use, and the null
    // check must precede the read of m_kind.
    if (value.Kind() != VALUE_OBJECT || !value.pObj || value.pObj->m_kind != OBJECT_KIND_ANIMCURVE) return nullptr;
    return static_cast<CAnimCurve*>(value.pObj);
}

// A curve argument: a struct must hold a curve still in the table; anything
// else is a curve reference or index, checked against the table.
CAnimCurve* CurveFnCurveArgument(RValue* args, int index)
{
    if (args[index].Kind() == VALUE_OBJECT) {
        CAnimCurve* curve = CurveFnCurveOfStruct(args[index]);
        // A struct that is no curve arrives as null and leaves as null, whichever way the test
        // goes.
        return g_AnimCurveManager.IsLiveCurve(curve) ? curve : nullptr;
    }
    const int32_t id = QXGetRef(args, index, kCurveFnRefType, g_AnimCurveManager.Length(),
                                static_cast<void* const*>(nullptr), false, false);
    return g_AnimCurveManager.GetCurveFromID(id);
}

// The first channel in order whose name is exactly name, or -1.
int32_t CurveFnChannelNamed(const CAnimCurve* curve, const char* name)
{
    for (size_t i = 0; i < curve->m_channels.size(); ++i) {
        const CAnimCurveChannel* channel = curve->m_channels[i];
        // Slots without a channel or a name are skipped but still counted, so the result indexes
        // m_channels directly. The comparison is case-sensitive: "Alpha" does not find "alpha".
        if (channel && channel->m_name && std::strcmp(channel->m_name->c_str(), name) == 0) return int32_t(i);
    }
    return -1;
}

void F_AnimcurveGet(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    // The failure value goes in first, so each error return below leaves -1 behind.
    SetReal(&r, -1);
    if (argc != 1) return QXError("animcurve_get() - requires a curve ID");
    CAnimCurve* curve = CurveFnCurveArgument(args, 0);
    if (!curve) return QXError("animcurve_get() - specified curve not valid");
    SetObject(&r, curve);
}

void F_AnimcurveGetChannel(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&r, -1);
    if (argc != 2) return QXError("animcurve_get_channel() - wrong number of arguments");
    CAnimCurve* curve = nullptr;
    if (args[0].Kind() == VALUE_OBJECT) {
        // A struct is accepted here by its kind alone; the table check of CurveFnCurveArgument is
        // not applied, so a curve that has left the table but still exists can be read.
        curve = CurveFnCurveOfStruct(args[0]);
        if (!curve)
            return QXError(
                "animcurve_get_channel() - invalid object specified as curve object (either null or wrong type)");
    } else {
        curve = g_AnimCurveManager.GetCurveFromID(QXGetInt32(args, 0));
        // An index without a curve gives -1 and raises no error, unlike a struct of the wrong
        // kind.
        if (!curve) return;
    }
    if (args[1].Kind() == VALUE_STRING) {
        const int32_t found = CurveFnChannelNamed(curve, QXGetString(args, 1));
        // A name that is not found likewise leaves -1 without an error, so scripts can probe for a
        // channel.
        if (found >= 0) SetObject(&r, curve->m_channels[size_t(found)]);
        return;
    }
    const int32_t i = QXGetInt32(args, 1);
    // With three channels, 0 to 2 pass. Negatives must be refused before the cast to size_t below,
    // which would turn them into huge indices.
    if (i < 0 || i >= int32_t(curve->m_channels.size()))
        return QXError("animcurve_get_channel() - specified channel index out of range");
    CAnimCurveChannel* channel = curve->m_channels[size_t(i)];
    if (!channel) return QXError("animcurve_get_channel() - specified channel is invalid");
    SetObject(&r, channel);
}

void F_AnimcurveGetChannelIndex(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&r, -1);
    if (argc != 2) return QXError("animcurve_get_channel_index() - wrong number of arguments");
    CAnimCurve* curve = CurveFnCurveArgument(args, 0);
    if (!curve) return QXError("animcurve_get_channel_index() - specified curve not valid");
    if (args[1].Kind() != VALUE_STRING)
        return QXError("animcurve_get_channel_index() - channel name must be a string");
    // CurveFnChannelNamed's -1 goes straight to the script, so a missing name is an ordinary
    // result here; only a bad curve or a non-string name raises an error.
    SetReal(&r, CurveFnChannelNamed(curve, QXGetString(args, 1)));
}

void F_AnimcurveChannelEvaluate(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    // Failure leaves 0 here, not the -1 that the lookup functions use.
    SetReal(&r, 0);
    if (argc != 2) return QXError("animcurve_channel_evaluate() - wrong number of arguments");
    const RValue& value = args[0];
    // Checked in the same order as CurveFnCurveOfStruct, but for the channel kind; passing a whole
    // curve is an error.
    if (value.Kind() != VALUE_OBJECT || !value.pObj || value.pObj->m_kind != OBJECT_KIND_ANIMCURVE_CHANNEL)
        return QXError("animcurve_channel_evaluate() - first parameter is not valid animation curve channel");
    auto* channel = static_cast<CAnimCurveChannel*>(value.pObj);
    const float x = QXGetFloat(args, 1);
    SetReal(&r, channel->Evaluate(x));
}

void F_AnimcurveCreate(RValue& r, CInstance*, CInstance*, int, RValue*)
{
    SetReal(&r, -1);
    // The manager makes the curve, which lets CurveFnCurveArgument find it later by struct or by
    // index.
    CAnimCurve* curve = g_AnimCurveManager.GetNewCurve();
    if (!curve) return QXError("animcurve_create() - could not create new curve");
    SetObject(&r, curve);
}

void F_AnimcurveDestroy(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&r, -1);
    if (argc != 1) return QXError("animcurve_destroy() - requires a curve ID or object");
    CAnimCurve* curve = CurveFnCurveArgument(args, 0);
    if (!curve) return QXError("animcurve_destroy() - specified curve not valid");
    // Must stand before FreeCurve: curves loaded with the game data are refused here and remain in
    // the table.
    if (curve->m_fromGameData) return QXError("animcurve_destroy() - can't delete a curve created in the IDE");
    // The curve pointer must not be used after this call. The result stays -1 on success as well,
    // so it does not tell success from failure.
    g_AnimCurveManager.FreeCurve(curve);
}

void F_AnimcurveExists(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&r, -1);
    if (argc != 1) return QXError("animcurve_exists() - requires an animcurve ID or struct");
    if (args[0].Kind() == VALUE_OBJECT) {
        // A struct of another kind, or a curve no longer in the table, answers 0 and not an error;
        // -1 is left only by a wrong argument count.
        SetReal(&r, g_AnimCurveManager.IsLiveCurve(CurveFnCurveOfStruct(args[0])) ? 1 : 0);
        return;
    }
    const int32_t id = QXGetRef(args, 0, kCurveFnRefType, 0, static_cast<void* const*>(nullptr), true, true);
    SetReal(&r, g_AnimCurveManager.GetCurveFromID(id) ? 1 : 0);
}

// The channel belongs to no curve yet: it is neither added to an m_channels list nor entered in
// the manager's table here.
void F_AnimcurveChannelNew(RValue& r, CInstance*, CInstance*, int, RValue*) { SetObject(&r, new CAnimCurveChannel()); }

void F_AnimcurvePointNew(RValue& r, CInstance*, CInstance*, int, RValue*) { SetObject(&r, new CCurvePoint()); }

} // namespace

// Registers the functions that find and evaluate. The counts given here equal the argc each
// function checks itself, so a change to one needs the other.
void AddAnimCurveLookupFunctions()
{
    Function_Add("animcurve_get", F_AnimcurveGet, 1, true);
    Function_Add("animcurve_get_channel", F_AnimcurveGetChannel, 2, true);
    Function_Add("animcurve_get_channel_index", F_AnimcurveGetChannelIndex, 2, true);
    Function_Add("animcurve_channel_evaluate", F_AnimcurveChannelEvaluate, 2, true);
}

// Registers the functions that make, destroy and test. The three with a count of 0 ignore their
// arguments and check no argc.
void AddAnimCurveTableFunctions()
{
    Function_Add("animcurve_create", F_AnimcurveCreate, 0, true);
    Function_Add("animcurve_destroy", F_AnimcurveDestroy, 1, true);
    Function_Add("animcurve_exists", F_AnimcurveExists, 1, true);
    Function_Add("animcurve_channel_new", F_AnimcurveChannelNew, 0, true);
    Function_Add("animcurve_point_new", F_AnimcurvePointNew, 0, true);
}
