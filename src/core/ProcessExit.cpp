/*
 * Turns an exit request into an exception carrying the status.
 */
#include "core/ProcessExit.h"

void Runner_ExitProcess(int status) { throw RunnerProcessExit{status}; }
