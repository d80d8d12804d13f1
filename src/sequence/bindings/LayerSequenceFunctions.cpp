// The sequence element functions: placing sequences on layers, moving,
// turning and scaling their elements (with the change bits that make the
// next update evaluate them even while paused), and playing, pausing and
// querying the sequence instances the elements play through.
#include "sequence/bindings/LayerSequenceFunctions.h"

#include <vector>

#include "core/Error.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "core/RunGlobals.h"
#include "room/Layer.h"
#include "room/LayerElements.h"
#include "room/LayerManager.h"
#include "room/Room.h"
#include "room/bindings/LayerElementCalls.h"
#include "sequence/SequenceInstance.h"
#include "sequence/SequenceManager.h"
#include "sequence/SequenceObject.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

using SeqElement = CLayerSequenceElement;

// The shift binds before the or, so this puts the asset category in the top byte and kind 9 in the
// low one. It is the layout asset_get_index builds its references with.
constexpr uint32_t kLayerSeqSequenceRef = REFCAT_ASSET << 24 | 9;
// Change bits of an element that the setters set.
constexpr uint64_t kLayerSeqChangedAngle = 0x100;
// One bit serves both x and y, since either one moves the element.
constexpr uint64_t kLayerSeqChangedPosition = 0x4000;
constexpr uint64_t kLayerSeqChangedScale = 0x8000;
// The one is widened to 64 bits before the shift; a plain int has no bit 48 to shift into.
constexpr uint64_t kLayerSeqChangedHead = uint64_t(1) << 48;
constexpr int32_t kLayerSeqDestroyEvent = 1;

// The sequence element argument 0 names; the result is `missing` from the
// start.
SeqElement* LayerSeqFindElement(RValue& result, const char* name, int argc, int wanted, RValue* args, double missing)
{
    return ElementCall<SeqElement>(result, name, argc, wanted, args, missing, missing);
}

// The instance of that element, or null.
CSequenceInstance* LayerSeqFindInstance(RValue& result, const char* name, int argc, int wanted, RValue* args,
                                        double missing)
{
    // Two lookups follow each other: the element by its id, then the instance by the index the
    // element holds. An element can be found and still have no instance, and the caller gets null
    // in both cases, so a caller that must tell them apart has to look up the element itself.
    const SeqElement* e = LayerSeqFindElement(result, name, argc, wanted, args, missing);
    return e ? g_SequenceManager.GetInstanceFromID(e->m_instanceIndex) : nullptr;
}

// The sequence a create call names: by name, as a sequence struct still in
// the table, or by reference or index. Null when none.
CSequence* LayerSeqSequenceArg(RValue* args, int index)
{
    // The kind of the value picks the lookup. Strings and structs are taken out first, and
    // whatever remains goes to the reference reader, which also takes a plain index.
    RValue* v = &args[index];
    if (v->Kind() == VALUE_STRING) return g_SequenceManager.GetSequenceFromName(QXGetString(args, index));
    if (v->Kind() == VALUE_OBJECT) {
        // A sequence taken out of the table would leave the element playing
        // whatever its old slot holds now.
        if (!v->pObj || v->pObj->m_kind != OBJECT_KIND_SEQUENCE) return nullptr;
        auto* sequence = static_cast<CSequence*>(v->pObj);
        // The kind check above makes the cast valid, but it says nothing about whether the
        // sequence is still in the table. That is asked separately, because the create call keeps
        // only the index and not this pointer.
        return g_SequenceManager.IsLiveSequence(sequence) ? sequence : nullptr;
    }
    // The slot count is the upper limit for the id. A slot within that limit can still yield no
    // sequence, so callers test the result for null.
    const int32_t id = QXGetRef(args, index, kLayerSeqSequenceRef, g_SequenceManager.SequenceSlotCount(),
                                static_cast<void* const*>(nullptr), false, false);
    return g_SequenceManager.GetSequenceFromID(id);
}

// Argument 0 picks the layer, 1 and 2 give the position and 3 names the sequence. Each of them is
// settled before an element is taken, so the early returns have nothing to give back.
void F_LayerSequenceCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CRoom* room = nullptr;
    CLayer* layer = CreationLayer(result, argc, args, 4, "layer_sequence_create() - wrong number of arguments",
                                  "layer_sequence_create() - could not find specified layer in current room", room);
    if (!layer) return;
    CSequence* sequence = LayerSeqSequenceArg(args, 3);
    if (!sequence) {
        QXErrorC("layer_sequence_create() - couldn't find specified sequence\n");
        return;
    }
    // Read before anything is taken from the pool, so that a refused
    // argument leaves nothing behind.
    const float x = float(QXGetReal(args, 1));
    const float y = float(QXGetReal(args, 2));
    SeqElement* element = CLayerManager::GetNewSequenceElement();
    element->m_x = x;
    element->m_y = y;
    // The element remembers the sequence by its slot index, not by pointer. Whoever plays it has
    // to go back through the sequence manager, and sequence_instance_exists compares this same
    // index.
    element->m_sequenceIndex = sequence->m_index;
    AddCreatedElement(result, room, layer, element);
}

// The ids of the elements whose destroy event is running: a destroy that
// the event asks for again queues the removal without a second event.
std::vector<int32_t> g_layerSeqDestroying;

// Keeps an id on the list exactly as long as its event runs, also when the event leaves by an
// exception. Scopes nest and end in reverse order, so pop_back takes off the id that this scope
// pushed. Copying is ruled out because a copy would pop a second time.
class LayerSeqDestroyEventScope {
public:
    explicit LayerSeqDestroyEventScope(int32_t id) { g_layerSeqDestroying.push_back(id); }
    ~LayerSeqDestroyEventScope() { g_layerSeqDestroying.pop_back(); }
    LayerSeqDestroyEventScope(const LayerSeqDestroyEventScope&) = delete;
    LayerSeqDestroyEventScope& operator=(const LayerSeqDestroyEventScope&) = delete;
};

bool LayerSeqDestroyEventRunning(int32_t id)
{
    // The whole list is searched, not only its last entry. If the event of element 5 destroys
    // element 8, and the event of 8 destroys 5 again, the list is 5, 8 and the 5 must still be
    // found.
    for (int32_t running : g_layerSeqDestroying)
        if (running == id) return true;
    return false;
}

// The result is -1 on every path, so a script can't tell from it whether something was removed. In
// the running room the destroy event comes first and the removal is then queued; in another room
// the element is removed directly.
void F_LayerSequenceDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1);
    if (!LayerArgCount("layer_sequence_destroy", argc, 1)) return;
    const int32_t id = QXGetInt32(args, 0);
    CRoom* room = LayerTargetRoom();
    if (!room) return;
    // A room that isn't running gets no destroy event and no queue: the element is taken out at
    // once.
    if (room != g_RunningRoom) {
        CLayerManager::RemoveElement(room, id, true, false, true);
        return;
    }
    auto* element = ElementAs<SeqElement>(CLayerManager::GetElementFromID(room, id));
    if (!element) return;
    CSequenceInstance* instance = g_SequenceManager.GetInstanceFromID(element->m_instanceIndex);
    // Without an instance there is nothing to send the event to, and with the event already
    // running it must not start again. Both cases go straight to queueing the removal.
    if (instance && !LayerSeqDestroyEventRunning(id)) {
        {
            // The inner braces end this scope as soon as the event returns, so the id is off the
            // list before the element is looked up again.
            LayerSeqDestroyEventScope running(id);
            g_SequenceManager.HandleInstanceEvent(instance, kLayerSeqDestroyEvent, 0);
        }
        // The event may have removed the element already (with its layer,
        // say) or queued it itself.
        element = ElementAs<SeqElement>(CLayerManager::GetElementFromID(room, id));
    }
    CLayerManager::QueueElementRemoval(element);
}

void F_LayerSequenceExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The answer is 0 until a match is found, so a wrong argument count, an unknown layer and an
    // undefined id all read as "does not exist".
    SetReal(&result, 0);
    if (!LayerArgCount("layer_sequence_exists", argc, 2)) return;
    const CLayer* layer = LayerArg(LayerTargetRoom(), args, 0);
    if (!layer || args[1].kind == VALUE_UNDEFINED) return;
    const int32_t id = QXGetInt32(args, 1);
    // Only the list of the given layer is walked. An element with this id on another layer of the
    // same room gives 0.
    for (const CLayerElementBase* e = layer->m_elements.m_pFirst; e; e = e->m_next)
        if (e->m_id == id) {
            // The type is compared whole, with the pending-removal bit left in. A sequence element
            // queued for removal therefore answers 0 here, while sequence_instance_exists masks
            // that bit and still counts it. The id decides the match, so the walk ends here even
            // when the type is another one.
            SetReal(&result, e->m_type == kElementSequence ? 1 : 0);
            return;
        }
}

// NAME(element, value): the transform field, and the change bit that makes
// the next update evaluate the element. A missing element is warned of.
template <const char* Name, auto Field, uint64_t Changed>
void SetSeqTransform(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Stays the result even when the value is set; the setters report nothing back to the script.
    SetReal(&result, -1);
    if (!LayerArgCount(Name, argc, 2)) return;
    SeqElement* e = ElementArg<SeqElement>(LayerTargetRoom(), args, 0);
    if (!e) {
        QXWarning("%s() - invalid sequence element specified", Name);
        return;
    }
    e->*Field = QXGetFloat(args, 1);
    // The bit is added to those already there, so several setters before one update add up: a new
    // x and then a new angle leave 0x4000 | 0x100 = 0x4100.
    e->m_dirtyFlags |= Changed;
}

// The head stays within the sequence; a move sets the change bit, so that
// even a paused element shows the new place.
void F_LayerSequenceHeadpos(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The element is looked up here, instead of going through LayerSeqFindInstance, because the
    // change bit at the end belongs to the element and not to the instance.
    SeqElement* e = LayerSeqFindElement(result, "layer_sequence_headpos", argc, 2, args, -1);
    CSequenceInstance* instance = e ? g_SequenceManager.GetInstanceFromID(e->m_instanceIndex) : nullptr;
    if (!instance) return;
    const CSequence* sequence = g_SequenceManager.GetSequenceFromID(instance->m_sequence);
    float head = QXGetFloat(args, 1);
    // Written as a negated test so that NaN, which fails every comparison, also becomes 0. With a
    // length of 60, -5 gives 0, 75 gives 60 and 12.5 stays.
    if (!(head >= 0.0f)) head = 0.0f;
    // The length itself is allowed as a position. When the sequence can't be found, only the lower
    // limit holds.
    if (sequence && head >= sequence->m_length) head = sequence->m_length;
    // Both fields must match before the call is skipped. If only the last position differs, the
    // head still has to be set again to bring the two together.
    if (instance->m_headPosition == head && instance->m_lastHeadPosition == head) return;
    // Current and last position move together, so a jump leaves no stretch between them.
    instance->m_headPosition = instance->m_lastHeadPosition = head;
    e->m_dirtyFlags |= kLayerSeqChangedHead;
}

// Only the sign counts; 0 and NaN leave the direction.
void F_LayerSequenceHeaddir(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CSequenceInstance* instance = LayerSeqFindInstance(result, "layer_sequence_headdir", argc, 2, args, -1);
    if (!instance) return;
    const float direction = QXGetFloat(args, 1);
    // A value of 2.5 becomes 1 and -0.2 becomes -1. The size of the step is not kept here; speed
    // is set through layer_sequence_speedscale.
    if (direction > 0.0f) instance->m_headDirection = 1.0f;
    else if (direction < 0.0f) instance->m_headDirection = -1.0f;
}

void F_LayerSequencePause(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CSequenceInstance* instance = LayerSeqFindInstance(result, "layer_sequence_pause", argc, 1, args, -1))
        instance->Pause();
}

// A finished sequence starts again from its start, or from its last frame
// when it plays backwards.
void F_LayerSequencePlay(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CSequenceInstance* instance = LayerSeqFindInstance(result, "layer_sequence_play", argc, 1, args, -1);
    if (!instance) return;
    // Play comes before the finished test, so an instance that was merely paused goes on from
    // where its head stands.
    instance->Play();
    if (!instance->m_finished) return;
    if (instance->m_headDirection < 0.0f) {
        // The last frame is one before the length: a sequence of length 60 restarts backwards at
        // 59. If the sequence is gone the head stays where it is, yet the finished mark is still
        // cleared below.
        if (const CSequence* sequence = g_SequenceManager.GetSequenceFromID(instance->m_sequence))
            instance->m_headPosition = instance->m_lastHeadPosition = sequence->m_length - 1.0f;
    } else {
        instance->m_headPosition = instance->m_lastHeadPosition = 0.0f;
    }
    instance->m_finished = false;
}

void F_LayerSequenceSpeedScale(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CSequenceInstance* instance = LayerSeqFindInstance(result, "layer_sequence_speedscale", argc, 2, args, -1))
        instance->m_speedScale = QXGetFloat(args, 1);
}

void F_LayerSequenceGetSequence(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The sequence comes from the instance and not from the index the element was created with. If
    // the instance or its sequence is missing, the result stays -1 instead of a struct.
    if (CSequenceInstance* instance = LayerSeqFindInstance(result, "layer_sequence_get_sequence", argc, 1, args, -1))
        if (CSequence* sequence = g_SequenceManager.GetSequenceFromID(instance->m_sequence))
            SetObject(&result, sequence);
}

void F_LayerSequenceGetInstance(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CSequenceInstance* instance = LayerSeqFindInstance(result, "layer_sequence_get_instance", argc, 1, args, -1))
        SetObject(&result, instance);
}

void F_LayerSequenceGetLength(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CSequenceInstance* instance = LayerSeqFindInstance(result, "layer_sequence_get_length", argc, 1, args, -1))
        if (const CSequence* sequence = g_SequenceManager.GetSequenceFromID(instance->m_sequence))
            SetReal(&result, sequence->m_length);
}

// Whether a sequence element of the target room whose instance was made
// plays the sequence. Only sequence elements are read, queued ones too.
void F_SequenceInstanceExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetBool(&result, false);
    if (!LayerArgCount("sequence_instance_exists", argc, 1)) return;
    // The argument is the index of a sequence and not of an instance. Names and sequence structs,
    // which layer_sequence_create takes, are not looked up here.
    const int32_t index = QXGetInt32(args, 0);
    CRoom* room = LayerTargetRoom();
    if (!room) return;
    const RoomIdArray& ids = room->m_sequenceInstances;
    for (int32_t i = 0; i < ids.m_count; ++i) {
        // The room lists ids, not pointers, so each is resolved first, and an id that no longer
        // leads to an element is passed over.
        CLayerElementBase* e = CLayerManager::GetElementFromID(room, ids.m_data[i]);
        // The pending-removal bit is masked out before the comparison, which is what lets queued
        // elements count. The cast below relies on this test.
        if (!e || (e->m_type & ~kElementPendingRemoval) != kElementSequence) continue;
        if (static_cast<SeqElement*>(e)->m_sequenceIndex == index) {
            SetBool(&result, true);
            return;
        }
    }
}

// The names are arrays because a template argument of type const char* can't be a string literal.
// The same arrays are used for registering, so a warning shows the name the script called.
constexpr char kSeqX[] = "layer_sequence_x", kSeqY[] = "layer_sequence_y", kSeqAngle[] = "layer_sequence_angle",
               kSeqXscale[] = "layer_sequence_xscale", kSeqYscale[] = "layer_sequence_yscale";
constexpr char kSeqGetX[] = "layer_sequence_get_x", kSeqGetY[] = "layer_sequence_get_y",
               kSeqGetAngle[] = "layer_sequence_get_angle", kSeqGetXscale[] = "layer_sequence_get_xscale",
               kSeqGetYscale[] = "layer_sequence_get_yscale", kSeqGetHeadpos[] = "layer_sequence_get_headpos",
               kSeqGetHeaddir[] = "layer_sequence_get_headdir", kSeqIsPaused[] = "layer_sequence_is_paused",
               kSeqIsFinished[] = "layer_sequence_is_finished", kSeqGetSpeedScale[] = "layer_sequence_get_speedscale";

constexpr TRoutine F_LayerSequenceX = SetSeqTransform<kSeqX, &SeqElement::m_x, kLayerSeqChangedPosition>;
constexpr TRoutine F_LayerSequenceY = SetSeqTransform<kSeqY, &SeqElement::m_y, kLayerSeqChangedPosition>;
constexpr TRoutine F_LayerSequenceAngle = SetSeqTransform<kSeqAngle, &SeqElement::m_angle, kLayerSeqChangedAngle>;
constexpr TRoutine F_LayerSequenceXscale = SetSeqTransform<kSeqXscale, &SeqElement::m_xscale, kLayerSeqChangedScale>;
constexpr TRoutine F_LayerSequenceYscale = SetSeqTransform<kSeqYscale, &SeqElement::m_yscale, kLayerSeqChangedScale>;
// Each getter is built from the lookup to use, its name, the field to read and the value for a
// missing target. Transform fields are on the element, playback fields on the instance.
constexpr TRoutine F_LayerSequenceGetX = GetField<LayerSeqFindElement, kSeqGetX, &SeqElement::m_x, -1>;
constexpr TRoutine F_LayerSequenceGetY = GetField<LayerSeqFindElement, kSeqGetY, &SeqElement::m_y, -1>;
constexpr TRoutine F_LayerSequenceGetAngle = GetField<LayerSeqFindElement, kSeqGetAngle, &SeqElement::m_angle, -1>;
constexpr TRoutine F_LayerSequenceGetXscale = GetField<LayerSeqFindElement, kSeqGetXscale, &SeqElement::m_xscale, -1>;
constexpr TRoutine F_LayerSequenceGetYscale = GetField<LayerSeqFindElement, kSeqGetYscale, &SeqElement::m_yscale, -1>;
constexpr TRoutine F_LayerSequenceGetHeadpos =
    GetField<LayerSeqFindInstance, kSeqGetHeadpos, &CSequenceInstance::m_headPosition, -1>;
// The missing value is 1 here and not -1, because -1 is a real direction and would read as playing
// backwards.
constexpr TRoutine F_LayerSequenceGetHeaddir =
    GetField<LayerSeqFindInstance, kSeqGetHeaddir, &CSequenceInstance::m_headDirection, 1>;
constexpr TRoutine F_LayerSequenceIsPaused =
    GetField<LayerSeqFindInstance, kSeqIsPaused, &CSequenceInstance::m_paused, -1>;
constexpr TRoutine F_LayerSequenceIsFinished =
    GetField<LayerSeqFindInstance, kSeqIsFinished, &CSequenceInstance::m_finished, -1>;
constexpr TRoutine F_LayerSequenceGetSpeedScale =
    GetField<LayerSeqFindInstance, kSeqGetSpeedScale, &CSequenceInstance::m_speedScale, -1>;

} // namespace

// Game code may name a built-in by its index, so the order of these calls is part of the
// interface: a name put in the middle would shift all those after it. The number in each call is
// the argument count, and it has to agree with the count the function itself checks.
void AddSequenceLayerFunctions()
{
    Function_Add("layer_sequence_create", F_LayerSequenceCreate, 4, true);
    Function_Add("layer_sequence_destroy", F_LayerSequenceDestroy, 1, true);
    Function_Add("layer_sequence_exists", F_LayerSequenceExists, 2, true);
    Function_Add(kSeqX, F_LayerSequenceX, 2, true);
    Function_Add(kSeqY, F_LayerSequenceY, 2, true);
    Function_Add(kSeqAngle, F_LayerSequenceAngle, 2, true);
    Function_Add(kSeqXscale, F_LayerSequenceXscale, 2, true);
    Function_Add(kSeqYscale, F_LayerSequenceYscale, 2, true);
    Function_Add("layer_sequence_headpos", F_LayerSequenceHeadpos, 2, true);
    Function_Add("layer_sequence_headdir", F_LayerSequenceHeaddir, 2, true);
    Function_Add("layer_sequence_pause", F_LayerSequencePause, 1, true);
    Function_Add("layer_sequence_play", F_LayerSequencePlay, 1, true);
    Function_Add("layer_sequence_speedscale", F_LayerSequenceSpeedScale, 2, true);
    Function_Add(kSeqGetX, F_LayerSequenceGetX, 1, true);
    Function_Add(kSeqGetY, F_LayerSequenceGetY, 1, true);
    Function_Add(kSeqGetAngle, F_LayerSequenceGetAngle, 1, true);
    Function_Add(kSeqGetXscale, F_LayerSequenceGetXscale, 1, true);
    Function_Add(kSeqGetYscale, F_LayerSequenceGetYscale, 1, true);
    Function_Add(kSeqGetHeadpos, F_LayerSequenceGetHeadpos, 1, true);
    Function_Add(kSeqGetHeaddir, F_LayerSequenceGetHeaddir, 1, true);
    Function_Add("layer_sequence_get_sequence", F_LayerSequenceGetSequence, 1, true);
    Function_Add("layer_sequence_get_instance", F_LayerSequenceGetInstance, 1, true);
    Function_Add(kSeqIsPaused, F_LayerSequenceIsPaused, 1, true);
    Function_Add(kSeqIsFinished, F_LayerSequenceIsFinished, 1, true);
    Function_Add(kSeqGetSpeedScale, F_LayerSequenceGetSpeedScale, 1, true);
    Function_Add("layer_sequence_get_length", F_LayerSequenceGetLength, 1, true);
    Function_Add("sequence_instance_exists", F_SequenceInstanceExists, 1, true);
}
