// The renderer's built-ins: display_aa, webgl_enabled and application_surface.
#pragma once

// Fills their slots of the built-in variable table.
void InitGraphicsVariables();
