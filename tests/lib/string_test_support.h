// Calling the string built-ins directly: a fixture that registers them,
// names the running function for error texts, captures console lines
// (script errors and warnings), and makes argument values.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/Console.h"
#include "core/Error.h"
#include "core/RValue.h"
#include "core/RefString.h"
#include "lib/MathFamilies.h"
#include "lib/StringPositions.h"
#include "vm/FunctionTable.h"
#include "vm/VM.h"

namespace string_test {

inline RValue Str(const std::string& text)
{
    RValue v;
    v.pRefString = RefString_Create(text.c_str());
    v.flags = 0;
    v.kind = VALUE_STRING;
    return v;
}
inline RValue Num(double d)
{
    RValue v;
    SetReal(&v, d);
    return v;
}
inline RValue Undefined()
{
    RValue v;
    SetUndefined(&v);
    return v;
}

// The text of a string value ("<kind N>" for other kinds).
inline std::string TextOf(const RValue& v)
{
    if (v.Kind() != VALUE_STRING) return "<kind " + std::to_string(v.Kind()) + ">";
    return v.pRefString && v.pRefString->m_thing ? v.pRefString->m_thing : "";
}

class StringCalls : public ::testing::Test {
protected:
    void SetUp() override
    {
        AddStringFunctions();
        AddStringBuildFunctions();
        s_lines = &m_lines;
        m_savedOutput = pOutputFunc;
        m_savedNoWindow = fNoErrorWindow;
        fNoErrorWindow = true;
        g_ErrorAborted = false;
        pOutputFunc = [](const char* text) { s_lines->push_back(text); };
    }
    void TearDown() override
    {
        StringPositions_Clear();
        pOutputFunc = m_savedOutput;
        fNoErrorWindow = m_savedNoWindow;
        s_lines = nullptr;
        FINALIZE_Code_Function();
    }

    // Runs the built-in on the arguments (released afterwards); the caller
    // releases the result.
    RValue Call(const char* name, std::vector<RValue> args)
    {
        const int index = Function_Find(name);
        RValue result = Undefined();
        EXPECT_GE(index, 0) << name;
        if (index < 0) return result;
        pFunction = &g_pFunctions[index];
        g_pFunctions[index].f_routine(result, nullptr, nullptr, int(args.size()), args.data());
        pFunction = nullptr;
        for (RValue& v : args) RELEASE_RValue(&v);
        return result;
    }
    std::string Text(const char* name, std::vector<RValue> args)
    {
        RValue r = Call(name, std::move(args));
        std::string text = TextOf(r);
        RELEASE_RValue(&r);
        return text;
    }
    double Number(const char* name, std::vector<RValue> args)
    {
        RValue r = Call(name, std::move(args));
        EXPECT_EQ(r.Kind(), VALUE_REAL) << name;
        const double d = r.val;
        RELEASE_RValue(&r);
        return d;
    }

    // The console lines since the last call, then forgets them.
    std::vector<std::string> TakeLines() { return std::exchange(m_lines, {}); }
    // The script errors among them: their messages without prefix, header
    // or line end.
    std::vector<std::string> TakeErrors()
    {
        std::vector<std::string> errors;
        for (std::string line : TakeLines()) {
            static const std::string prefix = "ERROR!!! :: ";
            if (line.compare(0, prefix.size(), prefix) != 0) continue;
            line.erase(0, prefix.size());
            const size_t header = line.find(":\n");
            if (line.compare(0, 23, "ERROR in action number ") == 0 && header != std::string::npos)
                line.erase(0, header + 2);
            while (!line.empty() && line.back() == '\n') line.pop_back();
            errors.push_back(line);
        }
        return errors;
    }

private:
    inline static std::vector<std::string>* s_lines = nullptr;
    std::vector<std::string> m_lines;
    void (*m_savedOutput)(const char*) = nullptr;
    bool m_savedNoWindow = false;
};

// Output of python3 running script, or false when python3 cannot be run.
inline bool RunPython(const std::string& script, std::string* out)
{
    const std::string path = testing::TempDir() + "string_reference.py";
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    std::fputs(script.c_str(), f);
    std::fclose(f);
    FILE* pipe = popen(("python3 '" + path + "' 2>/dev/null").c_str(), "r");
    if (!pipe) return false;
    out->clear();
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out->append(buffer, n);
    return pclose(pipe) == 0;
}

} // namespace string_test
