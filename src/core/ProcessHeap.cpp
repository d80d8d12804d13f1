#include "core/ProcessHeap.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void ProcessHeap_KeepFreedMemory()
{
#if defined(__GLIBC__)
    // Fixing the thresholds also stops the library from moving them, so the
    // first large free of a run cannot change how later frames allocate.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
#endif
}
