/*
 * Turns the state of the running scripts into the byte stream the debugger reads. GetRuntimeState
 * is the main path: it writes the suspended script, the call stack, the globals, output, counts,
 * instance ids, render states, surfaces and last error in a fixed order, with its flag bits
 * choosing which blocks are filled. The parts have no names on the wire, so a reader finds each
 * one by walking the ones before it; a block left out still writes a count or marker in its place.
 * Values all pass through WriteRValueToBuffer, which sends objects and arrays as addresses. The
 * two lookup functions at the end turn such an address back into a live pointer by searching the
 * object table.
 */
#include "debug/link/DebugStateWriters.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Array.h"
#include "core/Error.h"
#include "core/GCArrayThing.h"
#include "core/ObjectBase.h"
#include "core/RefString.h"
#include "core/RunGlobals.h"
#include "core/SlotObjects.h"
#include "core/VariableSlots.h"
#include "data/DsTable.h"
#include "debug/link/DebugReplies.h"
#include "debug/link/DebugWire.h"
#include "gfx/Primitives.h"
#include "gfx/RenderStates.h"
#include "object/Instance.h"
#include "room/Room.h"
#include "vm/BuiltinVariables.h"
#include "vm/Interpreter.h"
#include "vm/VM.h"
#include "vm/VMBuffer.h"
#include "vm/VariableTable.h"

namespace {

// Instance reference: the id of an instance, else 0xFFFFFFFF and the object
// as a struct value (or unset when there is none).
void WriteInstanceReference(DebugReply& reply, QXObjectBase* object)
{
    // The kind is tested before the cast because only an object of this kind is a CInstance. An
    // instance takes 4 bytes here, no object takes 8 (marker and unset kind) and any other object
    // takes 20 (marker, kind, address, object kind).
    if (object && object->m_kind == OBJECT_KIND_INSTANCE) {
        reply.WriteU32(uint32_t(reinterpret_cast<CInstance*>(object)->m_ID));
        return;
    }
    reply.WriteU32(0xFFFFFFFF);
    if (object) {
        reply.WriteU32(VALUE_OBJECT);
        reply.WriteU64(reinterpret_cast<uintptr_t>(object));
        reply.WriteS32(object->m_kind);
    } else {
        reply.WriteU32(VALUE_UNSET);
    }
}

// A missing value counts as unset, so callers may test an entry before they dereference it.
bool IsUnset(const RValue* v) { return !v || v->Kind() == VALUE_UNSET; }

// A counted block: the count patched once the entries are written.
template <typename Body>
void CountedBlock(DebugReply& reply, bool flag, Body body)
{
    // The placeholder is written even when the flag is off, so the reader then finds a count of 0
    // and goes on to the next part.
    const size_t at = reply.Placeholder();
    if (!flag) return;
    // The body runs first, appends its entries and returns how many it really wrote, since the
    // entries it skips are known only after the walk. The place is kept as an offset, not a
    // pointer, because the reply's buffer may move as it grows.
    reply.Patch32(at, body());
}

// Null for a null pointer or a header without the marker, which is how the frame walk below finds
// its end. Any other pointer is read, so it must point at memory large enough for a header.
const VMFrameHeader* FrameAt(const uint8_t* frame)
{
    const auto* header = reinterpret_cast<const VMFrameHeader*>(frame);
    return header && header->marker == kFrameMarker ? header : nullptr;
}

void WriteValues(DebugReply& reply, const RValue* values, int32_t count)
{
    // With no array at all, each slot is still written as undefined, so that the number of values
    // matches the count already sent.
    for (int32_t i = 0; i < count; ++i) VM::WriteRValueToBuffer(values ? &values[i] : nullptr, reply);
}

// One call stack entry: bytecode address (0 without a buffer), position, self, other, arguments,
// locals. The locals block is sent whenever there are locals; the choice of sending a stack at all
// is made by WriteCallStack.
void WriteFrameRecord(DebugReply& reply, const VMBuffer* buffer, int32_t position, QXObjectBase* self,
                      QXObjectBase* other, int32_t argc, const RValue* args, QXObjectBase* locals)
{
    reply.WriteU64(buffer ? reinterpret_cast<uintptr_t>(buffer->m_pBuffer) : 0);
    reply.WriteU32(uint32_t(position));
    WriteInstanceReference(reply, self);
    WriteInstanceReference(reply, other);
    // Must come before the count is written: a count of 3 without an argument array would
    // otherwise announce three values that do not exist.
    if (argc < 0 || !args) argc = 0;
    reply.WriteU32(uint32_t(argc));
    WriteValues(reply, args, argc);
    VM::GetLocalVariables(reply, locals, true);
}

} // namespace

// Writes the kind and then a payload whose size depends on it: a real takes 4 + 8 bytes, an int32
// 4 + 4, undefined only the 4 of its kind. The reader steps over a value by the same table, so a
// change of a payload here shifts everything after it.
void VM::WriteRValueToBuffer(const RValue* value, DebugReply& reply)
{
    if (!value) {
        reply.WriteU32(VALUE_UNDEFINED);
        return;
    }
    reply.WriteU32(value->kind);
    switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: reply.WriteF64(value->val); break;
    // A string value without a string record is sent as the text WriteString uses for null.
    case VALUE_STRING: reply.WriteString(value->pRefString ? value->pRefString->m_thing : nullptr); break;
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_INT64:
    case VALUE_REF: reply.WriteU64(uint64_t(value->v64)); break;
    case VALUE_OBJECT:
        // The object goes out as its address, which Debug_LiveObjectAt can later search for,
        // followed by its kind so the reader can tell what it is without asking again.
        reply.WriteU64(reinterpret_cast<uintptr_t>(value->pObj));
        reply.WriteS32(value->pObj ? value->pObj->m_kind : 0);
        break;
    case VALUE_INT32: reply.WriteS32(value->v32); break;
    // Kinds without a case, undefined and unset among them, have no payload.
    default: break;
    }
}

void VM::GetLocalVariables(DebugReply& reply, QXObjectBase* locals, bool flag)
{
    CountedBlock(reply, flag && locals && locals->m_pVars, [&] {
        uint32_t n = 0;
        for (const auto& entry : *locals->m_pVars) {
            // Entries with a negative key are left out and not counted. Unset locals are sent,
            // unlike unset instance variables.
            if (entry.k < 0) continue;
            reply.WriteS32(entry.k);
            WriteRValueToBuffer(entry.v, reply);
            ++n;
        }
        return n;
    });
}

void VM::GetInstanceVariables(DebugReply& reply, QXObjectBase* object, bool flag)
{
    CountedBlock(reply, flag && object && object->m_pVars, [&] {
        uint32_t n = 0;
        for (const auto& entry : *object->m_pVars) {
            if (IsUnset(entry.v)) continue;
            // A key below the limit is sent as a bare number. From the limit on, -1 stands in its
            // place and the name follows as text, so the reader must check for -1 before it
            // expects the value.
            if (entry.k < DebugVarNamesInst_Max) {
                reply.WriteS32(entry.k);
            } else {
                reply.WriteS32(-1);
                reply.WriteString(Code_Variable_Find_Name(-1, entry.k));
            }
            WriteRValueToBuffer(entry.v, reply);
            ++n;
        }
        return n;
    });
}

void VM::GetObjectBaseVariables(DebugReply& reply, QXObjectBase* object, bool flag)
{
    CountedBlock(reply, flag && object, [&] {
        uint32_t n = 0;
        // The prototype chain is walked a bounded number of links: a chain
        // made into a loop must not hold the game.
        int links = 0;
        for (QXObjectBase* o = object; o && links < 64; o = o->m_prototype, ++links) {
            // Skipping an object does not end the walk: continue still runs the loop's step, so
            // its prototype is visited next and the skipped link counts towards the 64.
            if (!o->m_pVars || o == QXJSStandardBuiltInObjectPrototype) continue;
            if (o->m_class && std::strcmp(o->m_class, "[[Method]]") == 0) continue;
            for (const auto& entry : *o->m_pVars) {
                if (IsUnset(entry.v)) continue;
                // Every entry is sent by name here, with no number before it. A name found on two
                // links of the chain is written twice, the nearer one first.
                reply.WriteString(Code_Variable_Find_Name(-1, entry.k));
                if (entry.v->Kind() == VALUE_UNDEFINED) {
                    WriteRValueToBuffer(entry.v, reply);
                } else {
                    RValue read;
                    SetUndefined(&read);
                    // The read is made with the object being shown, not with the link that holds
                    // the entry, so an inherited entry is read on behalf of the object the user is
                    // looking at. The result is a value of its own and is released in each round.
                    GET_RValue(&read, entry.v, object, ARRAY_INDEX_NO_INDEX, false, false);
                    WriteRValueToBuffer(&read, reply);
                    RELEASE_RValue(&read);
                }
                ++n;
            }
        }
        return n;
    });
}

void VM::GetGlobalVariables(DebugReply& reply, bool flag)
{
    CountedBlock(reply, flag && pGlobal && pGlobal->m_pVars, [&] {
        uint32_t n = 0;
        for (const auto& entry : *pGlobal->m_pVars) {
            const RValue* v = entry.v;
            // Keys below 100000 are not sent; the rest go out relative to that base, so key 100007
            // becomes 7.
            if (entry.k < 100000 || IsUnset(v)) continue;
            // Null objects, script references and containers are left out of the list of globals.
            if (v->Kind() == VALUE_OBJECT &&
                (!v->pObj || v->pObj->m_kind == OBJECT_KIND_SCRIPTREF || v->pObj->m_kind == OBJECT_KIND_CONTAINER))
                continue;
            // A name is looked up only from the limit on. When none is found the entry falls back
            // to its number, so it is still listed.
            const char* name = entry.k >= DebugVarNamesInst_Max ? Code_Variable_Find_Name(-1, entry.k) : nullptr;
            if (name) {
                reply.WriteS32(-1);
                reply.WriteString(name);
            } else {
                reply.WriteS32(entry.k - 100000);
            }
            WriteRValueToBuffer(v, reply);
            ++n;
        }
        return n;
    });
}

namespace {

// The wire type of a field: three are 4 bytes wide, while Value is a whole tagged value of varying
// length.
enum class Field { U32, S32, F32, Value };

struct BuiltinField {
    const char* name;
    Field type;
    int32_t index = ARRAY_INDEX_NO_INDEX;
};

// Reads a built-in through its getter; a getter that gives no number gives 0.
double BuiltinNumber(CInstance* instance, const char* name, int32_t index)
{
    // An unknown name gives a negative slot and a getter may refuse; both leave 0, so the field
    // keeps its place in the layout.
    const int slot = Variable_BuiltIn_Find(name);
    RValue v;
    SetUndefined(&v);
    double number = 0;
    if (slot >= 0 && Variable_BuiltIn_Get(slot, reinterpret_cast<QXObjectBase*>(instance), index, &v)) {
        const uint32_t kind = v.Kind();
        if (kind == VALUE_REAL || kind == VALUE_BOOL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_REF)
            number = REAL_RValue_Ex(&v);
    }
    RELEASE_RValue(&v);
    // Infinity and NaN become 0 because converting them to an integer, as WriteBuiltin does next,
    // is undefined in C++.
    return std::isfinite(number) ? number : 0;
}

void WriteBuiltin(DebugReply& reply, CInstance* instance, const BuiltinField& f)
{
    if (f.type == Field::Value) {
        const int slot = Variable_BuiltIn_Find(f.name);
        RValue v;
        SetUndefined(&v);
        // When the slot is missing the value stays undefined and is written as such.
        if (slot >= 0) Variable_BuiltIn_Get(slot, reinterpret_cast<QXObjectBase*>(instance), f.index, &v);
        VM::WriteRValueToBuffer(&v, reply);
        RELEASE_RValue(&v);
        return;
    }
    const double number = BuiltinNumber(instance, f.name, f.index);
    switch (f.type) {
    // The detour through int64 keeps negative numbers defined: -1 becomes 0xFFFFFFFF, whereas a
    // direct conversion of a negative double to an unsigned type is undefined.
    case Field::U32: reply.WriteU32(uint32_t(int64_t(number))); break;
    case Field::S32: reply.WriteS32(int32_t(int64_t(number))); break;
    default: reply.WriteF32(float(number)); break;
    }
}

} // namespace

void VM::WriteInstanceBuiltInVariables(DebugReply& reply, CInstance* instance)
{
    using F = Field;
    // The order of these tables is the wire layout. No names are sent, so adding, moving or
    // retyping an entry shifts all that follows. The 22 fields here take 88 bytes, which puts the
    // first alarm at byte 88 and the tail at byte 136.
    static const BuiltinField kHead[] = {
        {"id", F::U32}, {"object_index", F::U32}, {"x", F::F32}, {"y", F::F32}, {"direction", F::F32},
        {"friction", F::F32}, {"gravity", F::F32}, {"gravity_direction", F::F32}, {"hspeed", F::F32},
        {"vspeed", F::F32}, {"speed", F::F32}, {"xprevious", F::F32}, {"yprevious", F::F32},
        {"sprite_index", F::U32}, {"image_alpha", F::F32}, {"image_angle", F::F32}, {"image_blend", F::U32},
        {"image_index", F::F32}, {"image_number", F::U32}, {"image_speed", F::F32}, {"image_xscale", F::F32},
        {"image_yscale", F::F32},
    };
    static const BuiltinField kTail[] = {
        {"path_index", F::U32}, {"path_position", F::F32}, {"path_positionprevious", F::F32},
        {"path_endaction", F::U32}, {"path_scale", F::F32}, {"path_speed", F::F32}, {"path_orientation", F::F32},
        {"xstart", F::F32}, {"ystart", F::F32}, {"persistent", F::U32}, {"depth", F::F32}, {"visible", F::U32},
        {"mask_index", F::S32}, {"solid", F::U32}, {"bbox_top", F::F32}, {"bbox_bottom", F::F32},
        {"bbox_left", F::F32}, {"bbox_right", F::F32}, {"sprite_width", F::F32}, {"sprite_height", F::F32},
        {"sprite_xoffset", F::F32}, {"sprite_yoffset", F::F32}, {"phy_active", F::U32},
        {"phy_fixed_rotation", F::U32}, {"phy_angular_velocity", F::F32}, {"phy_linear_velocity_x", F::F32},
        {"phy_linear_velocity_y", F::F32}, {"phy_speed_x", F::F32}, {"phy_speed_y", F::F32},
        {"phy_position_x", F::F32}, {"phy_position_y", F::F32}, {"phy_rotation", F::F32}, {"phy_bullet", F::U32},
        {"phy_com_x", F::F32}, {"phy_com_y", F::F32}, {"phy_dynamic", F::U32}, {"phy_kinematic", F::U32},
        {"phy_inertia", F::F32}, {"phy_mass", F::F32}, {"phy_sleeping", F::U32}, {"timeline_index", F::U32},
        {"timeline_running", F::U32}, {"timeline_speed", F::F32}, {"timeline_position", F::F32},
        {"timeline_loop", F::U32}, {"layer", F::Value}, {"sequence_instance", F::Value},
    };
    for (const BuiltinField& f : kHead) WriteBuiltin(reply, instance, f);
    for (int alarm = 0; alarm < 12; ++alarm) reply.WriteU32(uint32_t(instance->GetTimer(alarm)));
    for (const BuiltinField& f : kTail) WriteBuiltin(reply, instance, f);
    const int space = instance->CollisionSpace();
    // Bit 0 of the collision space is sent on its own and then the whole number.
    reply.WriteU32(uint32_t(space & 1));
    reply.WriteU32(uint32_t(space));
    GetInstanceVariables(reply, reinterpret_cast<QXObjectBase*>(instance), true);
}

void VM::GetStructureCounts(DebugReply& reply)
{
    // Six counts, always sent and in this order; the reader tells them apart by position alone.
    for (const DsClass cls : {DS_CLASS_LIST, DS_CLASS_STACK, DS_CLASS_MAP, DS_CLASS_QUEUE, DS_CLASS_PRIORITY, DS_CLASS_GRID})
        reply.WriteU32(uint32_t(DsTableOf(cls).count));
}

void VM::GetAllInstanceIDs(DebugReply& reply, bool flag)
{
    CountedBlock(reply, flag && g_RunningRoom, [&] {
        uint32_t n = 0;
        // Walks the running room's active list, writing id and object index for each instance.
        // Without a running room the count stays 0.
        for (CInstance* i = g_RunningRoom->m_active.m_pFirst; i; i = i->m_pNext) {
            reply.WriteU32(uint32_t(i->m_ID));
            reply.WriteU32(uint32_t(i->m_ObjectIndex));
            ++n;
        }
        return n;
    });
}

void VM::WriteCallStack(DebugReply& reply, VMExec* running, bool flag)
{
    if (!flag) {
        // This takes the place of the argument count. A plain 0 would not do, since it is also
        // what a script called without arguments sends.
        reply.WriteU32(0xFFFFFFFF);
        return;
    }
    const int32_t argc = running ? ArgumentCount : 0;
    reply.WriteU32(uint32_t(argc > 0 ? argc : 0));
    WriteValues(reply, pCurrentArgs, argc > 0 ? argc : 0);
    const size_t countAt = reply.Placeholder();
    uint32_t records = 0;
    // From the running execution outwards through the ones it interrupted, so the records go from
    // the innermost call to the outermost.
    for (VMExec* e = running; e; e = e->pPrev) {
        VM_CompleteFrames(e);
        // The running execution's own position is already sent by GetRuntimeState, so only the
        // outer ones get a record for where they stand. With two frames in the running execution
        // and one in the outer, the count is 2 + 1 + 1 = 4.
        if (e != running) {
            const VMFrameHeader* own = FrameAt(e->pFrame);
            WriteFrameRecord(reply, e->pBuffer, e->pos, e->pSelf, e->pOther, own ? own->argumentCount : 0,
                             own ? FrameArguments(own) : nullptr, e->pLocals);
            ++records;
        }
        // At most 100 frames are sent for each execution, and no more than its call depth, so the
        // walk ends even if the markers do not stop it.
        int32_t frames = std::min(e->callDepth, 100);
        for (const VMFrameHeader* h = FrameAt(e->pFrame); h && h->buffer && frames > 0; --frames) {
            // The caller's arguments are its frame's own.
            const VMFrameHeader* caller = FrameAt(reinterpret_cast<const uint8_t*>(CallerFrameOf(h)));
            // A header holds what its call will return to, so the record describes the caller: its
            // buffer, the position to resume at, its self, other and locals.
            WriteFrameRecord(reply, h->buffer, h->returnPosition, h->self, h->other, caller ? caller->argumentCount : 0,
                             caller ? FrameArguments(caller) : nullptr, h->locals);
            ++records;
            h = caller;
        }
    }
    reply.Patch32(countAt, records);
}

// The bits of flags: 0 instance ids, 1 render states, 2 surface ids, 3 globals, 4 locals, 5
// built-ins of self, 6 call stack. Flags of 0x48 therefore fill the globals and the stack and
// leave the other optional blocks empty.
void VM::GetRuntimeState(DebugReply& reply, uint32_t flags)
{
    const bool suppressed = fSuppressErrors;
    // Set while variables are read through their getters; the former value is put back at the end,
    // so a caller that had already set it finds it unchanged.
    fSuppressErrors = true;
    VMExec* exec = pCurrentExec;
    if (!exec) {
        // All ones in place of a bytecode address means no script is running. Position, self,
        // other, locals, built-ins and stack are then absent, and the globals follow directly.
        reply.WriteU64(0xFFFFFFFFFFFFFFFFull);
    } else {
        reply.WriteU64(exec->pBuffer ? reinterpret_cast<uintptr_t>(exec->pBuffer->m_pBuffer) : 0);
        reply.WriteU32(uint32_t(exec->pos));
        WriteInstanceReference(reply, exec->pSelf);
        WriteInstanceReference(reply, exec->pOther);
        GetLocalVariables(reply, exec->pLocals, (flags & (1u << 4)) != 0);
        if ((flags & (1u << 5)) && exec->pSelf && exec->pSelf->m_kind == OBJECT_KIND_INSTANCE) {
            // The 1 or 0 tells the reader whether the built-in block follows. Self may be a
            // struct, which has no such block.
            reply.WriteU32(1);
            WriteInstanceBuiltInVariables(reply, reinterpret_cast<CInstance*>(exec->pSelf));
        } else {
            reply.WriteU32(0);
        }
        WriteCallStack(reply, exec, (flags & (1u << 6)) != 0);
    }
    GetGlobalVariables(reply, (flags & (1u << 3)) != 0);
    Debug_WriteOutput(reply);
    GetStructureCounts(reply);
    GetAllInstanceIDs(reply, (flags & 1u) != 0);
    if (flags & (1u << 1)) {
        // The length in words of what follows: 37 states, colour, alpha and a closing 0.
        reply.WriteU32(40);
        // The 37 pending render states, then the draw colour and alpha.
        for (int i = 1; i <= 37; ++i) reply.WriteU32(g_States.pendingRender[i]);
        reply.WriteU32(GR_Draw_Get_Color());
        // Alpha as a byte value: 0.5 gives 127.5, which rounds to 128. The clamp keeps the result
        // within 0 to 255.
        reply.WriteU32(uint32_t(std::lround(std::clamp(GR_Draw_Get_Alpha(), 0.0f, 1.0f) * 255.0f)));
        reply.WriteU32(0);
    } else {
        reply.WriteU32(0);
    }
    Debug_WriteSurfaceIds(reply, (flags & (1u << 2)) != 0);
    Debug_WriteErrorMessage(reply);
    fSuppressErrors = suppressed;
}

// A subset of GetRuntimeState that uses the same flag bits and reads nothing of the current
// execution.
void VM::GetRuntimeStateRealtime(DebugReply& reply, uint32_t flags)
{
    GetGlobalVariables(reply, (flags & (1u << 3)) != 0);
    GetStructureCounts(reply);
    GetAllInstanceIDs(reply, (flags & 1u) != 0);
}

QXObjectBase* Debug_LiveObjectAt(uint64_t address)
{
    // Empty slots in the table are null, so address 0 has no object to stand for.
    if (address == 0) return nullptr;
    const CSlotObjects& table = SlotObjectsTable();
    for (int32_t i = 0; i < table.m_capacity; ++i) {
        QXObjectBase* object = table.m_pEntries[i];
        // The address is only compared, never read through, so an old or made-up one ends in null.
        // The cost is one pass over the whole table.
        if (object && reinterpret_cast<uintptr_t>(object) == address) return object;
    }
    return nullptr;
}

RefDynamicArrayOfRValue* Debug_LiveArrayAt(uint64_t address)
{
    // Answered early because an array object without a record would otherwise be compared as equal
    // to 0.
    if (address == 0) return nullptr;
    const CSlotObjects& table = SlotObjectsTable();
    for (int32_t i = 0; i < table.m_capacity; ++i) {
        QXObjectBase* object = table.m_pEntries[i];
        // The kind must be checked before the cast, as only this kind is a GCArrayThing. The
        // address compared is that of the record it holds, not of the object itself.
        if (!object || object->m_kind != OBJECT_KIND_ARRAY) continue;
        RefDynamicArrayOfRValue* array = static_cast<GCArrayThing*>(object)->m_pArray;
        if (reinterpret_cast<uintptr_t>(array) == address) return array;
    }
    return nullptr;
}
