// The maths and geometry built-ins called by name (support/BuiltinCaller.h),
// with number helpers for their results.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "lib/MathFamilies.h"
#include "support/BuiltinCaller.h"

namespace mathtest {

using testsupport::Num;
using testsupport::Str;

inline uint64_t Bits(double d)
{
    uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

// Exactly the same double (so -0 differs from 0, and NaN equals NaN).
inline bool Same(double a, double b) { return Bits(a) == Bits(b) || (std::isnan(a) && std::isnan(b)); }

class MathFunctions : public ::testing::Test, protected testsupport::BuiltinCaller {
protected:
    void SetUp() override
    {
        AddRandomMathFunctions();
        AddGeometryFunctions();
    }
    void TearDown() override { FINALIZE_Code_Function(); }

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
};

} // namespace mathtest
