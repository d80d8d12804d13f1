// State that other subsystems own and the interpreter reads: the bad
// reference mode (the library's debug events), live-wallpaper mode and the
// rollback session's managed-object guard (networking), and the debugger's
// patch strings (debugger link). Defined here until those subsystems are built.
#pragma once

#include <cstdint>

// Reads through an undefined or unset target give undefined, writes through
// a bad target do nothing, instead of an error ("VMBadRefsIgnore").
extern bool fJSIgnoreBadRefs;
// Set while a debugger's watch or break condition runs: a variable that is
// not set reads as undefined and a call of something that cannot be called
// gives undefined, instead of an error.
extern bool fDebugLenientLookups;
// The runner runs as a live wallpaper: pointer targets are trusted only when
// stamped with flagBitPattern.
extern bool fDoWallpaper;
// While at least 1, the rollback code holds managed objects read-only; the
// reason text says why.
extern int32_t nManagedObjectGuard;
extern const char* managedObjectGuardError;
// Set while a rollback game runs: refuses (false, the script error raised)
// a write to a variable of an instance of a managed object that the game's
// rules forbid. Null otherwise.
struct RValue;
class QXObjectBase;
extern bool (*pManagedWriteCheck)(QXObjectBase* object, int slot, const RValue* value);
// Strings supplied by the debugger for patched code; entries may be null.
extern char** ppDebugPatchStrings;
extern int32_t nDebugPatchStrings;
