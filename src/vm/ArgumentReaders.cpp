/*
 * Turns the script values passed to a built-in function into C++ numbers, text, arrays, structs,
 * methods and reference indices. A reader typically looks at the value's kind, converts the kinds
 * it accepts, and reports others through QXError with the name of the function in pFunction, then
 * returns a fallback such as 0, false or null. The plain numeric readers also take text that
 * begins with a digit: NumberFromText makes a number value of it, and the reader calls itself on
 * that. The two QXGetRef forms share RefIndex for the type test and differ in how they check the
 * index.
 */
#include "vm/ArgumentReaders.h"

#include <cctype>
#include <cstring>

#include "core/Array.h"
#include "core/Error.h"
#include "core/MemoryManager.h"
#include "core/Nursery.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "core/Saturate.h"
#include "core/ScriptRef.h"
#include "core/TextToNumber.h"
#include "core/ValueHooks.h"
#include "core/ValueText.h"
#include "vm/Calls.h"
#include "vm/FunctionTable.h"
#include "vm/Script.h"
#include "vm/StringResult.h"
#include "vm/StructRuntime.h"
#include "vm/VM.h"
#include "vm/VmModule.h"

namespace {

// Indexed by the value kind, so the order must follow the kind numbers; KindName tests for 16
// before it looks here.
const char* const kKindNames[16] = {"number", "string", "array",    "ptr",  "vec3", "undefined", "struct",   "int32",
                                    "vec4",   "vec44",  "int64",    "accessor", "null", "bool",  "iterator", "ref"};

constexpr uint32_t kScriptRefType = 0x1000005;

const char* Running() { return GetFunctionName(pFunction); }

void ReportType(RValue* args, int index, const char* expecting)
{
    QXError("%s argument %d incorrect type (%s) expecting a %s", Running(), index + 1, KindName(&args[index]), expecting);
}

// A reference packs its type into the upper 32 bits and its index into the lower:
// 0x0000000300000007 is type 3, index 7. Going through uint32_t keeps the low bits as they are, so
// a negative int32 survives.
int32_t Low32(const RValue* v) { return static_cast<int32_t>(static_cast<uint32_t>(v->v64)); }
uint32_t RefTypeOf(const RValue* v) { return static_cast<uint32_t>(static_cast<uint64_t>(v->v64) >> 32); }

// An instance's id, when the value is a struct holding an instance and the
// instance layer can name it.
bool InstanceId(const RValue* v, int32_t* id)
{
    if (!v->pObj || v->pObj->m_kind != OBJECT_KIND_INSTANCE || !g_InstanceIdHook) return false;
    *id = g_InstanceIdHook(v->pObj);
    return true;
}

const char* TextOf(const RValue* v) { return v->pRefString ? v->pRefString->m_thing : nullptr; }

// Only the first byte decides; the whole text is then converted.
bool DigitLed(const char* text) { return text && isdigit(static_cast<unsigned char>(text[0])); }

// A number value made from a digit-led text, for the reader to read again.
RValue NumberFromText(const char* text, bool int64Allowed)
{
    RValue number;
    JS_TextToNumber(&number, text, int64Allowed);
    return number;
}

// The index of a typed reference argument; false (with -1) when the kind or
// reference type is wrong.
bool RefIndex(RValue* args, int index, uint32_t refType, bool quiet, int32_t* out)
{
    RValue* v = &args[index];
    *out = -1;
    // Undefined and structs are refused, even an instance, whose id QXGetInt32 would otherwise
    // have given.
    switch (v->Kind()) {
    case VALUE_UNDEFINED:
    case VALUE_OBJECT:
        if (!quiet)
            QXError("%s argument %d incorrect type (%s) expecting a %s", Running(), index + 1, KindName(v),
                    RefName(refType));
        return false;
    case VALUE_REF:
        if (RefTypeOf(v) == refType) {
            *out = Low32(v);
            return true;
        }
        if (!quiet)
            QXError("%s argument %d incorrect type (%s) expecting a %s", Running(), index + 1, RefName(RefTypeOf(v)),
                    RefName(refType));
        return false;
    default:
        // Plain numbers are accepted as indices.
        *out = QXGetInt32(args, index);
        return true;
    }
}

} // namespace

const char* GetFunctionName(const RFunction* function) { return function ? function->f_name : "Unknown Function"; }

const char* KindName(const RValue* value)
{
    const uint32_t kind = value->Kind();
    // A method is an object underneath, and without this test messages would call it a struct.
    if (kind == VALUE_OBJECT && value->pObj && value->pObj->m_kind == OBJECT_KIND_SCRIPTREF) return "method";
    return kind < 16 ? kKindNames[kind] : "unknown";
}

int32_t QXGetInt32(RValue* args, int index)
{
    RValue* v = &args[index];
    int32_t id;
    switch (v->Kind()) {
    // 4294967301.0, which is 2 to the power 32 plus 5, gives 5 here, and -1.0 gives -1.
    case VALUE_REAL:
    case VALUE_BOOL:
        // Through 64 bits, so values beyond 32 bits wrap instead of saturating.
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(TruncSaturated64(v->val))));
    case VALUE_STRING:
        // The new value sits alone, hence index 0; text that does not begin with a digit drops to
        // the error below.
        if (DigitLed(TextOf(v))) {
            RValue number = NumberFromText(TextOf(v), false);
            return QXGetInt32(&number, 0);
        }
        break;
    case VALUE_OBJECT:
        if (InstanceId(v, &id)) return id;
        break;
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_REF:
        return Low32(v);
    default:
        break;
    }
    ReportType(args, index, "Number (QXGI32)");
    return 0;
}

uint32_t QXGetUint32(RValue* args, int index)
{
    RValue* v = &args[index];
    int32_t id;
    switch (v->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: {
        const double d = v->val;
        // Casting a double outside the range to uint32_t is undefined in C++, so the edges are
        // taken apart first. Negatives pass through a signed integer and wrap, -1.0 giving
        // 4294967295; NaN fails d < 0 and gives 0; 1e10 is held at UINT32_MAX, where QXGetInt32
        // would wrap.
        if (d < 0) return static_cast<uint32_t>(TruncSaturated32(d));
        if (!(d == d)) return 0;
        return d >= 4294967296.0 ? UINT32_MAX : static_cast<uint32_t>(d);
    }
    case VALUE_STRING:
        if (DigitLed(TextOf(v))) {
            RValue number = NumberFromText(TextOf(v), false);
            return QXGetUint32(&number, 0);
        }
        break;
    case VALUE_OBJECT:
        if (InstanceId(v, &id)) return static_cast<uint32_t>(id);
        break;
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_REF:
        return static_cast<uint32_t>(Low32(v));
    default:
        break;
    }
    ReportType(args, index, "Number (QXGU32)");
    return 0;
}

int64_t QXGetInt64(RValue* args, int index)
{
    RValue* v = &args[index];
    int32_t id;
    switch (v->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
        return TruncSaturated64(v->val);
    case VALUE_STRING:
        if (DigitLed(TextOf(v))) {
            // The one reader that allows a 64-bit result from text, as a double holds whole
            // numbers exactly only up to 2 to the power 53.
            RValue number = NumberFromText(TextOf(v), true);
            return QXGetInt64(&number, 0);
        }
        break;
    case VALUE_OBJECT:
        if (InstanceId(v, &id)) return id;
        break;
    case VALUE_INT32:
    case VALUE_REF:
        // Low32 is signed, so a negative int32 keeps its sign when widened, and a reference loses
        // its type half.
        return Low32(v);
    case VALUE_INT64:
        return v->v64;
    default:
        break;
    }
    ReportType(args, index, "Number");
    return 0;
}

double QXGetReal(RValue* args, int index)
{
    RValue* v = &args[index];
    switch (v->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
        return v->val;
    case VALUE_STRING:
        if (DigitLed(TextOf(v))) {
            RValue number = NumberFromText(TextOf(v), false);
            return QXGetReal(&number, 0);
        }
        break;
    case VALUE_INT32:
    case VALUE_REF:
        return Low32(v);
    case VALUE_INT64:
        return static_cast<double>(v->v64);
    default:
        break;
    }
    ReportType(args, index, "Number (QXGR)");
    return 0;
}

float QXGetFloat(RValue* args, int index)
{
    RValue* v = &args[index];
    int32_t id;
    switch (v->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
        return static_cast<float>(v->val);
    case VALUE_STRING: {
        const char* text = TextOf(v);
        // Unlike the other readers this one also takes a minus sign directly before a digit:
        // "-3.5" is read, "-.5" is not. Reading text[1] is in bounds, as text[0] is then not the
        // terminator.
        const bool negative = text && text[0] == '-' && isdigit(static_cast<unsigned char>(text[1]));
        if (DigitLed(text) || negative) {
            RValue number = NumberFromText(text, false);
            return QXGetFloat(&number, 0);
        }
        break;
    }
    case VALUE_OBJECT:
        if (InstanceId(v, &id)) return static_cast<float>(id);
        break;
    case VALUE_INT32:
    case VALUE_REF:
        return static_cast<float>(Low32(v));
    case VALUE_INT64:
        return static_cast<float>(v->v64);
    default:
        break;
    }
    ReportType(args, index, "Number (QXGF)");
    return 0;
}

bool QXGetBool(RValue* args, int index)
{
    RValue* v = &args[index];
    switch (v->Kind()) {
    case VALUE_REAL:
        // Reals are true only above one half: 0.5 and -1 are false, 0.6 is true.
        return v->val > 0.5;
    case VALUE_PTR:
    case VALUE_OBJECT:
        return v->ptr != nullptr;
    case VALUE_UNDEFINED:
        return false;
    case VALUE_INT32:
    case VALUE_REF:
        // Integers and references need to be above zero, so -1 is false. Text has no case and is
        // reported, even "1".
        return Low32(v) > 0;
    case VALUE_INT64:
        return v->v64 > 0;
    case VALUE_BOOL:
        return v->val != 0.0;
    default:
        break;
    }
    ReportType(args, index, "Boolean (QXGB)");
    return false;
}

void* QXGetPtr(RValue* args, int index)
{
    RValue* v = &args[index];
    if (v->Kind() == VALUE_PTR) return v->ptr;
    ReportType(args, index, "Pointer");
    return nullptr;
}

int64_t QXGetPtrOrInt(RValue* args, int index)
{
    RValue* v = &args[index];
    switch (v->Kind()) {
    case VALUE_REAL:
        return TruncSaturated64(v->val);
    case VALUE_PTR:
    case VALUE_INT64:
        return v->v64;
    case VALUE_INT32:
    case VALUE_REF:
        return Low32(v);
    default:
        break;
    }
    ReportType(args, index, "Number or Pointer");
    return -1;
}

const char* QXGetString(RValue* args, int index)
{
    RValue* v = &args[index];
    switch (v->Kind()) {
    case VALUE_STRING:
        return TextOf(v) ? TextOf(v) : "";
    case VALUE_REAL:
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_UNDEFINED:
    case VALUE_OBJECT:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_REF: {
        // STRING_RValue gets the addresses of cursor, buffer and capacity so that it can move and
        // enlarge the buffer; afterwards only the updated start and capacity may be used.
        int capacity = 16;
        char* start = static_cast<char*>(MemoryManager::Alloc(uint64_t(capacity), __FILE__, __LINE__, true));
        char* cursor = start;
        STRING_RValue(&cursor, &start, &capacity, v);
        // The text moves into nursery memory so the caller has nothing to free; the heap buffer is
        // freed here on both paths.
        char* text = static_cast<char*>(NurseryAlloc(uint32_t(capacity)));
        if (!text) {
            MemoryManager::Free(start);
            return "";
        }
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

RefDynamicArrayOfRValue* QXGetArray(RValue* args, int index, bool refuseImmutable)
{
    RValue* v = &args[index];
    if (v->Kind() != VALUE_ARRAY) {
        QXError("%s :: argument %d is not an array", Running(), index);
        return nullptr;
    }
    RefDynamicArrayOfRValue* array = v->pRefArray;
    // A null array passes without an error, so callers must test the result.
    if (refuseImmutable && array && (array->m_flags & ARRAY_FLAG_IMMUTABLE)) {
        QXError("%s :: argument %d cannot be an immutable array", Running(), index);
        return nullptr;
    }
    return array;
}

QXObjectBase* QXGetStruct(RValue* args, int index)
{
    RValue* v = &args[index];
    if (v->kind == VALUE_OBJECT && v->pObj) {
        if (v->pObj->m_kind != OBJECT_KIND_INSTANCE) return v->pObj;
        QXError("%s argument %d cannot be an instance", Running(), index + 1);
        return nullptr;
    }
    QXError("%s argument %d incorrect type (%s) needs to be a struct", Running(), index + 1, KindName(v));
    return nullptr;
}

RValue* QXGetMethod(RValue* args, int index, CInstance*, CInstance*)
{
    RValue* v = &args[index];
    if (!RValue_IsCallable(v)) {
        QXError("%s :: argument %d is neither a method or a function", Running(), index);
        return nullptr;
    }
    const bool designator = v->kind == VALUE_REAL || v->kind == VALUE_INT32 || v->kind == VALUE_INT64 ||
                            v->kind == VALUE_BOOL || (v->Kind() == VALUE_REF && RefTypeOf(v) == kScriptRefType);
    // A method value is returned in place, as a pointer into args. Only a number or a script
    // reference needs a method made for it.
    if (!designator) return v;
    auto* method = static_cast<RValue*>(NurseryAlloc(sizeof(RValue)));
    if (!method) return nullptr;
    // Nursery memory has had no constructor run, so it needs a kind before F_Method gets it as its
    // result.
    SetUndefined(method);
    // The method cache's unbound method for the index: the same object each time.
    RValue pair[2];
    SetUndefined(&pair[0]);
    SetReal(&pair[1], double(INT32_RValue(v)));
    F_Method(*method, nullptr, nullptr, 2, pair);
    return method;
}

int32_t QXGetRef(RValue* args, int index, uint32_t refType, int32_t tableSize, void* const* table, bool noCheck,
                 bool quiet)
{
    int32_t i;
    // A wrong type ends here with -1, noCheck with the raw index.
    if (!RefIndex(args, index, refType, quiet, &i) || noCheck) return i;
    // The range test comes first, so table[i] is read only inside the table; with a tableSize of
    // 4, index 4 is refused. A null table leaves only the range test. The index is handed back
    // either way.
    if (i < 0 || i >= tableSize || (table && !table[i]))
        QXError("%s argument %d invalid reference to (%s) - requested %d max is %d", Running(), index + 1,
                RefName(refType), i, tableSize);
    return i;
}

int32_t QXGetRef(RValue* args, int index, uint32_t refType, RefValidator validator, bool noCheck, bool quiet)
{
    int32_t i;
    if (!RefIndex(args, index, refType, quiet, &i) || noCheck) return i;
    if (validator && !validator(i))
        QXError("%s argument %d invalid reference to (%s) - requested %d", Running(), index + 1, RefName(refType), i);
    return i;
}

CInstance* QXEnsureSelfInstance(CInstance* self)
{
    const auto* object = reinterpret_cast<const QXObjectBase*>(self);
    // Self can be null or a plain struct, and only a real instance may go on as CInstance.
    if (object && object->m_kind == OBJECT_KIND_INSTANCE) return self;
    QXError("%s() must be called in an instance context", Running());
    return nullptr;
}
