/*
 * Gives the per-step update and the shut-down empty bodies, so calling either has no effect.
 */
#include "lib/LibModule.h"

void UpdateTamloFunctions() {}
void QuitTamloFunctions() {}
