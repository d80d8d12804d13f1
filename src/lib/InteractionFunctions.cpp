#include "lib/InteractionFunctions.h"
#include "vm/FunctionRegistrars.h"

// Registers this family's script functions; of them the high-score and the
// keyboard and mouse functions are built.
void InitInteractionFunctions()
{
    AddHighscoreFunctions();
    AddKeyboardMouseFunctions();
}
