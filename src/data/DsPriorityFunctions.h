// The ds_priority script functions.
#pragma once

struct RValue;
class CInstance;

// Registers the ds_priority script names in their order.
void AddPriorityFunctions();

// Shut-down destroys priority queues through the same handler as game code.
void F_DsPriorityDestroy(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
