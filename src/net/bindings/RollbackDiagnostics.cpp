/*
 * Checks live instances for references to missing ones, and prints saved states as a summary, a
 * hex dump or a difference report. The dead reference check walks the variables of persistent
 * instances, following objects and arrays. The printers read a state as bytes: frame, room,
 * instances, input, then random state. They rebuild the instances as detached copies that live as
 * long as the report. The difference report pairs two such lists by position and descends through
 * variable maps, arrays and objects, building a label as it goes. Both walks keep a set of visited
 * addresses, so shared or cyclic data ends the recursion.
 */
#include "net/bindings/RollbackDiagnostics.h"

#include <cstring>

#include "core/Array.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/GCArrayThing.h"
#include "core/HashMap.h"
#include "core/ObjectBase.h"
#include "core/RefString.h"
#include "core/ScriptRef.h"
#include "net/bindings/RollbackInput.h"
#include "net/bindings/RollbackStateFormat.h"
#include "object/Instance.h"
#include "object/ObjectTable.h"
#include "sequence/AnimCurve.h"
#include "vm/VariableTable.h"

namespace Rollback {

namespace {

const char* SlotName(int slot) { return Code_Variable_Find_Name(0, slot); }

// The set cells of an object's variable map, in storage order.
std::vector<std::pair<int, const RValue*>> StoredEntries(QXObjectBase* object)
{
    // The pairs borrow pointers to the map's own values, so the result is good only while the map
    // is neither changed nor freed. A null object or an object without a map gives an empty list,
    // which lets callers pass either without a test.
    std::vector<std::pair<int, const RValue*>> out;
    StructVarsMap* map = object ? object->m_pVars : nullptr;
    if (!map) return out;
    const auto* elements = map->GetElements();
    // The walk goes over capacity, not over a count of entries, because used cells can lie
    // anywhere in the table. The order therefore follows the storage, and
    // CheckAndPrintDiffInHashMap relies on it when it pairs two maps.
    for (int i = 0; i < map->GetCapacity(); ++i)
        if (map->IsUsed(i) && elements[i].v && elements[i].v->kind != VALUE_UNSET)
            out.emplace_back(elements[i].k, elements[i].v);
    return out;
}

// Falls back to a literal when the value has no string or the string has no text, so that strcmp
// and %s never receive a null pointer. The result is borrowed from the value and must not outlive
// it.
const char* TextOfValue(const RValue* v) { return v->pRefString && v->pRefString->m_thing ? v->pRefString->m_thing : ""; }

const char* ObjectNameOf(const CInstance* instance)
{
    // The index is tested before the name is asked for, so an instance whose object is not in the
    // table still gets a printable name.
    return Object_Exists(instance->m_ObjectIndex) ? Object_Name(instance->m_ObjectIndex) : "<unknown>";
}

void DiffFloat(int at, const char* name, const char* label, float a, float b)
{
    // The test is exact, with no tolerance, since two runs of one frame are meant to agree to the
    // bit. NaN differs from itself, so NaN on both sides is printed as a difference, while 0.0 and
    // -0.0 count as equal.
    if (a != b) DebugConsoleOutput("Instance %d (%s) diff in %s: %f %f\n", at, name, label, double(a), double(b));
}

void DiffInt(int at, const char* name, const char* label, int a, int b)
{
    if (a != b) DebugConsoleOutput("Instance %d (%s) diff in %s: %d %d\n", at, name, label, a, b);
}

void DiffText(int at, const char* name, const std::string& label, const std::optional<std::string>& a,
              const std::optional<std::string>& b)
{
    // An absent text is replaced by the same literal on both sides, so two absent texts are equal
    // and %s has a valid pointer to print.
    const std::string ta = a.value_or(""), tb = b.value_or("");
    if (ta != tb) DebugConsoleOutput("Instance %d (%s) diff in %s: %s %s\n", at, name, label.c_str(), ta.c_str(), tb.c_str());
}

void DiffPoint(int at, const char* name, const std::string& label, const CCurvePoint* a, const CCurvePoint* b)
{
    // The two arrays must list the fields in the same order, because the loop pairs them by index.
    // All six lines carry the same label, so the report names the point but not the field.
    const float va[6] = {a->m_x, a->m_value, a->m_inDX, a->m_inDY, a->m_outDX, a->m_outDY};
    const float vb[6] = {b->m_x, b->m_value, b->m_inDX, b->m_inDY, b->m_outDX, b->m_outDY};
    for (int i = 0; i < 6; ++i) DiffFloat(at, name, label.c_str(), va[i], vb[i]);
}

void DiffChannel(int at, const char* name, const std::string& label, const CAnimCurveChannel* a,
                 const CAnimCurveChannel* b)
{
    // Name, type, iterations and point count are reported under one label; a reader tells them
    // apart by the printed values and their order.
    DiffText(at, name, label, a->m_name, b->m_name);
    DiffInt(at, name, label.c_str(), a->m_type, b->m_type);
    DiffInt(at, name, label.c_str(), a->m_iterations, b->m_iterations);
    DiffInt(at, name, label.c_str(), int(a->m_points.size()), int(b->m_points.size()));
    // Leaving here keeps the loop below within both lists, since it indexes b with a's size. With
    // 3 points against 2, the counts are printed and no point is compared.
    if (a->m_points.size() != b->m_points.size()) return;
    // Each index extends the label, so a point reached through a curve reads like
    // "varMap.c.channels[0].points[2]". A pair is compared when both pointers are set.
    for (size_t i = 0; i < a->m_points.size(); ++i)
        if (a->m_points[i] && b->m_points[i])
            DiffPoint(at, name, label + ".points[" + std::to_string(i) + "]", a->m_points[i], b->m_points[i]);
}

void DiffCurve(int at, const char* name, const std::string& label, const CAnimCurve* a, const CAnimCurve* b)
{
    DiffText(at, name, label, a->m_name, b->m_name);
    DiffInt(at, name, label.c_str(), int(a->m_channels.size()), int(b->m_channels.size()));
    DiffInt(at, name, label.c_str(), a->m_fromGameData, b->m_fromGameData);
    // As with points in a channel, unequal channel counts end the comparison before b could be
    // indexed past its end.
    if (a->m_channels.size() != b->m_channels.size()) return;
    for (size_t i = 0; i < a->m_channels.size(); ++i)
        if (a->m_channels[i] && b->m_channels[i])
            DiffChannel(at, name, label + ".channels[" + std::to_string(i) + "]", a->m_channels[i], b->m_channels[i]);
}

// Copies the bytes instead of casting the pointer, because a field in a state can start at an
// address that is not aligned for its type. The bytes are taken in the machine's own order, and
// the caller must make sure that 8 of them are there.
int64_t ReadS64At(const uint8_t* p)
{
    int64_t v;
    memcpy(&v, p, 8);
    return v;
}

int32_t ReadS32At(const uint8_t* p)
{
    int32_t v;
    memcpy(&v, p, 4);
    return v;
}

// Detached copies of a state's instances, deleted with the holder.
struct DetachedInstances {
    // The holder owns these pointers. Copying a DetachedInstances would make two destructors
    // delete the same instances, so it has to stay a local that is passed around by reference at
    // most.
    std::vector<CInstance*> list;
    ~DetachedInstances()
    {
        for (CInstance* i : list) delete i;
    }
    // Reads the instance section that follows the frame and room; a section
    // that does not read is reported, not raised: the printers run inside
    // the sync test and must not end the game.
    bool Read(const uint8_t* state, int length, size_t& end)
    {
        // The first 12 bytes are the 8-byte frame and the 4-byte room, so a shorter state has no
        // instance section to start on. Whenever Read returns false, end keeps the value the
        // caller gave it.
        if (length < 12) return false;
        // The section is checked with a reader of its own, before any instance is built. The
        // second reader starts again at byte 12, since the first has its own cursor.
        StateReader check(state, size_t(length), 12);
        const std::string problem = CheckInstanceSection(check, -1, Object_Exists);
        if (!problem.empty()) {
            DebugConsoleOutput("%s\n", problem.c_str());
            return false;
        }
        StateReader in(state, size_t(length), 12);
        if (!DeserializeInstances(in, list)) return false;
        // The cursor now stands just past the last instance, which is where log_game_state_summary
        // takes the input data to begin.
        end = in.Cursor();
        return true;
    }
};

} // namespace

DeadRefsCheckContext::DeadRefsCheckContext(const std::vector<CInstance*>& instances)
{
    // The set is filled once from the given list, so a reference counts as alive exactly when its
    // id was in that list at construction. Instances created later are not known to this context.
    for (CInstance* i : instances) m_valid.insert(i->m_ID);
}

// Starts the walk from the instance's own variables. The visited set belongs to the context, so an
// object shared by two checked instances is walked for the first one only and its dead references
// are reported once.
void DeadRefsCheckContext::CheckInstance(CInstance* instance)
{
    for (const auto& [slot, value] : StoredEntries(instance)) CheckRValue(instance, slot, value);
}

void DeadRefsCheckContext::CheckRValue(CInstance* owner, int slot, const RValue* value)
{
    switch (value->Kind()) {
    case VALUE_REF:
        // The id is the low 32 bits of the 64-bit payload; the casts drop the upper half. A
        // payload of 0x0000000400000007 is looked up as 7.
        if (!m_valid.count(int32_t(uint32_t(uint64_t(value->v64)))))
            DebugConsoleOutput("Warning! Object referenced in variable '%s' does not exist in the current room. Likely "
                               "caused by creating the object in a different room. This reference will be replaced "
                               "with 'undefined' in Rollback state.\n",
                               SlotName(slot));
        return;
    case VALUE_OBJECT: {
        QXObjectBase* object = value->pObj;
        // Instances are not entered from here: Check_Dead_Refs visits the persistent ones itself,
        // and following them would report their variables on behalf of another owner.
        if (!object || object->m_kind == OBJECT_KIND_INSTANCE || object == owner) return;
        // The object is marked before its children are visited. If it were marked afterwards, an
        // object that refers back to itself would recurse without end.
        if (!m_visited.insert(object).second) return;
        // The child's slot is passed on, so a warning names the innermost variable that holds the
        // reference, not the variable through which the walk came in.
        for (const auto& [childSlot, child] : StoredEntries(object)) CheckRValue(owner, childSlot, child);
        return;
    }
    case VALUE_ARRAY: {
        RefDynamicArrayOfRValue* array = value->pRefArray;
        if (!array || static_cast<QXObjectBase*>(array->m_pHolder) == owner) return;
        if (!m_visited.insert(array->m_pHolder).second) return;
        // Elements have no slot of their own, so they keep that of the array, and a warning for
        // any element names the array's variable.
        for (int32_t i = 0; i < array->m_length; ++i) CheckRValue(owner, slot, &array->m_pItems[i]);
        return;
    }
    default:
        return;
    }
}

void Check_Dead_Refs()
{
    const std::vector<CInstance*> instances = CollectManagedInstances();
    // The context gets the whole list although the loop checks just the persistent instances, so a
    // reference from a persistent instance to an ordinary managed one is still valid.
    DeadRefsCheckContext context(instances);
    for (CInstance* instance : instances)
        if (instance->m_InstanceFlags & INSTANCE_PERSISTENT) context.CheckInstance(instance);
}

void log_game_state_summary(const uint8_t* state, int length)
{
    DebugConsoleOutput("** state summary **\n");
    // The frame and room are read directly from the first 12 bytes below, so this test has to come
    // before them.
    if (length < 12) {
        DebugConsoleOutput("size: %d bytes\n\n", length);
        return;
    }
    DebugConsoleOutput("current frame: %d, current room: %d\n", int(ReadS64At(state)), ReadS32At(state + 8));
    DebugConsoleOutput("size: %d bytes\n\n", length);
    DetachedInstances copies;
    size_t inputAt = 0;
    // Everything after the instances is located from inputAt. Without a readable instance section
    // that position is unknown, so the input and random parts are not printed either.
    if (!copies.Read(state, length, inputAt)) {
        DebugConsoleOutput("Couldn't deserialize instances\n");
        return;
    }
    DebugConsoleOutput("number of instances: %d\n", int(copies.list.size()));
    for (CInstance* i : copies.list)
        DebugConsoleOutput("- %s, x: %4f, y: %4f\n", ObjectNameOf(i), double(i->x), double(i->y));
    DebugConsoleOutput("\n");
    // The state does not supply the length of its input part here; it is taken from the current
    // input state. The positions below are right as long as that size is the one the state was
    // saved with.
    const size_t inputBytes = size_t(GetInputState().GetSize());
    DebugConsoleOutput("\ninput data:\n");
    // The second condition stops at the end of the state, so a state cut off within the input
    // still prints the bytes it has.
    for (size_t k = 0; k < inputBytes && inputAt + k < size_t(length); ++k)
        DebugConsoleOutput("%02x ", state[inputAt + k]);
    DebugConsoleOutput("\n");
    const size_t randomAt = inputAt + inputBytes;
    // The random part takes 72 bytes: sixteen 4-byte words at 0 to 63, the index at 64 and the
    // seed at 68. With inputAt 500 and 40 input bytes it starts at 540, so the state must be at
    // least 612 bytes long.
    if (randomAt + 72 > size_t(length)) return;
    DebugConsoleOutput("random state:\n");
    DebugConsoleOutput("seed: %d\n", ReadS32At(state + randomAt + 68));
    DebugConsoleOutput("index: %d\n", ReadS32At(state + randomAt + 64));
    DebugConsoleOutput("state: ");
    for (int w = 0; w < 16; ++w) DebugConsoleOutput("%04x ", unsigned(ReadS32At(state + randomAt + 4 * w)));
    DebugConsoleOutput("\n");
}

void log_game_state(const uint8_t* state, int length)
{
    DebugConsoleOutput("--------------------------\n");
    log_game_state_summary(state, length);
    DebugConsoleOutput("\n");
    std::string line;
    // Two hex digits, a space and the terminating zero fill the four characters exactly; a longer
    // format needs a larger buffer.
    char hex[4];
    for (int i = 0; i < length; ++i) {
        snprintf(hex, sizeof hex, "%02x ", state[i]);
        line += hex;
        // Bytes are gathered into lines of 32 so that each line is one console call. A length of
        // 70 gives two full lines here and leaves 6 bytes for the final print, which also runs
        // when nothing is left over.
        if ((i + 1) % 32 == 0) {
            DebugConsoleOutput("%s\n", line.c_str());
            line.clear();
        }
    }
    DebugConsoleOutput("%s\n--------------------------\n", line.c_str());
}

// Nothing clears m_visited, and it holds addresses inside the copies that are deleted when Show
// returns. Use a new DumpDiff for each report, or reused addresses could pass for cells already
// compared.
void DumpDiff::Show(const uint8_t* base, int baseLength, const uint8_t* rollback, int rollbackLength)
{
    DebugConsoleOutput("============= Diff =============\n");
    const int shorter = baseLength < rollbackLength ? baseLength : rollbackLength;
    int first = 0;
    while (first < shorter && base[first] == rollback[first]) ++first;
    // When one state is a prefix of the other, or both are equal, this is the shorter length: 100
    // equal bytes against a state of 120 give position 100.
    DebugConsoleOutput("Diff at byte position %d\n", first);
    if (baseLength >= 12 && rollbackLength >= 12) {
        const uint64_t frameA = uint64_t(ReadS64At(base)), frameB = uint64_t(ReadS64At(rollback));
        if (frameA != frameB)
            DebugConsoleOutput("Diff in current frame: base: %llu rollback: %llu\n", (unsigned long long)frameA,
                               (unsigned long long)frameB);
    }
    if (baseLength != rollbackLength)
        DebugConsoleOutput("Diff in state len: base: %d rollback: %d\n", baseLength, rollbackLength);
    DetachedInstances a, b;
    size_t endA = 0, endB = 0;
    // Both states are read before either result is acted on, so a report can say that both failed.
    // The field comparison needs both lists.
    const bool readA = a.Read(base, baseLength, endA);
    if (!readA) DebugConsoleOutput("Couldn't deserialize orig instances\n");
    const bool readB = b.Read(rollback, rollbackLength, endB);
    if (!readB) DebugConsoleOutput("Couldn't deserialize rollback instances\n");
    if (readA && readB) {
        if (a.list.size() != b.list.size()) {
            DebugConsoleOutput("Diff in number of instances: %d != %d\n", int(a.list.size()), int(b.list.size()));
        } else {
            // Instances are paired by position, not by id, so this makes sense only for lists of
            // equal size. The index printed as "Instance %d" is that position.
            for (size_t i = 0; i < a.list.size(); ++i) CompareInstances(int(i), a.list[i], b.list[i]);
        }
    }
    DebugConsoleOutput("=========== End Diff ===========\n");
}

// Goes through the fields in a fixed order and prints just those that differ. The object name
// comes from a, so if the object indices differ, the lines still carry the base side's name.
void DumpDiff::CompareInstances(int at, CInstance* a, CInstance* b)
{
    const char* name = ObjectNameOf(a);
    if (a->m_InstanceFlags != b->m_InstanceFlags)
        DebugConsoleOutput("Instance %d (%s) diff in %s: %u %u\n", at, name, "m_Instflags", a->m_InstanceFlags,
                           b->m_InstanceFlags);
    DiffInt(at, name, "i_objectindex", a->m_ObjectIndex, b->m_ObjectIndex);
    DiffInt(at, name, "i_spriteindex", a->m_SpriteIndex, b->m_SpriteIndex);
    struct F {
        const char* label;
        float CInstance::*field;
    };
    // Pairs each printed label with a pointer to member, so one loop compares the same field on
    // both sides. A further float field needs only a new row.
    static const F first[] = {{"i_sequencePos", &CInstance::m_SequencePosition},
                              {"i_lastSequencePos", &CInstance::m_LastSequencePosition},
                              {"i_sequenceDir", &CInstance::m_SequenceDirection},
                              {"i_imageindex", &CInstance::m_ImageIndex},
                              {"i_imagespeed", &CInstance::m_ImageSpeed},
                              {"i_imagescalex", &CInstance::m_ImageScaleX},
                              {"i_imagescaley", &CInstance::m_ImageScaleY},
                              {"i_imageangle", &CInstance::m_ImageAngle},
                              {"i_imagealpha", &CInstance::m_ImageAlpha}};
    for (const F& f : first) DiffFloat(at, name, f.label, a->*f.field, b->*f.field);
    if (a->m_ImageBlend != b->m_ImageBlend)
        DebugConsoleOutput("Instance %d (%s) diff in %s: %u %u\n", at, name, "i_imageblend", a->m_ImageBlend,
                           b->m_ImageBlend);
    DiffInt(at, name, "i_maskindex", a->m_MaskIndex, b->m_MaskIndex);
    static const F motion[] = {{"i_depth", &CInstance::m_depth},       {"i_x", &CInstance::x},
                               {"i_y", &CInstance::y},                 {"i_xstart", &CInstance::xstart},
                               {"i_ystart", &CInstance::ystart},       {"i_xprevious", &CInstance::xprevious},
                               {"i_yprevious", &CInstance::yprevious}, {"i_direction", &CInstance::direction},
                               {"i_speed", &CInstance::speed},         {"i_friction", &CInstance::friction},
                               {"i_gravitydir", &CInstance::gravity_direction},
                               {"i_gravity", &CInstance::gravity},     {"i_hspeed", &CInstance::hspeed},
                               {"i_vspeed", &CInstance::vspeed}};
    for (const F& f : motion) DiffFloat(at, name, f.label, a->*f.field, b->*f.field);
    DiffFloat(at, name, "i_bbox.left", a->m_bbox.left, b->m_bbox.left);
    DiffFloat(at, name, "i_bbox.right", a->m_bbox.right, b->m_bbox.right);
    DiffFloat(at, name, "i_bbox.top", a->m_bbox.top, b->m_bbox.top);
    DiffFloat(at, name, "i_bbox.bottom", a->m_bbox.bottom, b->m_bbox.bottom);
    // This bit is part of the flags compared at the top, so a difference in persistence shows up
    // twice: once within the whole flags and once by name.
    DiffInt(at, name, "persistent", (a->m_InstanceFlags & INSTANCE_PERSISTENT) ? 1 : 0,
            (b->m_InstanceFlags & INSTANCE_PERSISTENT) ? 1 : 0);
    // The alarms share one label without an index, so the report shows that an alarm differs and
    // its two values, but not which one.
    for (int t = 0; t < kAlarmCount; ++t) DiffInt(at, name, "timer[]", a->m_Alarms[t], b->m_Alarms[t]);
    const CPathAndTimeline* pa = a->m_pPathAndTimeline;
    const CPathAndTimeline* pb = b->m_pPathAndTimeline;
    if (pa && pb) {
        DiffInt(at, name, "pPath->i_pathindex", pa->m_pathIndex, pb->m_pathIndex);
        DiffFloat(at, name, "pPath->i_pathposition", pa->m_pathPosition, pb->m_pathPosition);
        DiffFloat(at, name, "pPath->i_pathpositionprevious", pa->m_pathPositionPrevious, pb->m_pathPositionPrevious);
        DiffFloat(at, name, "pPath->i_pathspeed", pa->m_pathSpeed, pb->m_pathSpeed);
        DiffFloat(at, name, "pPath->i_pathscale", pa->m_pathScale, pb->m_pathScale);
        DiffFloat(at, name, "pPath->i_pathorientation", pa->m_pathOrientation, pb->m_pathOrientation);
        DiffInt(at, name, "pPath->i_pathend", pa->m_pathEndAction, pb->m_pathEndAction);
        DiffFloat(at, name, "pPath->i_pathxstart", pa->m_pathXStart, pb->m_pathXStart);
        DiffFloat(at, name, "pPath->i_pathystart", pa->m_pathYStart, pb->m_pathYStart);
        DiffInt(at, name, "pPath->i_timelineindex", pa->m_timelineIndex, pb->m_timelineIndex);
        DiffFloat(at, name, "pPath->i_timelineprevposition", pa->m_timelinePositionPrevious,
                  pb->m_timelinePositionPrevious);
        DiffFloat(at, name, "pPath->i_timelineposition", pa->m_timelinePosition, pb->m_timelinePosition);
        DiffFloat(at, name, "pPath->i_timelinespeed", pa->m_timelineSpeed, pb->m_timelineSpeed);
    } else if (pa || pb) {
        DebugConsoleOutput("Diff in paths %d: orig path exists: %d rollback path exists: %d\n", at, pa ? 1 : 0,
                           pb ? 1 : 0);
    }
    DiffInt(at, name, "m_nMouseOver", int16_t(a->m_MouseOver), int16_t(b->m_MouseOver));
    DiffFloat(at, name, "i_lastImageNumber", a->m_SkeletonFrameCount, b->m_SkeletonFrameCount);
    // Root of the recursive comparison. Labels grow from "varMap": a variable hp is "varMap.hp",
    // its fourth array element "varMap.hp[3]", and a member x of an object in it
    // "varMap.hp.varMap.x".
    if (a->m_pVars && b->m_pVars)
        CheckAndPrintDiffInHashMap(at, name, "varMap", a, b);
    else if (a->m_pVars || b->m_pVars)
        DebugConsoleOutput("Diff in varMaps [%d]: orig varMap exists: %u rollback varMap exists: %u\n", at,
                           a->m_pVars ? 1u : 0u, b->m_pVars ? 1u : 0u);
}

void DumpDiff::CheckAndPrintDiffInHashMap(int at, const char* name, const std::string& label, QXObjectBase* a,
                                          QXObjectBase* b)
{
    const auto ea = StoredEntries(a);
    const auto eb = StoredEntries(b);
    if (ea.empty()) return;
    size_t i = 0;
    // Entries are paired by storage position. With ids 5, 7 against 5, 9 the values of 5 are
    // compared, while the second pair is reported as differing ids and its values are skipped,
    // being different variables.
    for (; i < ea.size() && i < eb.size(); ++i) {
        const std::string entryLabel = label + "." + SlotName(ea[i].first);
        if (ea[i].first != eb[i].first) {
            DebugConsoleOutput("Instance %d (%s) diff in variable ids %s: %d %d\n", at, name, entryLabel.c_str(),
                               ea[i].first, eb[i].first);
            continue;
        }
        CheckAndPrintDiffInRVar(at, name, entryLabel, ea[i].second, eb[i].second);
    }
    // The loop ends at the shorter list, so at most one side has entries left. Three against two
    // stop at i = 2 and print 1 and 0.
    if (i < ea.size() || i < eb.size())
        DebugConsoleOutput("Diff in number of hashmap elements [%d]: orig iter state: %u rollback iter state: %u\n", at,
                           i < ea.size() ? 1u : 0u, i < eb.size() ? 1u : 0u);
}

void DumpDiff::CheckAndPrintDiffInRVar(int at, const char* name, const std::string& label, const RValue* a,
                                       const RValue* b)
{
    if (a->kind != b->kind) {
        DebugConsoleOutput("Instance %d (%s) diff in kind of rvalues of %s: %d %d\n", at, name, label.c_str(),
                           int(a->kind), int(b->kind));
        // Nothing more can be compared: the payloads are of other kinds.
        return;
    }
    // Cells are tracked by their own address. If a variable of object o holds o itself, the walk
    // enters o, reaches that cell again and finds it seen on both sides, so it stops. A cell seen
    // on one side only means that the two graphs are linked differently, and the descent ends
    // there too.
    if (m_visited.count(a)) {
        if (m_visited.count(b)) return;
        m_visited.insert(b);
        DebugConsoleOutput("Instance %d (%s) diff in graph structure: orig instance seen: %u rollback instance seens: "
                           "%u\n",
                           at, name, 1u, 0u);
        return;
    }
    m_visited.insert(a);
    if (m_visited.count(b)) {
        DebugConsoleOutput("Instance %d (%s) diff in graph structure: orig instance seen: %u rollback instance seens: "
                           "%u\n",
                           at, name, 0u, 1u);
        return;
    }
    m_visited.insert(b);
    const char* l = label.c_str();
    switch (a->Kind()) {
    case VALUE_REAL:
        DiffFloat(at, name, l, float(a->val), float(b->val));
        return;
    case VALUE_BOOL:
        DiffInt(at, name, l, int(a->val), int(b->val));
        return;
    case VALUE_INT32:
        DiffInt(at, name, l, a->v32, b->v32);
        return;
    case VALUE_STRING:
        if (strcmp(TextOfValue(a), TextOfValue(b)) != 0)
            DebugConsoleOutput("Instance %d (%s) diff in %s: %s %s\n", at, name, l, TextOfValue(a), TextOfValue(b));
        return;
    case VALUE_PTR:
    case VALUE_INT64:
    case VALUE_REF:
        // The whole 64-bit payload is compared, for references too, unlike the dead reference
        // check, which looks at the low half.
        if (a->v64 != b->v64)
            DebugConsoleOutput("Instance %d (%s) diff in %s: %lu %lu\n", at, name, l, (unsigned long)a->v64,
                               (unsigned long)b->v64);
        return;
    case VALUE_ARRAY:
        CheckAndPrintDiffInArray(at, name, label, a, b);
        return;
    case VALUE_OBJECT:
        CheckAndPrintDiffInObj(at, name, label, a, b);
        return;
    // These kinds carry no payload to compare; equal kinds, tested at the top, are enough.
    case VALUE_UNDEFINED:
    case VALUE_NULL:
        return;
    default:
        QXError("Type unknown\n");
        return;
    }
}

void DumpDiff::CheckAndPrintDiffInArray(int at, const char* name, const std::string& label, const RValue* a,
                                        const RValue* b)
{
    RefDynamicArrayOfRValue* x = a->pRefArray;
    RefDynamicArrayOfRValue* y = b->pRefArray;
    if (x && y) {
        if (x->m_length != y->m_length) {
            DebugConsoleOutput("Instance %d (%s) diff in %s array lengths: %d %d\n", at, name, label.c_str(),
                               x->m_length, y->m_length);
            // Elements are not compared when the lengths differ, because the loop indexes both
            // arrays with x's length.
            return;
        }
        for (int32_t i = 0; i < x->m_length; ++i)
            CheckAndPrintDiffInRVar(at, name, label + "[" + std::to_string(i) + "]", &x->m_pItems[i], &y->m_pItems[i]);
    } else if (x || y) {
        DebugConsoleOutput("Instance %d (%s) diff in %s arrays: %d %d\n", at, name, label.c_str(), x ? 1 : 0, y ? 1 : 0);
    }
}

void DumpDiff::CheckAndPrintDiffInObj(int at, const char* name, const std::string& label, const RValue* a,
                                      const RValue* b)
{
    QXObjectBase* x = a->pObj;
    QXObjectBase* y = b->pObj;
    if (!x || !y) {
        if (x || y) DebugConsoleOutput("Instance %d (%s) diff in %s ojbs: %d %d\n", at, name, label.c_str(), x ? 1 : 0, y ? 1 : 0);
        return;
    }
    // The casts below choose the type of both objects from x's kind alone, so y must be known to
    // have the same kind first.
    if (x->m_kind != y->m_kind) {
        DebugConsoleOutput("Instance %d (%s) diff in %s kind: %u %u\n", at, name, label.c_str(), unsigned(x->m_kind),
                           unsigned(y->m_kind));
        return;
    }
    switch (x->m_kind) {
    case OBJECT_KIND_SCRIPTREF:
        // The bound self is an RValue stored inside the script reference, so it goes through the
        // same visited check as a variable, and a method bound to the object that holds it does
        // not loop.
        CheckAndPrintDiffInRVar(at, name, label, &static_cast<CScriptRef*>(x)->m_boundSelf,
                                &static_cast<CScriptRef*>(y)->m_boundSelf);
        break;
    case OBJECT_KIND_ANIMCURVE:
        DiffCurve(at, name, label, static_cast<CAnimCurve*>(x), static_cast<CAnimCurve*>(y));
        break;
    case OBJECT_KIND_ANIMCURVE_CHANNEL:
        DiffChannel(at, name, label, static_cast<CAnimCurveChannel*>(x), static_cast<CAnimCurveChannel*>(y));
        break;
    case OBJECT_KIND_CURVE_POINT:
        DiffPoint(at, name, label, static_cast<CCurvePoint*>(x), static_cast<CCurvePoint*>(y));
        break;
    default:
        break;
    }
    // Runs after the switch for every kind, so objects without a case of their own are compared by
    // their variables, and curves, channels and points by their variables as well as their fields.
    if (x->m_pVars && y->m_pVars)
        CheckAndPrintDiffInHashMap(at, name, label + ".varMap", x, y);
    else if (x->m_pVars || y->m_pVars)
        DebugConsoleOutput("Instance %d (%s) diff in %s obj varmaps: 0x%x 0x%x\n", at, name, label.c_str(),
                           x->m_pVars ? 1u : 0u, y->m_pVars ? 1u : 0u);
}

} // namespace Rollback
