// Pages of the game's lists, stacks, queues, priority queues, maps and
// grids for the debugger, and the writes of single elements it asks for.
#pragma once

#include <cstdint>

#include "core/RValue.h"

class DebugReply;

namespace VM {

void GetDSList(DebugReply& reply, int32_t index, int32_t start);
void GetDSStack(DebugReply& reply, int32_t index, int32_t start);
void GetDSQueue(DebugReply& reply, int32_t index, int32_t start);
void GetDSPriority(DebugReply& reply, int32_t index, int32_t start);
void GetDSMap(DebugReply& reply, int32_t index, int32_t start);
void GetDSGrid(DebugReply& reply, int32_t index, int32_t start);

// Each stores a copy of value and answers whether it did.
bool PokeDSList(int32_t index, int32_t position, const RValue* value);
bool PokeDSStack(int32_t index, int32_t position, const RValue* value);
bool PokeDSQueue(int32_t index, int32_t position, const RValue* value);
bool PokeDSPriority(int32_t index, int32_t position, const RValue* value);
bool PokeDSMap(int32_t index, int32_t position, const RValue* value);
bool PokeDSGrid(int32_t index, int32_t column, int32_t row, const RValue* value);

} // namespace VM
