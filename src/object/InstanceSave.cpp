/*
 * Writes an instance's state as a plain run of fields, reads such a run into a record, and copies
 * a record into an instance. Serialise sets the field order and ReadInstanceRecord has to follow
 * it exactly, since nothing in the data marks where a field begins. DeSerialise does not check
 * indices itself and relies on the record having passed ReadInstanceRecord. The record owns the
 * variable values it has read and releases them when it is destroyed.
 */
#include "object/InstanceSave.h"

#include <algorithm>
#include <string>

#include "core/HashMap.h"
#include "data/Buffer.h"
#include "data/SaveReader.h"
#include "object/InstanceCollision.h"
#include "object/ObjectTable.h"
#include "sprite/SpriteTable.h"

namespace {

// Bits that say which lists and trees the instance is linked into: a fresh
// instance is linked by the room code, never by what the data claims.
constexpr uint32_t kLinkFlags =
    INSTANCE_ON_LAYER | INSTANCE_IN_TREE | INSTANCE_OBJECT_CHANGED | INSTANCE_ON_DEACTIVE_LIST;

// -1 stands for no sprite and is accepted for both the sprite and the mask.
bool SpriteOrNone(int32_t index) { return index == -1 || Sprite_Exists(index); }

} // namespace

// Moving is the only way to hand a record on, because two copies would both release the same
// variable values. A field added to the struct must be added here as well, or a moved record falls
// back to that field's default.
InstanceSaveRecord::InstanceSaveRecord(InstanceSaveRecord&& other) noexcept
    : id(other.id), flags(other.flags), objectIndex(other.objectIndex), spriteIndex(other.spriteIndex),
      imageIndex(other.imageIndex), imageSpeed(other.imageSpeed), imageScaleX(other.imageScaleX),
      imageScaleY(other.imageScaleY), imageAngle(other.imageAngle), imageAlpha(other.imageAlpha),
      imageBlend(other.imageBlend), maskIndex(other.maskIndex), depth(other.depth), x(other.x), y(other.y),
      xstart(other.xstart), ystart(other.ystart), xprevious(other.xprevious), yprevious(other.yprevious),
      direction(other.direction), speed(other.speed), friction(other.friction),
      gravityDirection(other.gravityDirection), gravity(other.gravity), hspeed(other.hspeed), vspeed(other.vspeed),
      bboxLeft(other.bboxLeft), bboxRight(other.bboxRight), bboxTop(other.bboxTop), bboxBottom(other.bboxBottom),
      persistent(other.persistent), visible(other.visible), hasPathAndTimeline(other.hasPathAndTimeline),
      pathAndTimeline(other.pathAndTimeline), layerId(other.layerId), variables(std::move(other.variables))
{
    // A built-in array cannot be copied from another in the initialiser list, so the alarms are
    // copied here.
    std::copy(std::begin(other.alarms), std::end(other.alarms), std::begin(alarms));
    // Each value must sit in just one record, as the destructor releases whatever the vector
    // holds. Clearing makes sure that other has nothing left to release.
    other.variables.clear();
}

InstanceSaveRecord::~InstanceSaveRecord()
{
    for (auto& variable : variables) RELEASE_RValue(&variable.second);
}

void CInstance::Serialise(IBuffer* buffer)
{
    // The box is worked out only when needed, so its edges may be out of date. This has to come
    // before the writes, because the edges go into the data and DeSerialise takes them over as
    // they stand.
    if (m_InstanceFlags & INSTANCE_BBOX_DIRTY) Compute_BoundingBox(this);
    buffer->WriteS32(m_ID);
    buffer->WriteU32(m_InstanceFlags);
    buffer->WriteS32(m_ObjectIndex);
    buffer->WriteS32(m_SpriteIndex);
    // The order in this list is the order in the data; the reader's list of fields must change
    // together with it.
    for (float value : {m_ImageIndex, m_ImageSpeed, m_ImageScaleX, m_ImageScaleY, m_ImageAngle, m_ImageAlpha})
        buffer->WriteF32(value);
    buffer->WriteU32(m_ImageBlend);
    buffer->WriteS32(m_MaskIndex);
    for (float value : {m_depth, x, y, xstart, ystart, xprevious, yprevious, direction, speed, friction,
                        gravity_direction, gravity, hspeed, vspeed, m_bbox.left, m_bbox.right, m_bbox.top,
                        m_bbox.bottom})
        buffer->WriteF32(value);
    // These two bits are also in the flags word written above. DeSerialise lets the separate
    // values written here decide.
    buffer->WriteS32((m_InstanceFlags & INSTANCE_PERSISTENT) ? 1 : 0);
    buffer->WriteS32((m_InstanceFlags & INSTANCE_VISIBLE) ? 1 : 0);
    for (int32_t alarm : m_Alarms) buffer->WriteS32(alarm);
    const CPathAndTimeline* path = m_pPathAndTimeline;
    // After a 0 no path or timeline field follows, so the reader has to test this value before it
    // reads on.
    buffer->WriteS32(path ? 1 : 0);
    if (path) {
        buffer->WriteS32(path->m_pathIndex);
        for (float value : {path->m_pathPosition, path->m_pathPositionPrevious, path->m_pathSpeed, path->m_pathScale,
                            path->m_pathOrientation})
            buffer->WriteF32(value);
        buffer->WriteS32(path->m_pathEndAction);
        buffer->WriteF32(path->m_pathXStart);
        buffer->WriteF32(path->m_pathYStart);
        buffer->WriteS32(path->m_timelineIndex);
        buffer->WriteF32(path->m_timelinePositionPrevious);
        buffer->WriteF32(path->m_timelinePosition);
        buffer->WriteF32(path->m_timelineSpeed);
    }
    buffer->WriteS32(m_LayerID);
    // The slots are gathered first because the count goes ahead of the entries. It also means that
    // InternalReadQXVar is not called while the map is being walked. An instance without a map
    // writes a count of 0.
    std::vector<int> slots;
    if (m_pVars)
        for (const auto& element : *m_pVars) slots.push_back(element.k);
    buffer->WriteS32(int32_t(slots.size()));
    for (int slot : slots) {
        buffer->WriteS32(slot);
        RValue::Serialise(InternalReadQXVar(slot), buffer);
    }
}

// The fixed fields are read without a test after each one; the Ok() test near the end catches a
// failure in them. When this returns false, out may be partly filled and must not be used.
bool ReadInstanceRecord(SaveReader& reader, InstanceSaveRecord& out)
{
    out.id = reader.S32("instance id");
    out.flags = reader.U32("instance flags");
    out.objectIndex = reader.S32("instance object");
    out.spriteIndex = reader.S32("instance sprite");
    for (float* field : {&out.imageIndex, &out.imageSpeed, &out.imageScaleX, &out.imageScaleY, &out.imageAngle,
                         &out.imageAlpha})
        *field = reader.F32("instance image");
    out.imageBlend = reader.U32("instance blend");
    out.maskIndex = reader.S32("instance mask");
    for (float* field : {&out.depth, &out.x, &out.y, &out.xstart, &out.ystart, &out.xprevious, &out.yprevious,
                         &out.direction, &out.speed, &out.friction, &out.gravityDirection, &out.gravity, &out.hspeed,
                         &out.vspeed, &out.bboxLeft, &out.bboxRight, &out.bboxTop, &out.bboxBottom})
        *field = reader.F32("instance motion");
    // Any value other than 0 counts as true.
    out.persistent = reader.S32("instance persistent") != 0;
    out.visible = reader.S32("instance visible") != 0;
    for (int32_t& alarm : out.alarms) alarm = reader.S32("instance alarm");
    out.hasPathAndTimeline = reader.S32("instance path flag") != 0;
    if (out.hasPathAndTimeline) {
        CPathAndTimeline& path = out.pathAndTimeline;
        path.m_pathIndex = reader.S32("instance path");
        for (float* field : {&path.m_pathPosition, &path.m_pathPositionPrevious, &path.m_pathSpeed, &path.m_pathScale,
                             &path.m_pathOrientation})
            *field = reader.F32("instance path state");
        path.m_pathEndAction = reader.S32("instance path end action");
        path.m_pathXStart = reader.F32("instance path origin");
        path.m_pathYStart = reader.F32("instance path origin");
        path.m_timelineIndex = reader.S32("instance timeline");
        path.m_timelinePositionPrevious = reader.F32("instance timeline state");
        path.m_timelinePosition = reader.F32("instance timeline state");
        path.m_timelineSpeed = reader.F32("instance timeline state");
        // SetPathPosition and SetPathPositionPrevious clamp what they store, but these fields were
        // filled directly, so the range 0 to 1 is enforced here.
        path.m_pathPosition = std::clamp(path.m_pathPosition, 0.0f, 1.0f);
        path.m_pathPositionPrevious = std::clamp(path.m_pathPositionPrevious, 0.0f, 1.0f);
    }
    out.layerId = reader.S32("instance layer");
    // A variable takes at least its slot and a kind word.
    const int32_t count = reader.Count("instance variable count", 8);
    for (int32_t i = 0; i < count && reader.Ok(); ++i) {
        const int32_t slot = reader.S32("instance variable slot");
        // Ok() is tested first so that a failed read is not reported as a bad slot.
        if (reader.Ok() && slot < 0) return reader.Fail("instance variable slot " + std::to_string(slot) + " is out of range");
        RValue value;
        if (!reader.Value(&value, "instance variable value")) break;
        // The record takes the value over: the local one is not released here, and the record's
        // destructor releases the element.
        out.variables.emplace_back(slot, value);
    }
    // The index checks below run only on a record that was read to its end, so their messages
    // quote numbers that really came from the data.
    if (!reader.Ok()) return false;
    if (!Object_Exists(out.objectIndex))
        return reader.Fail("instance " + std::to_string(out.id) + " names object " + std::to_string(out.objectIndex) +
                           ", which this game does not have");
    if (!SpriteOrNone(out.spriteIndex) || !SpriteOrNone(out.maskIndex))
        return reader.Fail("instance " + std::to_string(out.id) + " names a sprite this game does not have");
    return true;
}

// Overwrites the built-in state of an existing instance. The fields are stored directly, without
// the motion setters, so the saved values come back unchanged.
void CInstance::DeSerialise(const InstanceSaveRecord& record, bool addToObject)
{
    m_ID = record.id;
    // The link bits of the record are dropped, but the instance's own INSTANCE_ON_LAYER bit is
    // kept, since it tells how this instance is linked now.
    m_InstanceFlags = (record.flags & ~kLinkFlags) | (m_InstanceFlags & INSTANCE_ON_LAYER);
    // A deactivated instance passes false here even when the caller asks for it to be added.
    SetObjectIndex(record.objectIndex, addToObject && !(record.flags & INSTANCE_DEACTIVATED));
    m_SkeletonFrameCount = -1.0f;
    // The comparison needs the old index, so it comes before the assignment. SkeletonAnimation()
    // reuses an existing pose without checking which sprite it was made for, so a pose kept across
    // a change of sprite would show the old skeleton.
    if (m_SpriteIndex != record.spriteIndex) DropSkeletonAnimation();
    m_SpriteIndex = record.spriteIndex;
    m_ImageIndex = record.imageIndex;
    m_ImageSpeed = record.imageSpeed;
    m_ImageScaleX = record.imageScaleX;
    m_ImageScaleY = record.imageScaleY;
    m_ImageAngle = record.imageAngle;
    m_ImageAlpha = record.imageAlpha;
    m_ImageBlend = record.imageBlend;
    m_MaskIndex = record.maskIndex;
    m_depth = record.depth;
    x = record.x;
    y = record.y;
    xstart = record.xstart;
    ystart = record.ystart;
    xprevious = record.xprevious;
    yprevious = record.yprevious;
    // SetHspeed and SetVspeed would work out direction and speed afresh, and a saved speed of -5
    // would come back as 5 with the direction turned round.
    direction = record.direction;
    speed = record.speed;
    friction = record.friction;
    gravity_direction = record.gravityDirection;
    gravity = record.gravity;
    hspeed = record.hspeed;
    vspeed = record.vspeed;
    m_bbox.left = record.bboxLeft;
    m_bbox.right = record.bboxRight;
    m_bbox.top = record.bboxTop;
    m_bbox.bottom = record.bboxBottom;
    // Both bits are cleared and then set from the record's own booleans, which override what the
    // flags word said.
    m_InstanceFlags = (m_InstanceFlags & ~(INSTANCE_PERSISTENT | INSTANCE_VISIBLE)) |
                      (record.persistent ? INSTANCE_PERSISTENT : 0) | (record.visible ? INSTANCE_VISIBLE : 0);
    std::copy(std::begin(record.alarms), std::end(record.alarms), std::begin(m_Alarms));
    if (record.hasPathAndTimeline) *PathAndTimeline() = record.pathAndTimeline;
    m_LayerID = record.layerId;
    // Only slots named in the record are assigned; a variable the instance already has in another
    // slot keeps its value.
    for (const auto& [slot, value] : record.variables) {
        ASSIGN_RValue(InternalGetQXVar(slot), &value);
    }
}
