/*
 * Gives the shared state its storage and idle defaults: modes off, guard at zero, pointers null,
 * guard text printable.
 */
#include "vm/VmNeighbourState.h"

bool fJSIgnoreBadRefs = false;
bool fDebugLenientLookups = false;
bool fDoWallpaper = false;
int32_t nManagedObjectGuard = 0;
const char* managedObjectGuardError = "No error";
bool (*pManagedWriteCheck)(QXObjectBase* object, int slot, const RValue* value) = nullptr;
char** ppDebugPatchStrings = nullptr;
int32_t nDebugPatchStrings = 0;
