// The operating-system group's built-in variables: the platform, the device,
// the system's version and the browser (none here: the window stands in).
#pragma once

// Fills their slots of the built-in variable table (InitTamloBuiltInVariables).
void InitTamloBuiltInVariables();
