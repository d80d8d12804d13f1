// The device open as in GfxTest, with the matrix, GPU state and light
// functions registered and called by name as game code calls them.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "GfxFixture.h"
#include "core/Array.h"
#include "support/BuiltinCaller.h"
#include "vm/FunctionRegistrars.h"

class ScriptGfxTest : public GfxTest, protected testsupport::BuiltinCaller {
protected:
    void SetUp() override
    {
        GfxTest::SetUp();
        Init3DFunctions();
    }
    void TearDown() override
    {
        // The cache's reset leaves the blend equations, and a 2D setup the
        // sprite culling: put back what a game starts with.
        g_States.SetRenderState(36, 0);
        g_States.SetRenderState(37, 0);
        g_IgnoreSpriteCull = false;
        FINALIZE_Code_Function();
        GfxTest::TearDown();
    }

    // A result as game code would print it: whole numbers in full, others to 7 digits,
    // arrays as [a,b], anything else by its kind's name. Releases it.
    static std::string Text(RValue v)
    {
        std::string out;
        if (v.Kind() == VALUE_REAL) {
            char buf[32];
            if (v.val == std::floor(v.val) && std::fabs(v.val) < 1e15) std::snprintf(buf, sizeof buf, "%.0f", v.val == 0 ? 0.0 : v.val);
            else std::snprintf(buf, sizeof buf, "%.7g", v.val);
            out = buf;
        } else if (v.Kind() == VALUE_ARRAY) {
            out = "[";
            for (int i = 0; i < v.pRefArray->m_length; ++i) {
                RValue copy;
                SetUndefined(&copy);
                ASSIGN_RValue(&copy, &v.pRefArray->m_pItems[i]);
                out += (i ? "," : "") + Text(copy);
            }
            out += "]";
        } else {
            out = KindName(&v);
        }
        RELEASE_RValue(&v);
        return out;
    }
    std::string CallText(const char* name, std::vector<RValue> args) { return Text(Call(name, std::move(args))); }
};
