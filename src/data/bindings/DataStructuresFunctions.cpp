/*
 * Registers the data structure functions: the two general ones defined here, then each family
 * through its own Add call. The existence check picks a slot table by class and looks the index up
 * in it.
 */
#include "vm/ArgumentReaders.h"
#include "core/RValue.h"
#include "data/DsGridFunctions.h"
#include "data/DsListFunctions.h"
#include "data/DsMapFunctions.h"
#include "data/DsPriorityFunctions.h"
#include "data/DsStackQueueFunctions.h"
#include "data/DsTable.h"
#include "vm/FunctionRegistrars.h"
#include "vm/FunctionTable.h"

void F_DsSetPrecision(RValue&, CInstance*, CInstance*, int, RValue* args) { DS_SetPrecision(QXGetReal(args, 0)); }

void F_DsExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetBool(&result, false);
    if (args[0].Kind() == VALUE_UNDEFINED) return;
    // Held until the function returns, so it covers the table lookup.
    DS_AutoMutex lock;
    const int32_t type = QXGetInt32(args, 1);
    if (type < DS_CLASS_MAP || type > DS_CLASS_PRIORITY) return;
    const auto cls = static_cast<DsClass>(type);
    const DsSlotTable& table = DsTableOf(cls);
    int32_t index;
    if (args[0].Kind() == VALUE_REF) {
        // A reference to another class answers false, even if its index is in use here.
        if (static_cast<uint32_t>(static_cast<uint64_t>(args[0].v64) >> 32) != DsRefTypeOf(cls)) return;
        // Clearing the top bit keeps the index from being negative: a lower half of -1 becomes
        // 2147483647.
        index = static_cast<int32_t>(args[0].v64 & 0x7FFFFFFF);
    } else {
        index = QXGetInt32(args, 0);
    }
    SetBool(&result, table.At(index) != nullptr);
}

void InitDataStructuresFunctions()
{
    Function_Add("ds_set_precision", F_DsSetPrecision, 1, true);
    Function_Add("ds_exists", F_DsExists, 2, true);
    AddStackQueueFunctions();
    AddListFunctions();
    AddMapFunctions();
    AddPriorityFunctions();
    AddGridFunctions();
}
