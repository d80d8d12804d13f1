/*
 * Gives scripts the list of event texts held by a message key, as a whole array or one entry at a
 * time. Reads build new script strings from m_events, and writes turn script strings into
 * std::string copies that the key owns. The list has no gaps: an indexed write may replace an
 * entry or append right after the last one. A whole-array write is checked in full before the old
 * list is replaced.
 */
#include <cstdint>
#include <string>
#include <vector>

#include "core/Array.h"
#include "core/Error.h"
#include "core/RValue.h"
#include "core/ResultArrays.h"
#include "sequence/KeyframePropertiesParts.h"
#include "sequence/SequenceKeys.h"
#include "vm/ArgumentReaders.h"
#include "vm/StringResult.h"

namespace {

CMessageEventKey* MessageKeyOf(QXObjectBase* self)
{
    return self && self->m_kind == OBJECT_KIND_TRACK_KEY ? dynamic_cast<CMessageEventKey*>(self) : nullptr;
}

bool MessageKeyIsString(const RValue* value) { return value && value->Kind() == VALUE_STRING; }

// Callers check for a string first. A null text becomes an empty one, because a std::string must
// not be built from a null pointer.
std::string MessageKeyText(const RValue* value)
{
    const char* text = QXGetString(const_cast<RValue*>(value), 0);
    return text ? text : "";
}

RValue& SequenceEventKey_prop_GetEvents(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    CMessageEventKey* key = MessageKeyOf(self);
    if (!key) return result;
    const std::vector<std::string>& events = key->m_events;
    const int64_t count = int64_t(events.size());
    const int64_t index = SeqProp_GetterIndex(argc, args);
    if (index == ARRAY_INDEX_NO_INDEX) {
        // Starts from an empty array, which is also the result for a key without events. The loop
        // runs from the last entry down: with three events it stores at 2, 1 and 0, so the first
        // store already reaches the highest index.
        CreateArray(&result, 0);
        for (int64_t i = count - 1; i >= 0; --i) {
            RValue element;
            SetUndefined(&element);  // nothing for the new string to release
            QXCreateString(&element, events[size_t(i)].c_str());
            SET_RValue(&result, &element, self, int32_t(i));
            RELEASE_RValue(&element);
        }
    } else if (index < 0 || index >= count) {
        QXError("Trying to access entry %d in an array with %d elements", int32_t(index), int32_t(count));
    } else {
        QXCreateString(&result, events[size_t(index)].c_str());
    }
    return result;
}

// Entries must be strings; numbers are not converted. Without an index, a value that is not an
// array is ignored without an error.
RValue& SequenceEventKey_prop_SetEvents(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    CMessageEventKey* key = MessageKeyOf(self);
    RValue* value = SeqProp_Value(argc, args);
    if (!key || !value) return result;
    std::vector<std::string>& events = key->m_events;
    const int64_t index = SeqProp_SetterIndex(argc, args);
    if (index != ARRAY_INDEX_NO_INDEX) {
        if (!MessageKeyIsString(value)) {
            QXError("Parameter passed to events property is not a string");
            return result;
        }
        const int32_t at = int32_t(index);
        if (at < 0 || size_t(at) > events.size()) {
            QXError("Array index %d passed to events property is invalid\nYou can only overwrite an existing entry or "
                    "add a new one just following the existing entries",
                    at);
            return result;
        }
        // With two events, index 0 or 1 overwrites, 2 appends and 3 has already been refused
        // above.
        if (size_t(at) == events.size()) events.push_back(MessageKeyText(value));
        else events[size_t(at)] = MessageKeyText(value);
        return result;
    }
    if (value->Kind() != VALUE_ARRAY || !value->pRefArray) return result;
    RefDynamicArrayOfRValue* array = value->pRefArray;
    const int32_t length = Array_GetLength(array);
    if (length > 0 && !array->m_pItems) {
        QXError("Invalid array passed to events property");
        return result;
    }
    // The texts are gathered apart, so a bad entry leaves the old events as they were. An empty
    // array passes the checks and clears the list.
    std::vector<std::string> texts;
    for (int32_t i = 0; i < length; ++i) {
        if (!MessageKeyIsString(&array->m_pItems[i])) {
            QXError("Entry %d in array passed to events property is not a string", i);
            return result;
        }
        texts.push_back(MessageKeyText(&array->m_pItems[i]));
    }
    events = std::move(texts);
    return result;
}

const PropListEntry kMessageKeyProps[] = {
    {"channel", SequenceKeyframeData_prop_GetChannel, SequenceKeyframeData_prop_SetChannel},
    {"events", SequenceEventKey_prop_GetEvents, SequenceEventKey_prop_SetEvents},
};

} // namespace

// Takes no class argument: KeyframeProps_List calls it only for MessageEventKey.
const PropListEntry* KeyframeEventProps_List(size_t& count)
{
    count = sizeof kMessageKeyProps / sizeof kMessageKeyProps[0];
    return kMessageKeyProps;
}
