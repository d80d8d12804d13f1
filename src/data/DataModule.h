// Buffers, data structures and files as the runner sees them: the shut-down
// of every data structure and the stand-ins for buffers and files.
#pragma once

#include "data/StandIns.h"

void FreeAllDataStructures();
