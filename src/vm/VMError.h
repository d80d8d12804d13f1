// Errors the interpreter raises at the activation it runs.
#pragma once

#include "core/Error.h"

struct VMExec;

// An interpreter error: sets the code-error flag; with errors suppressed it
// stops the activation and returns; otherwise raises as QXError does.
void VMError(VMExec* exec, const char* format, ...) __attribute__((format(printf, 2, 3)));
