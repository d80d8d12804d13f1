// The gamepad_ script functions: connection, counts, buttons, axes, hats,
// thresholds, vibration, options and controller mappings.
#pragma once

void InitGamepadFunctions();
