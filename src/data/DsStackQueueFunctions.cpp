/*
 * Script handlers for stacks and queues. The create handlers store a new container in its class's
 * slot table and return a reference to the slot; the others turn that handle back into the
 * container and call a method on it. A handle that does not resolve has already raised its script
 * error, so the handler then stops and leaves result as it was. AddStackQueueFunctions binds the
 * handlers to their script names.
 */
#include "data/DsStackQueueFunctions.h"

#include "core/RValue.h"
#include "data/DsHandlers.h"
#include "data/DsStackQueue.h"
#include "data/DsTable.h"
#include "data/DsText.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

CDS_Stack* StackArg(RValue* args, int index = 0) { return DsArg<CDS_Stack>(args, index, DS_CLASS_STACK); }
CDS_Queue* QueueArg(RValue* args, int index = 0) { return DsArg<CDS_Queue>(args, index, DS_CLASS_QUEUE); }

// Pop and Dequeue write straight into result, so success leaves nothing to do. False means the
// container was empty, and the old result is released before undefined overwrites it.
void TakeOrUndefined(RValue& result, bool taken)
{
    if (taken) return;
    RELEASE_RValue(&result);
    SetUndefined(&result);
}

// Shared by both read functions, as the two classes have a ReadFromString of the same form. Null
// or empty text returns without a message and leaves the container alone; refused text is reported
// under the script name in function.
template <typename T>
void ReadText(T* container, int argc, RValue* args, const char* function)
{
    const char* text = QXGetString(args, 1);
    if (!text || !*text) return;
    // Legacy reading needs exactly three arguments and a third above 0: (id, text, 1) selects it,
    // (id, text, 0) and (id, text) do not. Testing argc first keeps args[2] from being read when
    // it is absent.
    if (!container->ReadFromString(text, argc == 3 && QXGetInt32(args, 2) > 0)) DsReportRefusedText(function);
}

} // namespace

// ---- stacks

void F_DsStackCreate(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Allocate takes no lock itself, yet it scans the shared table and may move the slot array
    // when it grows, so the lock has to be held first.
    DS_AutoMutex lock;
    SetRef(&result, REF_DS_STACK, DsTableOf(DS_CLASS_STACK).Allocate(new CDS_Stack()));
}

void F_DsStackDestroy(RValue&, CInstance*, CInstance*, int, RValue* args) { DsDestroyArgument<CDS_Stack>(args, DS_CLASS_STACK); }

void F_DsStackClear(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Stack* stack = StackArg(args)) stack->Clear();
}

void F_DsStackCopy(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CDS_Stack* dest = StackArg(args);
    if (!dest) return;
    // Assign clears the destination when given null, so a source that failed to resolve must stop
    // here; otherwise a bad second argument would empty the destination.
    if (CDS_Stack* source = StackArg(args, 1)) dest->Assign(source);
}

void F_DsStackSize(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Stack* stack = StackArg(args)) SetReal(&result, stack->Size());
}

void F_DsStackEmpty(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Stack* stack = StackArg(args)) SetReal(&result, stack->Empty() ? 1.0 : 0.0);
}

void F_DsStackPush(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    CDS_Stack* stack = StackArg(args);
    if (!stack) return;
    // Values start at args[1], behind the handle. With argc 4 three values are pushed and args[3]
    // ends on top; with argc 1 the stack is unchanged.
    for (int i = 1; i < argc; ++i) stack->Push(&args[i]);
}

void F_DsStackPop(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Stack* stack = StackArg(args)) TakeOrUndefined(result, stack->Pop(&result));
}

void F_DsStackTop(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Stack* stack = StackArg(args)) DsCopyOrUndefined(result, stack->Top());
}

void F_DsStackWrite(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Stack* stack = StackArg(args)) DsWriteResult(result, stack);
}

void F_DsStackRead(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CDS_Stack* stack = StackArg(args)) ReadText(stack, argc, args, "ds_stack_read");
}

// ---- queues

void F_DsQueueCreate(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    DS_AutoMutex lock;
    SetRef(&result, REF_DS_QUEUE, DsTableOf(DS_CLASS_QUEUE).Allocate(new CDS_Queue()));
}

void F_DsQueueDestroy(RValue&, CInstance*, CInstance*, int, RValue* args) { DsDestroyArgument<CDS_Queue>(args, DS_CLASS_QUEUE); }

void F_DsQueueClear(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Queue* queue = QueueArg(args)) queue->Clear();
}

void F_DsQueueCopy(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CDS_Queue* dest = QueueArg(args);
    if (!dest) return;
    if (CDS_Queue* source = QueueArg(args, 1)) dest->Assign(source);
}

void F_DsQueueSize(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // With tail 5 and head 2 the size is 3: entries before the head still occupy the array but are
    // not counted.
    if (CDS_Queue* queue = QueueArg(args)) SetReal(&result, queue->Size());
}

void F_DsQueueEmpty(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Queue* queue = QueueArg(args)) SetReal(&result, queue->Empty() ? 1.0 : 0.0);
}

void F_DsQueueEnqueue(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    CDS_Queue* queue = QueueArg(args);
    if (!queue) return;
    // Arguments join at the tail from left to right, so args[1] leaves the queue before args[2].
    for (int i = 1; i < argc; ++i) queue->Enqueue(&args[i]);
}

void F_DsQueueDequeue(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Queue* queue = QueueArg(args)) TakeOrUndefined(result, queue->Dequeue(&result));
}

void F_DsQueueHead(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Queue* queue = QueueArg(args)) DsCopyOrUndefined(result, queue->Head());
}

void F_DsQueueTail(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Queue* queue = QueueArg(args)) DsCopyOrUndefined(result, queue->Tail());
}

void F_DsQueueWrite(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Queue* queue = QueueArg(args)) DsWriteResult(result, queue);
}

void F_DsQueueRead(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CDS_Queue* queue = QueueArg(args)) ReadText(queue, argc, args, "ds_queue_read");
}

// The two names registered with -1 are those whose handlers loop up to argc and so take several
// values in one call.
void AddStackQueueFunctions()
{
    Function_Add("ds_stack_create", F_DsStackCreate, 0, true);
    Function_Add("ds_stack_destroy", F_DsStackDestroy, 1, true);
    Function_Add("ds_stack_clear", F_DsStackClear, 1, true);
    Function_Add("ds_stack_copy", F_DsStackCopy, 2, true);
    Function_Add("ds_stack_size", F_DsStackSize, 1, true);
    Function_Add("ds_stack_empty", F_DsStackEmpty, 1, true);
    Function_Add("ds_stack_push", F_DsStackPush, -1, true);
    Function_Add("ds_stack_pop", F_DsStackPop, 1, true);
    Function_Add("ds_stack_top", F_DsStackTop, 1, true);
    Function_Add("ds_stack_write", F_DsStackWrite, 1, true);
    Function_Add("ds_stack_read", F_DsStackRead, 2, true);  // a third, legacy argument is read too
    Function_Add("ds_queue_create", F_DsQueueCreate, 0, true);
    Function_Add("ds_queue_destroy", F_DsQueueDestroy, 1, true);
    Function_Add("ds_queue_clear", F_DsQueueClear, 1, true);
    Function_Add("ds_queue_copy", F_DsQueueCopy, 2, true);
    Function_Add("ds_queue_size", F_DsQueueSize, 1, true);
    Function_Add("ds_queue_empty", F_DsQueueEmpty, 1, true);
    Function_Add("ds_queue_enqueue", F_DsQueueEnqueue, -1, true);
    Function_Add("ds_queue_dequeue", F_DsQueueDequeue, 1, true);
    Function_Add("ds_queue_head", F_DsQueueHead, 1, true);
    Function_Add("ds_queue_tail", F_DsQueueTail, 1, true);
    Function_Add("ds_queue_write", F_DsQueueWrite, 1, true);
    Function_Add("ds_queue_read", F_DsQueueRead, 2, true);  // a third, legacy argument is read too
}
