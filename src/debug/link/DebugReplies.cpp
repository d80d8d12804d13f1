/*
 * Builds the replies to the debugger's data commands. Debug_GetData runs one command, or each
 * command of a batch, through Debug_ReadCommand, whose handlers take their parameters from the
 * shared request and append to the shared reply. The order of those reads and writes is the wire
 * format, so neither can be reordered alone. The reply is sent in one piece at the end, and only
 * if the request never ran past its end. Some replies also consume state: a ping empties the frame
 * samples and tags, and sending the error text drops it.
 */
#include "debug/link/DebugReplies.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/Array.h"
#include "core/Console.h"
#include "core/FrameState.h"
#include "core/MemoryFigures.h"
#include "core/MemoryManager.h"
#include "core/ObjectBase.h"
#include "core/RunGlobals.h"
#include "data/Buffer.h"
#include "data/BufferTable.h"
#include "debug/DebugCollectors.h"
#include "debug/Profiler.h"
#include "debug/link/DebugDsPages.h"
#include "debug/link/DebugLink.h"
#include "debug/link/DebugScripts.h"
#include "debug/link/DebugStateWriters.h"
#include "debug/link/DebugWire.h"
#include "gfx/Surface.h"
#include "gfx/Texture.h"
#include "gfx/TexturePage.h"
#include "gfx/VertexBatch.h"
#include "object/Instance.h"
#include "object/ObjectModule.h"
#include "ui/FlexPanelStruct.h"
#include "vm/StringResult.h"

namespace {

constexpr uint32_t kCmdBatch = 19;
constexpr uint32_t kMissing = 0xFFFFFFFF;
constexpr int32_t kBufferPage = 1024;

// Memory figures: what the runtime's allocator has in use and holds free.
void WriteMemory(DebugReply& reply)
{
    const int64_t inUse = MemoryManager_LargeBlockFigures().inUse;
    // A negative figure is sent as zero rather than wrapping to a huge unsigned number.
    const uint64_t used = uint64_t(inUse > 0 ? inUse : 0);
    reply.WriteU32(uint32_t(used));
    reply.WriteU64(0);
}

void GetPing(DebugReply& reply, DebugRequest& request)
{
    const uint32_t echo = request.ReadU32();
    const int32_t flags = request.ReadS32();
    // Both parameters are checked before anything is drained or switched, so a truncated ping
    // loses no samples or tags and leaves the profiler as it was.
    if (request.Bad()) return;
    reply.WriteU32(g_GamePaused ? 1 : 0);
    reply.WriteU32(echo);
    std::vector<float>& samples = DebugFrameSamples();
    reply.WriteU32(uint32_t(samples.size()));
    for (const float s : samples) reply.WriteF32(s);
    // Emptied once copied, so the next ping carries only samples gathered after this one.
    samples.clear();
    reply.WriteS32(g_fps);
    WriteMemory(reply);
    std::vector<DebugTag>& tags = DebugTags();
    reply.Write<uint16_t>(uint16_t(tags.size()));
    for (const DebugTag& tag : tags) {
        reply.Write<uint16_t>(tag.kind);
        reply.WriteString(tag.text.c_str());
    }
    tags.clear();
    Debug_WriteOutput(reply);
    // The ping also carries switches. Bit 0 turns the profiler on, while bit 1 turns
    // g_RoomSpeedSync off: flags 3 gives profiler on and sync off, flags 0 the reverse.
    Profiler.Enable((flags & 1) != 0);
    g_RoomSpeedSync = (flags & 2) == 0;
    std::vector<uint8_t> profile;
    Profiler.WriteProfileData(profile);
    reply.WriteBytes(profile.data(), profile.size());
}

void GetUpdate(DebugReply& reply, DebugRequest& request)
{
    const uint32_t flags = request.ReadU32();
    if (request.Bad()) return;
    // This first word tells the debugger which layout follows: a running game sends only the
    // realtime state, a paused one the memory figures and then the full state.
    reply.WriteU32(g_GamePaused ? 1 : 0);
    if (!g_GamePaused) {
        VM::GetRuntimeStateRealtime(reply, flags);
        return;
    }
    WriteMemory(reply);
    VM::GetRuntimeState(reply, flags);
}

void GetInstances(DebugReply& reply, DebugRequest& request)
{
    const uint32_t n = request.ReadCount(4);
    reply.WriteU32(n);
    for (uint32_t i = 0; i < n; ++i) {
        const int32_t id = request.ReadS32();
        reply.WriteU32(uint32_t(id));
        // A negative id is answered as not found without a lookup. The kind test matters because
        // the cast below is valid only for an instance; any other kind of object gets the same 0
        // as a missing one.
        QXObjectBase* found = id >= 0 ? Instance_Find(id) : nullptr;
        if (!found || found->m_kind != OBJECT_KIND_INSTANCE) {
            reply.WriteU32(0);
            continue;
        }
        reply.WriteU32(1);
        VM::WriteInstanceBuiltInVariables(reply, reinterpret_cast<CInstance*>(found));
    }
}

// Script objects and flex-panel node structs: their variables, or 0 for
// anything that is not a live object of a kind the debugger reads.
void WriteObjectEntry(DebugReply& reply, QXObjectBase* object)
{
    if (!object || object->m_kind >= OBJECT_KIND_COUNT || object->m_kind < 0) {
        reply.WriteU32(0);
        return;
    }
    reply.WriteU32(1);
    VM::GetObjectBaseVariables(reply, object, true);
}

// u32 n, n × u64 key; each answered with the key and the object entry of
// what find gives for it.
template <typename Find>
void GetObjectsByKey(DebugReply& reply, DebugRequest& request, Find find)
{
    const uint32_t n = request.ReadCount(8);
    reply.WriteU32(n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint64_t key = request.ReadU64();
        reply.WriteU64(key);
        // The finder is handed a callback instead of returning the object, so it can keep a
        // temporary reference alive until the entry has been written.
        find(key, [&](QXObjectBase* object) { WriteObjectEntry(reply, object); });
    }
}

void GetJSInstances(DebugReply& reply, DebugRequest& request)
{
    // The key is an address chosen by the debugger, possibly stale, so it is looked up among the
    // live objects and never cast straight to a pointer.
    GetObjectsByKey(reply, request, [](uint64_t address, auto write) { write(Debug_LiveObjectAt(address)); });
}

void GetFlexPanelNodeData(DebugReply& reply, DebugRequest& request)
{
    GetObjectsByKey(reply, request, [](uint64_t handle, auto write) {
        RValue node;
        SetUndefined(&node);
        FLEXPANEL_GetStructForNodeId(int32_t(uint32_t(handle)), &node);
        write(node.Kind() == VALUE_OBJECT ? node.pObj : nullptr);
        // Released only after the write, because node holds the struct while its variables are
        // being read.
        RELEASE_RValue(&node);
    });
}

void GetArrays(DebugReply& reply, DebugRequest& request)
{
    const uint32_t n = request.ReadCount(12);
    reply.WriteU32(n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint64_t address = request.ReadU64();
        // Read and dropped: the word belongs to the 12-byte entry, and skipping it would shift the
        // following addresses. The whole array is sent whatever it holds.
        request.ReadS32();
        reply.WriteU64(address);
        const RefDynamicArrayOfRValue* array = Debug_LiveArrayAt(address);
        // An address that is not a live array, or an array without items, gets length 0, so the
        // entry keeps its shape with no elements after it.
        const int32_t length = array && array->m_pItems && array->m_length > 0 ? array->m_length : 0;
        reply.WriteU32(uint32_t(length));
        reply.WriteU32(0);
        reply.WriteU32(uint32_t(length));
        for (int32_t e = 0; e < length; ++e) VM::WriteRValueToBuffer(&array->m_pItems[e], reply);
    }
}

void GetStructures(DebugReply& reply, DebugRequest& request)
{
    const uint32_t n = request.ReadCount(12);
    reply.WriteU32(n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t kind = request.ReadU32();
        const int32_t id = request.ReadS32();
        const int32_t start = request.ReadS32();
        reply.WriteU32(kind);
        reply.WriteU32(uint32_t(id));
        // A negative start is echoed as 0, though the writers below receive it as sent. A kind
        // outside 0 to 5 gets only these three echoed words.
        reply.WriteU32(uint32_t(start < 0 ? 0 : start));
        switch (kind) {
        case 0: VM::GetDSList(reply, id, start); break;
        case 1: VM::GetDSMap(reply, id, start); break;
        case 2: VM::GetDSStack(reply, id, start); break;
        case 3: VM::GetDSQueue(reply, id, start); break;
        case 4: VM::GetDSPriority(reply, id, start); break;
        case 5: VM::GetDSGrid(reply, id, start); break;
        default: break;
        }
    }
}

void GetBuffers(DebugReply& reply, DebugRequest& request)
{
    const uint32_t n = request.ReadCount(8);
    reply.WriteU32(n);
    for (uint32_t i = 0; i < n; ++i) {
        const int32_t id = request.ReadS32();
        const uint32_t page = request.ReadU32();
        reply.WriteU32(uint32_t(id));
        IBuffer* buffer = GetIBuffer(id);
        if (!buffer) {
            reply.WriteU32(kMissing);
            continue;
        }
        const uint32_t size = buffer->Size();
        // Widened before multiplying: page 4194304 times 1024 is 2^32, which would wrap to 0 in 32
        // bits and pass for the first page.
        uint64_t start = uint64_t(page) * kBufferPage;
        // A page past the end falls back to the last one. With size 2500 and page 5, start 5120
        // becomes 2499 / 1024 * 1024 = 2048 and length 452. Using size - 1 makes a size of exactly
        // 2048 give start 1024 and a full page, not an empty one. An empty buffer gives start 0
        // and length 0.
        if (start >= size) start = size > 0 ? (uint64_t(size - 1) / kBufferPage) * kBufferPage : 0;
        const uint32_t length = uint32_t(std::min<uint64_t>(size - start, kBufferPage));
        reply.WriteU32(size);
        reply.WriteU32(uint32_t(buffer->Format()));
        reply.WriteU32(buffer->Alignment());
        reply.WriteU32(buffer->Position());
        reply.WriteU32(uint32_t(start));
        reply.WriteU32(length);
        reply.WriteBytes(buffer->Data() + start, length);
    }
}

void PokeStructure(DebugReply& reply, DebugRequest& request)
{
    const uint32_t kind = request.ReadU32();
    const int32_t id = request.ReadS32();
    const int32_t index = request.ReadS32();
    const int32_t second = request.ReadS32();
    const uint32_t type = request.ReadU32();
    RValue value;
    // Type 1 is a string and any other type a double. The value is read before the kind is
    // examined, so an unknown kind still consumes its whole request and a batch stays aligned.
    if (type == 1) {
        const std::string text = request.ReadString();
        SetUndefined(&value);
        QXCreateString(&value, text.c_str());
    } else {
        SetReal(&value, request.ReadF64());
    }
    bool stored = false;
    // A truncated request must not store a partly read value; Debug_GetData then closes the link.
    if (!request.Bad()) {
        switch (kind) {
        case 0: stored = VM::PokeDSList(id, index, &value); break;
        case 1: stored = VM::PokeDSMap(id, index, &value); break;
        case 2: stored = VM::PokeDSStack(id, index, &value); break;
        case 3: stored = VM::PokeDSQueue(id, index, &value); break;
        case 4: stored = VM::PokeDSPriority(id, index, &value); break;
        case 5: stored = VM::PokeDSGrid(id, index, second, &value); break;
        default: break;
        }
    }
    // Reached on each path, including an unknown kind or a failed store, so a string created above
    // is not leaked.
    RELEASE_RValue(&value);
    reply.WriteU32(stored ? 1 : 0);
}

// One texture's pixels: a surface's colour texture or a texture page, when
// it is 8-bit RGBA; -1 alone for anything else.
void WriteTexture(DebugReply& reply, int32_t id, bool surface)
{
    if (surface) {
        const SurfaceRecord* record = GR_Surface_Get(id);
        Texture* texture = record ? GR_Texture_Get_Surface(record->texture) : nullptr;
        if (!texture || texture->format != eTextureFormat_A8R8G8B8 || record->width <= 0 || record->height <= 0) {
            reply.WriteS32(-1);
            return;
        }
        // Drawing still batched has to reach the surface first, or the grabbed pixels would miss
        // it.
        Graphics::Flush();
        // The pixels are fetched before any header word is written, since a failure must be
        // answered by -1 alone.
        uint8_t* pixels = Graphics::Surface_GrabRect(texture, 0, 0, record->width, record->height);
        if (!pixels) {
            reply.WriteS32(-1);
            return;
        }
        // Four bytes per pixel: a 320 by 180 surface takes 230400.
        const uint32_t bytes = uint32_t(record->width) * uint32_t(record->height) * 4;
        reply.WriteS32(record->texture);
        reply.WriteS32(id);
        reply.WriteU32(uint32_t(record->width));
        reply.WriteU32(uint32_t(record->height));
        reply.WriteU32(bytes);
        reply.WriteBytes(pixels, bytes);
        MemoryManager::Free(pixels);
        return;
    }
    const RTexture* page = GR_Texture_Get_NoLoad(id);
    std::vector<uint32_t> pixels;
    // The page as the game file records it (the read-back's rectangles are
    // in those pixels); only 8-bit RGBA pages are sent.
    const int w = page ? (page->width > 0 ? page->width : page->textureWidth) : 0;
    const int h = page ? (page->height > 0 ? page->height : page->textureHeight) : 0;
    if (!page || w <= 0 || h <= 0 || !GR_Texture_ReadRect(id, 0, 0, w, h, pixels) || !page->texture ||
        page->texture->format != eTextureFormat_A8R8G8B8) {
        reply.WriteS32(-1);
        return;
    }
    reply.WriteS32(id);
    // The -1 stands where a surface's reply has its surface id, which tells the two apart.
    reply.WriteS32(-1);
    reply.WriteU32(uint32_t(w));
    reply.WriteU32(uint32_t(h));
    reply.WriteU32(uint32_t(pixels.size() * 4));
    reply.WriteBytes(pixels.data(), pixels.size() * 4);
}

void GetTextures(DebugReply& reply, DebugRequest& request)
{
    const uint32_t n = request.ReadCount(8);
    reply.WriteU32(n);
    for (uint32_t i = 0; i < n; ++i) {
        const int32_t id = request.ReadS32();
        const uint32_t what = request.ReadU32();
        // 0 asks for a surface id; any other value asks for a texture page.
        WriteTexture(reply, id, what == 0);
    }
}

} // namespace

void Debug_WriteOutput(DebugReply& reply)
{
    const std::string text = Debug_TakeOutput();
    reply.WriteString(text.c_str());
}

void Debug_WriteErrorMessage(DebugReply& reply)
{
    reply.WriteString(pszDebuggerErrorMsg ? pszDebuggerErrorMsg : "");
    // Freed with the C library's free, so whoever sets this text must allocate it with malloc or a
    // relative. Clearing the pointer keeps the next reply from sending or freeing it again.
    free(pszDebuggerErrorMsg);
    pszDebuggerErrorMsg = nullptr;
}

void Debug_WriteSurfaceIds(DebugReply& reply, bool include)
{
    // Both counts precede the two lists but are known only after the walks, so their places are
    // reserved here and patched at the end. They are present even when the lists are left out.
    const size_t texturesAt = reply.Placeholder();
    const size_t surfacesAt = reply.Placeholder();
    if (!include) return;
    uint32_t textures = 0;
    for (int id = 0; id < GR_Texture_Count(); ++id) {
        const RTexture* t = GR_Texture_Get_NoLoad(id);
        if (!t || !t->inUse) continue;
        reply.WriteS32(id);
        ++textures;
    }
    uint32_t surfaces = 0;
    const int count = GR_Surface_Count();
    // Surface ids can have gaps, so the walk counts records found, not ids tried: with two
    // surfaces at 0 and 5 it stops after id 5. The cap on id ends the search if fewer turn up than
    // the count promised.
    for (int id = 0, seen = 0; seen < count && id < 0x10000; ++id) {
        const SurfaceRecord* record = GR_Surface_Get(id);
        if (!record) continue;
        ++seen;
        reply.WriteS32(id);
        reply.WriteS32(record->texture);
        ++surfaces;
    }
    reply.Patch32(texturesAt, textures);
    reply.Patch32(surfacesAt, surfaces);
}

void Debug_ReadCommand(uint32_t command, DebugReply& reply, DebugRequest& request)
{
    // The batch command has no case here, so a batch inside a batch is not unpacked and the
    // dispatch cannot recurse.
    switch (command) {
    case 1: GetPing(reply, request); return;
    case 7: GetInstances(reply, request); return;
    case 8: GetJSInstances(reply, request); return;
    case 10: Debug_GetWatches(request, reply); return;
    case 11: GetUpdate(reply, request); return;
    case 12: GetArrays(reply, request); return;
    case 13: GetStructures(reply, request); return;
    case 15: reply.WriteU32(kMissing); return;
    case 16: GetBuffers(reply, request); return;
    case 17: PokeStructure(reply, request); return;
    case 18: GetTextures(reply, request); return;
    case 22: GetFlexPanelNodeData(reply, request); return;
    default: DebugConsoleOutput("Debug_ReadCommand: unknown command %d\n", int(command)); return;
    }
}

void Debug_GetData(uint32_t command, DbgSocket* socket, const uint8_t* packet, int length)
{
    DebugReply reply;
    reply.BeginReply(command);
    DebugRequest request(packet, size_t(length));
    // Steps over the packet's first 16 bytes; the parameters start after them.
    request.ReadBytes(16);
    if (command == kCmdBatch) {
        // Each sub-command takes at least its command word.
        const uint32_t n = request.ReadCount(4);
        reply.WriteU32(n);
        // Sub-commands follow one another without lengths, so each handler must read exactly its
        // own parameters. A batch of 1 and 11 is read as 2, 1, echo, flags, 11, flags, and
        // answered with 2, 1, the ping payload, 11, the update payload. Once a read runs past the
        // end, the rest is not attempted.
        for (uint32_t i = 0; i < n && !request.Bad(); ++i) {
            const uint32_t sub = request.ReadU32();
            reply.WriteU32(sub);
            Debug_ReadCommand(sub, reply, request);
        }
    } else {
        Debug_ReadCommand(command, reply, request);
    }
    if (request.Bad()) {
        // The reply would not match what the debugger asked: it would read
        // on into garbage. The link is closed instead.
        DebugConsoleOutput("Debugger packet %d runs past its end: link closed\n", int(command));
        socket->Close();
        return;
    }
    reply.Finish();
    socket->Write(reply.Data(), unsigned(reply.Size()));
}
