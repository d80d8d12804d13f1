/*
 * Exposes points, channels and curves to scripts as properties, through getters and setters hung
 * on three shared prototypes. Each accessor first confirms the kind of the object it was called
 * on, then looks at the index to tell a whole-property access from an element access, and only
 * then reads or writes. Setters that change something also advance a change index, directly or
 * through the object's own methods, because that is how cached points and owning curves learn of
 * the edit. A call on an object of the wrong kind leaves the result as it was.
 */
#include "sequence/AnimCurveProperties.h"

#include <vector>

#include "audio/front/AudioStructPrototypes.h"
#include "core/Array.h"
#include "core/CollectorHooks.h"
#include "core/Error.h"
#include "core/RValue.h"
#include "core/ResultArrays.h"
#include "sequence/AnimCurve.h"
#include "vm/ArgumentReaders.h"
#include "vm/StringResult.h"

namespace {

constexpr char kNotAnArray[] = "trying to index a property which is not an array";

// The array index a getter (argument 0) or setter (argument 1) was given;
// setters are handed the index after the value whatever their count says.
int32_t CurvePropertyIndex(int, RValue** args, int at)
{
    // The integer member is read without a look at the value's kind, so the index has to arrive in
    // that form. Missing arguments count as no index, which means the whole property.
    if (!args || !args[at]) return ARRAY_INDEX_NO_INDEX;
    return int32_t(args[at]->v64);
}

// The value a setter was given, null when none came.
RValue* CurvePropertyValue(int argc, RValue** args) { return argc >= 1 && args ? args[0] : nullptr; }

// The kind test is what makes the static_cast valid. T and kind are passed separately and must
// name the same class, as CCurvePoint does with OBJECT_KIND_CURVE_POINT.
template <typename T>
T* CurveObjectOf(QXObjectBase* object, int32_t kind)
{
    return object && object->m_kind == kind ? static_cast<T*>(object) : nullptr;
}

// The object a struct value holds when it is of the kind, else null.
template <typename T>
T* CurveStructOf(const RValue* value, int32_t kind)
{
    return value && value->Kind() == VALUE_OBJECT ? CurveObjectOf<T>(value->pObj, kind) : nullptr;
}

// Scalar properties -------------------------------------------------------

RValue& PointGetPosX(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    auto* point = CurveObjectOf<CCurvePoint>(self, OBJECT_KIND_CURVE_POINT);
    // The index is judged before the object, so indexing a scalar raises the error even when self
    // is not a point.
    if (CurvePropertyIndex(argc, args, 0) != ARRAY_INDEX_NO_INDEX) QXError(kNotAnArray);
    else if (point) SetReal(&result, point->m_x);
    return result;
}

RValue& PointGetValue(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    auto* point = CurveObjectOf<CCurvePoint>(self, OBJECT_KIND_CURVE_POINT);
    if (CurvePropertyIndex(argc, args, 0) != ARRAY_INDEX_NO_INDEX) QXError(kNotAnArray);
    else if (point) SetReal(&result, point->m_value);
    return result;
}

// Shared by both point setters, with the member pointer choosing the field.
void PointSet(QXObjectBase* self, int argc, RValue** args, float CCurvePoint::*field)
{
    auto* point = CurveObjectOf<CCurvePoint>(self, OBJECT_KIND_CURVE_POINT);
    RValue* value = CurvePropertyValue(argc, args);
    if (CurvePropertyIndex(argc, args, 1) != ARRAY_INDEX_NO_INDEX) {
        QXError(kNotAnArray);
        return;
    }
    if (!point || !value) return;
    // Fields are single precision, so a script that writes 0.1 reads back about 0.1000000015.
    point->*field = float(REAL_RValue_Ex(value));
    // Makes the point newer than its channel, whose next dirtiness check then rebuilds the cached
    // points.
    point->MarkDirty();
}

RValue& PointSetPosX(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    PointSet(self, argc, args, &CCurvePoint::m_x);
    return result;
}

RValue& PointSetValue(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    PointSet(self, argc, args, &CCurvePoint::m_value);
    return result;
}

void NameInto(RValue& result, const std::optional<std::string>& name)
{
    // An empty name is still passed on as text; only an absent one becomes a null pointer.
    QXCreateString(&result, name ? name->c_str() : nullptr);
}

// "name" of a curve or channel: a single value, read as text or undefined.
template <typename T>
RValue& CurveNameGet(QXObjectBase* self, int32_t kind, RValue& result, int argc, RValue** args)
{
    auto* object = CurveObjectOf<T>(self, kind);
    if (CurvePropertyIndex(argc, args, 0) != ARRAY_INDEX_NO_INDEX) QXError(kNotAnArray);
    else if (object) NameInto(result, object->m_name);
    return result;
}

// Writes "name"; the object renamed, or null when the write is refused.
template <typename T>
T* CurveNameSet(QXObjectBase* self, int32_t kind, int argc, RValue** args)
{
    auto* object = CurveObjectOf<T>(self, kind);
    RValue* value = CurvePropertyValue(argc, args);
    if (CurvePropertyIndex(argc, args, 1) != ARRAY_INDEX_NO_INDEX) {
        QXError(kNotAnArray);
        return nullptr;
    }
    // Null tells the caller that nothing was written, so it takes no new change index. A
    // successful write returns the object because curves and channels record the change
    // differently.
    if (!object || !value) return nullptr;
    object->m_name = QXGetString(value, 0);
    return object;
}

RValue& ChannelGetName(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    return CurveNameGet<CAnimCurveChannel>(self, OBJECT_KIND_ANIMCURVE_CHANNEL, result, argc, args);
}

RValue& ChannelSetName(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    if (auto* channel = CurveNameSet<CAnimCurveChannel>(self, OBJECT_KIND_ANIMCURVE_CHANNEL, argc, args)) {
        // Must come before the new index. With the channel at 10 and a point at 12, moving the
        // channel straight to 13 would make the point look old, and its edit would never reach the
        // cached points.
        channel->RefreshCachedPoints();
        channel->m_changeIndex = int32_t(GetNextSeqObjChangeIndex());
    }
    return result;
}

// Serves both type and iterations through the member pointer; the integer reaches the script as a
// real.
RValue& ChannelGetInt(QXObjectBase* self, RValue& result, int argc, RValue** args, int32_t CAnimCurveChannel::*field)
{
    auto* channel = CurveObjectOf<CAnimCurveChannel>(self, OBJECT_KIND_ANIMCURVE_CHANNEL);
    if (CurvePropertyIndex(argc, args, 0) != ARRAY_INDEX_NO_INDEX) QXError(kNotAnArray);
    else if (channel) SetReal(&result, channel->*field);
    return result;
}

RValue& ChannelSetInt(QXObjectBase* self, RValue& result, int argc, RValue** args, int32_t CAnimCurveChannel::*field)
{
    auto* channel = CurveObjectOf<CAnimCurveChannel>(self, OBJECT_KIND_ANIMCURVE_CHANNEL);
    RValue* value = CurvePropertyValue(argc, args);
    if (CurvePropertyIndex(argc, args, 1) != ARRAY_INDEX_NO_INDEX) {
        QXError(kNotAnArray);
        return result;
    }
    if (!channel || !value) return result;
    channel->*field = INT32_RValue(value);
    // Type and iterations both shape the cached polyline, so it is thrown away rather than
    // patched.
    channel->DiscardCachedPoints();
    return result;
}

RValue& ChannelGetType(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    return ChannelGetInt(self, result, argc, args, &CAnimCurveChannel::m_type);
}
RValue& ChannelSetType(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    return ChannelSetInt(self, result, argc, args, &CAnimCurveChannel::m_type);
}
RValue& ChannelGetIterations(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    return ChannelGetInt(self, result, argc, args, &CAnimCurveChannel::m_iterations);
}
RValue& ChannelSetIterations(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    return ChannelSetInt(self, result, argc, args, &CAnimCurveChannel::m_iterations);
}

RValue& CurveGetName(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    return CurveNameGet<CAnimCurve>(self, OBJECT_KIND_ANIMCURVE, result, argc, args);
}

RValue& CurveSetName(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    // A refused write gives null and leaves the curve's change index alone.
    if (auto* curve = CurveNameSet<CAnimCurve>(self, OBJECT_KIND_ANIMCURVE, argc, args)) curve->NoteChanged();
    return result;
}

// List properties ---------------------------------------------------------

// The texts of one list property's errors.
struct CurveListTexts {
    const char* entryNot;   // "Entry %d in array passed to ... is not ..."
    const char* valueNot;   // "Parameter passed to ... is not ..."
    const char* badIndex;   // "Array index %d passed to ... is invalid\n..."
};

// The entry and index texts are used as format strings with one integer, so each must keep exactly
// one %d. The value text is printed through "%s" and takes no argument.
constexpr CurveListTexts kPointTexts = {
    "Entry %d in array passed to points property is not a point",
    "Parameter passed to points property is not a point",
    "Array index %d passed to points property is invalid\nYou can only overwrite an existing entry or add a new one "
    "just following the existing entries"};
constexpr CurveListTexts kChannelTexts = {
    "Entry %d in array passed to channels property is not an animation curve channel",
    "Parameter passed to channels property is not an animation curve channel",
    "Array index %d passed to channels property is invalid\nYou can only overwrite an existing entry or add a new one "
    "just following the existing entries"};

template <typename T>
void ListRead(QXObjectBase* self, RValue& result, int32_t index, const std::vector<T*>& list)
{
    const int32_t count = int32_t(list.size());
    if (index == ARRAY_INDEX_NO_INDEX) {
        // A copy: changing it does not change the list.
        CreateArray(&result, 0);
        // Written from the last entry down, for 3 elements 2, 1, 0, so the first write already
        // reaches the final length. The array is a copy but its elements are the same objects:
        // setting posx on one of them changes the channel's own point.
        for (int32_t i = count - 1; i >= 0; --i) {
            RValue element;
            SetObject(&element, list[size_t(i)]);
            SET_RValue(&result, &element, self, i);
        }
        return;
    }
    // Reading stops one short of writing: with 3 elements, index 3 is refused here, while a write
    // at 3 appends.
    if (index < 0 || index >= count) {
        QXError("Trying to access entry %d in an array with %d elements", index, count);
        return;
    }
    SetObject(&result, list[size_t(index)]);
}

// The new elements of a whole-list write, or false (with the error raised)
// when an entry is not of the element kind. Null for a value that is no array.
template <typename T>
bool ListEntries(RValue* value, int32_t kind, const CurveListTexts& texts, std::vector<T*>& out, bool& isArray)
{
    // Two outcomes share the true result, so callers must test isArray as well: a value that is no
    // array raises no error and is simply ignored.
    isArray = value->Kind() == VALUE_ARRAY && value->pRefArray;
    if (!isArray) return true;
    const int32_t length = Array_GetLength(value->pRefArray);
    for (int32_t i = 0; i < length; ++i) {
        // Anything but a struct of the right kind gives null here, so no null pointer gets into
        // the list this way.
        T* element = CurveStructOf<T>(Array_GetEntry(value->pRefArray, i), kind);
        if (!element) {
            QXError(texts.entryNot, i);
            return false;
        }
        // Elements gather in the caller's vector, not in the object's list. A bad entry 4
        // therefore leaves the existing list untouched, though entries 0 to 3 were accepted.
        out.push_back(element);
    }
    return true;
}

// A write of one element: the element to store at index, or null with the
// error raised.
template <typename T>
T* ListElement(RValue* value, int32_t index, size_t count, int32_t kind, const CurveListTexts& texts)
{
    // The value is checked before the index, so a wrong value at a wrong index reports the value.
    T* element = CurveStructOf<T>(value, kind);
    if (!element) {
        QXError("%s", texts.valueNot);
        return nullptr;
    }
    // An index equal to the count is allowed and appends: with 3 elements, 0 to 3 pass and 4 is
    // refused. The negative test comes first because the cast would turn -1 into a huge number.
    // This is the check that the storing methods leave to their callers.
    if (index < 0 || size_t(index) > count) {
        QXError(texts.badIndex, index);
        return nullptr;
    }
    return element;
}

RValue& ChannelGetPoints(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    if (auto* channel = CurveObjectOf<CAnimCurveChannel>(self, OBJECT_KIND_ANIMCURVE_CHANNEL))
        ListRead(self, result, CurvePropertyIndex(argc, args, 0), channel->m_points);
    return result;
}

RValue& ChannelSetPoints(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    auto* channel = CurveObjectOf<CAnimCurveChannel>(self, OBJECT_KIND_ANIMCURVE_CHANNEL);
    RValue* value = CurvePropertyValue(argc, args);
    if (!channel || !value) return result;
    const int32_t index = CurvePropertyIndex(argc, args, 1);
    // No index means the whole list is replaced, and only after every entry has been accepted.
    if (index == ARRAY_INDEX_NO_INDEX) {
        std::vector<CCurvePoint*> points;
        bool isArray = false;
        if (!ListEntries(value, OBJECT_KIND_CURVE_POINT, kPointTexts, points, isArray) || !isArray) return result;
        channel->SetPoints(points);
        return result;
    }
    // The current size is the limit, so writing at successive indices builds a list one point at a
    // time.
    CCurvePoint* point = ListElement<CCurvePoint>(value, index, channel->m_points.size(), OBJECT_KIND_CURVE_POINT, kPointTexts);
    // The cached points follow on the next evaluation if the point is newer than the channel.
    if (point) channel->SetPoint(size_t(index), point);
    return result;
}

RValue& CurveGetChannels(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    if (auto* curve = CurveObjectOf<CAnimCurve>(self, OBJECT_KIND_ANIMCURVE))
        ListRead(self, result, CurvePropertyIndex(argc, args, 0), curve->m_channels);
    return result;
}

RValue& CurveSetChannels(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    auto* curve = CurveObjectOf<CAnimCurve>(self, OBJECT_KIND_ANIMCURVE);
    RValue* value = CurvePropertyValue(argc, args);
    if (!curve || !value) return result;
    const int32_t index = CurvePropertyIndex(argc, args, 1);
    if (index == ARRAY_INDEX_NO_INDEX) {
        std::vector<CAnimCurveChannel*> channels;
        bool isArray = false;
        if (!ListEntries(value, OBJECT_KIND_ANIMCURVE_CHANNEL, kChannelTexts, channels, isArray) || !isArray)
            return result;
        // The pointers are assigned directly, past SetChannel, so the collector has to be told of
        // each new reference in the loop that follows.
        curve->m_channels = channels;
        for (CAnimCurveChannel* channel : channels) DeterminePotentialRoot(curve, channel);
        // Runs after the list is in place, so that it is the new channels that are brought up to
        // date before the curve takes its index.
        curve->NoteChanged();
        return result;
    }
    CAnimCurveChannel* channel = ListElement<CAnimCurveChannel>(value, index, curve->m_channels.size(),
                                                                OBJECT_KIND_ANIMCURVE_CHANNEL, kChannelTexts);
    if (!channel) return result;
    curve->SetChannel(size_t(index), channel);
    // Unlike a single point write, this always takes a new index, so the curve counts as changed
    // even when the stored channel is older than it.
    curve->NoteChanged();
    return result;
}

// Prototypes --------------------------------------------------------------

constexpr int kCurvePropertyAttributes = int(ERV_CONFIGURABLE | ERV_WRITABLE);

// The Bezier handles get no property here, so through this prototype scripts reach only the
// position and value of a point.
void FillPointPrototype(QXObjectBase* prototype)
{
    prototype->SetProperty("posx", true, PointGetPosX, PointSetPosX, kCurvePropertyAttributes);
    prototype->SetProperty("value", true, PointGetValue, PointSetValue, kCurvePropertyAttributes);
}

// The type and iterations setters discard the cached points, while the name setter keeps them and
// only brings them up to date.
void FillChannelPrototype(QXObjectBase* prototype)
{
    prototype->SetProperty("name", true, ChannelGetName, ChannelSetName, kCurvePropertyAttributes);
    prototype->SetProperty("type", true, ChannelGetType, ChannelSetType, kCurvePropertyAttributes);
    prototype->SetProperty("iterations", true, ChannelGetIterations, ChannelSetIterations, kCurvePropertyAttributes);
    prototype->SetProperty("points", true, ChannelGetPoints, ChannelSetPoints, kCurvePropertyAttributes);
}

void FillCurvePrototype(QXObjectBase* prototype)
{
    prototype->SetProperty("name", true, CurveGetName, CurveSetName, kCurvePropertyAttributes);
    prototype->SetProperty("channels", true, CurveGetChannels, CurveSetChannels, kCurvePropertyAttributes);
}

// Each prototype is tied to the function that fills it. The middle string is also the name of a
// property that function sets, so a rename touches both places.
AudioStructPrototype g_curvePointPrototype{"CurvePointPrototype", "posx", FillPointPrototype};
AudioStructPrototype g_curveChannelPrototype{"AnimationCurveChannelPrototype", "iterations", FillChannelPrototype};
AudioStructPrototype g_curvePrototype{"AnimationCurvePrototype", "channels", FillCurvePrototype};

} // namespace

// The constructors of the three classes call these getters for every new object and store the
// result as its prototype, so objects of one class share their accessors.
QXObjectBase* AnimCurve_PointPrototype() { return g_curvePointPrototype.Get(); }
QXObjectBase* AnimCurve_ChannelPrototype() { return g_curveChannelPrototype.Get(); }
QXObjectBase* AnimCurve_CurvePrototype() { return g_curvePrototype.Get(); }
