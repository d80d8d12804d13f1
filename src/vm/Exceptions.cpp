#include "vm/Exceptions.h"

#include <cstring>
#include <string>

#include "core/Array.h"
#include "core/MemoryManager.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "core/ValueText.h"
#include "vm/Error.h"

RValue exceptionVar = {{0}, 0, VALUE_UNDEFINED};
bool fThrownExceptionUnwinding = false;
bool fDoExceptionUnwind = false;
VMExec* caughtExec = nullptr;
uint8_t* pExceptionSP = nullptr;
RValue* caughtArg = nullptr;
int32_t caughtArgCount = 0;
int32_t caughtContextStackTop = 0;

namespace {

std::string TextOf(const RValue* value)
{
    int capacity = 0;
    char* start = nullptr;
    char* cursor = nullptr;
    STRING_RValue(&cursor, &start, &capacity, value);
    std::string text = start ? start : "";
    MemoryManager::Free(start);
    return text;
}

} // namespace

bool HasQBLExceptionHandler() { return false; }

void QXThrow(const RValue* value)
{
    RELEASE_RValue(&exceptionVar);
    SetUndefined(&exceptionVar);
    ASSIGN_RValue(&exceptionVar, value);
    fThrownExceptionUnwinding = true;
    fIndexOutOfRange = false;
    UnwindExceptionStack();
}

void UnwindExceptionStack()
{
    // No frame holds a try record yet, so no activation takes the value.
    fDoExceptionUnwind = false;
    const RValue* value = &exceptionVar;
    QXObjectBase* object = value->Kind() == VALUE_OBJECT ? value->pObj : nullptr;
    if (object && object->m_class && strcmp(object->m_class, "QXQBLException") == 0) throw QXQBLException(*value);
    const std::string text = TextOf(value);
    RValue* callstack = object ? object->FindValue("callstack") : nullptr;
    if (callstack && callstack->Kind() != VALUE_UNSET)
        QXError("Unable to find a handler for exception %s\n%s\n", text.c_str(), TextOf(callstack).c_str());
    else
        QXError("Unable to find a handler for exception %s\n", text.c_str());
}
