/*
 * Hands back the "debug" table with a null list and a zero count.
 */
#include "debug/StandIns.h"

StandInTable DebugStandIns() { return {"debug", nullptr, 0}; }
