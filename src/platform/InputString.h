// The keyboard string: what the player typed, at most 1024 characters. Key
// events edit a working copy; the step's update publishes it once per step.
#pragma once

#include <cstdint>

#include "platform/InputState.h"

extern uint32_t IO_InputString[IO_STRING_MAX + 1];    // published, zero-terminated
extern uint32_t IO_WorkingString[IO_STRING_MAX + 1];  // edited by key events
extern int32_t IO_String_Curr;                         // length of the working string

// The published string as UTF-8, in a buffer owned by this module that stays
// valid until the next call.
const char* IO_String_Get();
// Replaces both strings (null empties them); longer text keeps its first 1024
// characters.
void IO_String_Set(const char* utf8);

// The on-screen keyboard's whole text replaces the working string; text
// longer than the string keeps its last 1024 characters.
void RegisterRunnerKeyboardStringChange(const uint32_t* codePoints, int count);

// Applies one key event's character: backspace (key or character 8) removes
// the last character, characters from 32 up are appended (a full string
// drops its oldest character first). IO_LastChar becomes the character.
void IO_String_Edit(int key, uint32_t character);
// Copies the working string over the published one.
void IO_String_Publish();
// Empties both strings.
void IO_String_Reset();
