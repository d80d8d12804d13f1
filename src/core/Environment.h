// Queries about the process's surroundings.
#pragma once

// A memory-manager copy of the variable's value (the caller frees it), or
// null when it is not set.
char* EnvironmentGetVariable(const char* name);
// The runtime only runs on little-endian hosts.
inline bool IsBigEndian() { return false; }
// The device's identifier: the machine id of the system, else its host
// name; the same on every run on one machine.
const char* QXUDID();
