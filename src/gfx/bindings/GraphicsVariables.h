// The renderer's built-ins: display_aa and webgl_enabled.
#pragma once

// Fills their slots of the built-in variable table.
void InitGraphicsVariables();
