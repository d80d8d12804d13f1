// The data structures' built-in: async_load.
#pragma once

// Fills its slot of the built-in variable table.
void InitDataVariables();
