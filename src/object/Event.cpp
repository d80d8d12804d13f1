#include "object/Event.h"

#include "core/RValue.h"
#include "vm/Code.h"

uint8_t Argument_Relative = 0;

namespace {

// Restores the flag however the code leaves, a script error included.
class ArgumentRelativeScope {
public:
    ArgumentRelativeScope() : m_saved(Argument_Relative) { Argument_Relative = 0; }
    ~ArgumentRelativeScope() { Argument_Relative = m_saved; }
    ArgumentRelativeScope(const ArgumentRelativeScope&) = delete;
    ArgumentRelativeScope& operator=(const ArgumentRelativeScope&) = delete;

private:
    uint8_t m_saved;
};

// The event's result: discarded, but released however the code leaves.
class DiscardedResult {
public:
    DiscardedResult() { SetUndefined(&m_value); }
    ~DiscardedResult() { RELEASE_RValue(&m_value); }
    DiscardedResult(const DiscardedResult&) = delete;
    DiscardedResult& operator=(const DiscardedResult&) = delete;
    RValue* get() { return &m_value; }

private:
    RValue m_value;
};

} // namespace

CEvent::~CEvent() { delete m_pCode; }

void CEvent::Execute(CInstance* self, CInstance* other) const
{
    ArgumentRelativeScope relative;
    if (!m_pCode) return;
    DiscardedResult result;
    Code_Execute(self, other, m_pCode, result.get(), 1);
}
