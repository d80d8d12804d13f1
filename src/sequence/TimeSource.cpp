// The tree of time sources: roots, children lists, the tick and check walks
// and the state changes that spread over a subtree.
#include "sequence/TimeSource.h"

#include <algorithm>

int32_t g_TimeSourceNextId = 3;

CTimeSource::CTimeSource(int32_t rootId) : m_type(TIMESOURCE_TYPE_BASE), m_id(rootId)
{
    g_TimeSourceNextId = rootId + 1;
}

CTimeSource::CTimeSource(int32_t id, int32_t type) : m_type(type), m_id(id) {}

CTimeSource::~CTimeSource()
{
    for (CConfigurableTimeSource* child : m_children) delete child;
}

void CTimeSource::Destroy(CTimeSource* child)
{
    if (child == this) {
        // Emptied before the deletes, so that nothing walks a half-deleted list.
        std::vector<CConfigurableTimeSource*> children;
        children.swap(m_children);
        for (CConfigurableTimeSource* c : children) delete c;
        return;
    }
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end()) return;
    m_children.erase(it);
    delete child;
}

CConfigurableTimeSource* CTimeSource::FindLockedSource()
{
    for (CConfigurableTimeSource* child : m_children)
        if (CConfigurableTimeSource* locked = child->FindLockedSource()) return locked;
    return nullptr;
}

void CTimeSource::MarkForDestruction(bool recursive)
{
    if (!recursive) return;
    for (CConfigurableTimeSource* child : m_children) child->MarkForDestruction(true);
}

void CTimeSource::TickChildren()
{
    for (CConfigurableTimeSource* child : m_children) child->Tick(m_pendingDelta);
    m_pendingDelta = 0;
}

void CTimeSource::CheckChildren()
{
    // Callbacks run during the walk may destroy any source outside the
    // running callback's own line of ancestors, and may add children. The
    // walk keeps to the list as it was, skips what is gone (the id tells a
    // new source at a reused address apart), and leaves new ones for the
    // next step.
    struct Entry {
        CConfigurableTimeSource* source;
        int32_t id;
    };
    std::vector<Entry> snapshot;
    snapshot.reserve(m_children.size());
    for (CConfigurableTimeSource* child : m_children) snapshot.push_back({child, child->GetId()});

    // Where the next entry stands in the current list when nothing but its
    // own deletions changed the list; searched for otherwise.
    size_t hint = 0;
    auto locate = [this, &hint](const Entry& entry) -> size_t {
        if (hint < m_children.size() && m_children[hint] == entry.source && entry.source->GetId() == entry.id)
            return hint;
        for (size_t i = 0; i < m_children.size(); ++i)
            if (m_children[i] == entry.source && entry.source->GetId() == entry.id) return i;
        return m_children.size();
    };

    for (const Entry& entry : snapshot) {
        size_t at = locate(entry);
        if (at == m_children.size()) continue;
        CConfigurableTimeSource* child = m_children[at];
        if (!child->IsMarkedForDestruction()) {
            // A running callback's source is never deleted (it is marked
            // instead), so child stays valid across its own callback.
            if (child->GetState() == TIMESOURCE_STATE_ACTIVE && child->IsDue()) child->HandleExpiry();
            child->CheckChildren();
        }
        hint = at;
        at = locate(entry);
        if (at == m_children.size()) continue;
        if (child->IsMarkedForDestruction()) {
            m_children.erase(m_children.begin() + std::ptrdiff_t(at));
            delete child;
            hint = at;
        } else {
            hint = at + 1;
        }
    }
}

CConfigurableTimeSource* CTimeSource::AddChild(const TimeSourceSettings& settings)
{
    auto* child = new CConfigurableTimeSource(this, settings);
    m_children.push_back(child);
    return child;
}

CConfigurableTimeSource* CTimeSource::AddChild(double period, int32_t units, const RValue* callback, bool loop)
{
    auto* child = new CSelfDestructingTimeSource(this, period, units, callback, loop);
    m_children.push_back(child);
    return child;
}

CTimeSource* CTimeSource::FindSourceWithId(int32_t id)
{
    if (m_id == id) return this;
    for (CConfigurableTimeSource* child : m_children)
        if (CTimeSource* found = child->FindSourceWithId(id)) return found;
    return nullptr;
}

CStatefulTimeSource::CStatefulTimeSource(int32_t rootId) : CTimeSource(rootId), m_state(TIMESOURCE_STATE_ACTIVE)
{
    m_type = TIMESOURCE_TYPE_STATEFUL;
}

CStatefulTimeSource::CStatefulTimeSource(int32_t id, int32_t type, int32_t state) : CTimeSource(id, type), m_state(state)
{
}

void CStatefulTimeSource::Start() { PropagateState(TIMESOURCE_STATE_ACTIVE); }

void CStatefulTimeSource::Pause()
{
    if (m_state == TIMESOURCE_STATE_ACTIVE) m_state = TIMESOURCE_STATE_PAUSED;
    ForEachDescendant([](CConfigurableTimeSource* s) {
        if (s->GetState() == TIMESOURCE_STATE_ACTIVE) s->SetState(TIMESOURCE_STATE_PAUSED);
    });
}

void CStatefulTimeSource::Resume()
{
    if (m_state == TIMESOURCE_STATE_PAUSED) m_state = TIMESOURCE_STATE_ACTIVE;
    ForEachDescendant([](CConfigurableTimeSource* s) {
        if (s->GetState() == TIMESOURCE_STATE_PAUSED) s->SetState(TIMESOURCE_STATE_ACTIVE);
    });
}

void CStatefulTimeSource::PropagateState(eTimeSourceState state)
{
    m_state = state;
    ForEachDescendant([state](CConfigurableTimeSource* s) { s->SetState(state); });
}
