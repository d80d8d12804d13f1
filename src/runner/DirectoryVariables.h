// The built-in variables that name the runner's directories: the save area,
// the working directory, the temporary and cache directories and the
// executable's directory. All read-only strings.
#pragma once

// Fills their slots of the built-in variable table.
void InitDirectoryVariables();
