// The register of stand-ins: functions and hooks that take the place of
// parts of the runtime not built yet. Each subsystem declares its own in
// its StandIns.h and lists them in one table there (subsystem, name, what
// the stand-in does meanwhile); the runner gathers every table
// (runner/StandInRegister.h), and a test prints them all and checks each
// table against its header, so none goes stale unseen.
#pragma once

#include <cstddef>

struct StandIn {
    const char* name;     // the function or hook standing in
    const char* answers;  // what it does or answers until the real work exists
};

struct StandInTable {
    const char* subsystem;  // the folder under src/
    const StandIn* entries;
    size_t count;
};

// An entry naming a function or hook that must exist: renaming or removing
// a stand-in without its entry stops the build.
#define SOLVANE_STAND_IN(name, answers) StandIn{(static_cast<void>(&name), #name), answers}
