// Argument access for the maths and geometry handlers, which run once per
// call in tight script loops: plain numbers are read inline, everything else
// goes through the core readers (and their error texts).
#pragma once

#include "core/RValue.h"
#include "vm/ArgumentReaders.h"

// Argument counts are not enforced, so a script may pass fewer than a
// handler reads. Past the call's own arguments lies other stack data: a
// handler that needs `needed` values reads them through this, and missing
// ones read as undefined, which the readers then report.
inline RValue* ArgsAtLeast(RValue* args, int argc, int needed, RValue* spare)
{
    if (argc >= needed) [[likely]]
        return args;
    for (int i = 0; i < needed; ++i) {
        if (i < argc)
            spare[i] = args[i];   // a plain view: the readers neither keep nor release it
        else
            SetUndefined(&spare[i]);
    }
    return spare;
}

inline double ArgReal(RValue* args, int index)
{
    return args[index].kind == VALUE_REAL ? args[index].val : QXGetReal(args, index);
}

inline float ArgFloat(RValue* args, int index)
{
    return args[index].kind == VALUE_REAL ? static_cast<float>(args[index].val) : QXGetFloat(args, index);
}
