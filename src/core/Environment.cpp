/*
 * Answers queries about the host: environment variables, copied for the caller, and a device
 * identifier that is worked out on the first call and kept for the rest of the run.
 */
#include "core/Environment.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "core/MemoryManager.h"

char* EnvironmentGetVariable(const char* name)
{
    const char* value = name ? getenv(name) : nullptr;
    return value ? _strdup(value) : nullptr;
}

const char* QXUDID()
{
    static const std::string id = [] {
        for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
            if (FILE* file = fopen(path, "r")) {
                char line[128] = {};
                const bool got = fgets(line, sizeof line, file) != nullptr;
                fclose(file);
                line[strcspn(line, "\r\n")] = '\0';
                // A file with an empty first line counts as missing, so the next source is tried.
                if (got && line[0]) return std::string(line);
            }
        }
        char host[256] = {};
        // The last byte stays zero, so a name that fills the buffer is still terminated.
        gethostname(host, sizeof host - 1);
        return std::string(host);
    }();
    return id.c_str();
}
