// Buffers, data structures and files as the runner sees them: shut-down hooks, still without work.
#pragma once

void FreeAllBuffers();
void FreeAllDataStructures();
void FINALIZE_Function_File();
