// Calls the maths and geometry built-ins by name, as the interpreter does
// (result starting undefined, the running function named for error texts),
// and collects the script errors they raise, whether the error is shown or
// thrown.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/RValue.h"
#include "core/RefString.h"
#include "core/ScriptErrorLog.h"
#include "lib/MathFamilies.h"
#include "vm/Error.h"
#include "vm/ErrorRecord.h"
#include "vm/FunctionTable.h"
#include "vm/VM.h"

namespace mathtest {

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

inline uint64_t Bits(double d)
{
    uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

// Exactly the same double (so -0 differs from 0, and NaN equals NaN).
inline bool Same(double a, double b) { return Bits(a) == Bits(b) || (std::isnan(a) && std::isnan(b)); }

class MathFunctions : public ::testing::Test {
protected:
    void SetUp() override
    {
        AddRandomMathFunctions();
        AddGeometryFunctions();
    }
    void TearDown() override { FINALIZE_Code_Function(); }

    // The handler's result; the caller owns it (release strings and arrays).
    RValue Call(const char* name, std::vector<RValue> args)
    {
        const int index = Function_Find(name);
        RValue result;
        SetUndefined(&result);
        if (index < 0) {
            ADD_FAILURE() << name << " is not registered";
            return result;
        }
        pFunction = &g_pFunctions[index];
        try {
            g_pFunctions[index].f_routine(result, nullptr, nullptr, int(args.size()), args.data());
        } catch (const QXQBLException& e) {
            m_thrown.push_back(e.Error() ? e.Error()->message : "thrown value");
        }
        pFunction = nullptr;
        for (RValue& v : args) RELEASE_RValue(&v);
        return result;
    }

    // The number a call answers; a result of another kind fails the test.
    double Real(const char* name, std::vector<RValue> args)
    {
        RValue r = Call(name, std::move(args));
        if (r.Kind() != VALUE_REAL) {
            ADD_FAILURE() << name << " answered kind " << r.Kind();
            RELEASE_RValue(&r);
            return NAN;
        }
        return r.val;
    }
    double Real(const char* name, std::initializer_list<double> args)
    {
        std::vector<RValue> values;
        for (double d : args) values.push_back(Num(d));
        return Real(name, std::move(values));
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
};

} // namespace mathtest
