#include "core/CoreModule.h"

#include <algorithm>

#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "vm/VariableTable.h"

void INITIALIZE_Support_File() {}
void FINALIZE_Support_File() {}
void JobManager_Start() {}
int64_t JobManager_Process(int64_t budgetMicros) { return 0; }
bool JobManager_Exists() { return true; }
void DoGenerationalGC(int budget) {}
void DoFullGC() {}
void ResetGC() {}
void StartGCThread() {}
void GC_SetLoadingGeneration(bool loading) {}

void CreateGlobalObject()
{
    // Room for every game variable: globals and instance variables share
    // slots. Old-format variable chunks carry no counts; their globals still
    // need a global object that takes variables.
    const int count = std::max({g_VarGlobalCount, g_VarInstanceCount, 1});
    pGlobal = QXObjectBase::Alloc(static_cast<unsigned>(count), VALUE_UNSET, OBJECT_KIND_STRUCT);
}
