// Running code words in memory through the interpreter: a small encoder for
// the instructions the tests use, code objects over those words, scripts by
// id, a thread on which script errors throw (as they do in a running game)
// and a fixture that collects what the consoles print.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/Console.h"
#include "core/Error.h"
#include "core/ErrorRecord.h"
#include "core/RValue.h"
#include "core/RefString.h"
#include "harness/GameHarness.h"
#include "vm/BuiltinVariables.h"
#include "vm/Code.h"
#include "vm/FunctionTable.h"
#include "vm/Interpreter.h"
#include "vm/Script.h"
#include "vm/VM.h"
#include "vm/VMBuffer.h"
#include "vm/VariableTable.h"
#include "vm/VmModule.h"

namespace vmtest {

constexpr uint32_t kOperandFlag = 1u << 30;
constexpr uint32_t kNoIndex = 1u << 31;
constexpr uint32_t kKindInWord = 1u << 29;
constexpr int kLocalSlot = 100000;

enum Cmp : int { LT = 1, LE = 2, EQ = 3, NE = 4, GE = 5, GT = 6 };

inline uint32_t Op(uint32_t op, uint32_t t1 = 0, uint32_t t2 = 0, int32_t low = 0)
{
    return op << 24 | t2 << 20 | t1 << 16 | (uint32_t(low) & 0xFFFF);
}

// Code words, appended instruction by instruction. Branch targets are word
// positions (Here()); Patch fixes a forward branch once its target is known.
struct Asm {
    std::vector<uint32_t> w;

    size_t Here() const { return w.size(); }
    Asm& Word(uint32_t word)
    {
        w.push_back(word);
        return *this;
    }
    Asm& PushI(int32_t v) { return Word(Op(4, 15, 0, v)); }
    Asm& ConvIV() { return Word(Op(7, 2, 5)); }
    // An int32 variable holding v.
    Asm& Int(int32_t v) { return PushI(v).ConvIV(); }
    Asm& PushD(double d)
    {
        uint32_t parts[2];
        memcpy(parts, &d, 8);
        return Word(kOperandFlag | Op(0, 0)).Word(parts[0]).Word(parts[1]);
    }
    Asm& ConvDV() { return Word(Op(7, 0, 5)); }
    // A number variable holding d.
    Asm& Number(double d) { return PushD(d).ConvDV(); }
    // argumentN of the running call.
    Asm& Arg(int n)
    {
        return Word(kOperandFlag | Op(0, 5, 0, -15)).Word(uint32_t(nStartGlobalVariables + 2 + n) | kNoIndex | kKindInWord);
    }
    Asm& PopLocal(int slot = kLocalSlot)
    {
        return Word(kOperandFlag | Op(5, 5, 5, -7)).Word(uint32_t(slot) | kNoIndex | kKindInWord);
    }
    Asm& PushLocal(int slot = kLocalSlot) { return Word(kOperandFlag | Op(1, 5)).Word(uint32_t(slot)); }
    Asm& Call(int32_t index, int argc) { return Word(kOperandFlag | Op(25, 2, 0, argc)).Word(uint32_t(index)); }
    Asm& CallScript(int id, int argc) { return Call(kScriptCallIndexBase + id, argc); }
    Asm& CallValue(int argc) { return Word(Op(25, 5, 0, argc)); }
    Asm& Ret(uint32_t type = 5) { return Word(Op(28, type)); }
    Asm& Exit() { return Word(Op(29)); }
    Asm& PopNull(uint32_t type = 5) { return Word(Op(30, type)); }
    Asm& Add() { return Word(Op(12, 5, 5)); }
    Asm& Sub() { return Word(Op(13, 5, 5)); }
    Asm& Compare(Cmp kind) { return Word(Op(21, 5, 5, kind << 8)); }
    Asm& Branch(uint32_t op, size_t target)
    {
        const int32_t offset = int32_t(target) - int32_t(Here());
        return Word(op << 24 | (uint32_t(offset) & 0x7FFFFF));
    }
    Asm& B(size_t target) { return Branch(22, target); }
    Asm& BT(size_t target) { return Branch(23, target); }
    Asm& BF(size_t target) { return Branch(24, target); }
    void Patch(size_t at, size_t target)
    {
        const int32_t offset = int32_t(target) - int32_t(at);
        w[at] = (w[at] & 0xFF800000u) | (uint32_t(offset) & 0x7FFFFF);
    }
};

// A code object over words in memory.
class TestCode {
public:
    TestCode(std::vector<uint32_t> words, const char* name, int args = 0, int locals = 0)
        : m_words(std::move(words)), m_code(0x7FFFFFFF, false)
    {
        auto* buffer = new VMBuffer();
        buffer->m_pBuffer = reinterpret_cast<uint8_t*>(m_words.data());
        buffer->m_size = int32_t(m_words.size() * 4);
        buffer->m_numLocalVarsUsed = locals;
        buffer->m_borrowsWords = true;
        m_code.m_pVM = buffer;
        m_code.m_pName = name;
        m_code.m_argumentCount = args;
        m_code.m_localCount = locals;
    }
    TestCode(const Asm& a, const char* name, int args = 0, int locals = 0) : TestCode(a.w, name, args, locals) {}
    CCode* code() { return &m_code; }
    CCode* operator->() { return &m_code; }

private:
    std::vector<uint32_t> m_words;
    CCode m_code;
};

inline RValue Num(double d)
{
    RValue v;
    SetReal(&v, d);
    return v;
}
inline RValue Undef()
{
    RValue v;
    SetUndefined(&v);
    return v;
}
inline RValue Str(const char* text)
{
    RValue v;
    v.pRefString = RefString_Create(text);
    v.flags = 0;
    v.kind = VALUE_STRING;
    return v;
}

// Readable form of a result for comparisons.
inline std::string Show(const RValue& v)
{
    switch (v.Kind()) {
    case VALUE_REAL: return "real " + std::to_string(int64_t(v.val));
    case VALUE_INT32: return "int32 " + std::to_string(v.v32);
    case VALUE_INT64: return "int64 " + std::to_string(v.v64);
    case VALUE_BOOL: return v.val != 0 ? "bool true" : "bool false";
    case VALUE_UNDEFINED: return "undefined";
    case VALUE_UNSET: return "unset";
    case VALUE_STRING: return std::string("string ") + (v.pRefString && v.pRefString->m_thing ? v.pRefString->m_thing : "");
    default: return "kind " + std::to_string(v.Kind());
    }
}

// Script errors are thrown only on the runner's main thread, the thread
// that started a game. Tests that run code do so on this thread (it starts
// an empty game once), so the test program's own thread stays what other
// tests expect: not the runner's main thread.
class ScriptThread {
public:
    // Runs body on the thread and waits for it.
    static void Run(const std::function<void()>& body)
    {
        static ScriptThread thread;
        thread.Post(body);
    }

private:
    ScriptThread() : m_thread([this] { Loop(); })
    {
        Post([] {
            solvane::harness::RunOptions options;
            options.frames = 0;
            solvane::harness::RunGameBytes({}, options);
        });
    }
    ~ScriptThread()
    {
        Post(nullptr);
        m_thread.join();
    }

    void Post(const std::function<void()>& task)
    {
        std::unique_lock<std::mutex> hold(m_lock);
        m_task = task;
        m_pending = true;
        m_wake.notify_all();
        m_wake.wait(hold, [this] { return !m_pending; });
    }

    void Loop()
    {
        for (;;) {
            std::unique_lock<std::mutex> hold(m_lock);
            m_wake.wait(hold, [this] { return m_pending; });
            std::function<void()> task = m_task;
            hold.unlock();
            if (task) {
                try {
                    task();
                } catch (const std::exception& e) {
                    ADD_FAILURE() << "exception on the script thread: " << e.what();
                } catch (const QXQBLException& e) {
                    ADD_FAILURE() << "script error on the script thread: " << e.what();
                } catch (...) {
                    ADD_FAILURE() << "exception on the script thread";
                }
            }
            hold.lock();
            m_pending = false;
            m_wake.notify_all();
            if (!task) return;
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::function<void()> m_task;
    bool m_pending = false;
    std::thread m_thread;
};

inline void RunOnScriptThread(const std::function<void()>& body) { ScriptThread::Run(body); }

// Runs the game of a description for one frame on the script thread.
inline solvane::harness::RunResult RunGameOneFrame(const char* description)
{
    solvane::harness::RunResult run;
    RunOnScriptThread([&] {
        solvane::harness::RunOptions options;
        options.frames = 1;
        run = solvane::harness::RunDescription(description, options);
    });
    return run;
}

// Up to count log lines from index first on, without their trailing newlines.
inline std::vector<std::string> PrintedLines(const solvane::harness::RunResult& run, int first, size_t count)
{
    std::vector<std::string> printed;
    for (size_t i = size_t(first); i < run.lines.size() && printed.size() < count; ++i) {
        std::string line = run.lines[i];
        while (!line.empty() && line.back() == '\n') line.pop_back();
        printed.push_back(line);
    }
    return printed;
}

class VmTest : public ::testing::Test {
protected:
    // The thread's start-up game runs before any test sets up its state.
    static void SetUpTestSuite() { RunOnScriptThread([] {}); }

    void SetUp() override
    {
        Code_Variable_Init(0, 0, 0);
        m_savedNoWindow = fNoErrorWindow;
        fNoErrorWindow = true;
        g_ErrorAborted = false;
        g_CodeErrorOccurred = false;
        s_lines = &m_lines;
        m_savedOutput = pOutputFunc;
        pOutputFunc = [](const char* text) { s_lines->push_back(text); };
    }
    void TearDown() override
    {
        pOutputFunc = m_savedOutput;
        s_lines = nullptr;
        for (int id = 0; id < 8; ++id) Script_RegisterForTests(id, nullptr);
        FINALIZE_Code_Function();
        FINALIZE_Code_Variable();
        fNoErrorWindow = m_savedNoWindow;
        fSuppressErrors = false;
        EXPECT_EQ(pCurrentExec, nullptr) << "an activation was left linked";
    }

    // Makes the code callable as script id.
    CScript* Script(int id, TestCode& code, const char* name)
    {
        m_scripts.push_back(std::make_unique<CScript>());
        CScript* script = m_scripts.back().get();
        script->m_pCode = code.code();
        script->m_pName = name;
        Script_RegisterForTests(id, script);
        return script;
    }

    // Runs code with the arguments; the result starts unset.
    RValue Run(TestCode& code, std::vector<RValue> args = {})
    {
        RValue result;
        result.v64 = 0;
        result.flags = 0;
        result.kind = VALUE_UNSET;
        VM::Exec(code.code(), nullptr, nullptr, &result, nullptr, int(args.size()), args.empty() ? nullptr : args.data(),
                 0, nullptr);
        return result;
    }

    // Runs code that must raise a script error and answers its texts.
    QXErrorRecord RunFailing(TestCode& code, std::vector<RValue> args = {})
    {
        try {
            RValue r = Run(code, std::move(args));
            RELEASE_RValue(&r);
        } catch (const QXQBLException& e) {
            if (e.Error()) return *e.Error();
            ADD_FAILURE() << "a thrown value, not an error";
            return {};
        }
        ADD_FAILURE() << "no error was raised";
        return {};
    }

    std::string Printed() const
    {
        std::string all;
        for (const std::string& line : m_lines) all += line;
        return all;
    }

    std::vector<std::string> m_lines;
    std::vector<std::unique_ptr<CScript>> m_scripts;

private:
    inline static std::vector<std::string>* s_lines = nullptr;
    void (*m_savedOutput)(const char*) = nullptr;
    bool m_savedNoWindow = false;
};

} // namespace vmtest
