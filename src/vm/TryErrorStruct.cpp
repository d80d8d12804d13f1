/*
 * Converts between native error records and the structs that scripts catch. TryError_MakeStruct
 * writes the texts, line and stack trace into named members, and TryError_ThrowIfErrorStruct reads
 * the same names back and throws a native exception from them. The class name on the struct is the
 * link between the two: it is set in one direction and tested in the other, so both have to use
 * the same constant and member names.
 */
#include "vm/TryErrorStruct.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/Array.h"
#include "core/Error.h"
#include "core/ErrorRecord.h"
#include "core/MemoryManager.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "core/RefString.h"
#include "core/ValueText.h"
#include "vm/StringResult.h"

namespace {

constexpr const char* kErrorClass = "QXQBLException";

// Recognition rests on the class name alone, compared as text; a value that is no object, a null
// object or an object without a class gives null.
QXObjectBase* ErrorStructOf(const RValue* value)
{
    if (value->Kind() != VALUE_OBJECT || !value->pObj) return nullptr;
    QXObjectBase* object = value->pObj;
    return object->m_class && strcmp(object->m_class, kErrorClass) == 0 ? object : nullptr;
}

} // namespace

void TryError_MakeStruct(RValue* out, const QXErrorRecord& error)
{
    // Each error struct gets a prototype of its own, which ends the chain because its own
    // prototype is null.
    QXObjectBase* prototype = QXObjectBase::Alloc(0, int(VALUE_UNSET), OBJECT_KIND_SHARED_PROTOTYPE);
    prototype->m_class = "[[QXQBLException]]";
    prototype->m_prototype = nullptr;
    prototype->m_flags |= QXOBJ_EXTENSIBLE;

    QXObjectBase* object = QXSetInstance(out);
    object->m_prototype = prototype;
    object->m_class = kErrorClass;
    object->m_flags |= QXOBJ_EXTENSIBLE;
    object->Add("message", error.message.c_str(), 0);
    object->Add("longMessage", error.longMessage.c_str(), 0);
    object->Add("script", error.script.c_str(), 0);
    object->Add("line", double(error.line), 0);
    RValue lines;
    lines.pRefArray = ARRAY_RefAlloc();
    lines.flags = 0;
    lines.kind = VALUE_ARRAY;
    // The stack trace keeps its order, entry i of the record becoming element i; an empty trace
    // still gives an array, of length 0.
    for (size_t i = 0; i < error.stacktrace.size(); ++i) {
        RValue text;
        SetUndefined(&text);
        QXCreateString(&text, error.stacktrace[i].c_str());
        SET_RValue_Array(&lines, &text, nullptr, int32_t(i));
        RELEASE_RValue(&text);
    }
    object->Add("stacktrace", lines, 0);
    RELEASE_RValue(&lines);
}

// Returns only for values that are no error struct, with false; for an error struct it leaves by
// the throw, so no caller sees true.
bool TryError_ThrowIfErrorStruct(const RValue* value)
{
    QXObjectBase* object = ErrorStructOf(value);
    if (!object) return false;
    const std::string message = STRING_RValueText(object->FindValue("message"));
    const std::string longMessage = STRING_RValueText(object->FindValue("longMessage"));
    const std::string script = STRING_RValueText(object->FindValue("script"));
    const RValue* line = object->FindValue("line");
    std::vector<std::string> texts;
    // A script may have changed or replaced the member, so its kind is tested first; anything but
    // an array gives an empty trace.
    if (RValue* lines = object->FindValue("stacktrace"); lines && lines->Kind() == VALUE_ARRAY && lines->pRefArray) {
        const int32_t count = Array_GetLength(lines->pRefArray);
        for (int32_t i = 0; i < count; ++i) {
            const RValue* item = Array_GetEntry(lines->pRefArray, i);
            // Elements that are not strings print as an empty text.
            texts.push_back(item && item->Kind() == VALUE_STRING ? STRING_RValueText(item) : "");
        }
    }
    // Collected in a second pass, once texts has its final size: growing the vector moves its
    // strings, and pointers taken earlier could then dangle.
    std::vector<const char*> pointers;
    for (const std::string& text : texts) pointers.push_back(text.c_str());
    // A missing or unset "line" is passed on as -1.
    throw QXQBLException(nullptr, nullptr, message.c_str(), longMessage.c_str(), script.c_str(),
                         line && line->Kind() != VALUE_UNSET ? INT32_RValue(line) : -1, pointers.data(),
                         int(pointers.size()));
}
