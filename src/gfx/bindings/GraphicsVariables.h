// The renderer's built-ins: webgl_enabled and application_surface.
#pragma once

// Fills their slots of the built-in variable table.
void InitGraphicsVariables();
