#include "lib/InteractionFunctions.h"
#include "vm/FunctionRegistrars.h"

// Registers this family's script functions: the dialogs, the high scores,
// the file dialogs, the keyboard and mouse, then the gesture settings.
void InitInteractionFunctions()
{
    AddDialogFunctions();
    AddHighscoreFunctions();
    AddFileDialogFunctions();
    AddKeyboardMouseFunctions();
    AddGestureFunctions();
}
