// The rotation form of DoPop (t1 = 15): the top item, sized by t2, moves
// under the D bytes below it (D = the signed low byte × 4); then the stack
// pointer moves up by P (the signed byte in bits 8-15 × 4). Nothing is
// released.
#pragma once

#include <cstdint>

uint8_t* DoPopRotate(uint32_t word, uint8_t* sp);

class QXObjectBase;
// The array-set container saved by the break word -8 for -9 to restore.
extern QXObjectBase* pSavedArraySetContainer;
