// The clock's built-ins: current_time and the current calendar fields.
#pragma once

// Fills their slots of the built-in variable table.
void InitDateVariables();
