// Building arrays for the array built-in tests and writing them as short
// text ("[1,u,"a",[2]]") so a whole array is compared in one expectation.
#pragma once

#include <string>
#include <vector>

#include "core/Array.h"
#include "core/RValue.h"
#include "core/RefString.h"
#include "core/ResultArrays.h"
#include "lib/MathCall.h"

namespace arraytest {

using mathtest::Num;
using mathtest::Str;

inline RValue Undef()
{
    RValue v;
    SetUndefined(&v);
    return v;
}

inline RValue Bool(bool b)
{
    RValue v;
    SetBool(&v, b);
    return v;
}

// A new array of the values; the values' references pass to the array.
inline RValue Arr(std::vector<RValue> values)
{
    RValue a;
    a.flags = 0;
    a.kind = VALUE_ARRAY;
    a.pRefArray = ARRAY_RefAlloc();
    for (RValue& v : values) {
        AddRValueToArray(&a, &v);
        RELEASE_RValue(&v);
    }
    return a;
}

inline RValue Nums(std::initializer_list<double> numbers)
{
    std::vector<RValue> values;
    for (double d : numbers) values.push_back(Num(d));
    return Arr(std::move(values));
}

// Another value sharing the same array (as a second argument would).
inline RValue Share(const RValue& array)
{
    RValue v;
    SetUndefined(&v);
    ASSIGN_RValue(&v, &array);
    return v;
}

inline std::string Text(const RValue& v)
{
    switch (v.Kind()) {
    case VALUE_REAL: {
        char buffer[32];
        snprintf(buffer, sizeof buffer, "%g", v.val);
        return buffer;
    }
    case VALUE_BOOL:
        return v.val != 0 ? "true" : "false";
    case VALUE_STRING:
        return std::string("\"") + (v.pRefString && v.pRefString->m_thing ? v.pRefString->m_thing : "") + "\"";
    case VALUE_UNDEFINED:
        return "u";
    case VALUE_UNSET:
        return "unset";
    case VALUE_ARRAY: {
        std::string out = "[";
        const RefDynamicArrayOfRValue* a = v.pRefArray;
        for (int32_t i = 0; a && i < a->m_length; ++i) out += (i ? "," : "") + Text(a->m_pItems[i]);
        return out + "]";
    }
    default:
        return "kind" + std::to_string(v.Kind());
    }
}

}  // namespace arraytest
