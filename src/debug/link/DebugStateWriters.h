// What the debugger shows of the script world, written into its reply:
// values, variable blocks, an instance's built-in state, the call stack,
// the global variables, the data-structure counts and the run state. The
// layouts are the debugger's wire format.
#pragma once

#include <cstdint>

#include "core/RValue.h"

class DebugReply;
class QXObjectBase;
class CInstance;
struct VMExec;

namespace VM {

void WriteRValueToBuffer(const RValue* value, DebugReply& reply);
void GetLocalVariables(DebugReply& reply, QXObjectBase* locals, bool flag);
void GetInstanceVariables(DebugReply& reply, QXObjectBase* object, bool flag);
void GetObjectBaseVariables(DebugReply& reply, QXObjectBase* object, bool flag);
void GetGlobalVariables(DebugReply& reply, bool flag);
void WriteInstanceBuiltInVariables(DebugReply& reply, CInstance* instance);
void GetStructureCounts(DebugReply& reply);
void GetAllInstanceIDs(DebugReply& reply, bool flag);
void WriteCallStack(DebugReply& reply, VMExec* running, bool flag);
void GetRuntimeState(DebugReply& reply, uint32_t flags);
void GetRuntimeStateRealtime(DebugReply& reply, uint32_t flags);

} // namespace VM

// The live script object at address (any object in the object table), or
// null: the debugger's addresses are looked up, never followed blindly.
QXObjectBase* Debug_LiveObjectAt(uint64_t address);
// The live array record at address, or null.
struct RefDynamicArrayOfRValue;
RefDynamicArrayOfRValue* Debug_LiveArrayAt(uint64_t address);
