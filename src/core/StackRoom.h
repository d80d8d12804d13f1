// How much of the calling thread's stack is left. Code that re-enters the
// interpreter from a built-in (a script calling itself through
// script_execute, a callback, a struct's serialiser) nests on the machine
// stack, which a script must not be able to run out of.
#pragma once

#include <cstddef>

// Whether less is left between the caller's frame and the lowest address of
// its thread's stack than a nested run of script code keeps in reserve (a
// quarter of the stack, at most 512 KB); false where the system does not say.
bool StackRoomRunningOut();
