// The operating-system functions' per-step update and shut-down, still without work.
#pragma once

void UpdateTamloFunctions();
void QuitTamloFunctions();
