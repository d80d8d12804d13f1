#include "lib/InteractionFunctions.h"
#include "vm/FunctionRegistrars.h"

// Registers this family's script functions: the dialogs, the high scores,
// the file dialogs, then the keyboard and mouse.
void InitInteractionFunctions()
{
    AddDialogFunctions();
    AddHighscoreFunctions();
    AddFileDialogFunctions();
    AddKeyboardMouseFunctions();
}
