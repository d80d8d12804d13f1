#include "lib/InteractionFunctions.h"

// The platform's bindings sit above this registrar: the runner hands their
// gesture family over at start-up.
void (*g_pAddGestureFunctions)() = nullptr;

// Registers this family's script functions: the dialogs, the high scores,
// the file dialogs, the keyboard and mouse, then the gesture settings.
void InitInteractionFunctions()
{
    AddDialogFunctions();
    AddHighscoreFunctions();
    AddFileDialogFunctions();
    AddKeyboardMouseFunctions();
    if (g_pAddGestureFunctions) g_pAddGestureFunctions();
}
