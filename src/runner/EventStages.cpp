// Animation, step events, alarms, timelines, time sources, joystick and
// movement stages of a step.
#include "runner/EventStages.h"

#include <cmath>

#include "core/RunGlobals.h"
#include "core/Timing.h"
#include "object/EventDispatch.h"
#include "object/SpriteInfo.h"
#include "physics/PhysicsWorld.h"
#include "room/LayerElements.h"
#include "room/LayerMaps.h"
#include "room/Room.h"
#include "runner/EventPass.h"
#include "runner/FrameLoop.h"
#include "runner/GameOptions.h"
#include "vm/ConvInstructions.h"
#include "sequence/SequenceEvents.h"
#include "sequence/SequenceModule.h"
#include "sequence/SpriteSequence.h"
#include "sequence/SpriteSequencePlay.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteTable.h"

namespace {

constexpr int kAnimationEnd = 7;
constexpr int kEndOfPath = 8;

// The sequence the instance's sprite carries, or null.
const CSpriteSequence* InstanceSpriteSequence(const CInstance* instance)
{
    return SpriteSequence_Of(Sprite_Data(instance->m_SpriteIndex));
}

// A sprite that carries a sequence plays it by position: a script that set
// the image index moves the position there first, then the position
// advances by the sequence's speed.
void AnimateBySpriteSequence(CInstance* instance, const CSpriteSequence& sequence)
{
    float shown = 0.0f;
    if (sequence.frames && sequence.frames->getKeyframeCount() > 0 &&
        SpriteSequence_FrameAt(sequence, instance->m_SequencePosition, &shown) &&
        std::fabs(double(instance->m_ImageIndex) - double(shown)) > QBLMathEpsilon)
        SetNewSequencePosition(instance, ConvertImageIndexToSequencePos(instance, instance->m_ImageIndex), true);
    double step = sequence.playbackSpeed;
    if (sequence.playbackSpeedType == 0) {
        // Frames per second at no frame rate: the animation stands.
        const double fps = g_GameTimer.GetFPS();
        if (fps == 0.0) return;
        step /= fps;
    }
    SetNewSequencePosition(instance,
                           float(double(instance->m_SequencePosition) +
                                 double(instance->m_SequenceDirection) * double(instance->m_ImageSpeed) * step),
                           false);
}

} // namespace

void Instance_Animate(CInstance* instance)
{
    if (const CSpriteSequence* sequence = InstanceSpriteSequence(instance)) {
        AnimateBySpriteSequence(instance, *sequence);
        return;
    }
    SpriteInfo info;
    if (!Sprite_GetInstanceInfo(instance->m_SpriteIndex, info)) {
        instance->m_ImageIndex += instance->m_ImageSpeed;
    } else {
        // The sprite's own speed: frames per game frame, or frames per
        // second spread over the game's frame rate.
        if (info.playbackSpeedType == 1) {
            instance->m_ImageIndex += info.playbackSpeed * instance->m_ImageSpeed;
        } else {
            const float fps = float(g_GameTimer.GetFPS());
            if (fps != 0.0f) instance->m_ImageIndex += info.playbackSpeed / fps * instance->m_ImageSpeed;
        }
    }
    // One wrap per step: a long jump lands past the end rather than looping
    // several times, and animation end is raised once.
    const float frames = instance->GetImageNumber();
    bool ended = false;
    if (instance->m_ImageIndex >= frames) {
        instance->m_ImageLoopOffset += frames;
        instance->m_ImageIndex -= frames;
        ended = true;
    } else if (instance->m_ImageIndex < 0.0f) {
        instance->m_ImageLoopOffset -= frames;
        instance->m_ImageIndex += frames;
        ended = true;
    }
    if (ended) Perform_Event(instance, instance, EVENT_OTHER, kAnimationEnd);
}

void SetNewSequencePosition(CInstance* instance, float position, bool skipMessages)
{
    instance->m_LastSequencePosition = instance->m_SequencePosition;
    instance->m_SequencePosition = position;
    const CSpriteSequence* sequence = InstanceSpriteSequence(instance);
    if (!sequence) return;
    // The head travels by the direction and the image speed, turned again
    // by a sequence that plays backwards.
    float travel = instance->m_SequenceDirection * instance->m_ImageSpeed;
    if (sequence->playbackSpeed < 0.0f) travel = -travel;
    const bool finished =
        SpriteSequence_WrapHead(*sequence, instance->m_SequencePosition, instance->m_SequenceDirection, travel);
    float frame = 0.0f;
    if (SpriteSequence_FrameAt(*sequence, instance->m_SequencePosition, &frame)) instance->m_ImageIndex = frame;
    if (!skipMessages && sequence->playbackSpeed != 0.0f && sequence->messages &&
        sequence->messages->getKeyframeCount() > 0 && g_RunningRoom && g_RunningRoom->m_instanceElementMap) {
        // Messages go out for the instance's layer element; an instance on
        // no layer sends none.
        CLayerInstanceElement** element = g_RunningRoom->m_instanceElementMap->Find(instance->m_ID);
        if (element && *element)
            HandleSpriteMessageEvents(sequence, (*element)->m_id, g_GameTimer.GetFPS(), instance->m_ImageSpeed,
                                      instance->m_SequenceDirection, instance->m_LastSequencePosition,
                                      instance->m_SequencePosition);
    }
    if (finished) Perform_Event(instance, instance, EVENT_OTHER, kAnimationEnd);
}

float ConvertImageIndexToSequencePos(CInstance* instance, float index)
{
    const CSpriteSequence* sequence = InstanceSpriteSequence(instance);
    if (!sequence) return index;
    return SpriteSequence_PositionOfImage(*sequence, index, int32_t(instance->GetImageNumber()), QBLMathEpsilon);
}

void Instance_AnimateAll(CRoom* room, bool& anyTimeline, bool& anyPath)
{
    anyTimeline = false;
    anyPath = false;
    ForEachActiveInstance(room, [&](CInstance* instance) {
        instance->xprevious = instance->x;
        instance->yprevious = instance->y;
        if (CPathAndTimeline* state = instance->m_pPathAndTimeline) {
            state->m_pathPositionPrevious = state->m_pathPosition;
            if (state->m_pathIndex >= 0) anyPath = true;
        }
        if (instance->m_InstanceFlags & INSTANCE_TIMELINE_RUNNING) anyTimeline = true;
        Instance_Animate(instance);
    });
}

void HandleStep(int kind)
{
    PerformListedEvent(EVENT_STEP, kind, TakePassThreshold(), kPassSkipMask);
}

void HandleAlarm()
{
    const int64_t threshold = TakePassThreshold();
    for (int alarm = 0; alarm < kAlarmCount; ++alarm) {
        ForEachListedInstance(EVENT_ALARM, alarm, threshold, kPassSkipMask, [&](CInstance* instance) {
            // A running alarm counts down and fires on reaching exactly 0; an
            // alarm set to 0 becomes -1 here without firing.
            const int value = instance->GetTimer(alarm);
            if (value >= 0) instance->SetTimer(alarm, value - 1);
            if (instance->GetTimer(alarm) == 0) Perform_Event(instance, instance, EVENT_ALARM, alarm);
        });
    }
}

TimeLineRange TimeLine_MomentRange(const CTimeLine& timeline, float previous, float position, float speed)
{
    if (speed == 0.0f) return {timeline.FindLarger(previous), timeline.FindLarger(position), 1};
    if (speed > 0.0f) return {timeline.FindLarger(position), timeline.FindLarger(position + speed), 1};
    return {timeline.FindSmaller(position), timeline.FindLarger(position + speed), -1};
}

namespace {

void StepTimeLine(CInstance* instance, int32_t index, const CTimeLine& timeline)
{
    // Only the steps are read before the moments run: a moment may change
    // or delete its own timeline, so it is looked up again afterwards.
    const CPathAndTimeline* before = instance->m_pPathAndTimeline;
    const float position = before->m_timelinePosition;
    const float speed = before->m_timelineSpeed;
    const TimeLineRange range =
        TimeLine_MomentRange(timeline, before->m_timelinePositionPrevious, position, speed);
    // A range whose end lies behind its start in the walk's direction is empty.
    for (int32_t moment = range.first; range.step > 0 ? moment < range.end : moment > range.end;
         moment += range.step) {
        Perform_Event_TimeLine(instance, instance, index, moment);
    }
    // The events may have removed the state (recreated with its defaults) or
    // set the position themselves, which then stands.
    CPathAndTimeline* after = instance->PathAndTimeline();
    if (after->m_timelinePosition == position) after->m_timelinePosition = position + speed;
    after->m_timelinePositionPrevious = position;
    const CTimeLine* now = TimeLine_Data(index);
    if (now && (instance->m_InstanceFlags & INSTANCE_TIMELINE_LOOP)) {
        const float last = float(now->GetStep(now->GetCount() - 1));
        if (speed >= 0.0f) {
            if (after->m_timelinePosition > last) after->m_timelinePosition = 0.0f;
        } else if (after->m_timelinePosition < 0.0f) {
            after->m_timelinePosition = last;
        }
    }
}

} // namespace

void HandleTimeLine()
{
    const int64_t threshold = TakePassThreshold();
    ForEachActiveInstance(g_RunningRoom, [&](CInstance* instance) {
        if (!PassSelects(instance, threshold, kPassSkipMask)) return;
        if (!(instance->m_InstanceFlags & INSTANCE_TIMELINE_RUNNING)) return;
        const CPathAndTimeline* state = instance->m_pPathAndTimeline;
        if (!state || state->m_timelineIndex < 0) return;
        const int32_t index = state->m_timelineIndex;
        const CTimeLine* timeline = TimeLine_Data(index);
        if (!timeline || timeline->GetCount() < 1) return;
        StepTimeLine(instance, index, *timeline);
    });
}

void HandleTimeSources() { TimeSources_HandleStep(g_DeltaTime); }

void HandleJoystick() {}

bool HandleInstanceMovement(bool anyPath)
{
    // A room with a physics world moves its instances by stepping it, and its
    // bodies' contacts stand in for the collision stage.
    if (g_RunningRoom && g_RunningRoom->m_pPhysicsWorld) {
        g_RunningRoom->m_pPhysicsWorld->Update(int(g_GameTimer.GetFPS()), anyPath);
        return true;
    }
    // Instances created by an end-of-path event follow their path, but
    // their own end event waits for the next step.
    const int64_t threshold = TakePassThreshold();
    ForEachActiveInstance(g_RunningRoom, [&](CInstance* instance) {
        instance->Adapt_Speed();
        if (instance->Adapt_Path() && instance->m_CreateCounter <= threshold)
            Perform_Event(instance, instance, EVENT_OTHER, kEndOfPath);
        instance->SetPosition(instance->x + instance->hspeed, instance->y + instance->vspeed);
    });
    return false;
}
