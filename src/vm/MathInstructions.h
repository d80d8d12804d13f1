// Arithmetic and logic instructions (DoAdd ... DoShr, DoNeg, DoNot; the
// handlers are declared with all others in vm/Instructions.h), and the
// string-to-number step they share.
#pragma once

#include <cstdint>

template <typename T>
struct _RefThing;
struct VMExec;

// Reads the text of a string operand (a missing record or text reads as
// empty) as a double. Success stores the value in temp and answers true. A
// text that is not a number raises "unable to convert string ..." and then
// the fault text through VMError; temp gets the value the parser left and
// the answer is false. The record is not released here: the instruction
// releases every string operand it pops.
bool ConvertStackEntryStringToDouble(const _RefThing<const char*>* record, double& temp, VMExec* exec,
                                     const char* faultText);
