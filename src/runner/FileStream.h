// The file stream over an in-memory copy of a file; its declarations sit
// with the file functions that use it.
#pragma once

#include "data/bindings/GameFileStream.h"
