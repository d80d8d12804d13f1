#include "data/DataModule.h"

void FreeAllBuffers() {}
void FreeAllDataStructures() {}
void FINALIZE_Function_File() {}
