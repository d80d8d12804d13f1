// Ini documents (options.ini). The reader is a stand-in for now
// (runner/StandIns.h).
#pragma once

#include "runner/StandIns.h"
