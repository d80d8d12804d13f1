/*
 * Clears pending asynchronous work, whose queued events destroy maps by index, before the
 * containers go.
 */
#include "data/DataModule.h"

#include "data/AsyncRequests.h"
#include "data/BufferAsync.h"
#include "data/DsAsyncMapEvents.h"
#include "data/DsShutdown.h"

void FreeAllDataStructures()
{
    ClearAsyncRequests();
    ResetBufferGroups();
    ClearAsyncMapEvents();
    DsDestroyAllContainers();
}
