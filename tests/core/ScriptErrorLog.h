// Collects the script errors raised while it lives (their messages, without
// the log prefix and the error header), with error windows off so that no
// error ends the game.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/Console.h"
#include "core/Error.h"

class ScriptErrorLog {
public:
    ScriptErrorLog()
    {
        s_errors = &m_errors;
        m_savedOutput = pOutputFunc;
        m_savedNoWindow = fNoErrorWindow;
        fNoErrorWindow = true;
        g_ErrorAborted = false;
        pOutputFunc = Collect;
    }
    ~ScriptErrorLog()
    {
        // A game run meanwhile may have put its own output in place (the
        // overlay's log, once for the process): that one stays.
        if (pOutputFunc == Collect) pOutputFunc = m_savedOutput;
        fNoErrorWindow = m_savedNoWindow;
        s_errors = nullptr;
    }
    ScriptErrorLog(const ScriptErrorLog&) = delete;
    ScriptErrorLog& operator=(const ScriptErrorLog&) = delete;

    const std::vector<std::string>& Errors() const { return m_errors; }
    // The errors so far, then forgets them.
    std::vector<std::string> Take() { return std::exchange(m_errors, {}); }

private:
    static void Collect(const char* text)
    {
        static const std::string prefix = "ERROR!!! :: ";
        std::string line = text;
        if (line.compare(0, prefix.size(), prefix) != 0) return;
        line.erase(0, prefix.size());
        // Keep the message only: drop the header that names the event.
        static const std::string header = "ERROR in action number ";
        if (line.compare(0, header.size(), header) == 0) {
            const size_t end = line.find(":\n");
            if (end != std::string::npos) line.erase(0, end + 2);
        }
        while (!line.empty() && line.back() == '\n') line.pop_back();
        if (s_errors) s_errors->push_back(line);
    }

    inline static std::vector<std::string>* s_errors = nullptr;
    std::vector<std::string> m_errors;
    void (*m_savedOutput)(const char*) = nullptr;
    bool m_savedNoWindow = false;
};
