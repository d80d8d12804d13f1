// A synthetic value stack for calling instruction handlers directly: push
// typed items and variables, run one handler word, read back and release the
// item it left. Items are described as text ("double 4", "var int64 7",
// "string abcd") so that tables of cases read plainly.
#pragma once

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/Array.h"
#include "core/Error.h"
#include "core/ProcessExit.h"
#include "core/RValue.h"
#include "core/RefString.h"
#include "core/ScriptErrorLog.h"
#include "vm/Instructions.h"
#include "vm/VM.h"
#include "vm/VariableTable.h"

namespace stackfx {

enum : uint32_t { kDouble = 0, kFloat = 1, kInt32 = 2, kInt64 = 3, kBool = 4, kVariable = 5, kString = 6 };

// Instruction indexes of the handlers under test.
enum : uint32_t {
    OP_CONV = 7, OP_MUL = 8, OP_DIV = 9, OP_REM = 10, OP_MOD = 11, OP_ADD = 12, OP_SUB = 13, OP_AND = 14,
    OP_OR = 15, OP_XOR = 16, OP_NEG = 17, OP_NOT = 18, OP_SHL = 19, OP_SHR = 20, OP_SET = 21,
};

// t1 is the top item's type, t2 the one below it (or the conversion target).
inline uint32_t Word(uint32_t op, uint32_t t1, uint32_t t2 = 0, uint32_t low = 0)
{
    return op << 24 | t2 << 20 | t1 << 16 | (low & 0xFFFF);
}

// One item to push: a typed item or a variable. Strings are made when the
// item is pushed, so an Item can be reused.
struct Item {
    uint32_t type = kDouble;
    uint64_t bits = 0;
    const char* text = nullptr;  // typed string, or a variable that holds one
    RValue var{};
    // A record to push instead of making one (the stack takes one reference).
    RefString* record = nullptr;
};

inline uint64_t BitsOf(double d)
{
    uint64_t b;
    memcpy(&b, &d, 8);
    return b;
}

inline Item D(double d) { return {kDouble, BitsOf(d)}; }
inline Item F(float f)
{
    uint32_t b;
    memcpy(&b, &f, 4);
    return {kFloat, b};
}
inline Item I(int32_t i) { return {kInt32, uint32_t(i)}; }
inline Item L(int64_t l) { return {kInt64, uint64_t(l)}; }
inline Item B(int32_t b) { return {kBool, uint32_t(b)}; }
inline Item S(const char* text) { return {kString, 0, text}; }
inline Item SRecord(RefString* record) { return {kString, 0, nullptr, {}, record}; }
inline Item V(const RValue& v)
{
    Item item;
    item.type = kVariable;
    item.var = v;
    return item;
}
inline Item VK(uint32_t kind, uint64_t payload = 0)
{
    RValue v;
    v.v64 = int64_t(payload);
    v.flags = 0;
    v.kind = kind;
    return V(v);
}
inline Item VD(double d)
{
    RValue v;
    SetReal(&v, d);
    return V(v);
}
inline Item VB(bool b)
{
    RValue v;
    SetBool(&v, b);
    return V(v);
}
inline Item VI(int32_t i)
{
    RValue v;
    SetInt32(&v, i);
    return V(v);
}
inline Item VL(int64_t l)
{
    RValue v;
    SetInt64(&v, l);
    return V(v);
}
inline Item VS(const char* text)
{
    Item item = VK(VALUE_STRING);
    item.text = text;
    return item;
}
inline Item VU() { return VK(VALUE_UNDEFINED); }
inline Item VPtr(uintptr_t address) { return VK(VALUE_PTR, address); }
inline Item VStruct(uintptr_t address) { return VK(VALUE_OBJECT, address); }
// A variable holding array (the stack takes one reference to it).
inline Item VArray(RefDynamicArrayOfRValue* array)
{
    Item item = VK(VALUE_ARRAY);
    item.var.pRefArray = array;
    return item;
}

inline std::string Number(double d)
{
    char buffer[64];
    snprintf(buffer, sizeof buffer, "%.17g", d);
    return buffer;
}

inline const char* KindName(uint32_t kind)
{
    switch (kind) {
    case VALUE_REAL: return "real";
    case VALUE_STRING: return "string";
    case VALUE_ARRAY: return "array";
    case VALUE_PTR: return "ptr";
    case VALUE_UNDEFINED: return "undefined";
    case VALUE_OBJECT: return "struct";
    case VALUE_INT32: return "int32";
    case VALUE_INT64: return "int64";
    case VALUE_BOOL: return "bool";
    default: return "other";
    }
}

inline std::string RecordText(const RefString* r) { return r && r->m_thing ? r->m_thing : ""; }

class VmStack {
public:
    VmStack() { m_exec.codeLength = 1000; }
    ~VmStack() = default;

    void Push(const Item& item)
    {
        switch (item.type) {
        case kDouble:
        case kInt64:
            m_sp -= 8;
            memcpy(m_sp, &item.bits, 8);
            break;
        case kFloat:
        case kInt32:
        case kBool: {
            m_sp -= 4;
            const uint32_t low = uint32_t(item.bits);
            memcpy(m_sp, &low, 4);
            break;
        }
        case kString: {
            RefString* record = item.record ? item.record : RefString_Create(item.text);
            m_sp -= 8;
            memcpy(m_sp, &record, 8);
            break;
        }
        case kVariable: {
            RValue v = item.var;
            if (v.kind == VALUE_STRING && item.text) v.pRefString = RefString_Create(item.text);
            m_sp -= 16;
            memcpy(m_sp, &v, 16);
            break;
        }
        default: break;
        }
    }

    // Runs one handler; a report that leaves it by an exception is noted.
    void Run(VMHandler handler, uint32_t word)
    {
        try {
            m_sp = handler(word, m_sp, nullptr, &m_exec);
        } catch (const RunnerProcessExit&) {
            m_threw = true;
        } catch (const QXQBLException&) {
            m_threw = true;
        }
    }

    // Bytes on the stack.
    size_t Depth() const { return size_t(m_top - m_sp); }
    bool Threw() const { return m_threw; }
    VMExec& Exec() { return m_exec; }
    uint8_t* Top() { return m_sp; }

    // Pops the top item read as the type that form names ("double", "float",
    // "int32", "int64", "bool", "string", "var") and describes it the same
    // way; strings are released.
    std::string Pop(const std::string& form)
    {
        const std::string type = form.substr(0, form.find(' '));
        std::string out = type + " ";
        if (type == "double") {
            double d;
            memcpy(&d, m_sp, 8);
            m_sp += 8;
            return out + Number(d);
        }
        if (type == "float") {
            float f;
            memcpy(&f, m_sp, 4);
            m_sp += 4;
            return out + Number(f);
        }
        if (type == "int32" || type == "bool") {
            int32_t i;
            memcpy(&i, m_sp, 4);
            m_sp += 4;
            return out + std::to_string(i);
        }
        if (type == "int64") {
            int64_t l;
            memcpy(&l, m_sp, 8);
            m_sp += 8;
            return out + std::to_string(l);
        }
        if (type == "string") {
            RefString* r;
            memcpy(&r, m_sp, 8);
            m_sp += 8;
            out += RecordText(r);
            if (r) RefString_Release(r);
            return out;
        }
        RValue v;
        memcpy(&v, m_sp, 16);
        m_sp += 16;
        out += KindName(v.kind);
        switch (v.kind) {
        case VALUE_REAL:
        case VALUE_BOOL: out += " " + Number(v.val); break;
        case VALUE_INT32: out += " " + std::to_string(v.v32); break;
        case VALUE_INT64: out += " " + std::to_string(v.v64); break;
        case VALUE_STRING:
            out += " " + RecordText(v.pRefString);
            RELEASE_RValue(&v);
            break;
        default: break;
        }
        return out;
    }

    // Releases whatever is left, read as the types given top first.
    void Drop(std::initializer_list<const char*> forms)
    {
        for (const char* f : forms) Pop(f);
    }

private:
    alignas(16) uint8_t m_block[512];
    // Four bytes off 8-byte alignment: items are only 4-byte aligned.
    uint8_t* const m_top = m_block + sizeof m_block - 4;
    uint8_t* m_sp = m_top;
    VMExec m_exec;
    bool m_threw = false;
};

// The message of each report (the last line of the shown text).
inline std::vector<std::string> Messages(ScriptErrorLog& log)
{
    std::vector<std::string> out;
    for (const std::string& text : log.Take()) {
        std::string t = text;
        while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
        const size_t cut = t.rfind('\n');
        out.push_back(cut == std::string::npos ? t : t.substr(cut + 1));
    }
    return out;
}

// Error state is reset around every test. Without variable tables a script
// error is shown (and logged) rather than thrown, so a report that returns
// lets the instruction go on: the tests see every report in order.
class InstructionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fSuppressErrors = false;
        g_CodeErrorOccurred = false;
        m_savedVariables = instanceVarLookup;
        instanceVarLookup = nullptr;
    }
    void TearDown() override
    {
        instanceVarLookup = m_savedVariables;
        fSuppressErrors = false;
        g_CodeErrorOccurred = false;
    }

    ScriptErrorLog m_log;

private:
    VariableNameMap* m_savedVariables = nullptr;
};

}
