// The families that the miscellaneous registrar adds, each in its own file.
// The registrar calls them in the order the function table must list them.
#pragma once

void AddEventFunctions();      // events run from code and external calls
void AddDebugFunctions();      // debug output
void AddVariableFunctions();   // variables, struct members and statics by name or slot
void AddCloneFunctions();      // deep copies of values
void AddDateFunctions();       // calendar dates and times
