// The frame profiler: where each frame's time goes, as a tree of timed
// nodes (runtime stages, code objects, built-in functions) with calls and
// microseconds per node, summed over the frames since the last reset. The
// debugger's ping reads (and resets) it in its buffer form; "-profiledump"
// writes the totals as a text table at an interval and at the game's end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vm/ProfileHooks.h"  // bProfile: the current frame is being profiled

// Node kinds: built-in function by index, code object by index, runtime stage.
constexpr int kProfileStage = 6;

// Runtime stages (kind 6).
enum ProfileStage : int {
    kStageHandleCollision = 0,
    kStageCollisionInstance = 1,
    kStageComputeBoundingBox = 2,
    kStagePreciseCollision = 3,
    kStageHandleStep = 4,
    kStageInstanceMovement = 5,
    kStagePhysicsWorldUpdate = 6,
    kStageUpdateActiveLists = 7,
    kStageHandleAlarm = 8,
    kStageHandleMouse = 9,
    kStageHandleOther = 10,
    kStageParticles = 11,
    kStageDrawRoom = 12,
    kStageDrawTheRoom = 13,
    kStageGraphicsFlush = 14,
    kStageSpriteDraw = 15,
    kStageSpriteDrawSimple = 16,
    kStageSoundTick = 17,
    kStageProcessMessages = 18,
    kStageMainloopProcess = 19,
    kStageRoomSpeedSync = 20,
    kStageDoAStep = 21,
    kStageRoundTrip = 22,
    kStageProfileCode = 23,
    kStageTickDebugger = 24,
    kStageStartFrame = 25,
    kStageEndFrame = 26,
    kStageCount = 27,
};
// The stage's name in the dump, without its brackets.
const char* ProfileStageName(int stage);

class CProfiler {
public:
    struct Node {
        uint32_t key = 0;  // kind << 28 | (id & 0x0FFFFFFF)
        uint64_t calls = 0;
        uint64_t total = 0;  // µs
        int32_t firstChild = -1;
        int32_t nextSibling = -1;
    };

    // dumpFile null or empty: no dump; interval in whole seconds.
    void Init(const char* dumpFile, int interval);
    void Enable(bool enabled);
    void Pause(bool paused);
    void BeginFrame();
    void EndFrame();
    void BeginStep();
    void EndStep();
    void Push(int kind, int id);
    void Pop();
    int FindOrCreateNode(int kind, int id);
    // Appends the accumulated data, little-endian, and resets it (not while
    // a frame is open or when no frame was profiled: then only an s32 0).
    void WriteProfileData(std::vector<uint8_t>& out);
    // Writes the text table to the dump file.
    void DumpProfileData();
    // At the game's end: dumps when dumping to a file.
    void ProfileDump();
    void Clean();

    bool Initialised() const { return m_initialised; }
    bool Enabled() const { return m_enabled; }
    const std::vector<Node>& Nodes() const { return m_nodes; }
    const std::string& DumpFileName() const { return m_dumpFile; }

private:
    struct Entry {
        int32_t kind;
        int32_t id;
        int32_t node;
        uint64_t start;
    };
    void ResetTree();
    void ResetTotals();
    void Close();
    std::string EntryName(uint32_t key) const;

    uint64_t m_overhead = 0;
    std::vector<Entry> m_stack;
    std::vector<Node> m_nodes;
    bool m_initialised = false;
    bool m_enabled = false;
    bool m_paused = false;
    bool m_inFrame = false;
    bool m_dumpToFile = false;
    std::string m_dumpFile;
    uint64_t m_lastDump = 0;
    std::vector<const char*> m_codeNames;
    bool m_codeNamesBuilt = false;
    int32_t m_dumpInterval = 0;
    int32_t m_frameCount = 0;
    uint64_t m_frameStart = 0;
    uint64_t m_frameTimeTotal = 0;
    uint64_t m_framePeriodTotal = 0;
    uint64_t m_stepStart = 0;
    uint64_t m_stepTimeTotal = 0;
    uint64_t m_lastStepTime = 0;
    int32_t m_currentNode = 0;
};

extern CProfiler Profiler;
// The profiler's own cost in the previous frame (µs): the frame loop leaves
// it out of the frame time it waits for.
extern uint64_t ProfileCodeTime;

// Hands the interpreter its entry points (push, pop, pause).
void Profiler_ConnectInterpreter();

// Opens a stage node while profiling; closes it when the scope ends.
class ProfileStageScope {
public:
    // open false: the scope stays shut (a test that hands itself on to
    // another, which counts itself).
    explicit ProfileStageScope(int stage, bool open = true) : m_open(open && bProfile)
    {
        if (m_open) [[unlikely]]
            Profiler.Push(kProfileStage, stage);
    }
    ~ProfileStageScope()
    {
        if (m_open && bProfile) [[unlikely]]
            Profiler.Pop();
    }
    ProfileStageScope(const ProfileStageScope&) = delete;
    ProfileStageScope& operator=(const ProfileStageScope&) = delete;

private:
    bool m_open;
};
