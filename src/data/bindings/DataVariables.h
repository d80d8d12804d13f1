// The data structures' built-ins: async_load and event_data.
#pragma once

// Fills their slots of the built-in variable table.
void InitDataVariables();
