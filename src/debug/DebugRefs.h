// Debug references: where the value of a control of a game-defined debug
// view lives. A root reference names a variable of an instance or struct
// (held weakly); a derived one names an element or member of what another
// reference holds. References are numbered by one table for the whole run,
// so an index that game code holds never goes stale.
#pragma once

#include <cstdint>
#include <string>

struct RValue;
class QXObjectBase;
class CWeakRef;

// The reference type of script values that stand for a debug reference.
constexpr uint32_t kRefTypeDbgRef = 0x4000002;
// A reference's array index that means the whole value.
constexpr int32_t kDbgRefNoIndex = INT32_MIN;

struct DbgRef {
    DbgRef* base = nullptr;       // null for a root reference
    DbgRef* indexRef = nullptr;   // its value supplies the array index
    CWeakRef* object = nullptr;   // root references only
    int32_t slot = -1;            // -1: no variable named
    int32_t index = kDbgRefNoIndex;
    std::string name;             // default label and JSON key
};

// Each returns the new reference's table index, or -1 when a reference
// index it is given does not name a reference.
// Variable slot of object, element index when index >= 0.
int Debug_CreateRef(const char* name, QXObjectBase* object, int slot, int index);
// The same, the element index read from indexRef each time.
int Debug_CreateRefDBIndex(const char* name, QXObjectBase* object, int slot, int indexRef);
// Element index of what base holds (the whole of it for kDbgRefNoIndex).
int Debug_CreateRef(int base, int index);
// Member slot (element index, or whole) of the struct that base holds.
int Debug_CreateRef(int base, int slot, int index);
// The element of what base holds at the value of indexRef.
int Debug_CreateRef2(int base, int indexRef);

// The reference at a table index, null outside the table.
DbgRef* DbgRef_At(int index);
int DbgRef_Count();

// Reads the value a reference stands for into out (which the caller then
// owns and releases); false, with out undefined, when it cannot be read.
// Never raises a script error.
bool ResolveDbgRef(const DbgRef* ref, RValue* out);
// Writes value where the reference points; false, without effect, when the
// place cannot be reached.
bool WriteDbgRef(const DbgRef* ref, RValue* value);

// Forgets every reference (a game's end): their weak references are let go.
void DebugRefs_Reset();
