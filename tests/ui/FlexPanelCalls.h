// Calling the flex-panel functions directly: a fixture that registers them
// and collects their errors and console lines, and readers of the structs
// they hand back (members by name, as text).
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/Console.h"
#include "core/GameFile.h"
#include "core/ObjectBase.h"
#include "core/ValueText.h"
#include "core/VariableSlots.h"
#include "support/BuiltinCaller.h"
#include "ui/FlexPanel.h"
#include "ui/bindings/FlexPanelFunctionFamilies.h"
#include "vm/FunctionTable.h"
#include "vm/StructRuntime.h"
#include "vm/VariableTable.h"

namespace flextest {

using testsupport::Bool;
using testsupport::Num;
using testsupport::Str;
using testsupport::Undef;

inline RValue Node(int32_t handle) { return testsupport::Ref(kFlexPanelNodeRefType, handle); }

// A member slot's name: names made at run time are in the instance name
// list, built-in variables' names in the interpreter's table.
inline std::string SlotName(int slot)
{
    const int i = slot - kFirstGameVariableSlot;
    if (i >= 0 && i < VarNamesInstance.m_used) return VarNamesInstance.m_names[i];
    return Code_Variable_Find_Name(0, slot);
}

// Every member of a struct as name -> kind and text ("number 5", "string 50%").
inline std::map<std::string, std::string> MembersOf(QXObjectBase* object)
{
    std::map<std::string, std::string> out;
    if (!object || !object->m_pVars) return out;
    for (auto& e : *object->m_pVars) {
        if (!e.v || e.v->Kind() == VALUE_UNSET) continue;
        out[SlotName(e.k)] = testsupport::Shown(*e.v);
    }
    return out;
}

class FlexPanelCalls : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitYogaFunctions();
        // Names made at run time are read back as a game of today's format
        // reads them (struct texts name their members).
        m_savedFormat = g_SubFunctionFormat;
        g_SubFunctionFormat = true;
        // Console lines are kept and still reach the error log beneath.
        s_lines = &m_lines;
        m_savedOutput = pOutputFunc;
        s_next = m_savedOutput;
        pOutputFunc = [](const char* text) {
            s_lines->push_back(text);
            if (s_next) s_next(text);
        };
    }
    void TearDown() override
    {
        for (int32_t h : m_made)
            if (YGNodeRef node = FLEXPANEL_Node(h)) FLEXPANEL_Delete_Node(node, false);
        YGConfigSetPointScaleFactor(FLEXPANEL_Config(), 1);
        g_SubFunctionFormat = m_savedFormat;
        pOutputFunc = m_savedOutput;
        s_lines = nullptr;
        FINALIZE_Code_Function();
    }

    // A new node (described when a description is given); its handle, and
    // it is deleted after the test.
    int32_t Make(const char* description = nullptr)
    {
        std::vector<RValue> args;
        if (description) args.push_back(Str(description));
        RValue r = m_calls.Call("flexpanel_create_node", std::move(args));
        EXPECT_EQ(r.Kind(), VALUE_REF);
        const int32_t h = int32_t(r.v64 & 0xFFFFFFFF);
        Track(h);
        return h;
    }
    // Deletes the node (and every handle made since it, its new children) after the test.
    void Track(int32_t h)
    {
        for (int32_t i = h; i < g_flexpanelCount; ++i) m_made.push_back(i);
    }

    RValue Call(const char* name, std::vector<RValue> args) { return m_calls.Call(name, std::move(args)); }
    double Number(const char* name, std::vector<RValue> args) { return m_calls.CallNumber(name, std::move(args)); }
    // The struct a call returns, as its members.
    std::map<std::string, std::string> StructOf(const char* name, std::vector<RValue> args)
    {
        RValue r = m_calls.Call(name, std::move(args));
        std::map<std::string, std::string> members;
        if (r.Kind() == VALUE_OBJECT) members = MembersOf(r.pObj);
        else members["<not a struct>"] = testsupport::Shown(r);
        RELEASE_RValue(&r);
        return members;
    }
    std::map<std::string, std::string> StructOfNode(int32_t h) { return StructOf("flexpanel_node_get_struct", {Node(h)}); }
    // The handle a call returns, -1 for undefined, -2 for anything else.
    int32_t HandleOf(const char* name, std::vector<RValue> args)
    {
        RValue r = m_calls.Call(name, std::move(args));
        if (r.Kind() == VALUE_UNDEFINED) return -1;
        return r.Kind() == VALUE_REF && uint32_t(r.v64 >> 32) == kFlexPanelNodeRefType ? int32_t(r.v64 & 0xFFFFFFFF) : -2;
    }
    std::vector<std::string> Errors() { return m_calls.Errors(); }
    // One error expected: its text.
    std::string OneError()
    {
        std::vector<std::string> e = Errors();
        return e.size() == 1 ? e[0] : "<" + std::to_string(e.size()) + " errors>";
    }

    testsupport::BuiltinCaller m_calls;
    std::vector<std::string> m_lines;
    std::vector<int32_t> m_made;
    static inline std::vector<std::string>* s_lines = nullptr;
    static inline void (*s_next)(const char*) = nullptr;
    void (*m_savedOutput)(const char*) = nullptr;
    bool m_savedFormat = false;
};

} // namespace flextest
