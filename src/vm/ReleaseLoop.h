// The release loop's run over prepared code: the specialised records of
// vm/PreparedOps.h dispatched in place, every other instruction through its
// handler from the handler list.
#pragma once

#include <cstdint>

struct VMExec;

// Runs the running code from instruction `index` (the one at exec->pos)
// until its position reaches the end of its code; answers the stack
// pointer. away: a thrown value is on its way to another activation, which
// the caller leaves for at once.
uint8_t* VM_RunPrepared(VMExec* exec, uint8_t* sp, int32_t index, bool& away);

// Hands the value in flight to this activation's catch or finally block;
// answers the stack pointer it is delivered at.
uint8_t* VM_DeliverException(VMExec* exec);
