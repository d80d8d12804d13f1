// Checks code words once, before any of them runs: code from a damaged game
// file must be refused at load instead of misreading the value stack. Every
// instruction must lie wholly inside the code, and every instruction must
// take from the stack items of the kinds its type fields name (a 16-byte
// variable, a string record, a 4- or an 8-byte number). The kinds are
// followed along every path from the code's start and the entry starts (an
// empty stack): through stack shuffles, and into jump targets, where the
// paths' kinds are joined (where they differ, nothing is known but how
// many bytes lie there). A call of the try statement's hook with two
// constants naming code positions sends paths to those positions with the
// stack as the hook left it and the thrown value on top; an exception is
// delivered only to such positions. A string or a variable is read through
// its pointer, so one taken where the check cannot show it lies there is
// refused; a number may be taken from what the check cannot follow as long
// as it is shown to lie above the frame's start.
#pragma once

#include <cstddef>
#include <cstdint>

// The function indexes (-1: none) of the built-ins the check knows by the
// function a call names: the try statement's hook, and the throw, which
// never returns and so ends its path.
struct VMCheckCalls {
    int32_t tryHook = -1;
    int32_t throwValue = -1;
};

// False, with the reason in why, when the words cannot be run as checked.
// The calls' operands must hold function indexes already.
bool VM_CheckCode(const uint8_t* words, uint32_t length, const uint32_t* entryStarts, size_t entryStartCount,
                  const VMCheckCalls& calls, char* why, size_t whySize);

// The checked words of a game are forgotten when the next game's are checked.
void VM_ForgetCheckedCode();
// False when the words were checked and the position is none their try
// statements' hooks name; code never checked answers true.
bool VM_CatchPositionChecked(const uint8_t* words, int32_t position);
// False when the words were checked and the with-block at the position was
// not seen taking its target value from the stack (a constant -9 kind);
// code never checked answers true.
bool VM_StackTargetWithChecked(const uint8_t* words, int32_t position);
