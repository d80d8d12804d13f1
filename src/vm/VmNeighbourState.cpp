#include "vm/VmNeighbourState.h"

bool fJSIgnoreBadRefs = false;
bool fDoWallpaper = false;
int32_t nManagedObjectGuard = 0;
const char* managedObjectGuardError = "No error";
char** ppDebugPatchStrings = nullptr;
int32_t nDebugPatchStrings = 0;
