/*
 * Connects the ds_priority script names to CDS_Priority objects. Apart from create and destroy, a
 * handler turns its first argument into a queue through PriorityArg and does nothing when that
 * gives null, so result stays as the caller set it. The remaining arguments are passed to the
 * queue by address, and answers are written into result. AddPriorityFunctions ties the names to
 * the handlers and has to run before scripts can use them.
 */
#include "data/DsPriorityFunctions.h"

#include "core/RValue.h"
#include "data/DsHandlers.h"
#include "data/DsPriority.h"
#include "data/DsTable.h"
#include "data/DsText.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

// The class constant and the template type must name the same container, since the slot's object
// is used as that type. The index selects the argument, which only the copy handler needs to
// change.
CDS_Priority* PriorityArg(RValue* args, int index = 0)
{
    return DsArg<CDS_Priority>(args, index, DS_CLASS_PRIORITY);
}

} // namespace

void F_DsPriorityCreate(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // The lock is held until the new queue has its slot and result refers to it.
    DS_AutoMutex lock;
    SetRef(&result, REF_DS_PRIORITY, DsTableOf(DS_CLASS_PRIORITY).Allocate(new CDS_Priority()));
}

void F_DsPriorityDestroy(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // The shut-down code calls this handler too, with a plain number as the index and null
    // instances, so it must not rely on either instance.
    DsDestroyArgument<CDS_Priority>(args, DS_CLASS_PRIORITY);
}

void F_DsPriorityClear(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Priority* queue = PriorityArg(args)) queue->Clear();
}

void F_DsPriorityCopy(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // The destination is resolved first, and without it the source argument is not looked at.
    // Naming the same queue twice leaves it unchanged, because Assign returns early.
    CDS_Priority* dest = PriorityArg(args);
    if (!dest) return;
    if (CDS_Priority* source = PriorityArg(args, 1)) dest->Assign(source);
}

void F_DsPrioritySize(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Priority* queue = PriorityArg(args)) SetReal(&result, queue->Size());
}

void F_DsPriorityEmpty(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Priority* queue = PriorityArg(args)) SetReal(&result, queue->Empty() ? 1.0 : 0.0);
}

void F_DsPriorityAdd(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Priority* queue = PriorityArg(args)) queue->Add(&args[1], &args[2]);
}

void F_DsPriorityChangePriority(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Priority* queue = PriorityArg(args)) queue->Change(&args[1], &args[2]);
}

void F_DsPriorityFindPriority(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Find returns a pointer into the queue's own array, valid only until the queue changes, so
    // the answer is copied into result at once.
    if (CDS_Priority* queue = PriorityArg(args)) DsCopyOrUndefined(result, queue->Find(&args[1]));
}

void F_DsPriorityDeleteValue(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Priority* queue = PriorityArg(args)) queue->Delete(&args[1]);
}

void F_DsPriorityDeleteMin(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // An empty queue gives the number 0 here, whereas the find handler passes on a null pointer
    // for it.
    if (CDS_Priority* queue = PriorityArg(args)) queue->DeleteMin(&result);
}

void F_DsPriorityFindMin(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Priority* queue = PriorityArg(args)) DsCopyOrUndefined(result, queue->FindMin());
}

void F_DsPriorityDeleteMax(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Priority* queue = PriorityArg(args)) queue->DeleteMax(&result);
}

void F_DsPriorityFindMax(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Priority* queue = PriorityArg(args)) DsCopyOrUndefined(result, queue->FindMax());
}

void F_DsPriorityWrite(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Priority* queue = PriorityArg(args)) DsWriteResult(result, queue);
}

void F_DsPriorityRead(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    CDS_Priority* queue = PriorityArg(args);
    if (!queue) return;
    const char* text = QXGetString(args, 1);
    if (!text || !*text) return;
    // The argument count is tested before args[2] is read, so a call with two arguments does not
    // reach past its array. Missing or empty text has already returned without a report.
    if (!queue->ReadFromString(text, argc == 3 && QXGetBool(args, 2))) DsReportRefusedText("ds_priority_read");
}

void AddPriorityFunctions()
{
    Function_Add("ds_priority_create", F_DsPriorityCreate, 0, true);
    Function_Add("ds_priority_destroy", F_DsPriorityDestroy, 1, true);
    Function_Add("ds_priority_clear", F_DsPriorityClear, 1, true);
    Function_Add("ds_priority_copy", F_DsPriorityCopy, 2, true);
    Function_Add("ds_priority_size", F_DsPrioritySize, 1, true);
    Function_Add("ds_priority_empty", F_DsPriorityEmpty, 1, true);
    Function_Add("ds_priority_add", F_DsPriorityAdd, 3, true);
    Function_Add("ds_priority_change_priority", F_DsPriorityChangePriority, 3, true);
    Function_Add("ds_priority_find_priority", F_DsPriorityFindPriority, 2, true);
    Function_Add("ds_priority_delete_value", F_DsPriorityDeleteValue, 2, true);
    Function_Add("ds_priority_delete_min", F_DsPriorityDeleteMin, 1, true);
    Function_Add("ds_priority_find_min", F_DsPriorityFindMin, 1, true);
    Function_Add("ds_priority_delete_max", F_DsPriorityDeleteMax, 1, true);
    Function_Add("ds_priority_find_max", F_DsPriorityFindMax, 1, true);
    Function_Add("ds_priority_write", F_DsPriorityWrite, 1, true);
    Function_Add("ds_priority_read", F_DsPriorityRead, 2, true);  // a third, legacy argument is read too
}
