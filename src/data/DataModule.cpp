#include "data/DataModule.h"

#include "data/DsAsyncMapEvents.h"
#include "data/DsShutdown.h"

void FreeAllDataStructures()
{
    ClearAsyncMapEvents();
    DsDestroyAllContainers();
}
