// CInstance: one live instance of an object: position and motion, sprite
// and image state, mask, depth and layer, twelve alarms, path and timeline
// state, flags and the links that put it in its object's lists, the room's
// instance lists and the collision structures. Game variables live in the
// base's variable map; the built-in instance variables read and write the
// fields below through the setters.
#pragma once

#include <cstdint>

#include "core/ObjectBase.h"
#include "core/QXRect.h"

class CCode;
class CObjectQB;
class CPhysicsObject;
class CSkeletonInstance;
class CInstance;
class CInstanceIdMap;
class IBuffer;
struct GCContext;
struct InstanceSaveRecord;
struct RTreeNode;

// Instance flag bits.
constexpr uint32_t INSTANCE_DEAD = 0x1;
constexpr uint32_t INSTANCE_DEACTIVATED = 0x2;
constexpr uint32_t INSTANCE_CREATED = 0x4;
constexpr uint32_t INSTANCE_BBOX_DIRTY = 0x8;
constexpr uint32_t INSTANCE_VISIBLE = 0x10;
constexpr uint32_t INSTANCE_SOLID = 0x20;
constexpr uint32_t INSTANCE_PERSISTENT = 0x40;
constexpr uint32_t INSTANCE_DESTROY_RAN = 0x80;
constexpr uint32_t INSTANCE_RESTORED_PERSISTENT = 0x100;
constexpr uint32_t INSTANCE_PRECISE = 0x200;
constexpr uint32_t INSTANCE_ON_LAYER = 0x400;
constexpr uint32_t INSTANCE_TIMELINE_RUNNING = 0x800;
constexpr uint32_t INSTANCE_TIMELINE_LOOP = 0x1000;
constexpr uint32_t INSTANCE_PLAIN_TRANSFORM = 0x4000;
constexpr uint32_t INSTANCE_IN_TREE = 0x8000;
constexpr uint32_t INSTANCE_SEQUENCE_CREATED = 0x10000;
constexpr uint32_t INSTANCE_IN_SEQUENCE = 0x20000;
constexpr uint32_t INSTANCE_OBJECT_CHANGED = 0x40000;
constexpr uint32_t INSTANCE_ON_DEACTIVE_LIST = 0x80000;
constexpr uint32_t INSTANCE_PROVISIONALLY_DEAD = 0x100000;
constexpr uint32_t INSTANCE_MANAGED = 0x200000;
constexpr uint32_t INSTANCE_DESTROY_OWED = 0x400000;
constexpr uint32_t INSTANCE_SEQUENCE_MARK = 0x800000;
constexpr uint32_t INSTANCE_DRAWN_BY_SEQUENCE = 0x1000000;
constexpr uint32_t INSTANCE_DOMAIN_1 = 0x2000000;
constexpr uint32_t INSTANCE_DOMAIN_2 = 0x4000000;
// Both domain bits together.
constexpr uint32_t INSTANCE_UI_DOMAINS = INSTANCE_DOMAIN_1 | INSTANCE_DOMAIN_2;
// Every pass over instances skips dead, deactivated and provisionally dead ones.
constexpr uint32_t INSTANCE_SKIP_MASK = INSTANCE_DEAD | INSTANCE_DEACTIVATED | INSTANCE_PROVISIONALLY_DEAD;

constexpr int kAlarmCount = 12;

// An intrusive list node: self-linked while on no list.
struct InstanceLinkNode {
    InstanceLinkNode* m_pNext;
    InstanceLinkNode* m_pPrev;
    void* m_pList;  // the list the node is on, null when none
    InstanceLinkNode() : m_pNext(this), m_pPrev(this), m_pList(nullptr) {}
};

// Path and timeline state, made by the first write of any of its fields.
struct CPathAndTimeline {
    int32_t m_pathIndex = -1;
    float m_pathPosition = 0.0f;
    float m_pathPositionPrevious = 0.0f;
    float m_pathSpeed = 0.0f;
    float m_pathScale = 0.0f;
    float m_pathOrientation = 0.0f;
    int32_t m_pathEndAction = 0;
    float m_pathXStart = 0.0f;  // where point 0 of the path is placed
    float m_pathYStart = 0.0f;
    int32_t m_timelineIndex = -1;
    float m_timelinePositionPrevious = 0.0f;
    float m_timelinePosition = 0.0f;
    float m_timelineSpeed = 1.0f;
};

class CInstance : public QXObjectBase {
public:
    // A new instance of the object at (x, y); with addToObject it joins the
    // object's instance lists. The room gives the id and enters the instance
    // in its lists and the id table.
    CInstance(float x, float y, int id, int objectIndex, bool addToObject);
    ~CInstance() override;

    bool Mark4GC(uint32_t* bits, int bitCount) override;
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCContext* context) override;
    void PreFree() override;

    // Object changes.
    void SetObjectIndex(int index, bool addToObject);
    // Deferred change (instance_change): the lists follow in RelinkObjectTypes.
    void ChangeObjectIndex(int index);
    void RelinkObjectTypes();
    void DisconnectFromLists();

    // Activation.
    void Activate();
    void Deactivate();
    void SetDeactivated(bool deactivated);

    // Sprite, mask and image.
    void SetSpriteIndex(int index);
    CSkeletonInstance* SkeletonAnimation();
    void DropSkeletonAnimation();
    void Set_MaskIndex(int index);
    float GetImageIndex() const;
    float GetImageNumber() const;
    void SetImageIndex(float index);
    void SetImageScaleX(float scale);
    void SetImageScaleY(float scale);
    void SetImageAngle(float angle);
    void SetImageAlpha(float alpha);
    void SetImageBlend(uint32_t colour);

    // Motion; angles in degrees.
    void SetPosition(float x, float y);
    void SetDirection(float direction);
    void SetSpeed(float speed);
    void SetHspeed(float hspeed);
    void SetVspeed(float vspeed);
    void AddTo_Speed(float direction, float amount);
    void Adapt_Speed();

    // Alarms: -1 when not running; indices outside 0 .. 11 read -1 and are not written.
    int GetTimer(int index) const;
    void SetTimer(int index, int value);

    // The path and timeline record, made with its defaults on first use.
    CPathAndTimeline* PathAndTimeline();
    void SetPathPosition(float position);
    void SetPathPositionPrevious(float position);
    // Starts following the path (a negative index stops following). Without
    // relative the instance first moves to the path's start.
    void Assign_Path(int path, float speed, float scale, float orientation, bool relative, int endAction);
    // One step along the path, with the end action at an end; true when an
    // end was reached while moving.
    bool Adapt_Path();

    // Copies another instance (room copies, instance_copy).
    void Assign(CInstance* source, bool addToObject);

    // The instance's record in a saved game (object/InstanceSave.h): written
    // straight into the buffer, read back from a record already checked.
    void Serialise(IBuffer* buffer);
    void DeSerialise(const InstanceSaveRecord& record, bool addToObject);

    bool IsDead() const { return (m_InstanceFlags & INSTANCE_DEAD) != 0; }
    bool Skipped() const { return (m_InstanceFlags & INSTANCE_SKIP_MASK) != 0; }
    // The instance flag that a collision domain gives: 0, 1 or 2.
    int CollisionSpace() const;
    // Bounding box and dirty-collision bookkeeping after a change.
    void MarkBoxDirty();

    // Frame stages advance this before a pass and skip instances whose
    // creation stamp is newer than the value they started with.
    static int64_t ms_CurrentCreateCounter;
    // Id to instance (object/InstanceIdTable.h).
    static CInstanceIdMap ms_ID2Instance;
    static int32_t ms_markedCount;
    static int32_t ms_provisionallyDeadCount;

    int64_t m_CreateCounter;
    CObjectQB* m_pObject = nullptr;
    CPhysicsObject* m_pPhysicsObject = nullptr;
    CSkeletonInstance* m_pSkeletonAnimation = nullptr;
    CSkeletonInstance* m_pMaskSkeleton = nullptr;
    QXObjectBase* m_pSequenceInstance = nullptr;
    uint32_t m_InstanceFlags = INSTANCE_DRAWN_BY_SEQUENCE;
    int32_t m_ID;
    int32_t m_ObjectIndex;
    int32_t m_SpriteIndex = -1;
    float m_SequencePosition = 0.0f;
    float m_LastSequencePosition = 0.0f;
    float m_SequenceDirection = 1.0f;
    float m_ImageIndex = 0.0f;
    float m_ImageLoopOffset = 0.0f;
    float m_ImageSpeed = 1.0f;
    float m_ImageScaleX = 1.0f;
    float m_ImageScaleY = 1.0f;
    float m_ImageAngle = 0.0f;
    float m_ImageAlpha = 1.0f;
    uint32_t m_ImageBlend = 0xFFFFFF;
    float x;
    float y;
    float xstart;
    float ystart;
    float xprevious;
    float yprevious;
    float direction = 0.0f;
    float speed = 0.0f;
    float friction = 0.0f;
    float gravity_direction = 270.0f;
    float gravity = 0.0f;
    float hspeed = 0.0f;
    float vspeed = 0.0f;
    tagQXRECT m_bbox = {0.0f, 0.0f, 0.0f, 0.0f};
    int32_t m_Alarms[kAlarmCount];
    int64_t m_RollbackFrameKilled = -1;
    CPathAndTimeline* m_pPathAndTimeline = nullptr;
    CCode* m_pCreationCode = nullptr;
    CCode* m_pPreCreationCode = nullptr;
    CObjectQB* m_pOldObject = nullptr;
    int32_t m_LayerID = -1;
    int32_t m_MaskIndex = -1;
    CInstance* m_pNext = nullptr;  // the room's active or deactivated list
    CInstance* m_pPrev = nullptr;
    InstanceLinkNode m_TestLink;    // the collision code's s_test_list
    InstanceLinkNode m_DirtyLink;   // the collision code's s_dirty_list
    InstanceLinkNode m_IterLink;    // the interpreter's with-block list
    float m_depth = 0.0f;
    float m_SkeletonFrameCount = -1.0f;
    int32_t m_CollisionPass = -1;
    // The collision-tree leaf holding this instance and the number of that
    // tree (trees are numbered as they are made): a tree trusts the leaf
    // only under its own number.
    RTreeNode* m_pCollisionLeaf = nullptr;
    uint32_t m_CollisionTreeId = 0;
    uint16_t m_MouseOver = 0;       // mouse-over state of the input stage

private:
    void TakeObjectSettings(CObjectQB* object);
    void RecomputePlainTransform();
};

// Instance of a script object: null for anything that is not an instance.
inline CInstance* InstanceOf(QXObjectBase* object)
{
    return object && object->m_kind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(object) : nullptr;
}

// Lets value conversions turn instances into their ids (core/ValueHooks.h);
// the runner sets it at start-up.
void InstallInstanceIdHook();
