#include "data/DataModule.h"

#include "data/DsAsyncMapEvents.h"
#include "data/DsShutdown.h"

void FreeAllBuffers() {}
void FreeAllDataStructures()
{
    ClearAsyncMapEvents();
    DsDestroyAllContainers();
}
void FINALIZE_Function_File() {}
