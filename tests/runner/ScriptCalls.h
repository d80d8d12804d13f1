// Calls of built-in script functions from a test, between the frames of a
// running game: arguments as values, results read back as numbers or ids.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Error.h"
#include "core/RValue.h"
#include "core/RefString.h"
#include "object/Instance.h"
#include "object/InstanceIdTable.h"
#include "support/BuiltinCaller.h"
#include "vm/FunctionTable.h"
#include "vm/VM.h"

namespace scriptcalls {

using testsupport::Num;
using testsupport::Ref;
using testsupport::Str;

// The instance of an id in the running room, or null.
inline CInstance* Instance(int32_t id) { return CInstance::ms_ID2Instance.Find(id); }

// Calls the registered function `name` with self (and other) set.
inline RValue Call(const char* name, CInstance* self, std::vector<RValue> args, CInstance* other = nullptr)
{
    RValue result;
    SetUndefined(&result);
    const int index = Function_Find(name);
    if (index < 0) {
        ADD_FAILURE() << "no function " << name;
        return result;
    }
    pFunction = &g_pFunctions[index];
    g_pFunctions[index].f_routine(result, self, other, int(args.size()), args.data());
    pFunction = nullptr;
    for (RValue& v : args) RELEASE_RValue(&v);
    return result;
}

// A number result, or the index of a reference.
inline double Number(const RValue& value) { return value.Kind() == VALUE_REF ? double(value.v32) : value.val; }

// Script errors set the error flag and return instead of throwing.
class SuppressedErrors {
public:
    SuppressedErrors()
    {
        fSuppressErrors = true;
        g_CodeErrorOccurred = false;
    }
    ~SuppressedErrors()
    {
        fSuppressErrors = false;
        g_CodeErrorOccurred = false;
    }
    SuppressedErrors(const SuppressedErrors&) = delete;
    SuppressedErrors& operator=(const SuppressedErrors&) = delete;
    bool Raised() const { return g_CodeErrorOccurred; }
};

} // namespace scriptcalls
