// Buffers, data structures and files as the runner sees them: the shut-down
// of every data structure and buffer, and the remaining stand-ins.
#pragma once

#include "data/BufferTable.h"
#include "data/StandIns.h"

void FreeAllDataStructures();
