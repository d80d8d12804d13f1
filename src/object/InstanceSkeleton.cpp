// An instance's skeleton pose: made on first use while its sprite is a
// skeleton sprite, dropped when the sprite stops being one; and the links
// through which poses reach instances (image speed, the animation-update
// event, keyed events as the animation event with their details map).
#include "core/ObjectBase.h"
#include "data/DsAsyncMap.h"
#include "data/EventDataMap.h"
#include "object/EventDispatch.h"
#include "object/Instance.h"
#include "object/InstanceSkeleton.h"
#include "sprite/SkeletonInstance.h"
#include "sprite/SkeletonSprite.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteTable.h"
#include "sprite/skeleton/SkeletonTypes.h"

namespace {

constexpr int kEventOther = 7;
constexpr int kAnimationUpdate = 58;
constexpr int kAnimationEvent = 59;

float ImageSpeedOf(CInstance* instance) { return instance->m_ImageSpeed; }

void RaiseAnimationUpdate(CInstance* instance)
{
    if (instance->m_kind == OBJECT_KIND_INSTANCE) Perform_Event(instance, instance, kEventOther, kAnimationUpdate);
}

void DeliverKeyedEvent(CInstance* instance, int track, const spEvent* event)
{
    const char* const none = nullptr;
    const char* name = event->data ? event->data->name.c_str() : "";
    const char* text = event->hasString                         ? event->stringValue.c_str()
                       : event->data && event->data->hasString ? event->data->stringValue.c_str()
                                                                : "";
    // An event raised inside another's keeps the outer map for after.
    const int outer = g_EventDataMap;
    g_EventDataMap = CreateDsMap(5, "name", 0.0, name, "track", double(track), none, "integer",
                                 double(event->intValue), none, "float", double(event->floatValue), none, "string",
                                 0.0, text);
    Perform_Event(instance, instance, kEventOther, kAnimationEvent);
    if (g_EventDataMap >= 0) DestroyDsMap(g_EventDataMap, true);
    g_EventDataMap = outer;
}

}  // namespace

CSkeletonInstance* CInstance::SkeletonAnimation()
{
    CSprite* sprite = Sprite_Data(m_SpriteIndex);
    if (!sprite || sprite->m_type != SPRITE_SKELETON || !sprite->m_skeleton) {
        DropSkeletonAnimation();
        return nullptr;
    }
    if (!m_pSkeletonAnimation) m_pSkeletonAnimation = new CSkeletonInstance(sprite->m_skeleton);
    return m_pSkeletonAnimation;
}

void CInstance::DropSkeletonAnimation()
{
    delete m_pSkeletonAnimation;
    m_pSkeletonAnimation = nullptr;
}

float SkeletonFrameCount(CInstance* instance)
{
    CSkeletonInstance* pose = instance->SkeletonAnimation();
    return pose ? pose->FrameCount(Sprite_Data(instance->m_SpriteIndex), 0) : 0.0f;
}

void Object_ConnectSkeletons()
{
    SkeletonInstanceHooks hooks;
    hooks.imageSpeed = ImageSpeedOf;
    hooks.animationUpdate = RaiseAnimationUpdate;
    hooks.keyedEvent = DeliverKeyedEvent;
    hooks.spriteOf = [](CInstance* instance) -> const CSprite* { return Sprite_Data(instance->m_SpriteIndex); };
    hooks.poseOf = [](CInstance* instance) { return instance->SkeletonAnimation(); };
    Skeleton_SetInstanceHooks(hooks);
}
