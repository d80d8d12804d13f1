// The timeline resource functions: existence and names, making and deleting
// timelines, and their moments: adding a script at a step, clearing one step
// or all, counting them and the last step. A timeline argument outside the
// table is refused; an index inside it without a timeline answers as
// "missing".
#include "sequence/bindings/TimelineFunctions.h"

#include "core/Error.h"
#include "core/RValue.h"
#include "core/ScriptRef.h"
#include "lib/MethodIndex.h"
#include "sequence/TimeLine.h"
#include "vm/ArgumentReaders.h"
#include "vm/AssetArguments.h"
#include "vm/FunctionTable.h"
#include "vm/StringResult.h"

namespace {

constexpr uint32_t kTimelineRef = REFCAT_ASSET << 24 | 7;
constexpr uint32_t kScriptRef = REF_SCRIPT;

int32_t TimelineArg(RValue* args, int i, AssetArgMode mode = AssetArgMode::Checked)
{
    return QXGetAssetRef(args, i, kTimelineRef, TimeLine_Number(), mode);
}

CTimeLine* TimelineOf(RValue* args, int i) { return TimeLine_Data(TimelineArg(args, i)); }

void F_TimelineExists(RValue& r, CInstance*, CInstance*, int, RValue* a)
{
    SetReal(&r, TimeLine_Exists(TimelineArg(a, 0, AssetArgMode::Quiet)) ? 1 : 0);
}

void F_TimelineGetName(RValue& r, CInstance*, CInstance*, int, RValue* a)
{
    QXCreateString(&r, TimeLine_Name(TimelineArg(a, 0, AssetArgMode::Names)));
}

void F_TimelineAdd(RValue& r, CInstance*, CInstance*, int, RValue*) { SetRef(&r, kTimelineRef, TimeLine_Add()); }

void F_TimelineDelete(RValue& r, CInstance*, CInstance*, int, RValue* a)
{
    const int32_t index = TimelineArg(a, 0);
    if (!TimeLine_Exists(index)) return QXError("Trying to delete non-existing timeline.");
    SetReal(&r, TimeLine_Delete(index) ? 1 : 0);
}

void F_TimelineMomentClear(RValue&, CInstance*, CInstance*, int, RValue* a)
{
    CTimeLine* timeline = TimelineOf(a, 0);
    const int32_t step = QXGetInt32(a, 1);
    if (timeline) timeline->DeleteMoment(step);
}

void F_TimelineClear(RValue&, CInstance*, CInstance*, int, RValue* a)
{
    if (CTimeLine* timeline = TimelineOf(a, 0)) timeline->Clear();
}

// The script a moment runs: a method's function index, or a script index
// (with or without the script range's offset).
int32_t ScriptArg(RValue* args, int i)
{
    if (const CScriptRef* method = MethodOf(&args[i])) return MethodGetIndex(method);
    return QXGetAssetRef(args, i, kScriptRef, 0, AssetArgMode::Names);
}

void F_TimelineMomentAddScript(RValue&, CInstance*, CInstance*, int, RValue* a)
{
    CTimeLine* timeline = TimelineOf(a, 0);
    const int32_t step = QXGetInt32(a, 1);
    const int32_t script = ScriptArg(a, 2);
    if (!timeline) return;
    if (timeline->Find(step) < 0)
        timeline->AddMomentScript(step, script);
    else
        timeline->MakeMomentScript(step, script);
}

void F_TimelineSize(RValue& r, CInstance*, CInstance*, int, RValue* a)
{
    const CTimeLine* timeline = TimelineOf(a, 0);
    SetReal(&r, timeline ? timeline->GetCount() : -1);
}

void F_TimelineMaxMoment(RValue& r, CInstance*, CInstance*, int, RValue* a)
{
    const CTimeLine* timeline = TimelineOf(a, 0);
    SetReal(&r, timeline ? timeline->GetStep(timeline->GetCount() - 1) : -1);
}

} // namespace

void InitTimelineFunctions()
{
    Function_Add("timeline_exists", F_TimelineExists, 1, true);
    Function_Add("timeline_get_name", F_TimelineGetName, 1, true);
    Function_Add("timeline_add", F_TimelineAdd, 0, true);
    Function_Add("timeline_delete", F_TimelineDelete, 1, true);
    Function_Add("timeline_moment_clear", F_TimelineMomentClear, 2, true);
    Function_Add("timeline_clear", F_TimelineClear, 1, true);
    Function_Add("timeline_moment_add_script", F_TimelineMomentAddScript, 3, true);
    Function_Add("timeline_size", F_TimelineSize, 1, true);
    Function_Add("timeline_max_moment", F_TimelineMaxMoment, 1, true);
}
