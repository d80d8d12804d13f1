// Time sources: timers built into a tree under three roots (the global root
// counting real time, the game root counting game time, and the hidden root
// of delayed calls). A configurable source counts microseconds or frames and
// calls its callback each time its period runs out, a set number of times
// or without end. Parents own their children; deleting a source deletes its
// subtree. Everything here runs on the main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "core/ObjectBase.h"
#include "core/RValue.h"

class CScriptRef;
class CConfigurableTimeSource;
struct RefDynamicArrayOfRValue;

enum eTimeSourceType : int32_t {
    TIMESOURCE_TYPE_BASE = 0,
    TIMESOURCE_TYPE_STATEFUL = 1,
    TIMESOURCE_TYPE_CONFIGURABLE = 2,
    TIMESOURCE_TYPE_SELF_DESTRUCTING = 3,
};

enum eTimeSourceState : int32_t {
    TIMESOURCE_STATE_INITIAL = 0,
    TIMESOURCE_STATE_ACTIVE = 1,
    TIMESOURCE_STATE_PAUSED = 2,
    TIMESOURCE_STATE_STOPPED = 3,
};

enum eTimeSourceUnits : int32_t {
    TIMESOURCE_UNITS_SECONDS = 0,
    TIMESOURCE_UNITS_FRAMES = 1,
};

enum eTimeSourceExpiryType : int32_t {
    TIMESOURCE_EXPIRY_NEAREST = 0,
    TIMESOURCE_EXPIRY_AFTER = 1,
};

// The built-in roots; their values are also their ids.
enum eTimeSource : int32_t {
    TIMESOURCE_GLOBAL = 0,
    TIMESOURCE_GAME = 1,
    TIMESOURCE_CALL_LATER = 2,
};

// The next id a configurable source takes. A root's constructor sets it to
// the root's id + 1, so a fresh tree hands out 3 first.
extern int32_t g_TimeSourceNextId;

// What a new configurable source is made with. arguments: an array value,
// or null for none.
struct TimeSourceSettings {
    double period = 1.0;
    int32_t units = TIMESOURCE_UNITS_SECONDS;
    const RValue* callback = nullptr;
    const RValue* arguments = nullptr;
    int64_t repetitions = 1;
    int32_t expiryType = TIMESOURCE_EXPIRY_AFTER;
};

class CTimeSource {
public:
    // A root: takes the given id and sets the id counter after it.
    explicit CTimeSource(int32_t rootId);
    // Deletes every child.
    virtual ~CTimeSource();
    CTimeSource(const CTimeSource&) = delete;
    CTimeSource& operator=(const CTimeSource&) = delete;

    // child == this: deletes every child; otherwise deletes that child and
    // takes it out of the list, keeping the order of the rest.
    virtual void Destroy(CTimeSource* child);
    // The source whose Destroy removes this one: a root itself, a
    // configurable source its parent.
    virtual CTimeSource* GetDestroyingSource() { return this; }
    virtual void Tick(int64_t delta) { m_pendingDelta += delta; }
    // The first source whose callback is running, depth-first, or null.
    virtual CConfigurableTimeSource* FindLockedSource();
    // recursive: marks every descendant (a configurable source marks itself too).
    virtual void MarkForDestruction(bool recursive);
    virtual void Start() {}
    virtual void HandleExpiry() {}

    // Every child ticks with the pending delta, which then becomes 0.
    void TickChildren();
    // Fires the due children and deletes the marked ones, depth-first,
    // parent first. Callbacks may change the tree meanwhile: the walk goes
    // over a copy of the list and looks every entry up again.
    void CheckChildren();
    // A new configurable child (state initial), appended.
    CConfigurableTimeSource* AddChild(const TimeSourceSettings& settings);
    // A new delayed call (active at once, expiring after its period, once
    // or without end), appended.
    CConfigurableTimeSource* AddChild(double period, int32_t units, const RValue* callback, bool loop);

    const std::vector<CConfigurableTimeSource*>& GetChildren() const { return m_children; }
    int32_t GetNumChildren() const { return int32_t(m_children.size()); }
    int32_t GetId() const { return m_id; }
    int32_t GetType() const { return m_type; }
    int64_t GetPendingDelta() const { return m_pendingDelta; }
    // This source or a descendant with that id (this one tested first,
    // then the children depth-first), or null.
    CTimeSource* FindSourceWithId(int32_t id);
    // Calls visit(source) on every descendant, depth-first, parent first.
    template <typename Visit>
    void ForEachDescendant(Visit&& visit);

protected:
    CTimeSource(int32_t id, int32_t type);

    int64_t m_pendingDelta = 0;
    std::vector<CConfigurableTimeSource*> m_children;  // owned
    int32_t m_type;
    int32_t m_id;
};

class CStatefulTimeSource : public CTimeSource {
public:
    // The game root: active.
    explicit CStatefulTimeSource(int32_t rootId);

    // Sets this source and every descendant active, whatever their states.
    void Start() override;
    // Active sources of the subtree become paused.
    void Pause();
    // Paused sources of the subtree become active.
    void Resume();
    // Sets the state on this source and every descendant.
    void PropagateState(eTimeSourceState state);
    int32_t GetState() const { return m_state; }
    void SetState(int32_t state) { m_state = state; }

protected:
    CStatefulTimeSource(int32_t id, int32_t type, int32_t state);

    int32_t m_state;
};

// Keeps a callback method alive for as long as a source uses it: a member
// of the collector's global set that marks the method.
class TSCallback_GCProxy : public QXObjectBase {
public:
    explicit TSCallback_GCProxy(CScriptRef* method);
    bool Mark4GC(uint32_t* bits, int bitCount) override;
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCContext* context) override;

    CScriptRef* m_method;
};

class CConfigurableTimeSource : public CStatefulTimeSource {
public:
    // Takes the next id, checks the settings (raising script errors for
    // unusable ones), and starts in state initial.
    CConfigurableTimeSource(CTimeSource* parent, const TimeSourceSettings& settings);
    // Lets go of the callback and the argument copy, then deletes the children.
    ~CConfigurableTimeSource() override;

    void Destroy(CTimeSource* child) override;
    CTimeSource* GetDestroyingSource() override { return m_parent; }
    void Tick(int64_t delta) override;
    CConfigurableTimeSource* FindLockedSource() override;
    void MarkForDestruction(bool recursive) override;
    // A finished source starts over (its completed count goes on), then the
    // subtree becomes active.
    void Start() override;
    // Counts one repetition, carries the overrun into the next period (or
    // ends), then runs the callback.
    void HandleExpiry() override;

    // Whether the period has run out in this check (see the expiry rules).
    bool IsDue() const;
    // Takes new settings (checked as the constructor does), then resets.
    void Reconfigure(const TimeSourceSettings& settings);
    // Started sources of the subtree with repetitions left stop, elapsed 0.
    void Stop();
    // The subtree back to initial; this source's counts start over.
    void Reset();

    // Raises the script errors of unusable settings (when errors are
    // suppressed it goes on) and warns of a period that will be clipped or
    // truncated.
    static void ValidateInputs(const TimeSourceSettings& settings);
    // The stored period: microseconds or frames, at least 1e-6 s or 1 frame.
    static int64_t StoredPeriod(double period, int32_t units);
    void AttachCallback(const RValue* callback);
    void AttachArgs(const RValue* arguments);

    // Seconds or frames.
    double GetPeriod() const;
    int32_t GetUnits() const { return m_units; }
    int64_t GetRepsCompleted() const { return m_repsCompleted; }
    int64_t GetRepsRemaining() const { return m_repsRemaining; }
    // max(period - elapsed, 0), in seconds or frames.
    double GetTimeRemaining() const;
    int64_t GetElapsed() const { return m_elapsed; }
    CTimeSource* GetParent() const { return m_parent; }
    bool IsLocked() const { return m_locked; }
    bool IsMarkedForDestruction() const { return m_markedForDestruction; }

protected:
    // The last repetition has run out: a configurable source stops.
    virtual void Finish() { m_state = TIMESOURCE_STATE_STOPPED; }

private:
    void StoreSettings(const TimeSourceSettings& settings);
    void ReleaseCallback();
    void ReleaseArgs();
    // Lets go of what the running callback may still use once it returns.
    void ReleaseRetired();

    int64_t m_elapsed = 0;
    int64_t m_period = 1;
    bool m_markedForDestruction = false;
    CTimeSource* m_parent;
    TSCallback_GCProxy* m_callbackProxy = nullptr;
    RValue m_callback;
    RefDynamicArrayOfRValue* m_args = nullptr;  // registered with the collector
    std::vector<RValue*> m_argPointers;
    int32_t m_argCount = 0;
    int32_t m_units = TIMESOURCE_UNITS_SECONDS;
    int64_t m_repetitions = 1;
    int64_t m_repsRemaining = 1;
    int64_t m_repsCompleted = 0;
    int32_t m_expiryType = TIMESOURCE_EXPIRY_AFTER;
    bool m_locked = false;
    // A callback and arguments replaced while the callback ran: released
    // when it returns.
    std::vector<QXObjectBase*> m_retired;
};

// A delayed call: marked for destruction when its last repetition runs out,
// so the running check deletes it.
class CSelfDestructingTimeSource : public CConfigurableTimeSource {
public:
    CSelfDestructingTimeSource(CTimeSource* parent, double period, int32_t units, const RValue* callback, bool loop);

protected:
    void Finish() override;
};

template <typename Visit>
void CTimeSource::ForEachDescendant(Visit&& visit)
{
    for (size_t i = 0; i < m_children.size(); ++i) {
        CConfigurableTimeSource* child = m_children[i];
        visit(child);
        child->ForEachDescendant(visit);
    }
}
