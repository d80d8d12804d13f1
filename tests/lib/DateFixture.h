// Calls the date functions by name with a fixed time zone, the C time
// locale and the local-time setting, and puts all three back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/RValue.h"
#include "core/RefString.h"
#include "lib/DateTime.h"
#include "lib/MiscFamilies.h"
#include "vm/FunctionTable.h"
#include "vm/VM.h"

// Central European time with its daylight-saving rules, without tzdata.
inline constexpr const char* kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";

class DateFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* tz = getenv("TZ");
        m_hadZone = tz != nullptr;
        if (tz) m_zone = tz;
        m_local = Date_LocalTime();
        m_locale = setlocale(LC_TIME, nullptr);
        setlocale(LC_TIME, "C");
        Zone("UTC0");
        Date_SetLocalTime(true);
        AddDateFunctions();
    }
    void TearDown() override
    {
        FINALIZE_Code_Function();
        setlocale(LC_TIME, m_locale.c_str());
        Date_SetLocalTime(m_local);
        if (m_hadZone)
            setenv("TZ", m_zone.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

    static void Zone(const char* tz)
    {
        setenv("TZ", tz, 1);
        tzset();
    }
    // Reads and writes calendar fields in UTC, or in the zone's local time.
    static void Utc(bool on) { Date_SetLocalTime(!on); }

    // The function's result; the caller releases a string result.
    static RValue Call(const char* name, std::initializer_list<double> numbers)
    {
        std::vector<RValue> args;
        for (double d : numbers) {
            RValue v;
            SetReal(&v, d);
            args.push_back(v);
        }
        RValue result;
        SetUndefined(&result);
        const int index = Function_Find(name);
        EXPECT_GE(index, 0) << name;
        if (index < 0) return result;
        pFunction = &g_pFunctions[index];
        g_pFunctions[index].f_routine(result, nullptr, nullptr, int(args.size()), args.data());
        pFunction = nullptr;
        return result;
    }
    static double Num(const char* name, std::initializer_list<double> numbers)
    {
        const RValue result = Call(name, numbers);
        EXPECT_EQ(result.Kind(), uint32_t(VALUE_REAL)) << name;
        return result.val;
    }
    static std::string Text(const char* name, double value)
    {
        RValue result = Call(name, {value});
        EXPECT_EQ(result.Kind(), uint32_t(VALUE_STRING)) << name;
        std::string text;
        if (result.Kind() == VALUE_STRING && result.pRefString && result.pRefString->m_thing)
            text = result.pRefString->m_thing;
        RELEASE_RValue(&result);
        return text;
    }
    // date_create_datetime of the fields.
    static double Make(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
    {
        return Num("date_create_datetime", {double(y), double(mo), double(d), double(h), double(mi), double(s)});
    }
    // The value of a second since 1970.
    static double At(int64_t seconds) { return (double(seconds) + 0.5) / 86400.0 + 25569.0; }

private:
    bool m_hadZone = false;
    std::string m_zone;
    bool m_local = true;
    std::string m_locale;
};
