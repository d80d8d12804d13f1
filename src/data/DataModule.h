// Buffers, data structures and files as the runner sees them: the shut-down
// of every data structure and buffer.
#pragma once

#include "data/BufferTable.h"

void FreeAllDataStructures();
