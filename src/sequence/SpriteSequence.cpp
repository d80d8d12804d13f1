#include "sequence/SpriteSequence.h"

void SpriteSequence_Free(void* sequence) { delete static_cast<CSpriteSequence*>(sequence); }
