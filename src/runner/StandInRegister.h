// Every subsystem's table of stand-ins, in the order of the folders under
// src/ (core/StandInTable.h describes the register).
#pragma once

#include <vector>

#include "core/StandInTable.h"

std::vector<StandInTable> StandInRegister();
