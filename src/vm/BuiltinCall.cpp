#include "vm/BuiltinCall.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/RValue.h"
#include "core/ScriptRef.h"
#include "vm/PropertyModel.h"
#include "vm/TryFunctions.h"

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/asan_interface.h>
// Slots past the padded ones stay unreadable, so a handler reading beyond
// what it was offered is still caught.
#define SOLVANE_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define SOLVANE_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define SOLVANE_POISON(p, n) ((void)(p), (void)(n))
#define SOLVANE_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

void RunBuiltinPadded(TRoutine routine, int declared, RValue& result, CInstance* self, CInstance* other, int argc,
                      RValue* args)
{
    const int passed = std::max(argc, 0);
#ifdef __SANITIZE_ADDRESS__
    // The try hook measures the value stack by where its arguments lie: a
    // call that passes them all runs it on them in place.
    const bool inPlace = routine == F_JSTryHook && passed >= declared;
    const int count = std::max(passed, std::min(declared, kMaxPaddedArguments));
    if (count > kMaxPaddedArguments || inPlace) {
#else
    const int count = std::min(declared, kMaxPaddedArguments);
    if (passed >= count) {
#endif
        routine(result, self, other, argc, args);
        return;
    }
    RValue padded[kMaxPaddedArguments];
    if (passed > 0) std::memcpy(static_cast<void*>(padded), args, size_t(passed) * sizeof(RValue));
    for (int i = passed; i < count; ++i) SetUndefined(&padded[i]);
    const size_t tail = size_t(kMaxPaddedArguments - count) * sizeof(RValue);
    SOLVANE_POISON(padded + count, tail);
    // The passed values go back to the caller, who owns and releases them
    // (a handler may have changed them in place); anything a handler put in
    // a missing slot is its own and released here. Also when it throws.
    struct Return {
        RValue* padded;
        RValue* args;
        int passed;
        int count;
        size_t tail;
        ~Return()
        {
            SOLVANE_UNPOISON(padded + count, tail);
            if (passed > 0) std::memcpy(static_cast<void*>(args), padded, size_t(passed) * sizeof(RValue));
            for (int i = passed; i < count; ++i) RELEASE_RValue(&padded[i]);
        }
    } giveBack{padded, args, passed, count, tail};
    routine(result, self, other, argc, padded);
}

int DeclaredLength(const CScriptRef* method)
{
    if (hashLength < 0) Create_StandardBuiltInObjectPrototype();
    const RValue* length = method->InternalReadQXVar(hashLength);
    if (!length) return 0;
    switch (length->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
        // Any count a call could pad to; what no int can hold is none.
        return std::isfinite(length->val) && std::fabs(length->val) < 1e9 ? int(length->val) : 0;
    case VALUE_INT32: return length->v32;
    case VALUE_INT64: return int(std::clamp<int64_t>(length->v64, 0, 1000000000));
    default: return 0;
    }
}
