// The ds_stack and ds_queue script functions.
#pragma once

struct RValue;
class CInstance;

// Registers the ds_stack and ds_queue script names in their order.
void AddStackQueueFunctions();

// Shut-down destroys stacks and queues through the same handlers as game code.
void F_DsStackDestroy(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DsQueueDestroy(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
