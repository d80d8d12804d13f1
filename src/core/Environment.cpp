#include "core/Environment.h"

#include <cstdlib>

#include "core/MemoryManager.h"

char* EnvironmentGetVariable(const char* name)
{
    const char* value = name ? getenv(name) : nullptr;
    return value ? _strdup(value) : nullptr;
}
