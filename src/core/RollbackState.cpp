/*
 * Holds the one rollback state, which starts with no session running.
 */
#include "core/RollbackState.h"

RollbackState g_Rollback;
