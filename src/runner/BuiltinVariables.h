// Start-up of the built-in variable table.
#pragma once

// Names every slot in order and has each owner fill its own.
void InitBuiltinVariables();
