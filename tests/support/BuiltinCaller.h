// Calls built-in functions by name as the interpreter does (result starting
// undefined, the running function named for error texts, arguments released
// afterwards) and collects the script errors they raise, whether the error
// is shown or thrown. Shared by the table tests of the function families.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Array.h"
#include "core/Error.h"
#include "core/ErrorRecord.h"
#include "core/RValue.h"
#include "core/RefString.h"
#include "core/ScriptErrorLog.h"
#include "core/ValueText.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"
#include "vm/VM.h"

namespace testsupport {

inline RValue Num(double d)
{
    RValue v;
    SetReal(&v, d);
    return v;
}

inline RValue Str(const char* text)
{
    RValue v;
    v.pRefString = RefString_Create(text);
    v.flags = 0;
    v.kind = VALUE_STRING;
    return v;
}

inline RValue Str(const std::string& text) { return Str(text.c_str()); }

inline RValue Undef()
{
    RValue v;
    SetUndefined(&v);
    return v;
}

inline RValue Int64(int64_t i)
{
    RValue v;
    SetInt64(&v, i);
    return v;
}

inline RValue Bool(bool b)
{
    RValue v;
    SetBool(&v, b);
    return v;
}

inline RValue Ref(uint32_t type, int32_t index)
{
    RValue v;
    SetRef(&v, type, index);
    return v;
}

// A new array value holding the items (each handed over to it).
// A struct or other object as a value.
inline RValue Struct(QXObjectBase* object)
{
    RValue v;
    SetObject(&v, object);
    return v;
}

inline RValue ArrayOf(std::vector<RValue> items)
{
    RValue v;
    v.pRefArray = ARRAY_RefAlloc();
    v.flags = 0;
    v.kind = VALUE_ARRAY;
    for (size_t i = 0; i < items.size(); ++i) {
        SET_RValue_Array(&v, &items[i], nullptr, int32_t(i));
        RELEASE_RValue(&items[i]);
    }
    return v;
}

// A value as a game sees it: its kind's name and its text form.
inline std::string Shown(const RValue& v) { return std::string(KindName(&v)) + " " + STRING_RValueText(&v); }

class BuiltinCaller {
public:
    BuiltinCaller() = default;
    // Calls run in self unless they name their own.
    explicit BuiltinCaller(CInstance* self) : m_self(self) {}

    // The handler's result; the caller owns it (release strings and arrays).
    // self and other: the instances the call runs in (none by default).
    RValue Call(const char* name, std::vector<RValue> args, CInstance* self = nullptr, CInstance* other = nullptr)
    {
        const int index = Function_Find(name);
        RValue result = Undef();
        if (index < 0) {
            ADD_FAILURE() << name << " is not registered";
            return result;
        }
        pFunction = &g_pFunctions[index];
        if (!self) self = m_self;
        try {
            g_pFunctions[index].f_routine(result, self, other, int(args.size()), args.data());
        } catch (const QXQBLException& e) {
            m_thrown.push_back(e.Error() ? e.Error()->message : "thrown value");
        }
        pFunction = nullptr;
        for (RValue& v : args) RELEASE_RValue(&v);
        return result;
    }

    // A number-like result (int32, int64, real, bool) as a double; -999 for
    // any other kind.
    double CallNumber(const char* name, std::vector<RValue> args)
    {
        RValue r = Call(name, std::move(args));
        const double d = r.Kind() == VALUE_INT32   ? r.v32
                         : r.Kind() == VALUE_INT64 ? double(r.v64)
                         : r.Kind() == VALUE_REAL || r.Kind() == VALUE_BOOL ? r.val
                                                                            : -999;
        RELEASE_RValue(&r);
        return d;
    }
    // A string result's text, or "<not a string>".
    std::string CallText(const char* name, std::vector<RValue> args)
    {
        RValue r = Call(name, std::move(args));
        std::string text = r.Kind() == VALUE_STRING ? r.pRefString->m_thing : "<not a string>";
        RELEASE_RValue(&r);
        return text;
    }

    // The struct or other object a call returned, or null for any other result.
    QXObjectBase* CallObject(const char* name, std::vector<RValue> args)
    {
        RValue r = Call(name, std::move(args));
        return r.Kind() == VALUE_OBJECT ? r.pObj : nullptr;
    }

    // The errors raised since the last look.
    std::vector<std::string> Errors()
    {
        std::vector<std::string> all = m_log.Take();
        all.insert(all.end(), m_thrown.begin(), m_thrown.end());
        m_thrown.clear();
        return all;
    }

private:
    ScriptErrorLog m_log;
    std::vector<std::string> m_thrown;
    CInstance* m_self = nullptr;
};

} // namespace testsupport
