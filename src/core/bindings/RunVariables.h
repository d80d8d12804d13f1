// The run's built-ins: the game header's fields, the run globals and the
// frame counters.
#pragma once

// Fills their slots of the built-in variable table.
void InitRunVariables();
