// debug_event: memory and resource reports, a listing of the room's
// instances, and the switches that change how the interpreter, the
// collector and warnings behave while a game is debugged.
#include "lib/DebugFunctions.h"

#include <cstring>

#include "core/CollectorState.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/GameFile.h"
#include "core/MemoryManager.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "core/RunGlobals.h"
#include "core/RunSwitches.h"
#include "data/BufferTable.h"
#include "data/DsTable.h"
#include "debug/GraphicsPerf.h"
#include "debug/DebugCollectors.h"
#include "gfx/Surface.h"
#include "object/Instance.h"
#include "object/MotionPlanningGrid.h"
#include "object/Object.h"
#include "object/PathTable.h"
#include "room/Room.h"
#include "room/RoomTable.h"
#include "sequence/TimeLine.h"
#include "sequence/TimeSourceModule.h"
#include "sprite/FontTable.h"
#include "sprite/SpriteTable.h"
#include "vm/ArgumentReaders.h"
#include "vm/StructRuntime.h"
#include "vm/VM.h"
#include "vm/VmNeighbourState.h"

namespace {

// Stores the number as a 32-bit integer rather than a real; AddMemoryFigure is the 64-bit
// counterpart.
void AddInteger(QXObjectBase* result, const char* name, int32_t value)
{
    RValue v;
    SetInt32(&v, value);
    result->Add(name, v, 0);
}

// Occupied slots, the highest occupied slot (-1: none) and the slots allocated.
struct TableCount {
    int32_t count = 0;
    int32_t highest = -1;
    int32_t allocated = 0;
};

// Count and highest slot come from one call on the table, and the capacity is reported as the
// allocated size.
TableCount DsCount(DsClass cls)
{
    const DsSlotTable& table = DsTableOf(cls);
    TableCount c;
    c.count = table.CountLive(&c.highest);
    c.allocated = table.capacity;
    return c;
}
// One small function for each kind, because the report table holds plain function pointers that
// take no arguments.
TableCount Lists() { return DsCount(DS_CLASS_LIST); }
TableCount Maps() { return DsCount(DS_CLASS_MAP); }
TableCount Queues() { return DsCount(DS_CLASS_QUEUE); }
TableCount Grids() { return DsCount(DS_CLASS_GRID); }
TableCount Priorities() { return DsCount(DS_CLASS_PRIORITY); }
TableCount Stacks() { return DsCount(DS_CLASS_STACK); }
TableCount Buffers()
{
    TableCount c;
    c.count = CountBuffers(&c.highest, &c.allocated);
    return c;
}
TableCount MotionGrids()
{
    TableCount c;
    c.count = CountMpGridEntries(&c.highest, &c.allocated);
    return c;
}
// Tables game code cannot fill yet (vertex buffers, audio emitters,
// particles): empty and unallocated.
TableCount NoTable() { return {}; }

// One line of the resource report. The keys are in the order count, highest slot, allocated slots,
// and the line must hold three %d in that same order, because Report uses it as the format string.
struct CountedTable {
    const char* keys[3];
    const char* line;
    TableCount (*count)();
};

// The order of the rows is the order in which the members are added and the lines are printed.
const CountedTable kTables[] = {
    {{"listCount", "listMaxIndex", "listArrayAllocatedSize"}, "DS Lists: %d (Max Index %d Allocated Size %d)\n", Lists},
    {{"mapCount", "mapMaxIndex", "mapArrayAllocatedSize"}, "DS Maps: %d (Max Index %d Allocated Size %d)\n", Maps},
    {{"queueCount", "queueMaxIndex", "queueArrayAllocatedSize"}, "DS Queues: %d (Max Index %d Allocated Size %d)\n",
     Queues},
    {{"gridCount", "gridMaxIndex", "gridArrayAllocatedSize"}, "DS Grids: %d (Max Index %d Allocated Size %d)\n", Grids},
    {{"priorityCount", "priorityMaxIndex", "priorityArrayAllocatedSize"},
     "DS Priority: %d (Max Index %d Allocated Size %d)\n", Priorities},
    {{"stackCount", "stackMaxIndex", "stackArrayAllocatedSize"}, "DS Stacks: %d (Max Index %d Allocated Size %d)\n",
     Stacks},
    {{"mpGridCount", "mpGridMaxIndex", "mpGridArrayAllocatedSize"}, "MPGrids : %d (Max Index %d Allocated Size %d)\n",
     MotionGrids},
    {{"bufferCount", "bufferMaxIndex", "bufferArrayAllocatedSize"}, "Buffers : %d (Max Index %d Allocated Size %d)\n",
     Buffers},
    {{"vertexBufferCount", "vertexBufferMaxIndex", "vertexBufferArrayAllocatedSize"},
     "VertexBuffers : %d (Max Index %d Allocated Size %d)\n", NoTable},
};

// This entry and the two below stand outside kTables because other figures are added between them,
// such as the surface count before this one.
const CountedTable kAudioEmitters = {{"audioEmitterCount", "audioEmitterMaxIndex", "audioEmitterArrayAllocatedSize"},
                                     "Audio Emitters : %d (Max Index %d Allocated Size %d)\n", NoTable};
const CountedTable kParticleSystems = {{"partSystemCount", "partSystemMaxIndex", "partSystemArrayAllocatedSize"},
                                       "Particle Systems : %d (Max Index %d Allocated Size %d)\n", NoTable};
const CountedTable kParticleTypes = {{"partTypeCount", "partTypeMaxIndex", "partTypeArrayAllocatedSize"},
                                     "Particle Types : %d (Max Index %d Allocated Size %d)\n", NoTable};

// The members are added in any case; quiet only holds back the console line. The counter runs
// once, so both show the same figures.
void Report(QXObjectBase* result, const CountedTable& table, bool quiet)
{
    const TableCount c = table.count();
    AddInteger(result, table.keys[0], c.count);
    AddInteger(result, table.keys[1], c.highest);
    AddInteger(result, table.keys[2], c.allocated);
    if (!quiet) DebugConsoleOutput(table.line, c.count, c.highest, c.allocated);
}

// Gives 0 while no room is running, and otherwise counts the room's active instances only.
int32_t RoomInstanceCount() { return g_RunningRoom ? g_RunningRoom->m_active.m_count : 0; }

// Adds the figures to the struct and, unless quiet, prints them. The two orders differ:
// surfaceCount is added before the audio emitters, while its line is printed after the particle
// types.
void ResourceCounts(QXObjectBase* result, bool quiet)
{
    if (!quiet) DebugConsoleOutput("Resource Counts\n");
    for (const CountedTable& table : kTables) Report(result, table, quiet);
    // Kept in a variable so that the member and the line printed further down agree.
    const int32_t surfaces = GR_Surface_Count();
    AddInteger(result, "surfaceCount", surfaces);
    Report(result, kAudioEmitters, quiet);
    Report(result, kParticleSystems, quiet);
    // Particle emitters have no table yet: none.
    const int32_t emitters = 0;
    AddInteger(result, "partEmitterCount", emitters);
    Report(result, kParticleTypes, quiet);
    // The counters run while this array is built, so both loops below use the same numbers.
    const struct {
        const char* key;
        const char* line;
        int32_t count;
    } singles[] = {
        {"timeSourceCount", "Time Sources: %d\n", CountTimeSources()}, {"spriteCount", "Sprites: %d\n", CountSprites()},
        {"pathCount", "Paths: %d\n", CountPaths()},  {"fontCount", "Fonts: %d\n", CountFonts()},
        {"roomCount", "Rooms: %d\n", CountRooms()},   {"timelineCount", "Timelines: %d\n", CountTimelines()},
    };
    // The first loop adds all the members. The printing loop is separate because the surface and
    // emitter lines have to come before these.
    for (const auto& single : singles) AddInteger(result, single.key, single.count);
    if (!quiet) {
        DebugConsoleOutput("Surfaces: %d\n", surfaces);
        DebugConsoleOutput("Particle Emitters: %d\n", emitters);
        for (const auto& single : singles) DebugConsoleOutput(single.line, single.count);
    }
    const int32_t instances = RoomInstanceCount();
    AddInteger(result, "instanceCount", instances);
    if (!quiet) DebugConsoleOutput("Instances: %d\n", instances);
}

// Writes to the console only: the struct that debug_event returns stays empty, and its quiet
// argument has no effect here.
void DumpInstances()
{
    if (!g_RunningRoom) return;
    // The position in the active list, starting at 0, and not an instance's id.
    int n = 0;
    for (CInstance* instance = g_RunningRoom->m_active.m_pFirst; instance; instance = instance->m_pNext, ++n) {
        const CObjectQB* object = instance->m_pObject;
        // An instance without an object, or whose object has no name, is still listed so that the
        // numbering has no gaps.
        if (object && object->m_pName) DebugConsoleOutput("Instance %d of type %s\n", n, object->m_pName);
        else DebugConsoleOutput("Instance %d of unknown type \n", n);
    }
}

// Callback for MemoryManager::DumpMemory. F_DebugEvent passes the result struct as user, so the
// cast here must match what is handed over there.
void AddMemoryFigure(void* user, const char* name, uint64_t value)
{
    RValue v;
    SetInt64(&v, int64_t(value));
    static_cast<QXObjectBase*>(user)->Add(name, v, 0);
}

// Nothing marks keywords that are recognised but have no effect; Unknown means that no keyword
// matched. F_DebugEvent treats both alike.
enum class Command {
    DumpMemory,
    Nothing,
    TraceOn,
    TraceOff,
    BadRefsIgnore,
    BadRefsCrash,
    MultithreadGCOn,
    MultithreadGCOff,
    OutputDebugOn,
    OutputDebugOff,
    BreakOnError,
    ErrorOnWarning,
    ResourceCounts,
    DumpInstances,
    GetUsedMem,
    Unknown,
};

// A command chooses the first keyword whose first `letters` characters it
// begins with ("DumpMe" already chooses "DumpMemory").
const struct {
    const char* keyword;
    // Must be large enough to tell similar keywords apart: the 15 letters of "MultithreadGCOf"
    // already differ from "MultithreadGCOn". Text after these letters is ignored.
    size_t letters;
    Command command;
} kKeywords[] = {
    {"DumpMemory", 6, Command::DumpMemory},
    {"CheckGLError", 12, Command::Nothing},
    {"gg_callback", 11, Command::Nothing},
    {"glDebug", 7, Command::Nothing},
    {"VMTraceOn", 9, Command::TraceOn},
    {"VMTraceOff", 10, Command::TraceOff},
    {"VMBadRefsIgnore", 15, Command::BadRefsIgnore},
    {"VMBadRefsCrash", 14, Command::BadRefsCrash},
    {"MultithreadGCOn", 15, Command::MultithreadGCOn},
    {"MultithreadGCOff", 15, Command::MultithreadGCOff},
    {"OutputDebugOn", 13, Command::OutputDebugOn},
    {"OutputDebugOff", 14, Command::OutputDebugOff},
    {"BreakOnError", 12, Command::BreakOnError},
    {"ErrorOnWarning", 12, Command::ErrorOnWarning},
    {"DebugActivation", 15, Command::Nothing},
    {"ResourceCounts", 14, Command::ResourceCounts},
    {"DumpInstances", 10, Command::DumpInstances},
    {"GetUsedMem", 10, Command::GetUsedMem},
};

Command Choose(const char* text)
{
    // The comparison respects case and stops at the end of the text, so a text shorter than the
    // required letters does not match: "DumpM" is unknown.
    for (const auto& k : kKeywords)
        if (strncmp(text, k.keyword, k.letters) == 0) return k.command;
    return Command::Unknown;
}

} // namespace

// Always answers with a struct, which stays empty for the switches and for unknown commands. The
// switches are global and keep their setting after the call, until another command or
// DebugSwitches_Reset changes them.
void F_DebugEvent(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Created before the command is chosen, because the reports add their members to it directly.
    QXObjectBase* found = JS_NewPlainStruct(&result);
    const char* text = QXGetString(args, 0);
    // Counts only when exactly two arguments are given; otherwise the reports are printed.
    const bool quiet = argc == 2 && QXGetBool(args, 1);
    switch (Choose(text)) {
    case Command::DumpMemory: MemoryManager::DumpMemory(AddMemoryFigure, found, quiet); break;
    case Command::TraceOn: fVMTrace = true; break;
    case Command::TraceOff: fVMTrace = false; break;
    case Command::BadRefsIgnore: fJSIgnoreBadRefs = true; break;
    case Command::BadRefsCrash: fJSIgnoreBadRefs = false; break;
    case Command::MultithreadGCOn: TargetMultithreadedGC = true; break;
    case Command::MultithreadGCOff: TargetMultithreadedGC = false; break;
    case Command::OutputDebugOn: g_Switches.outputDebug = true; break;
    case Command::OutputDebugOff: g_Switches.outputDebug = false; break;
    case Command::BreakOnError: g_Switches.breakOnError = true; break;
    case Command::ErrorOnWarning: ForceErrorOnWarning = true; break;
    case Command::ResourceCounts: ResourceCounts(found, quiet); break;
    case Command::DumpInstances: DumpInstances(); break;
    case Command::GetUsedMem: AddInteger(found, "usedMem", -1); break;
    case Command::Nothing:
    case Command::Unknown: break;
    }
    // The tag is added for unknown commands as well. The text goes in through "%s", so percent
    // signs in it are not taken as formatting.
    if (g_Header.debugServicesOn) Debug_AddTag(1, "%s", text);
}

// Puts back each switch that debug_event can change, so a new switch there needs a line here too.
// Multithreaded collection is the one that starts switched on. Breaking on errors and errors on
// warnings have no keyword to turn them off, so within debug_event's commands they can only be
// switched on.
void DebugSwitches_Reset()
{
    fVMTrace = false;
    fJSIgnoreBadRefs = false;
    TargetMultithreadedGC = true;
    ForceErrorOnWarning = false;
    g_Switches.outputDebug = false;
    g_Switches.breakOnError = false;
    GraphicsPerf::ResetSettings();
}
