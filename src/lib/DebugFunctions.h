// Debugging aids for game code: show_debug_message and the printer that
// natively compiled code calls with one value, the overlay's switches, and
// debug_event with the debugging switches it sets.
#pragma once

struct RValue;
class CInstance;

// Prints the value's text on the debug console (texts longer than 1024 bytes
// in pieces of 1023) and, when a debugger may connect, as a debugger tag.
void QXQBL_show_debug_message(const RValue* value);
// show_debug_message(value) prints the value; show_debug_message(template,
// values...) prints the template with its placeholders filled.
void F_ShowDebugMessage(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// debug_event(command, [quiet]): runs a debugging command chosen by its
// first letters and returns a struct of what it found.
void F_DebugEvent(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Back to the debugging switches and overlay settings a run starts with
// (the command line then sets its own).
void DebugSwitches_Reset();
