// Plain structs and variable names for tests of the object model, without a
// game: a fresh variable-name table, the shared prototypes made again, and
// script errors collected instead of ending anything.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "core/CollectorHooks.h"
#include "core/Error.h"
#include "core/GameFile.h"
#include "core/MemoryManager.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "core/RefString.h"
#include "core/ScriptErrorLog.h"
#include "core/SlotObjects.h"
#include "vm/PropertyModel.h"
#include "vm/StringResult.h"
#include "vm/StructRuntime.h"
#include "vm/VarInstructions.h"
#include "vm/VariableTable.h"

class ObjectModelFixture : public ::testing::Test {
public:
    static RValue Struct(QXObjectBase* object)
    {
        RValue v;
        v.pObj = object;
        v.flags = 0;
        v.kind = VALUE_OBJECT;
        return v;
    }

protected:
    void SetUp() override
    {
        MemoryManager::Init();
        m_savedFormat = g_SubFunctionFormat;
        g_SubFunctionFormat = true;
        Code_Variable_Init(0, 16, 0);
        for (int32_t slot = 0; slot < slotObjects.m_capacity; ++slot)
            if (QXObjectBase* object = slotObjects.Get(slot)) m_before.insert(object);
        QXJSStandardBuiltInObjectPrototype = nullptr;
        QXJSReferenceErrorPrototype = nullptr;
        hashToString = -1;
        hashLength = -1;
        fSuppressErrors = false;
    }

    static QXObjectBase* NewStruct()
    {
        RValue holder;
        return JS_NewPlainStruct(&holder);
    }
    static RValue Num(double d)
    {
        RValue v;
        SetReal(&v, d);
        return v;
    }
    // A string value kept until the test ends.
    RValue Str(const char* text)
    {
        RValue v;
        SetUndefined(&v);
        QXCreateString(&v, text);
        m_strings.push_back(v);
        return v;
    }
    static std::string Text(const RValue& v)
    {
        if (v.Kind() != VALUE_STRING) return "<kind " + std::to_string(v.Kind()) + ">";
        return v.pRefString && v.pRefString->m_thing ? v.pRefString->m_thing : "";
    }
    // The own cell by name, or null.
    static RValue* Own(QXObjectBase* object, const char* name) { return object->FindValue(name); }

    // Nothing collects here: every object the test made is freed.
    void TearDown() override
    {
        for (RValue& v : m_strings) RELEASE_RValue(&v);
        std::vector<QXObjectBase*> made;
        for (int32_t slot = 0; slot < slotObjects.m_capacity; ++slot) {
            QXObjectBase* object = slotObjects.Get(slot);
            if (!object || m_before.count(object)) continue;
            // Only the kinds the object model makes (not the collector's own containers).
            const int kind = object->m_kind;
            if (kind == OBJECT_KIND_STRUCT || kind == OBJECT_KIND_ACCESSOR || kind == OBJECT_KIND_SCRIPTREF ||
                kind == OBJECT_KIND_PROPERTY || kind == OBJECT_KIND_SHARED_PROTOTYPE)
                made.push_back(object);
        }
        for (QXObjectBase* object : made) ForgetGlobalObject(object);
        for (QXObjectBase* object : made) QXObjectBase::Free(object, false);
        QXJSStandardBuiltInObjectPrototype = nullptr;
        QXJSReferenceErrorPrototype = nullptr;
        g_SubFunctionFormat = m_savedFormat;
        // No variable tables between games: the error path reads their
        // absence, and a later test's game expects it.
        FINALIZE_Code_Variable();
    }

    ScriptErrorLog errors;

private:
    std::vector<RValue> m_strings;
    std::unordered_set<QXObjectBase*> m_before;
    bool m_savedFormat = false;
};
