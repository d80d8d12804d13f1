/*
 * Registers the flex-panel functions by family: tree functions, then getters, then setters.
 */
#include "ui/bindings/FlexPanelFunctionFamilies.h"

void InitYogaFunctions()
{
    AddFlexPanelTreeFunctions();
    AddFlexPanelStyleGetters();
    AddFlexPanelStyleSetters();
}
