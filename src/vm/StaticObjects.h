// The static structs of script functions as native code asks for them: by
// script, and by call index through a map that answers each index once made.
#pragma once

class CScript;
class QXObjectBase;

// The script's static struct: its own, else its code object's (which the
// script then keeps too), else a new one named after the script that both
// keep. Every method and every call of the script shares it.
QXObjectBase* Script_GetStatic(CScript* script);

// The static struct of a script call index (100000 + the script's id; a code
// index when no script has that id), made on first use; null below 100000
// and for an index that names neither.
QXObjectBase* QXQBL_GetStaticObject(int index);
// Start of a game: forgets the answers given for the previous one.
void QXQBL_ResetStaticObjects();
