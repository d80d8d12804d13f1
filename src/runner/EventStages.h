// The event stages of a step that the frame loop runs in its fixed order:
// animation, step events, timelines, time sources, alarms, joystick,
// movement, the events the runner raises by itself (outside room, boundary,
// views) and the asynchronous stage. Each stage picks the instances through
// the per-event object lists and runs their events through the dispatcher.
#pragma once

#include <cstdint>

class CInstance;
class CRoom;
class CTimeLine;
struct RValue;

// Saves previous positions and animates every active instance of the room;
// reports whether any instance runs a timeline or has a path.
void Instance_AnimateAll(CRoom* room, bool& anyTimeline, bool& anyPath);
// Advances the image index by one step and raises animation end (7, 7)
// when it wraps, once per step however far it went. An instance whose
// sprite carries a sequence advances its sequence position instead.
void Instance_Animate(CInstance* instance);
// Moves the instance's sprite-sequence position there, wraps it by the
// sequence's mode, shows the frame held there, collects the messages passed
// (unless skipMessages) and raises animation end when a play-once sequence
// finished.
void SetNewSequencePosition(CInstance* instance, float position, bool skipMessages);
// The sequence position of an image index for the instance's sprite's
// sequence; the index itself when the sprite's sequence has no frame keys.
float ConvertImageIndexToSequencePos(CInstance* instance, float index);

// kind: 0 step, 1 begin step, 2 end step.
void HandleStep(int kind);
void HandleAlarm();
void HandleTimeLine();
void HandleTimeSources();
// Joysticks raise no events of their own.
void HandleJoystick();
// Friction, gravity and speed for every active instance; true when a
// physics world stepped instead (the collision stage is then skipped).
bool HandleInstanceMovement(bool anyPath);
void HandleOther();

// Raises an asynchronous other event (subtypes 60-64, 66-75 and 80; any
// other subtype does nothing) on every instance that has it.
void HandleWebEvent(int subtype);
// Runs the queued asynchronous methods, then delivers finished requests and
// the queued map events, under the request lock (data/AsyncRequests.h).
void HandleAsyncEvents();
// Queues a callable to run, with the global object as self, at the next
// asynchronous stage. json (may be null) is the argument's text; the caller
// keeps ownership of it.
void AddAsyncMethod(const RValue* method, const char* json);

// The moments one timeline step runs: from first towards end (end not
// included) in the direction of step (+1 or -1); none when first == end.
struct TimeLineRange {
    int32_t first;
    int32_t end;
    int32_t step;
};
// For position p, previous position and speed s: s = 0 runs the moments
// between the previous position and p, s > 0 those from p up to p + s,
// s < 0 those from p down to p + s.
TimeLineRange TimeLine_MomentRange(const CTimeLine& timeline, float previous, float position, float speed);
