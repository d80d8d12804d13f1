// Debug output for game code: show_debug_message and the printer that
// natively compiled code calls with one value.
#pragma once

struct RValue;
class CInstance;

// Prints the value's text on the debug console (texts longer than 1024 bytes
// in pieces of 1023) and, when a debugger may connect, as a debugger tag.
void QXQBL_show_debug_message(const RValue* value);
// show_debug_message(value) prints the value; show_debug_message(template,
// values...) prints the template with its placeholders filled.
void F_ShowDebugMessage(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
