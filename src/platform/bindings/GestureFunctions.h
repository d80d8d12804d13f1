// The gesture settings functions (gesture_drag_time and the rest), a family
// of the interaction registrar, which the runner hands this registration
// to at start-up.
#pragma once

void AddGestureFunctions();
