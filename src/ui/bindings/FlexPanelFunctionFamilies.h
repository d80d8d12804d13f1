// The flex-panel function families, each in its own file, registered by
// InitYogaFunctions in the order the function table lists them.
#pragma once

void AddFlexPanelTreeFunctions();   // nodes, trees, data, measuring and layout
void AddFlexPanelStyleGetters();    // one style property read each
void AddFlexPanelStyleSetters();    // one style property written each

// Registers all 70 flex-panel functions.
void InitYogaFunctions();
