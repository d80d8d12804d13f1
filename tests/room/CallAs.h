// Calls a built-in as game code running in an instance would (self given),
// collecting the script errors it raises. Shared by the collision and
// placement tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ErrorRecord.h"
#include "core/RValue.h"
#include "core/ScriptErrorLog.h"
#include "vm/FunctionTable.h"
#include "vm/VM.h"

namespace roomtest {

class CallAs {
public:
    // The handler's result (the caller releases it); arguments released.
    RValue Call(CInstance* self, const char* name, std::vector<RValue> args, CInstance* other = nullptr)
    {
        RValue result;
        SetUndefined(&result);
        const int index = Function_Find(name);
        if (index < 0) {
            ADD_FAILURE() << name << " is not registered";
            return result;
        }
        pFunction = &g_pFunctions[index];
        try {
            g_pFunctions[index].f_routine(result, self, other, int(args.size()), args.data());
        } catch (const QXQBLException& e) {
            m_thrown.push_back(e.Error() ? e.Error()->message : "thrown value");
        }
        pFunction = nullptr;
        for (RValue& v : args) RELEASE_RValue(&v);
        return result;
    }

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

} // namespace roomtest
