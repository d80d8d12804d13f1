// Ending the process from deep inside the runner. The runner never calls
// exit() itself: it throws RunnerProcessExit, which unwinds to the platform
// host, which returns the status from main (or to a test harness).
#pragma once

struct RunnerProcessExit {
    int status;
};

[[noreturn]] void Runner_ExitProcess(int status);
