// The frame profiler as the interpreter reaches it. The profiler lives above
// the interpreter; it sets bProfile and hands over its entry points at
// start-up. Callers test bProfile before a push and before its pop.
#pragma once

// The current frame is being profiled.
extern bool bProfile;

struct ProfilerHooks {
    void (*push)(int kind, int id) = nullptr;
    void (*pop)() = nullptr;
    void (*pause)(bool paused) = nullptr;
};
extern ProfilerHooks g_ProfilerHooks;
void VM_SetProfilerHooks(const ProfilerHooks& hooks);

// Node kinds: a built-in function by index, a code object by index.
constexpr int kProfileBuiltin = 0;
constexpr int kProfileCode = 1;

inline void Profiler_Push(int kind, int id)
{
    if (g_ProfilerHooks.push) g_ProfilerHooks.push(kind, id);
}
inline void Profiler_Pop()
{
    if (g_ProfilerHooks.pop) g_ProfilerHooks.pop();
}
// A debugger stop holds the game: the profiler stops measuring.
inline void Profiler_PauseForDebugger()
{
    if (g_ProfilerHooks.pause) g_ProfilerHooks.pause(true);
}

// Opens a code or built-in node while profiling and closes it when the scope
// ends, also by an exception.
class ProfileScope {
public:
    ProfileScope(int kind, int id) : m_open(bProfile)
    {
        if (m_open) [[unlikely]]
            Profiler_Push(kind, id);
    }
    ~ProfileScope()
    {
        if (m_open && bProfile) [[unlikely]]
            Profiler_Pop();
    }
    ProfileScope(const ProfileScope&) = delete;
    ProfileScope& operator=(const ProfileScope&) = delete;

private:
    bool m_open;
};
