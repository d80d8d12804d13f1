// Configurable time sources and delayed calls: their settings and the
// checks on them, counting, expiry, and the callback with its private copy
// of the arguments, both kept alive for the collector while the source uses
// them.
#include "sequence/TimeSource.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/Array.h"
#include "core/CollectorHooks.h"
#include "core/GCArrayThing.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/ScriptRef.h"
#include "vm/Calls.h"

namespace {

// The largest double below 2^63: periods are clamped to it so that the
// conversion to microseconds or frames stays in range.
constexpr double kTimeSourceLargestPeriod = 9223372036854774784.0;
constexpr double kTimeSourceMinSeconds = 1e-6;

int32_t TakeTimeSourceId()
{
    const int32_t id = g_TimeSourceNextId;
    // Past the last id the counter starts over after the roots rather than
    // overflowing.
    g_TimeSourceNextId = id == std::numeric_limits<int32_t>::max() ? TIMESOURCE_CALL_LATER + 1 : id + 1;
    return id;
}

// An argument array that can be copied: a record, and element storage
// behind any length.
bool IsCopyableArgumentArray(const RValue* value)
{
    if (value->Kind() != VALUE_ARRAY || !value->pRefArray) return false;
    const RefDynamicArrayOfRValue* array = value->pRefArray;
    return array->m_length <= 0 || array->m_pItems;
}

int64_t TimeSourceSaturatingAdd(int64_t a, int64_t b)
{
    int64_t sum;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

} // namespace

TSCallback_GCProxy::TSCallback_GCProxy(CScriptRef* method) : QXObjectBase(0, OBJECT_KIND_CONTAINER), m_method(method)
{
    TakeSlotAndGeneration();
    m_kind = OBJECT_KIND_CONTAINER;
    if (m_method) DeterminePotentialRoot(this, m_method);
}

bool TSCallback_GCProxy::Mark4GC(uint32_t* bits, int bitCount)
{
    if (!QXObjectBase::Mark4GC(bits, bitCount)) return false;
    if (m_method) AddGCRefObj(m_method, false, this, false);
    return true;
}

void TSCallback_GCProxy::Free(bool keepMap)
{
    FreeVars(this, keepMap, nullptr);
    delete this;
}

void TSCallback_GCProxy::ThreadFree(bool keepMap, GCContext* context)
{
    FreeVars(this, keepMap, context);
    delete this;
}

CConfigurableTimeSource::CConfigurableTimeSource(CTimeSource* parent, const TimeSourceSettings& settings)
    : CStatefulTimeSource(TakeTimeSourceId(), TIMESOURCE_TYPE_CONFIGURABLE, TIMESOURCE_STATE_INITIAL), m_parent(parent)
{
    SetUndefined(&m_callback);
    ValidateInputs(settings);
    StoreSettings(settings);
    PropagateState(TIMESOURCE_STATE_INITIAL);
    m_elapsed = 0;
    m_repsRemaining = m_repetitions;
    m_repsCompleted = 0;
}

CConfigurableTimeSource::~CConfigurableTimeSource()
{
    ReleaseRetired();
    ReleaseCallback();
    ReleaseArgs();
}

void CConfigurableTimeSource::ValidateInputs(const TimeSourceSettings& s)
{
    // Each QXError ends the call unless script errors are suppressed; then
    // the checks go on and the source is built with clamped values.
    if (s.units != TIMESOURCE_UNITS_SECONDS && s.units != TIMESOURCE_UNITS_FRAMES) {
        QXError("Illegal time source unit type: %d", s.units);
        DebugConsoleOutput("Error: Time source units were invalid and so the period could not be validated.\n");
        QXError("Illegal time source unit type: %d", s.units);
    } else if (s.units == TIMESOURCE_UNITS_FRAMES) {
        if (s.period < 1.0)
            DebugConsoleOutput("Warning: Frame-based time source period was too low and will be clipped (min: 1).\n");
        else if (!(s.period == std::floor(s.period)))
            DebugConsoleOutput(
                "Warning: Non-integral period for a frame-based time source will be converted to an integer.\n");
    } else if (s.period < kTimeSourceMinSeconds) {
        DebugConsoleOutput("Warning: Second-based time source period was too low and will be clipped (min: 1e-6).\n");
    }
    if (!s.callback || !RValue_IsCallable(s.callback)) QXError("Time source callback must be a method or function");
    if (s.arguments && !IsCopyableArgumentArray(s.arguments)) QXError("Time source callback arguments must be an array");
    if (s.repetitions == 0 || s.repetitions < -1)
        QXError("Illegal time source repetition value: %lld", static_cast<long long>(s.repetitions));
    if (s.expiryType != TIMESOURCE_EXPIRY_NEAREST && s.expiryType != TIMESOURCE_EXPIRY_AFTER)
        QXError("Illegal time source expiry type: %d", s.expiryType);
}

int64_t CConfigurableTimeSource::StoredPeriod(double period, int32_t units)
{
    const bool seconds = units == TIMESOURCE_UNITS_SECONDS;
    double value;
    if (std::isnan(period))
        value = seconds ? kTimeSourceMinSeconds * 1000000.0 : 1.0;
    else if (seconds)
        value = std::max(period, kTimeSourceMinSeconds) * 1000000.0;
    else
        value = std::max(period, 1.0);
    if (value >= kTimeSourceLargestPeriod) value = kTimeSourceLargestPeriod;
    // Never below one tick: expiry divides by the period.
    return std::max<int64_t>(static_cast<int64_t>(value), 1);
}

void CConfigurableTimeSource::StoreSettings(const TimeSourceSettings& s)
{
    m_period = StoredPeriod(s.period, s.units);
    m_units = s.units;
    m_repetitions = s.repetitions;
    m_expiryType = s.expiryType;
    AttachCallback(s.callback);
    AttachArgs(s.arguments);
}

void CConfigurableTimeSource::ReleaseCallback()
{
    if (m_callbackProxy) {
        // A running callback keeps its method until it returns.
        if (m_locked)
            m_retired.push_back(m_callbackProxy);
        else
            RemoveGlobalObject(m_callbackProxy);
        m_callbackProxy = nullptr;
        SetUndefined(&m_callback);
        return;
    }
    RELEASE_RValue(&m_callback);
    SetUndefined(&m_callback);
}

void CConfigurableTimeSource::AttachCallback(const RValue* callback)
{
    ReleaseCallback();
    if (!callback) return;
    if (CScriptRef* method = MethodOf(callback)) {
        m_callbackProxy = new TSCallback_GCProxy(method);
        AddGlobalObject(m_callbackProxy);
        SetObject(&m_callback, method);
        return;
    }
    // Only a function index is kept otherwise: a value that calls nothing
    // (stored when script errors are suppressed) would be a struct or text
    // the collector does not know this source holds.
    if (RValue_IsCallable(callback)) ASSIGN_RValue(&m_callback, callback);
}

void CConfigurableTimeSource::ReleaseArgs()
{
    m_argPointers.clear();
    m_argCount = 0;
    if (!m_args) return;
    if (m_locked)
        m_retired.push_back(m_args->m_pHolder);
    else
        RemoveGlobalObject(m_args->m_pHolder);
    m_args = nullptr;
}

void CConfigurableTimeSource::AttachArgs(const RValue* arguments)
{
    ReleaseArgs();
    // An array without element storage behind its length (passed when
    // script errors are suppressed) is taken as no arguments.
    if (!arguments || !IsCopyableArgumentArray(arguments)) return;
    RefDynamicArrayOfRValue* source = arguments->pRefArray;
    // The copy takes no reference of the script's array from its holder.
    if (fCopyOnWriteEnabled) ++source->m_refCount;
    m_args = CopyRefArrayAndUnref(source, 0, 0, ARRAY_COPY_ALL);
    AddGlobalObject(m_args->m_pHolder);
    m_argCount = m_args->m_length;
    m_argPointers.resize(size_t(m_argCount));
    for (int32_t i = 0; i < m_argCount; ++i) m_argPointers[size_t(i)] = &m_args->m_pItems[i];
}

void CConfigurableTimeSource::ReleaseRetired()
{
    for (QXObjectBase* object : m_retired) RemoveGlobalObject(object);
    m_retired.clear();
}

void CConfigurableTimeSource::Destroy(CTimeSource* child)
{
    if (child == this) return;
    CTimeSource::Destroy(child);
}

void CConfigurableTimeSource::Tick(int64_t delta)
{
    m_pendingDelta = delta;
    if (m_state == TIMESOURCE_STATE_ACTIVE) {
        if (m_units == TIMESOURCE_UNITS_FRAMES)
            m_elapsed = TimeSourceSaturatingAdd(m_elapsed, 1);
        else if (m_units == TIMESOURCE_UNITS_SECONDS)
            m_elapsed = TimeSourceSaturatingAdd(m_elapsed, delta);
    }
    // Children count by their own state, whatever this one's is.
    for (CConfigurableTimeSource* child : m_children) child->Tick(delta);
}

CConfigurableTimeSource* CConfigurableTimeSource::FindLockedSource()
{
    if (m_locked) return this;
    return CTimeSource::FindLockedSource();
}

void CConfigurableTimeSource::MarkForDestruction(bool recursive)
{
    m_markedForDestruction = true;
    CTimeSource::MarkForDestruction(recursive);
}

void CConfigurableTimeSource::Start()
{
    if (m_repsRemaining == 0) {
        m_state = TIMESOURCE_STATE_INITIAL;
        m_elapsed = 0;
        m_repsRemaining = m_repetitions;
    }
    PropagateState(TIMESOURCE_STATE_ACTIVE);
}

bool CConfigurableTimeSource::IsDue() const
{
    if (m_elapsed >= m_period) return true;
    if (m_units != TIMESOURCE_UNITS_SECONDS || m_expiryType != TIMESOURCE_EXPIRY_NEAREST) return false;
    // Early when the end of the period lies nearer to now than to the next
    // tick of the same length. Wide arithmetic: elapsed may be negative.
    const __int128 missing = static_cast<__int128>(m_period) - m_elapsed;
    const __int128 delta = m_pendingDelta;
    return missing <= delta && missing < delta - missing;
}

void CConfigurableTimeSource::HandleExpiry()
{
    ++m_repsCompleted;
    if (m_repsRemaining > 0) --m_repsRemaining;
    if (m_repsRemaining != 0) {
        // Overrun whole periods are dropped; an early expiry leaves a
        // negative elapsed that the next period makes up.
        if (m_elapsed >= m_period)
            m_elapsed %= m_period;
        else
            m_elapsed -= m_period;
    } else {
        m_elapsed = m_period;
        Finish();
    }
    if (m_callback.Kind() == VALUE_UNDEFINED) return;

    struct Unlock {
        CConfigurableTimeSource* source;
        ~Unlock()
        {
            source->m_locked = false;
            source->ReleaseRetired();
        }
    };
    m_locked = true;
    Unlock unlock{this};
    // Its own copy: the callback may reconfigure this source.
    RValue callback = m_callback;
    RValue result;
    SetUndefined(&result);
    QXQBL_CallMethod(pGlobal, pGlobal, &result, m_argCount, &callback,
                     m_argPointers.empty() ? nullptr : m_argPointers.data());
    RELEASE_RValue(&result);
}

void CConfigurableTimeSource::Reconfigure(const TimeSourceSettings& settings)
{
    ValidateInputs(settings);
    StoreSettings(settings);
    Reset();
}

void CConfigurableTimeSource::Stop()
{
    auto stop = [](CConfigurableTimeSource* s) {
        if (s->m_state != TIMESOURCE_STATE_INITIAL && s->m_repsRemaining != 0) {
            s->m_state = TIMESOURCE_STATE_STOPPED;
            s->m_elapsed = 0;
        }
    };
    stop(this);
    ForEachDescendant(stop);
}

void CConfigurableTimeSource::Reset()
{
    PropagateState(TIMESOURCE_STATE_INITIAL);
    m_elapsed = 0;
    m_repsRemaining = m_repetitions;
    m_repsCompleted = 0;
}

double CConfigurableTimeSource::GetPeriod() const
{
    return m_units == TIMESOURCE_UNITS_SECONDS ? double(m_period) / 1000000.0 : double(m_period);
}

double CConfigurableTimeSource::GetTimeRemaining() const
{
    const double left = std::max(double(m_period) - double(m_elapsed), 0.0);
    return m_units == TIMESOURCE_UNITS_SECONDS ? left / 1000000.0 : left;
}

CSelfDestructingTimeSource::CSelfDestructingTimeSource(CTimeSource* parent, double period, int32_t units,
                                                       const RValue* callback, bool loop)
    : CConfigurableTimeSource(parent, TimeSourceSettings{period, units, callback, nullptr, loop ? -1 : 1,
                                                         TIMESOURCE_EXPIRY_AFTER})
{
    m_type = TIMESOURCE_TYPE_SELF_DESTRUCTING;
    m_state = TIMESOURCE_STATE_ACTIVE;
}

void CSelfDestructingTimeSource::Finish() { MarkForDestruction(false); }
