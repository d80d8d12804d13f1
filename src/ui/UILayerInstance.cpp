// Instance elements of UI layers: an instance of an object placed in a
// node's rectangle, scaled to it when it stretches.
#include <cmath>

#include "core/CollectorHooks.h"
#include "core/ObjectBase.h"
#include "core/RunGlobals.h"
#include "object/EventDispatch.h"
#include "object/Instance.h"
#include "object/InstanceIdTable.h"
#include "room/InstanceCommands.h"
#include "room/Layer.h"
#include "room/LayerElements.h"
#include "room/LayerManager.h"
#include "room/LayerMaps.h"
#include "room/Room.h"
#include "room/RoomPhysicsHooks.h"
#include "room/RoomTable.h"
#include "ui/UILayerElement.h"
#include "vm/Code.h"

namespace qb::uilayer {

namespace {

constexpr int kCreateEventType = 0;
constexpr int kPreCreateEventType = 14;

// Negative ids stand for "no instance" and skip the lookup.
CInstance* LiveInstance(int32_t id) { return id < 0 ? nullptr : CInstance::ms_ID2Instance.Find(id); }

} // namespace

UILayerInstance::UILayerInstance(const CreationParameters& p) : UILayerElement(p.creationOrder), m_params(p)
{
    // Only the pointer is copied into m_params, so the struct is registered for as long as this
    // element lives. The destructor must undo exactly this call.
    if (m_params.instanceVariables) AddGlobalObject(m_params.instanceVariables);
}

UILayerInstance::~UILayerInstance()
{
    if (m_params.instanceVariables) RemoveGlobalObject(m_params.instanceVariables);
}

void UILayerInstance::create_element(CLayer* layer, bool runEvents)
{
    CRoom* room = g_RunningRoom;
    // Without a running room or a layer nothing is made and the id stays -1, so a later call can
    // still create the element.
    if (m_elementId != -1 || !room || !layer) return;
    const CreationParameters& p = m_params;
    // An id already held (a room instance numbered past the game's last
    // id, or one given twice) would make two instances one: take a new one.
    int32_t id = p.instanceId;
    if (id < 0 || CInstance::ms_ID2Instance.Find(id)) id = Room_NextInstanceId();
    auto* instance = new CInstance(p.offsetX, p.offsetY, id, p.objectIndex, true);
    instance->m_pCreationCode = Code_GetEntry(p.creationCode);
    instance->m_pPreCreationCode = Code_GetEntry(p.preCreateCode);
    instance->SetImageScaleX(p.scaleX);
    instance->SetImageScaleY(p.scaleY);
    instance->m_ImageSpeed = p.imageSpeed;
    instance->SetImageIndex(p.imageIndex);
    instance->SetImageBlend(p.colour & 0xFFFFFFu);
    instance->SetImageAlpha(float(p.colour >> 24) / 255.0f);
    instance->SetImageAngle(p.flex.stretches() ? 0.0f : p.angle);
    RoomPhysics_CreateBody(instance, room);
    CLayerManager::AddInstanceToLayer(room, layer, instance, m_creationOrder);
    // The layer element is found by instance id, so this must follow AddInstanceToLayer. If it is
    // not found, m_elementId stays -1 and position looks again.
    if (room->m_instanceElementMap)
        if (CLayerInstanceElement** e = room->m_instanceElementMap->Find(id)) m_elementId = (*e)->m_id;
    m_instanceId = id;
    room->AddInstance(instance);
    if (runEvents) {
        // The order decides which value wins: the struct's variables replace those of the same
        // name set by the pre-create event, and the create event sees the result. If pre-create
        // sets a variable to 1 and the struct gives 5, create reads 5.
        Perform_Event(instance, instance, kPreCreateEventType, 0);
        ShallowCopyVars(instance, p.instanceVariables);
        instance->m_InstanceFlags |= INSTANCE_CREATED;
        Perform_Event(instance, instance, kCreateEventType, 0);
    } else {
        ShallowCopyVars(instance, p.instanceVariables);
    }
    // This comes last so that the events above also run for an instance on a hidden layer.
    if (!layer->m_visible) instance->Deactivate();
}

YGSize UILayerInstance::measure_item(YGNodeConstRef node, float availableWidth, float availableHeight)
{
    // The sprite is taken from the live instance, so a sprite changed by game code counts at the
    // next measuring. With no live instance the natural size is 0 by 0.
    const CInstance* instance = LiveInstance(m_instanceId);
    const YGSize natural = instance ? RotatedSpriteSize(instance->m_SpriteIndex, m_params.scaleX, m_params.scaleY,
                                                        m_params.angle)
                                    : YGSize{0, 0};
    return FitToStyle(node, natural.width, natural.height, availableWidth, availableHeight, true);
}

void UILayerInstance::position(const tagQXRECT& r, const tagQXRECT& c, bool clip)
{
    CRoom* room = g_RunningRoom;
    CLayerElementBase* element = RoomElement();
    // Recovers the element through the instance id when the stored element id leads nowhere, and
    // remembers the new id for the next call.
    if (!element && room && room->m_instanceElementMap && m_instanceId >= 0) {
        if (CLayerInstanceElement** e = room->m_instanceElementMap->Find(m_instanceId)) {
            element = *e;
            m_elementId = element->m_id;
        }
    }
    auto* e = ElementAs<CLayerInstanceElement>(element);
    CInstance* instance = e ? e->m_pInstance : nullptr;
    if (!instance) instance = LiveInstance(m_instanceId);
    if (!element || !instance) return;
    const InstanceFlexProperties& f = m_params.flex;
    const float rw = r.right - r.left + 1, rh = r.bottom - r.top + 1;
    // Measured at scale 1, so a target size divided by it is the image scale itself and repeated
    // layouts give the same result.
    const YGSize natural = RotatedSpriteSize(instance->m_SpriteIndex, 1, 1, m_params.angle);
    const float sw = natural.width, sh = natural.height;
    float ox = m_params.offsetX, oy = m_params.offsetY;
    // An instance whose sprite has no size keeps its scale but is still positioned below.
    if (sw > 0 && sh > 0) {
        if (f.stretchWidth && f.stretchHeight) {
            float tw = rw, th = rh;
            if (f.keepAspect) {
                const float ratio = sw / sh;
                // Fits the largest size of the same ratio into the node. A natural 100 by 50 in a
                // 300 by 100 node has ratio 2, and 2 * 100 is below 300, so it becomes 200 by 100;
                // the spare 100 then shifts it right by 50.
                if (ratio * rh < rw)
                    tw = ratio * rh, th = rh;
                else
                    tw = rw, th = rw / ratio;
            }
            instance->SetImageScaleX(tw / sw);
            instance->SetImageScaleY(th / sh);
            if (f.keepAspect) ox += (rw - tw) / 2, oy += (rh - th) / 2;
        } else if (f.stretchWidth) {
            instance->SetImageScaleX(rw / sw);
            // The height follows the width's factor and is centred: 50 by 20 in a 100 by 100 node
            // gets factor 2, height 40 and a shift of 30. A height beyond the node's gives a
            // negative shift, so it overhangs equally on both sides.
            if (f.keepAspect) {
                instance->SetImageScaleY(rw / sw);
                oy += (rh - sh * (rw / sw)) / 2;
            }
        } else if (f.stretchHeight) {
            instance->SetImageScaleY(rh / sh);
            if (f.keepAspect) {
                instance->SetImageScaleX(rh / sh);
                ox += (rw - sw * (rh / sh)) / 2;
            }
        }
    }
    float ax, ay;
    AnchorPoint(f.anchor, r, ax, ay);
    // The anchor point is added to the offsets, which by now include the centring shift from
    // above.
    instance->SetPosition(ox + ax, oy + ay);
    if (clip) SetElementClip(element, c);
}

} // namespace qb::uilayer
