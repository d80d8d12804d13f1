// Builds the assembly of a test game's script one call at a time:
// arguments are pushed last first, results stored in locals or shown.
#pragma once

#include <cstdio>
#include <string>

namespace testsupport {

class Script {
public:
    Script& Num(double d)
    {
        m_text += "push.d " + Format(d) + "; conv.d.v\n";
        return *this;
    }
    Script& Long(long long v)
    {
        m_text += "push.l " + std::to_string(v) + "; conv.l.v\n";
        return *this;
    }
    Script& Text(const std::string& s)
    {
        m_text += "push.s \"" + s + "\"; conv.s.v\n";
        return *this;
    }
    Script& Var(const std::string& name)
    {
        m_text += "push.v local." + name + "\n";
        return *this;
    }
    Script& Call(const std::string& name, int count)
    {
        m_text += "call " + name + ", " + std::to_string(count) + "\n";
        return *this;
    }
    Script& Store(const std::string& name)
    {
        m_text += "pop.v.v local." + name + "\n";
        return *this;
    }
    Script& Drop()
    {
        m_text += "popnull.v\n";
        return *this;
    }
    // One instruction line as written, e.g. "add.v.v".
    Script& Op(const std::string& line)
    {
        m_text += line + "\n";
        return *this;
    }
    Script& Show() { return Call("show_debug_message", 1).Drop(); }
    const std::string& Asm() const { return m_text; }

private:
    static std::string Format(double d)
    {
        char text[64];
        snprintf(text, sizeof text, "%.17g", d);
        return text;
    }
    std::string m_text;
};

// A game whose global init runs the script (locals: up to 8).
inline std::string InitGame(const Script& s)
{
    return "header { version 17 }\nglobal_init { code \"init\" }\ncode {\n  entry \"init\" { locals 8; asm {\n" + s.Asm() +
           "exit\n  } }\n}\n";
}

} // namespace testsupport
