/*
 * Holds the shared GUI transform variables; GuiState_Reset gives them their starting values again,
 * so a default changed in one place must be changed in the other.
 */
#include "room/GuiState.h"

namespace {
}

float DisplayScaleX = 1.0f;
float DisplayScaleY = 1.0f;
int32_t GUI_Width = -1;
int32_t GUI_Height = -1;
bool GUI_Maximise = false;
double GUI_Xoffset = kOffsetNotSet;
double GUI_Yoffset = kOffsetNotSet;
double GUI_X_Scale = 1.0;
double GUI_Y_Scale = 1.0;
bool InGUI_Zone = false;

void GuiState_Reset()
{
    DisplayScaleX = DisplayScaleY = 1.0f;
    GUI_Width = GUI_Height = -1;
    GUI_Maximise = false;
    GUI_Xoffset = GUI_Yoffset = kOffsetNotSet;
    GUI_X_Scale = GUI_Y_Scale = 1.0;
    InGUI_Zone = false;
}
