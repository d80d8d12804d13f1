// The families that the miscellaneous registrar adds, each in its own file.
// The registrar calls them in the order the function table must list them.
#pragma once

void AddEventFunctions();      // events run from code and external calls
void AddDebugFunctions();      // debug output, the overlay and debug events
void AddGifFunctions();        // animated GIFs recorded from surfaces
void AddAlarmFunctions();      // the calling instance's alarms
void AddVariableFunctions();   // variables, struct members and statics by name or slot
void AddCloneFunctions();      // deep copies of values
void AddCollectorFunctions();  // the collector's switches, budget and statistics
void AddClipboardFunctions();  // the clipboard's text
void AddDateFunctions();       // calendar dates and times
void AddGameSpeedFunctions();  // the game's frame rate
void AddExtensionFunctions();  // the declared extension packages and their options

// The flex-panel functions, which the miscellaneous registrar adds first.
// Their registrar lives with the UI layers' bindings, above this folder:
// start-up hands it over (null: none are added).
extern void (*g_pInitYogaFunctions)();

class QXObjectBase;
struct RValue;

// Copies every variable of source into destination (replacing those it has
// of the same slot) as variable_clone copies to the depth, taking the new
// value cells from allocate; methods bound to source come out bound to
// destination. Struct assignment and instance copies in the core reach it
// through ObjectServiceHooks, which start-up sets.
void InstanceCopyAllVariables(QXObjectBase* destination, QXObjectBase* source, int depth, RValue* (*allocate)());
