// Construction, destruction and freeing of instances, their object changes
// and copies.
#include <algorithm>

#include "core/CollectorHooks.h"
#include "core/RValue.h"
#include "core/ValueHooks.h"
#include "object/CollisionHooks.h"
#include "object/InstancePhysicsHooks.h"
#include "object/Instance.h"
#include "object/InstanceDeferred.h"
#include "object/InstanceIdTable.h"
#include "object/Object.h"
#include "object/ObjectTable.h"
#include "sprite/SkeletonInstance.h"
#include "vm/StructRuntimeHooks.h"
#include "vm/VariableTable.h"

int64_t CInstance::ms_CurrentCreateCounter = 0;
int32_t CInstance::ms_markedCount = 0;
int32_t CInstance::ms_provisionallyDeadCount = 0;

namespace {

// The cast is unchecked, so the hook may be called only with an object that is an instance.
int32_t InstanceId(const QXObjectBase* object) { return static_cast<const CInstance*>(object)->m_ID; }

// The struct every instance has as its prototype, made once for the game.
QXObjectBase* g_InstancePrototype = nullptr;

QXObjectBase* InstancePrototype()
{
    // Made by the first instance constructed, and again by the next one after
    // ForgetInstancePrototype.
    if (!g_InstancePrototype) {
        g_InstancePrototype = Code_CreateStatic();
        g_InstancePrototype->m_class = "[[Instance]]";
    }
    return g_InstancePrototype;
}

} // namespace

// Clears only the pointer; the struct itself is not freed here.
void ForgetInstancePrototype() { g_InstancePrototype = nullptr; }
void InstallInstanceIdHook() { g_InstanceIdHook = InstanceId; }

CInstance::CInstance(float px, float py, int id, int objectIndex, bool addToObject)
    : QXObjectBase(g_VarInstanceCount, VALUE_UNSET),
      m_CreateCounter(ms_CurrentCreateCounter),
      m_ID(id),
      m_ObjectIndex(objectIndex),
      x(px),
      y(py),
      xstart(px),
      ystart(py),
      xprevious(px),
      yprevious(py)
{
    std::fill(std::begin(m_Alarms), std::end(m_Alarms), -1);
    // Takes depth, sprite, mask and flags from the object. If the index has no object, the members
    // keep their defaults.
    SetObjectIndex(objectIndex, addToObject);
    m_ID = id;
    // Set after SetObjectIndex, whose sprite change can also write the image index.
    // RecomputePlainTransform reads scale, angle, blend and alpha, so it has to follow them all.
    m_ImageIndex = 0.0f;
    m_ImageLoopOffset = 0.0f;
    m_ImageSpeed = 1.0f;
    m_ImageScaleX = 1.0f;
    m_ImageScaleY = 1.0f;
    m_ImageAngle = 0.0f;
    m_ImageAlpha = 1.0f;
    m_ImageBlend = 0xFFFFFF;
    RecomputePlainTransform();
    TakeSlotAndGeneration();
    m_kind = OBJECT_KIND_INSTANCE;
    m_prototype = InstancePrototype();
}

// Takes the instance out of each structure that points at it, then gives back its slot. Much of
// this repeats PreFree, because a delete can come without it, as in FINALIZE_Instance_Class.
CInstance::~CInstance()
{
    RemoveFromActiveLists(this);
    InstancePhysics_DestroyBody(this);
    delete m_pPathAndTimeline;
    m_pPathAndTimeline = nullptr;
    DropSkeletonAnimation();
    delete m_pMaskSkeleton;
    m_pMaskSkeleton = nullptr;
    CollisionRemove(this);
    // An instance freed between an object change and its relinking is on
    // the old object's lists: leave no node pointing at it there either.
    if (m_pOldObject) m_pOldObject->RemoveInstance(this);
    if (m_pObject) m_pObject->RemoveInstance(this);
    // Only dropped, not deleted: the sequence instance is reported to the collector in Mark4GC.
    m_pSequenceInstance = nullptr;
    // Nothing may find a freed instance by its id.
    if (ms_ID2Instance.Find(m_ID) == this) ms_ID2Instance.Remove(m_ID);
    QXObjectBase::PreFree();
    // A slot of -1 means none is held; resetting it keeps the slot from being given back twice.
    if (m_slot != -1) {
        SlotObjects_FreeSlot(m_slot);
        m_slot = -1;
    }
    CollisionRemove(this);
}

bool CInstance::Mark4GC(uint32_t* bits, int bitCount)
{
    const bool marked = QXObjectBase::Mark4GC(bits, bitCount);
    // The base class does not know this member, so the reference must be reported here, and only
    // for an instance that was itself marked.
    if (marked && m_pSequenceInstance) AddGCRefObj(m_pSequenceInstance, false, this, false);
    return marked;
}

void CInstance::Free(bool keepMap)
{
    // The base part is freed while the object is still whole; after the delete the caller's
    // pointer is dead.
    QXObjectBase::Free(keepMap);
    delete this;
}

void CInstance::ThreadFree(bool keepMap, GCContext* context)
{
    // Releases the variables through the collector's context; the destructor does the remaining
    // unlinking.
    FreeVars(this, keepMap, context);
    delete this;
}

// Unlinks the instance while its memory stays valid. Both object pointers are kept, so the
// destructor calls RemoveInstance again, which must accept an instance that is no longer listed.
void CInstance::PreFree()
{
    RemoveFromActiveLists(this);
    CollisionRemove(this);
    if (m_pOldObject) m_pOldObject->RemoveInstance(this);
    if (m_pObject) m_pObject->RemoveInstance(this);
    QXObjectBase::PreFree();
}

void CInstance::TakeObjectSettings(CObjectQB* object)
{
    // Written without marking the box dirty. SetSpriteIndex below returns early when the sprite is
    // unchanged, so both callers finish with MarkBoxDirty to cover a change of mask alone.
    m_MaskIndex = object->m_maskIndex;
    if (object->IsSolid()) {
        m_InstanceFlags |= INSTANCE_SOLID | INSTANCE_BBOX_DIRTY;
        CollisionMarkDirty(this);
    } else {
        m_InstanceFlags &= ~INSTANCE_SOLID;
        if (!(object->m_flags & (OBJECT_FLAG_COLLISION_EVENTS | OBJECT_FLAG_IN_COLLISION)) &&
            !g_fast_collision_add_all_objects)
            CollisionRemove(this);
    }
    // Both bits are cleared before being set, so a visible instance that takes an invisible
    // object's settings does not stay visible.
    m_InstanceFlags = (m_InstanceFlags & ~(INSTANCE_VISIBLE | INSTANCE_PERSISTENT)) |
                      (object->IsVisible() ? INSTANCE_VISIBLE : 0) | (object->IsPersistent() ? INSTANCE_PERSISTENT : 0);
    SetSpriteIndex(object->m_spriteIndex);
}

void CInstance::SetObjectIndex(int index, bool addToObject)
{
    // Only the stored index turns -1 into 0; the lookup below still uses the index as passed.
    m_ObjectIndex = index == -1 ? 0 : index;
    if (m_pObject) m_pObject->RemoveInstance(this);
    CObjectQB* object = Object_Data(index);
    m_pObject = object;
    // Without an object the instance is on no object's list and keeps its earlier depth, sprite
    // and flags.
    if (!object) return;
    if (addToObject) object->AddInstance(this);
    m_depth = float(object->m_depth);
    TakeObjectSettings(object);
    // The depth and the managed flag are taken only here; ChangeObjectIndex leaves both as they
    // were.
    m_InstanceFlags = (m_InstanceFlags & ~INSTANCE_MANAGED) | (object->IsManaged() ? INSTANCE_MANAGED : 0);
    MarkBoxDirty();
}

// Switches the settings at once but leaves the objects' instance lists alone. The instance stays
// listed under its old object until RelinkObjectTypes runs.
void CInstance::ChangeObjectIndex(int index)
{
    // A set flag means the instance was queued by an earlier change, which saves the linear search
    // in AppendOnce.
    if (!(m_InstanceFlags & INSTANCE_OBJECT_CHANGED)) g_InstanceChangeArray.AppendOnce(this);
    m_ObjectIndex = index;
    m_InstanceFlags |= INSTANCE_OBJECT_CHANGED;
    // Only the first change records the old object. Going from A to B to C before relinking keeps
    // A, whose list still holds the instance; B never listed it.
    if (!m_pOldObject) m_pOldObject = m_pObject;
    CObjectQB* object = Object_Data(index);
    m_pObject = object;
    if (!object) return;
    TakeObjectSettings(object);
    // The old object's body goes; the new object's, if it uses physics,
    // is made in the running room's world.
    InstancePhysics_RebuildBody(this);
    MarkBoxDirty();
}

void CInstance::RelinkObjectTypes()
{
    // Removal comes before adding: if the instance was changed back to its first object, the
    // opposite order could take out the new entry.
    if (m_pOldObject) m_pOldObject->RemoveInstance(this);
    m_pOldObject = nullptr;
    if (m_pObject) m_pObject->AddInstance(this);
}

// Unlike PreFree, this also clears both object pointers, so the later destructor has no object
// left to unlink from.
void CInstance::DisconnectFromLists()
{
    RemoveFromActiveLists(this);
    CollisionRemove(this);
    if (m_pOldObject) m_pOldObject->RemoveInstance(this);
    m_pOldObject = nullptr;
    if (m_pObject) m_pObject->RemoveInstance(this);
    m_pObject = nullptr;
}

void CInstance::Activate()
{
    // One flag tells which list the instance is on, the other which state it should have.
    // Deactivating and reactivating within one stage leaves the entry in the set with the state
    // unchanged, so an entry alone does not prove a move is due.
    if (m_InstanceFlags & INSTANCE_ON_DEACTIVE_LIST) PendingActivations().Insert(this, 1);
    if (!(m_InstanceFlags & INSTANCE_DEACTIVATED)) return;
    CollisionMarkDirty(this);
    m_InstanceFlags &= ~INSTANCE_DEACTIVATED;
    g_ActiveListDirty = g_DeactiveListDirty = true;
}

void CInstance::Deactivate()
{
    // Queued only when it is not yet on the deactivated list, the mirror image of Activate.
    if (!(m_InstanceFlags & INSTANCE_ON_DEACTIVE_LIST)) PendingActivations().Insert(this, 1);
    if (m_InstanceFlags & INSTANCE_DEACTIVATED) return;
    m_InstanceFlags |= INSTANCE_DEACTIVATED;
    g_ActiveListDirty = g_DeactiveListDirty = true;
}

// Changes the state without queueing the instance in the pending set; only the two dirty flags
// announce it.
void CInstance::SetDeactivated(bool deactivated)
{
    const bool was = (m_InstanceFlags & INSTANCE_DEACTIVATED) != 0;
    if (was == deactivated) return;
    if (deactivated) {
        m_InstanceFlags |= INSTANCE_DEACTIVATED;
    } else {
        m_InstanceFlags &= ~INSTANCE_DEACTIVATED;
        CollisionMarkDirty(this);
    }
    g_ActiveListDirty = g_DeactiveListDirty = true;
}

void CInstance::Assign(CInstance* source, bool addToObject)
{
    // Copying an instance onto itself must stop here, since the steps below would unlink it and
    // delete its mask pose.
    if (!source || source == this) return;
    // Must precede the overwriting of m_pObject, or the old object's list would keep this
    // instance. With addToObject false it ends on no object's list.
    if (m_pObject) m_pObject->RemoveInstance(this);
    // GetImageIndex rescales only when the last seen count is above 0, so -1 keeps the copied
    // index from being scaled by this instance's former animation.
    m_SkeletonFrameCount = -1.0f;
    // Both instances now share an id while the table is left alone. For this reason the destructor
    // removes the entry only if it points at the instance being freed.
    m_ID = source->m_ID;
    if (m_SpriteIndex != source->m_SpriteIndex) DropSkeletonAnimation();
    m_SpriteIndex = source->m_SpriteIndex;
    m_SequencePosition = source->m_SequencePosition;
    m_LastSequencePosition = source->m_LastSequencePosition;
    m_SequenceDirection = source->m_SequenceDirection;
    m_ImageIndex = source->m_ImageIndex;
    m_ImageLoopOffset = source->m_ImageLoopOffset;
    m_ImageSpeed = source->m_ImageSpeed;
    m_ImageScaleX = source->m_ImageScaleX;
    m_ImageScaleY = source->m_ImageScaleY;
    m_ImageAngle = source->m_ImageAngle;
    m_ImageAlpha = source->m_ImageAlpha;
    m_ImageBlend = source->m_ImageBlend;
    m_MaskIndex = source->m_MaskIndex;
    // A mask's pose always stands at frame 0 of the first animation: the
    // one made again on the next test is the source's.
    delete m_pMaskSkeleton;
    m_pMaskSkeleton = nullptr;
    m_depth = source->m_depth;
    x = source->x;
    y = source->y;
    xstart = source->xstart;
    ystart = source->ystart;
    xprevious = source->xprevious;
    yprevious = source->yprevious;
    direction = source->direction;
    speed = source->speed;
    friction = source->friction;
    gravity_direction = source->gravity_direction;
    gravity = source->gravity;
    hspeed = source->hspeed;
    vspeed = source->vspeed;
    // The copied box is only as current as the source's, so its dirty state has to come along.
    if (source->m_InstanceFlags & INSTANCE_BBOX_DIRTY) {
        m_InstanceFlags |= INSTANCE_BBOX_DIRTY;
        CollisionMarkDirty(this);
    } else {
        m_InstanceFlags &= ~INSTANCE_BBOX_DIRTY;
    }
    m_bbox = source->m_bbox;
    m_ObjectIndex = source->m_ObjectIndex;
    m_pObject = source->m_pObject;
    if (addToObject && m_pObject) m_pObject->AddInstance(this);
    std::copy(std::begin(source->m_Alarms), std::end(source->m_Alarms), std::begin(m_Alarms));
    if (source->m_pVars) AssignVars(source, false);
    // Replaces the whole flag word. The image values above were copied without their setters, and
    // the matching plain-transform bit arrives here.
    m_InstanceFlags = source->m_InstanceFlags;
    if (const CPathAndTimeline* from = source->m_pPathAndTimeline) {
        // Creates the block if this instance has none; the origin kept is then that of a fresh
        // block.
        CPathAndTimeline* to = PathAndTimeline();
        // The path origin stays this instance's own.
        const float xOrigin = to->m_pathXStart;
        const float yOrigin = to->m_pathYStart;
        *to = *from;
        to->m_pathXStart = xOrigin;
        to->m_pathYStart = yOrigin;
        // Brings positions outside the path back to its ends: 1.25 becomes 1 and -0.5 becomes 0.
        to->m_pathPosition = std::clamp(to->m_pathPosition, 0.0f, 1.0f);
        to->m_pathPositionPrevious = std::clamp(to->m_pathPositionPrevious, 0.0f, 1.0f);
    }
    m_pCreationCode = source->m_pCreationCode;
    m_pPreCreationCode = source->m_pPreCreationCode;
    m_LayerID = source->m_LayerID;
}

CPathAndTimeline* CInstance::PathAndTimeline()
{
    // Made on first use and deleted by the destructor. Code that only asks whether a block exists
    // reads the pointer, as Assign does for its source, so that asking does not allocate one.
    if (!m_pPathAndTimeline) m_pPathAndTimeline = new CPathAndTimeline();
    return m_pPathAndTimeline;
}
