#include "vm/VMError.h"

#include <cstdarg>
#include <cstdio>

#include "core/ProcessExit.h"
#include "vm/VM.h"

void VMError(VMExec* exec, const char* format, ...)
{
    g_CodeErrorOccurred = true;
    if (fSuppressErrors) {
        // The activation ends at once: its frames unwind and it delivers no
        // result.
        if (exec) {
            exec->pos = exec->codeLength;
            exec->stopped = true;
        }
        return;
    }
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Error_Show_Action(text, false, false);
    Runner_ExitProcess(-1);
}
