// Checks code words once, before any of them runs: code from a damaged game
// file must be refused at load instead of misreading the value stack. Every
// instruction must lie wholly inside the code, and along each straight run
// of instructions every instruction must take from the stack items of the
// kinds its type fields name (a 16-byte variable, a string record, a 4- or
// an 8-byte number) where the run itself pushed them. Runs start at the
// code's start (with an empty stack), at every jump target, at every offset
// a constant could name (catch positions) and at the given entry starts
// (with whatever lies there); instructions whose stack effect depends on
// values leave the stack unknown, and what is unknown is never refused.
#pragma once

#include <cstddef>
#include <cstdint>

// False, with the reason in why, when the words cannot be run as checked.
bool VM_CheckCode(const uint8_t* words, uint32_t length, const uint32_t* entryStarts, size_t entryStartCount,
                  char* why, size_t whySize);
