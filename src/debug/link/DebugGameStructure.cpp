// The game structure: what the debugger needs once after connecting to map
// bytecode addresses to code, objects, scripts, rooms and timelines.
#include <cstdint>
#include <vector>

#include "core/Array.h"
#include "core/Console.h"
#include "core/VariableSlots.h"
#include "data/Buffer.h"
#include "debug/link/DebugLink.h"
#include "debug/link/DebugReplies.h"
#include "debug/link/DebugWire.h"
#include "object/Event.h"
#include "object/Object.h"
#include "object/ObjectTable.h"
#include "room/Room.h"
#include "room/RoomData.h"
#include "room/RoomTable.h"
#include "sequence/TimeLine.h"
#include "ui/UILayerDebugData.h"
#include "vm/BuiltinVariables.h"
#include "vm/Code.h"
#include "vm/FunctionTable.h"
#include "vm/Script.h"
#include "vm/VMBuffer.h"

// One past the highest id that AddFunctionNames can give an instance variable name; 0 until a game
// structure has been built.
int32_t DebugVarNamesInst_Max = 0;

namespace {

// Packs four letters with the first in the highest byte, so CODE becomes 0x434F4445. The casts
// through uint8_t keep a negative char from spreading its sign over the other bytes.
constexpr uint32_t Tag(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) << 24 | uint32_t(uint8_t(b)) << 16 | uint32_t(uint8_t(c)) << 8 | uint8_t(d);
}
constexpr uint32_t kLinkVersion = 22;

// The address of the bytecode in this process, or 0 when the code has no VM buffer.
// Debug_SetBreakpoints takes addresses of instruction words in the same address space.
uint64_t CodeAddress(const CCode* code)
{
    return code && code->m_pVM ? reinterpret_cast<uintptr_t>(code->m_pVM->m_pBuffer) : 0;
}

void AddVMCodeBuffers(DebugReply& reply)
{
    reply.WriteU32(Tag('C', 'O', 'D', 'E'));
    // The list is walked twice because the count goes out ahead of the entries.
    uint32_t count = 0;
    for (CCode* code = pFirstCode; code; code = code->m_pNext) ++count;
    reply.WriteU32(count);
    for (CCode* code = pFirstCode; code; code = code->m_pNext) {
        reply.WriteU32(uint32_t(code->m_index));
        reply.WriteString(code->m_pName);
    }
    DebugConsoleOutput("%d code buffers added (%d)\n", int(count), int(reply.Size()));
}

void TraverseObjects(DebugReply& reply)
{
    reply.WriteU32(Tag('O', 'B', 'J', '_'));
    // The number of objects is known only after those without data have been skipped, so room is
    // kept for it and filled in at the end.
    const size_t countAt = reply.Placeholder();
    std::vector<int32_t> objects;
    Object_List(objects);
    uint32_t written = 0;
    for (const int32_t index : objects) {
        const CObjectQB* object = Object_Data(index);
        if (!object) continue;
        ++written;
        reply.WriteU32(uint32_t(index));
        reply.WriteU32(object->m_flags);
        reply.WriteU32(uint32_t(object->m_spriteIndex));
        reply.WriteU32(uint32_t(object->m_maskIndex));
        reply.WriteU32(uint32_t(object->m_depth));
        reply.WriteU32(uint32_t(object->m_parentIndex));
        reply.WriteString(object->m_pName);
        // Each of the 15 event types gets its own count, even if it is 0. The type itself is not
        // written; the reader knows it from the order.
        for (int type = 0; type <= 14; ++type) {
            const size_t eventsAt = reply.Placeholder();
            uint32_t events = 0;
            if (object->m_pEventsMap) {
                for (const auto& entry : *object->m_pEventsMap) {
                    // A key holds type and subtype together, so the whole map is scanned once for
                    // each type.
                    if (EventKeyType(entry.k) != type || !entry.v) continue;
                    const CCode* code = entry.v->m_pCode;
                    reply.WriteU32(uint32_t(EventKeySubtype(entry.k)));
                    // An event without code still takes a full entry, with the marker 0xFFFFFFFF,
                    // address 0 and a null name.
                    reply.WriteU32(code ? uint32_t(code->m_index) : 0xFFFFFFFF);
                    reply.WriteU64(CodeAddress(code));
                    reply.WriteString(code ? code->m_pName : nullptr);
                    ++events;
                }
            }
            reply.Patch32(eventsAt, events);
        }
    }
    reply.Patch32(countAt, written);
}

void AddScripts(DebugReply& reply)
{
    reply.WriteU32(Tag('S', 'C', 'R', 'T'));
    // The count includes empty slots, so each of them must write an entry too, or the script
    // numbers after it would shift.
    reply.WriteU32(uint32_t(g_Scripts.size()));
    for (const CScript* script : g_Scripts) {
        if (!script) {
            reply.WriteU32(0xFFFFFFFF);
            reply.WriteString("<unused>");
            continue;
        }
        const CCode* code = script->m_pCode;
        if (!code || !code->m_pVM) {
            // Without bytecode the entry is short: the marker is followed by the name at once,
            // with no addresses between them.
            reply.WriteU32(0xFFFFFFFF);
            reply.WriteString(script->m_pName);
            continue;
        }
        // Clearing the top bit keeps a real index from ever equalling the marker 0xFFFFFFFF.
        reply.WriteU32(uint32_t(code->m_index) & 0x7FFFFFFF);
        const uint64_t address = CodeAddress(code);
        reply.WriteU64(address);
        // The first address is the start of the buffer, the second the place where the script
        // begins in it: a buffer at 0x1000 with offset 0x40 gives 0x1040.
        reply.WriteU64(address + uint64_t(code->m_startOffset));
        reply.WriteString(script->m_pName);
    }
}

void AddFunctionNames(DebugReply& reply)
{
    reply.WriteU32(Tag('F', 'U', 'N', 'C'));
    reply.WriteU32(uint32_t(g_FunctionCount));
    // No id is written here, so a function is known by its position in the list.
    for (int i = 0; i < g_FunctionCount; ++i) reply.WriteString(g_pFunctions[i].f_name);
    const size_t countAt = reply.Placeholder();
    uint32_t names = 0;
    for (int i = 0; i < VarNamesInstance.m_used; ++i) {
        const char* name = VarNamesInstance.m_names[i];
        if (!name) continue;
        // Slots may be empty and are skipped, so each name carries its own id: slot 7 goes out as
        // 100007.
        reply.WriteS32(100000 + i);
        reply.WriteString(name);
        ++names;
    }
    reply.Patch32(countAt, names);
    // Counts slots, not names written, so the bound also covers ids after a gap.
    DebugVarNamesInst_Max = 100000 + VarNamesInstance.m_used;
}

// Writes the instances of one room that have creation code. nameIndex runs on from room to room
// and moves only when a record is written, so a change to the conditions for skipping shifts the
// name of every later instance.
void WriteInstanceCodes(DebugReply& reply, const CRoom* room, uint32_t& nameIndex,
                        const char* (*instanceName)(uint32_t))
{
    const size_t countAt = reply.Placeholder();
    uint32_t written = 0;
    const QXRoomInstanceList* list = room->m_instanceRecords;
    // A room without a list skips the loop and still sends a count of 0.
    for (int64_t i = 0; list && i < list->m_count; ++i) {
        const QXRoomInstance* record = list->m_records[i];
        if (!record || record->object < 0) continue;
        const CCode* code = Code_GetEntry(record->creationCode);
        // The sign test discards whatever the lookup gave for a negative index.
        if (record->creationCode < 0 || !code) continue;
        reply.WriteU32(uint32_t(code->m_index));
        reply.WriteU64(CodeAddress(code));
        reply.WriteString(instanceName ? instanceName(nameIndex) : nullptr);
        reply.WriteU32(uint32_t(record->object));
        ++nameIndex;
        ++written;
    }
    reply.Patch32(countAt, written);
}

void AddTimelineCode(DebugReply& reply)
{
    reply.WriteU32(Tag('T', 'M', 'L', 'N'));
    const int32_t count = TimeLine_Number();
    reply.WriteU32(uint32_t(count > 0 ? count : 0));
    for (int32_t i = 0; i < count; ++i) {
        const CTimeLine* timeline = TimeLine_Data(i);
        if (!timeline) {
            // An unused timeline sends a name and no moments, so those after it keep their
            // numbers.
            reply.WriteString("Unused");
            reply.WriteU32(0);
            continue;
        }
        reply.WriteString(TimeLine_Name(i));
        reply.WriteU32(uint32_t(timeline->GetCount()));
        for (int32_t m = 0; m < timeline->GetCount(); ++m) {
            // An entry is a single word: 0 is empty, a set lowest bit marks a script, and anything
            // else is the address of a CEvent.
            const TimeLineEntry entry = timeline->GetEvent(m);
            // A moment that calls a script has no code of its own.
            const CEvent* event = entry != 0 && (entry & 1) == 0 ? reinterpret_cast<const CEvent*>(entry) : nullptr;
            const CCode* code = event ? event->m_pCode : nullptr;
            reply.WriteU32(uint32_t(timeline->GetStep(m)));
            // A moment without code sends the marker and address 0, so all moments have the same
            // layout.
            reply.WriteU32(code ? uint32_t(code->m_index) : 0xFFFFFFFF);
            reply.WriteU64(CodeAddress(code));
        }
    }
}

// The hooks are null until Debug_ConnectSideFile is called. Instance names in rooms are then sent
// as null, and Debug_SendQXDebug sends a zero word in place of the file.
DebugSideFileHooks g_SideFile;

// Reads the game's own os_type variable, and answers 0 when it is not found or cannot be read.
uint32_t PlatformId()
{
    RValue value;
    SetUndefined(&value);
    const int slot = Variable_BuiltIn_Find("os_type");
    if (slot < 0 || !Variable_BuiltIn_Get(slot, nullptr, ARRAY_INDEX_NO_INDEX, &value)) return 0;
    return uint32_t(REAL_RValue_Ex(&value));
}

} // namespace

void Debug_ConnectSideFile(const DebugSideFileHooks& hooks) { g_SideFile = hooks; }

// Answers command 2 with one large reply. The sections are written in a fixed order, and the room
// section must come before the UI section because it counts the instance names.
void Debug_SendGameStructure(DbgSocket* socket)
{
    DebugReply reply;
    reply.BeginReply(2);
    reply.WriteU32(Tag('V', 'E', 'R', '_'));
    reply.WriteU32(kLinkVersion);
    reply.WriteU32(PlatformId());
    AddVMCodeBuffers(reply);
    TraverseObjects(reply);
    AddScripts(reply);
    AddFunctionNames(reply);

    // The debugger knows this section by the word 0x43434F44 (the letters
    // CCOD), not by the letters of its name.
    reply.WriteU32(0x43434F44);
    const int32_t rooms = Room_Number();
    reply.WriteU32(uint32_t(rooms > 0 ? rooms : 0));
    uint32_t nameIndex = 0;
    for (int32_t i = 0; i < rooms; ++i) {
        const CRoom* room = Room_Data(i);
        if (!room) {
            // A missing room still fills its place: after its name come the marker for no code and
            // an instance count of 0.
            reply.WriteU32(1);
            reply.Write<uint8_t>(0);
            reply.WriteU32(0xFFFFFFFF);
            reply.WriteU32(0);
            continue;
        }
        reply.WriteString(room->m_name);
        if (room->m_creationCode && room->m_creationCode->m_pVM) {
            reply.WriteU32(uint32_t(room->m_creationCode->m_index));
            reply.WriteU64(CodeAddress(room->m_creationCode));
        } else {
            // No address follows the marker here, unlike in the event and timeline entries.
            reply.WriteU32(0xFFFFFFFF);
        }
        WriteInstanceCodes(reply, room, nameIndex, g_SideFile.instanceName);
    }
    reply.WriteU32(Tag('U', 'I', 'C', 'C'));
    // The UI layer writer needs a buffer of its own, so its section is built apart and then
    // appended. Its names carry on at the number where the rooms stopped.
    Buffer_Standard uiCodes(256, eBuffer_Format_Grow, 1);
    UILayers_WriteInstCreationCodeDebugData(&uiCodes, int32_t(nameIndex), g_SideFile.instanceName);
    reply.WriteBytes(uiCodes.Data(), uiCodes.UsedSize());
    AddTimelineCode(reply);
    reply.Finish();
    socket->Write(reply.Data(), unsigned(reply.Size()));
}

void Debug_SendQXDebug(DbgSocket* socket)
{
    DebugReply reply;
    // This reply is started by hand and not with BeginReply: the magic word and a zero word come
    // first, then the file's bytes.
    reply.WriteU32(kDbgMagic);
    reply.WriteU32(0);
    // Stays 0 when there is no hook, which leads to the single zero word below.
    uint32_t length = 0;
    const uint8_t* bytes = g_SideFile.bytes ? g_SideFile.bytes(&length) : nullptr;
    if (bytes && length > 0) reply.WriteBytes(bytes, length);
    else reply.WriteU32(0);
    reply.Finish();
    DebugConsoleOutput("Debug_SendQXDebug: packet size %d\n", int(reply.Size()));
    socket->Write(reply.Data(), unsigned(reply.Size()));
}
