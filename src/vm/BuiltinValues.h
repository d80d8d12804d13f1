// Small value helpers that the getters and setters of built-in variables share.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/RValue.h"
#include "core/RefString.h"
#include "core/Saturate.h"
#include "vm/StringResult.h"

namespace builtin {

// Nearest integer, ties to even, as a signed 32-bit integer.
inline int32_t Rounded(RValue* value) { return TruncSaturated32(std::nearbyint(REAL_RValue_Ex(value))); }

inline void SetText(RValue* out, const char* text)
{
    QXSetString(out, text);
    out->flags = 0;
}

// A string value sharing the record (an empty text without one).
inline void SetShared(RValue* out, RefString* record)
{
    if (!record) {
        SetText(out, "");
        return;
    }
    ++record->m_refCount;
    out->pRefString = record;
    out->flags = 0;
    out->kind = VALUE_STRING;
}

// The record takes a reference to the value's string; other values leave it.
inline void ShareInto(RefString*& record, RValue* value)
{
    if (value->Kind() != VALUE_STRING || !value->pRefString) return;
    ++value->pRefString->m_refCount;
    if (record) RefString_Release(record);
    record = value->pRefString;
}

} // namespace builtin
