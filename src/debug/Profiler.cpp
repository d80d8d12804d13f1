/*
 * Builds a call tree of timed nodes while frames run, then hands the sums out as a binary buffer
 * or a text table. BeginFrame decides through bProfile whether the frame is profiled; Push
 * descends to a child of the current node, and Close adds the elapsed time and returns to the
 * parent. Times are measured on a clock from which m_overhead, the cost of the pushes themselves,
 * is subtracted. Tree and totals grow over many frames until WriteProfileData resets them; a text
 * dump leaves them running. Init must come before any push, since it creates the root node.
 */
#include "debug/Profiler.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "core/Console.h"
#include "core/GameFile.h"
#include "core/LoadSave.h"
#include "core/Timing.h"
#include "vm/Code.h"
#include "vm/FunctionTable.h"

CProfiler Profiler;
uint64_t ProfileCodeTime = 0;

namespace {

// Indexed by ProfileStage, so the order must follow the enum. A name too many fails to compile,
// but a name too few leaves a null at the end.
constexpr const char* kStageNames[kStageCount] = {
    "HandleCollision",  "Collision_Instance",       "Compute_BoundingBox", "PreciseCollision", "HandleStep",
    "HandleInstanceMovement", "PhysicsWorldUpdate", "UpdateActiveLists",   "HandleAlarm",      "HandleMouse",
    "HandleOther",      "ParticleSystem_UpdateAll", "DrawRoom",            "DrawTheRoom",      "GraphicsFlush",
    "SpriteDraw",       "SpriteDrawSimple",         "SoundTick",           "ProcessMessages",  "Mainloop_Process",
    "RoomSpeedSync",    "DoAStep",                  "RoundTrip",           "ProfileCode",      "TickDebugger",
    "Start_Frame",      "End_Frame",
};

constexpr const char* kPlatformNames[] = {
    "Win32", "MacOSX", "PSP",    "iOS",     "Android", "Symbian", "Linux",  "WindowsPhone", "Tizen",       "Windows8Native",
    "WiiU",  "3DS",    "PSVita", "BB10",    "PS4",     "XboxOne", "PS3",    "Xbox360",      "Windows UWP",
};
// The platform id game code reads as os_type.
constexpr int kThisPlatform = 3;

constexpr size_t kStackGrowth = 10;
constexpr size_t kFirstNodeCapacity = 128;
constexpr int kLineLimit = 1021;

uint64_t Now() { return uint64_t(Timing_Time()); }

// The kind takes the top 4 bits and the id the low 28: stage kind 6 with id 21 gives 0x60000015.
// The mask keeps a negative id from spilling into the kind.
uint32_t KeyOf(int kind, int id) { return uint32_t(kind) << 28 | (uint32_t(id) & 0x0FFFFFFFu); }

template <typename T>
void Append(std::vector<uint8_t>& out, T value)
{
    uint8_t bytes[sizeof(T)];
    memcpy(bytes, &value, sizeof(T));
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

void Line(FILE* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Line(FILE* file, const char* format, ...)
{
    // Room for 1021 characters and the terminator; vsnprintf cuts a longer line, and the newline
    // is written separately, so it survives the cut.
    char text[kLineLimit + 1];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    fputs(text, file);
    fputc('\n', file);
}

void ProfilerPush(int kind, int id) { Profiler.Push(kind, id); }
void ProfilerPop() { Profiler.Pop(); }
void ProfilerPause(bool paused) { Profiler.Pause(paused); }

} // namespace

const char* ProfileStageName(int stage) { return stage >= 0 && stage < kStageCount ? kStageNames[stage] : nullptr; }

void Profiler_ConnectInterpreter() { VM_SetProfilerHooks({ProfilerPush, ProfilerPop, ProfilerPause}); }

// Node 0 is the root, with no timing of its own, so that m_currentNode = 0 is valid with an empty
// stack. The stack goes too, because its entries hold indices into the old tree.
void CProfiler::ResetTree()
{
    m_nodes.clear();
    if (m_nodes.capacity() < kFirstNodeCapacity) m_nodes.reserve(kFirstNodeCapacity);
    m_nodes.push_back(Node{});
    m_stack.clear();
    m_currentNode = 0;
}

void CProfiler::ResetTotals()
{
    m_frameCount = 0;
    m_frameTimeTotal = m_framePeriodTotal = m_stepTimeTotal = 0;
}

void CProfiler::Init(const char* dumpFile, int interval)
{
    m_initialised = true;
    m_enabled = m_paused = m_inFrame = false;
    m_dumpToFile = dumpFile && *dumpFile;
    ResetTotals();
    m_overhead = m_lastDump = m_frameStart = m_stepStart = m_lastStepTime = 0;
    // The product interval * 1,000,000 must fit in 32 bits.
    m_dumpInterval = std::clamp(interval, 0, 2147);
    m_stack.clear();
    m_stack.reserve(kStackGrowth);
    ResetTree();
    m_codeNames.clear();
    m_codeNamesBuilt = false;
    bProfile = false;
    m_dumpFile.clear();
    if (m_dumpToFile) {
        m_enabled = true;
        // A name with a slash is used as it stands; a bare name is resolved to a save file path.
        // If that fails, m_dumpFile stays empty and ProfileDump does nothing.
        if (strchr(dumpFile, '/')) {
            m_dumpFile = dumpFile;
        } else {
            char path[1024];
            if (LoadSave::_GetSaveFileName(path, sizeof path, dumpFile) == 0 && path[0]) m_dumpFile = path;
        }
    }
}

// Switching off takes effect at once, but switching on waits for the next BeginFrame, which alone
// sets bProfile. A frame is thus never profiled from its middle.
void CProfiler::Enable(bool enabled)
{
    m_enabled = enabled;
    if (!enabled) bProfile = false;
}

void CProfiler::Pause(bool paused)
{
    m_paused = paused;
    if (paused) bProfile = false;
}

// Searches only the current node's children, so the same key under two parents gets two nodes.
// Links are indices rather than pointers because growing m_nodes moves the nodes.
int CProfiler::FindOrCreateNode(int kind, int id)
{
    const uint32_t key = KeyOf(kind, id);
    int32_t last = -1;
    for (int32_t n = m_nodes[size_t(m_currentNode)].firstChild; n >= 0; n = m_nodes[size_t(n)].nextSibling) {
        if (m_nodes[size_t(n)].key == key) return n;
        last = n;
    }
    if (m_nodes.size() + 1 >= m_nodes.capacity()) m_nodes.reserve(m_nodes.capacity() * 2);
    const int32_t created = int32_t(m_nodes.size());
    Node node;
    node.key = key;
    m_nodes.push_back(node);
    if (last < 0)
        m_nodes[size_t(m_currentNode)].firstChild = created;
    else
        m_nodes[size_t(last)].nextSibling = created;
    return created;
}

void CProfiler::Push(int kind, int id)
{
    if (!m_initialised) return;
    const uint64_t t0 = Now();
    const int n = FindOrCreateNode(kind, id);
    m_currentNode = n;
    if (m_stack.size() == m_stack.capacity()) m_stack.reserve(m_stack.capacity() + kStackGrowth);
    // The start is stored with the overhead so far taken off, and this push's own cost is added
    // afterwards. With overhead 50 and t0 1000 the start is 950; if the push takes 5 and the node
    // closes at 1205, Close counts 1205 - 55 - 950 = 200.
    m_stack.push_back(Entry{kind, id, n, t0 - m_overhead});
    m_overhead += Now() - t0;
}

// Needs a non-empty stack, which both callers check. The time includes that of child nodes, so the
// totals of a parent and its children overlap.
void CProfiler::Close()
{
    const Entry& top = m_stack.back();
    Node& node = m_nodes[size_t(top.node)];
    node.calls += 1;
    node.total += Now() - m_overhead - top.start;
    m_stack.pop_back();
    m_currentNode = m_stack.empty() ? 0 : m_stack.back().node;
}

void CProfiler::Pop()
{
    // A pop without its push (the frame was emptied since) closes nothing.
    if (m_stack.empty()) return;
    Close();
}

// Must be paired with EndStep inside one frame: both readings subtract m_overhead, which
// BeginFrame sets back to zero.
void CProfiler::BeginStep()
{
    m_stepStart = Now() - m_overhead;
    m_lastStepTime = 0;
    Push(kProfileStage, kStageDoAStep);
}

void CProfiler::EndStep()
{
    if (!m_stack.empty()) Close();
    m_lastStepTime = Now() - m_overhead - m_stepStart;
    m_stepTimeTotal += m_lastStepTime;
}

void CProfiler::BeginFrame()
{
    if (!m_initialised || !m_enabled) {
        bProfile = false;
        // Zero marks a break, so the first frame after a pause does not add the whole gap to
        // m_framePeriodTotal.
        m_frameStart = 0;
        return;
    }
    bProfile = !m_paused;
    if (m_paused) {
        m_frameStart = 0;
        return;
    }
    m_inFrame = true;
    // The last frame's overhead has to be published before it is cleared for the new one.
    ProfileCodeTime = m_overhead;
    m_overhead = 0;
    // Entries still open from an earlier frame are dropped without adding a call or any time.
    m_stack.clear();
    m_currentNode = 0;
    const uint64_t t = Now();
    if (m_frameStart != 0) m_framePeriodTotal += t - m_frameStart;
    m_frameStart = t;
}

void CProfiler::EndFrame()
{
    // Cleared before the bProfile test, so that a frame paused or disabled midway does not block
    // WriteProfileData afterwards. Such a frame adds nothing to the frame count or frame time.
    m_inFrame = false;
    if (!bProfile) return;
    m_frameCount += 1;
    const uint64_t t = Now();
    m_frameTimeTotal += t - m_overhead - m_frameStart;
    if (m_dumpToFile && m_dumpInterval > 0) {
        // The first profiled frame only starts the interval. With an interval of 5, the dump comes
        // at the first frame end more than 5,000,000 µs later; an interval of 0 leaves only the
        // dump from ProfileDump.
        if (m_lastDump == 0) m_lastDump = t;
        if (t - m_lastDump > uint64_t(m_dumpInterval) * 1000000u) {
            DumpProfileData();
            m_lastDump = t;
        }
    }
}

void CProfiler::WriteProfileData(std::vector<uint8_t>& out)
{
    if (m_inFrame || m_frameCount == 0) {
        Append<int32_t>(out, 0);
        return;
    }
    Append<int32_t>(out, m_frameCount);
    Append<float>(out, float(double(m_frameTimeTotal) / 1000.0));
    Append<float>(out, float(double(m_stepTimeTotal) / 1000.0));
    Append<float>(out, float(double(m_framePeriodTotal) / 1000.0));
    Append<int32_t>(out, int32_t(m_nodes.size()));
    // A tree holding just the root sends its node count of 1 and stops, without node records or
    // the closing zero.
    if (m_nodes.size() >= 2) {
        for (const Node& node : m_nodes) {
            // The key is repacked in decimal: kind 6, id 21 becomes 600021. Calls and total are
            // 64-bit in the node, but only their low 32 bits are sent.
            Append<uint32_t>(out, (node.key >> 28) * 100000u + (node.key & 0x0FFFFFFFu));
            Append<uint32_t>(out, uint32_t(node.calls));
            Append<uint32_t>(out, uint32_t(node.total));
            Append<int32_t>(out, node.firstChild);
            Append<int32_t>(out, node.nextSibling);
        }
        Append<uint32_t>(out, 0);
    }
    // The reset also empties the stack; a later Pop for an entry lost here finds nothing and
    // returns.
    ResetTotals();
    ResetTree();
}

std::string CProfiler::EntryName(uint32_t key) const
{
    const int kind = int(key >> 28);
    const int id = int(key & 0x0FFFFFFFu);
    switch (kind) {
    case kProfileCode:
        if (size_t(id) < m_codeNames.size() && m_codeNames[size_t(id)]) return m_codeNames[size_t(id)];
        return "<?>";
    case kProfileStage:
        if (const char* name = ProfileStageName(id)) return std::string("[") + name + "]";
        return "<?>";
    case kProfileBuiltin:
        if (id < g_FunctionCount && g_pFunctions[id].f_name) return g_pFunctions[id].f_name;
        return "<?>";
    default:
        return "<?>";
    }
}

void CProfiler::DumpProfileData()
{
    // Mode "w" replaces the previous table, and as the totals are not reset, each dump covers
    // everything since the last reset.
    FILE* file = m_dumpFile.empty() ? nullptr : fopen(m_dumpFile.c_str(), "w");
    DebugConsoleOutput("Dumping profile data to %s\n", m_dumpFile.c_str());
    if (!file) {
        DebugConsoleOutput("...FAILED to open file\n");
        return;
    }
    // The names are gathered once and kept as pointers into the code entries, not as copies.
    if (!m_codeNamesBuilt) {
        m_codeNamesBuilt = true;
        // One slot per code entry of the game file; code objects outside
        // them (made at run time) print as unknown.
        m_codeNames.assign(g_CodeCount, nullptr);
        for (const CCode* code = pFirstCode; code; code = code->m_pNext)
            if (code->m_index >= 0 && uint32_t(code->m_index) < g_CodeCount && code->m_pName)
                m_codeNames[size_t(code->m_index)] = code->m_pName;
    }
    struct Merged {
        uint32_t key;
        uint64_t calls;
        uint64_t total;
    };
    std::vector<Merged> merged;
    // Starts past the root and joins nodes with equal keys: a script costing 300 µs under one
    // caller and 200 µs under another becomes one row of 500.
    for (size_t i = 1; i < m_nodes.size(); ++i) {
        const Node& node = m_nodes[i];
        auto found = std::find_if(merged.begin(), merged.end(), [&](const Merged& m) { return m.key == node.key; });
        if (found == merged.end())
            merged.push_back({node.key, node.calls, node.total});
        else
            found->calls += node.calls, found->total += node.total;
    }
    std::stable_sort(merged.begin(), merged.end(), [](const Merged& a, const Merged& b) { return a.total > b.total; });

    const char* platform = kThisPlatform < int(std::size(kPlatformNames)) ? kPlatformNames[kThisPlatform] : "?";
    const float frames = float(m_frameCount);
    // The newline in the format comes on top of the one Line adds, leaving a blank line under the
    // title.
    Line(file, "%s (%s)\n", g_GameName.c_str(), platform);
    Line(file, "%-30s %d", "Frame Count:", m_frameCount);
    Line(file, "%-30s %d", "Frame total ms:", int(m_frameTimeTotal / 1000));
    Line(file, "%-30s %.2f", "Average frame time(ms):", double(float(m_frameTimeTotal) * 0.001f / frames));
    Line(file, "%-30s %.2f", "Average step time(ms):", double(float(m_stepTimeTotal) * 0.001f / frames));
    Line(file, "%s", "");
    Line(file, "%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
    for (const Merged& m : merged) {
        const float total = float(m.total);
        const float calls = float(m.calls);
        // For 6000 µs in 30 calls over 10 frames this prints 0.600 ms per frame, 0.200 ms per call
        // and 3.000 calls per frame.
        Line(file, "%-50s %-12.3f %-12.3f %.3f", EntryName(m.key).c_str(), double(total / frames * 0.001f),
             double(total / calls * 0.001f), double(calls / frames));
    }
    fclose(file);
}

// Has to run before Clean, which discards both the file name and the nodes.
void CProfiler::ProfileDump()
{
    if (m_initialised && m_dumpToFile && !m_dumpFile.empty()) DumpProfileData();
}

// Leaves m_nodes without even a root, so m_initialised must be false to keep Push out until Init
// builds the tree again.
void CProfiler::Clean()
{
    if (!m_initialised) return;
    m_initialised = m_enabled = false;
    bProfile = false;
    m_stack = {};
    m_nodes = {};
    m_codeNames = {};
    m_codeNamesBuilt = false;
    m_dumpFile.clear();
}
