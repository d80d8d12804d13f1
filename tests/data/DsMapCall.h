// Calls the ds_map built-ins by name as the interpreter does, collects the
// script errors they raise, and frees every map and list after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/Error.h"
#include "core/ErrorRecord.h"
#include "core/RValue.h"
#include "core/RefString.h"
#include "core/ScriptErrorLog.h"
#include "data/DsList.h"
#include "data/DsMap.h"
#include "data/DsMapFunctions.h"
#include "data/DsTable.h"
#include "support/BuiltinCaller.h"
#include "vm/FunctionTable.h"
#include "vm/VM.h"

namespace dsmaptest {

using testsupport::Num;
using testsupport::Str;
using testsupport::Undef;

// A value that only holds a reference: the caller's copy is borrowed.
inline RValue Borrow(const RValue& v)
{
    RValue copy;
    // The copy is given a valid kind first, so the assignment never meets uninitialized fields.
    SetUndefined(&copy);
    ASSIGN_RValue(&copy, &v);
    return copy;
}

inline std::string Text(const RValue& v)
{
    // A value of another kind, or a string without a record or text, also gives "", so an empty
    // answer alone does not prove an empty string.
    return v.Kind() == VALUE_STRING && v.pRefString && v.pRefString->m_thing ? v.pRefString->m_thing : "";
}

class DsMapTest : public ::testing::Test, protected testsupport::BuiltinCaller {
protected:
    void SetUp() override { AddMapFunctions(); }
    void TearDown() override
    {
        for (DsClass cls : {DS_CLASS_MAP, DS_CLASS_LIST}) {
            DsSlotTable& table = DsTableOf(cls);
            for (int32_t i = 0; i < table.count; ++i) {
                void* item = table.slots[i];
                // The slot is emptied before the delete, so nothing that runs during destruction
                // can find the dying item through the table.
                table.slots[i] = nullptr;
                // The item is a void pointer, so the class decides the cast that makes the right
                // destructor run.
                if (cls == DS_CLASS_MAP)
                    delete static_cast<CDS_Map*>(item);
                else
                    delete static_cast<CDS_List*>(item);
            }
        }
        FINALIZE_Code_Function();
    }

    // Calls and drops the result.
    void Do(const char* name, std::vector<RValue> args)
    {
        RValue r = Call(name, std::move(args));
        RELEASE_RValue(&r);
    }

    double Real(const char* name, std::vector<RValue> args)
    {
        RValue r = Call(name, std::move(args));
        // Another kind of result fails the test but does not stop it; the caller goes on with
        // -12345.
        const double d = r.Kind() == VALUE_REAL || r.Kind() == VALUE_BOOL ? r.val : -12345;
        if (r.Kind() != VALUE_REAL && r.Kind() != VALUE_BOOL) ADD_FAILURE() << name << " answered kind " << r.Kind();
        RELEASE_RValue(&r);
        return d;
    }

    RValue NewMap()
    {
        RValue m = Call("ds_map_create", {});
        EXPECT_EQ(m.Kind(), VALUE_REF);
        return m;
    }

    // The low 32 bits of the handle are the slot index that DsAt takes.
    static int32_t Index(const RValue& handle) { return static_cast<int32_t>(handle.v64); }
    static CDS_Map* MapOf(const RValue& handle) { return DsAt<CDS_Map>(DS_CLASS_MAP, Index(handle)); }

};

}  // namespace dsmaptest
