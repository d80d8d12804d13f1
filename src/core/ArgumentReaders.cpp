/*
 * Converts built-in function arguments to C++ values and words the errors for those that do not
 * fit. Each reader switches on the argument's kind, and a kind it cannot convert goes to one
 * shared report, after which a harmless default is returned. The report takes the function's name
 * from the running built-in, so the readers need only the argument array and a 0-based index.
 */
#include "core/ArgumentReaders.h"

#include <cctype>
#include <cstring>

#include "core/MemoryManager.h"
#include "core/ObjectBase.h"
#include "core/ObjectServices.h"
#include "core/RValue.h"
#include "core/Saturate.h"
#include "core/ValueHooks.h"
#include "core/ValueText.h"
#include "vm/Error.h"
#include "vm/FunctionTable.h"
#include "vm/NumberParse.h"
#include "vm/VM.h"

namespace {

// Indexed by kind number, so the order must follow the kind values; KindName checks the range
// first.
const char* const kKindNames[16] = {"number", "string", "array", "ptr",  "vec3",     "undefined", "struct", "int32",
                                    "vec4",   "vec44",  "int64", "accessor", "null", "bool",      "iterator", "ref"};

bool IsInstance(const RValue* v) { return v->pObj && v->pObj->m_kind == OBJECT_KIND_INSTANCE; }

void ReportType(RValue* args, int index, const char* expecting)
{
    QXError("%s argument %d incorrect type (%s) expecting a %s", GetFunctionName(pFunction), index + 1,
            KindName(&args[index]), expecting);
}

} // namespace

const char* GetFunctionName(const RFunction* function) { return function ? function->f_name : "Unknown Function"; }

const char* KindName(const RValue* value)
{
    const uint32_t kind = value->Kind();
    if (kind == VALUE_OBJECT && value->pObj && value->pObj->m_kind == OBJECT_KIND_SCRIPTREF) return "method";
    return kind < 16 ? kKindNames[kind] : "unknown";
}

int32_t QXGetInt32(RValue* args, int index)
{
    RValue* v = &args[index];
    switch (v->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
        // Fractions drop toward zero, so 3.9 gives 3 and -3.9 gives -3. Only the low 32 bits are
        // kept: 4294967297.0 gives 1.
        return static_cast<int32_t>(TruncSaturated64(v->val));
    case VALUE_STRING: {
        const char* text = v->pRefString ? v->pRefString->m_thing : nullptr;
        // Only the first character is tested, so "12" converts while "-5" is reported and gives 0.
        // The cast is needed because isdigit is undefined for negative char values.
        if (text && isdigit(static_cast<unsigned char>(text[0]))) {
            double d = 0;
            // Text that starts with a digit but does not parse gives 0 without a report.
            if (!tryParseDouble(text, d)) d = 0;
            return static_cast<int32_t>(TruncSaturated64(d));
        }
        break;
    }
    case VALUE_OBJECT:
        // A struct that is no instance, or an instance while no hook is set, falls through to the
        // report.
        if (IsInstance(v) && g_InstanceIdHook) return g_InstanceIdHook(v->pObj);
        break;
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_REF:
        return static_cast<int32_t>(v->v64);
    default:
        break;
    }
    ReportType(args, index, "Number (QXGI32)");
    return 0;
}

const char* QXGetString(RValue* args, int index)
{
    RValue* v = &args[index];
    switch (v->Kind()) {
    case VALUE_STRING:
        return (v->pRefString && v->pRefString->m_thing) ? v->pRefString->m_thing : "";
    case VALUE_REAL:
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_UNDEFINED:
    case VALUE_OBJECT:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_REF: {
        int capacity = 16;
        char* start = static_cast<char*>(MemoryManager::Alloc(uint64_t(capacity), __FILE__, __LINE__, true));
        char* cursor = start;
        // The buffer, cursor and capacity go in by address because long text may need a larger
        // block; start and capacity must be read again afterwards.
        STRING_RValue(&cursor, &start, &capacity, v);
        // The nursery copy lets the caller keep the text without freeing it, while the working
        // buffer is freed here.
        char* text = static_cast<char*>(NurseryAlloc(uint32_t(capacity)));
        memcpy(text, start, size_t(capacity));
        text[capacity - 1] = '\0';
        MemoryManager::Free(start);
        return text;
    }
    default:
        ReportType(args, index, "String (QXGS)");
        return "";
    }
}
