/*
 * Holds the process-wide hook table; connecting again replaces every hook.
 */
#include "vm/InstanceServices.h"

InstanceServiceHooks g_InstanceServices;

void InstanceServices_Connect(const InstanceServiceHooks& hooks) { g_InstanceServices = hooks; }
