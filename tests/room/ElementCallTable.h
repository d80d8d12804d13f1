// Tables of element-function calls made on a running packed game: each row
// is a call written as a script would write it, the value it answers, the
// error it raises and how the elements of the running room change. After
// every row the whole state of the family's elements is compared, so a
// call that touches anything it should not is caught as well.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/RValue.h"
#include "core/RunGlobals.h"
#include "harness/GameHarness.h"
#include "room/Layer.h"
#include "room/LayerElements.h"
#include "room/Room.h"
#include "support/BuiltinCaller.h"

namespace elementcalls {

using Fields = std::map<std::string, std::string>;

struct Row {
    // `name(arg, ...)`, optionally `$label = ` first to name the element
    // whose id the call answers. Arguments: numbers, 'text', true, false,
    // undefined, $label (that element's id), ref:TYPE:INDEX (TYPE one of
    // sprite, font, sequence, layer).
    std::string call;
    // The answer as a game shows it: its kind and text ("number -1").
    std::string result;
    // The error raised, or "".
    std::string error = "";
    // The change to the elements: "" none; "$a.alpha=0.5 $a.visible=0"
    // fields changed; "+$a" a new element with the family's defaults and
    // any "$a.field=value" listed after it; "-$a" gone.
    std::string change = "";
};

// A number as the dumps write it.
inline std::string Fmt(double d)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.10g", d);
    return buf;
}

struct Family {
    int32_t kind;
    // The fields of one element of the family.
    std::function<Fields(CLayerElementBase*)> fields;
    // The fields of an element the family creates.
    Fields defaults;
};

class TableRun {
public:
    explicit TableRun(const Family& family) : m_family(family) {}

    // Labels every element of the running room by its name ("$name"), or
    // by its id ("$#id") when it has none; the state now is the one expected.
    void Start()
    {
        if (g_RunningRoom)
            for (CLayer* l = g_RunningRoom->m_layers.m_pFirst; l; l = l->m_next)
                for (CLayerElementBase* e = l->m_elements.m_pFirst; e; e = e->m_next) Label(e);
        m_expected = Dump();
    }

    void Run(const std::vector<Row>& rows)
    {
        for (const Row& row : rows) RunRow(row);
    }

    // The state as it is now (after a frame, say) becomes the expected one
    // once `change` is applied to the one expected so far.
    void Expect(const std::string& change, const std::string& why)
    {
        Apply(change);
        EXPECT_EQ(Text(Dump()), Text(m_expected)) << why;
        m_expected = Dump();
    }

    int32_t Id(const std::string& label) const
    {
        auto it = m_ids.find(label);
        return it == m_ids.end() ? -12345 : it->second;
    }

private:
    // Every element of the family in the running room, labelled.
    Fields Dump()
    {
        Fields all;
        if (!g_RunningRoom) return all;
        for (CLayer* l = g_RunningRoom->m_layers.m_pFirst; l; l = l->m_next)
            for (CLayerElementBase* e = l->m_elements.m_pFirst; e; e = e->m_next) {
                if ((e->m_type & 0xFFFF) != m_family.kind) continue;
                const std::string label = Label(e);
                Fields f = m_family.fields(e);
                f["layer"] = l->m_name ? l->m_name : "?";
                f["pending"] = (e->m_type & kElementPendingRemoval) ? "1" : "0";
                for (auto& [k, v] : f) all[label + "." + k] = v;
            }
        return all;
    }

    std::string Label(CLayerElementBase* e)
    {
        for (auto& [label, id] : m_ids)
            if (id == e->m_id) return label;
        const std::string label = e->m_name ? "$" + std::string(e->m_name) : "$#" + std::to_string(e->m_id);
        m_ids[label] = e->m_id;
        return label;
    }

    static std::string Text(const Fields& f)
    {
        std::string out;
        for (auto& [k, v] : f) out += k + "=" + v + "\n";
        return out;
    }

    void Apply(const std::string& change)
    {
        std::istringstream in(change);
        std::string word;
        while (in >> word) {
            if (word[0] == '+') {
                const std::string label = word.substr(1);
                for (auto& [k, v] : m_family.defaults) m_expected[label + "." + k] = v;
                m_expected[label + ".pending"] = "0";
            } else if (word[0] == '-') {
                const std::string prefix = word.substr(1) + ".";
                for (auto it = m_expected.begin(); it != m_expected.end();)
                    it = it->first.rfind(prefix, 0) == 0 ? m_expected.erase(it) : std::next(it);
            } else {
                const size_t eq = word.find('=');
                m_expected[word.substr(0, eq)] = word.substr(eq + 1);
            }
        }
    }

    // The text with each "$label" replaced by that element's id.
    std::string WithIds(const std::string& text) const
    {
        std::string out;
        for (size_t i = 0; i < text.size();) {
            if (text[i] != '$') {
                out += text[i++];
                continue;
            }
            size_t end = i + 1;
            while (end < text.size() && (isalnum((unsigned char)text[end]) || text[end] == '#' || text[end] == '_')) ++end;
            out += std::to_string(Id(text.substr(i, end - i)));
            i = end;
        }
        return out;
    }

    RValue Arg(const std::string& a)
    {
        using namespace testsupport;
        if (a.size() >= 2 && a.front() == '\'') return Str(a.substr(1, a.size() - 2));
        if (a == "true" || a == "false") return Bool(a == "true");
        if (a == "undefined") return Undef();
        if (a[0] == '$') return Num(Id(a));
        if (a.rfind("ref:", 0) == 0) {
            const size_t colon = a.find(':', 4);
            const std::string type = a.substr(4, colon - 4);
            const uint32_t t = type == "sprite"     ? 0x1000001u
                               : type == "font"     ? 0x1000006u
                               : type == "sequence" ? 0x1000009u
                                                    : 0x8000006u;
            return Ref(t, std::stoi(a.substr(colon + 1)));
        }
        return Num(std::stod(a));
    }

    void RunRow(const Row& row)
    {
        std::string call = row.call, label;
        if (call[0] == '$') {
            const size_t eq = call.find(" = ");
            label = call.substr(0, eq);
            call = call.substr(eq + 3);
        }
        const size_t open = call.find('(');
        const std::string name = call.substr(0, open);
        std::vector<RValue> args;
        std::string inner = call.substr(open + 1, call.rfind(')') - open - 1);
        // Arguments split at ", " outside quotes.
        std::string current;
        bool quoted = false;
        for (size_t i = 0; i < inner.size(); ++i) {
            if (inner[i] == '\'') quoted = !quoted;
            if (!quoted && inner.compare(i, 2, ", ") == 0) {
                args.push_back(Arg(current));
                current.clear();
                ++i;
                continue;
            }
            current += inner[i];
        }
        if (!current.empty()) args.push_back(Arg(current));

        RValue result = m_caller.Call(name.c_str(), std::move(args));
        const std::string shown = testsupport::Shown(result);
        if (!label.empty() && result.Kind() == VALUE_REAL) m_ids[label] = int32_t(result.val);
        RELEASE_RValue(&result);
        std::string errors;
        // The rows leave out the newline that closes some texts.
        for (const std::string& e : m_caller.Errors())
            errors += !e.empty() && e.back() == '\n' ? e.substr(0, e.size() - 1) : e;
        EXPECT_EQ(shown, WithIds(row.result)) << row.call;
        EXPECT_EQ(errors, row.error) << row.call;
        Expect(row.change, row.call);
    }

    Family m_family;
    testsupport::BuiltinCaller m_caller;
    Fields m_expected;
    std::map<std::string, int32_t> m_ids;
};

// Runs the game; `tick(frame, run)` is called after each frame while the
// room is alive. Answers the run's result.
inline solvane::harness::RunResult RunGame(const std::string& game, int frames,
                                           const std::function<void(int64_t)>& tick)
{
    solvane::harness::RunOptions options;
    options.frames = frames;
    options.afterTick = tick;
    return solvane::harness::RunDescription(game, options);
}

} // namespace elementcalls
