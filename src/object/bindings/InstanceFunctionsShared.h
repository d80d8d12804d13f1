// Helpers shared by the instance script functions: argument reading and
// instance results.
#pragma once

#include <cstdint>

#include "core/RValue.h"
#include "object/Instance.h"
#include "object/InstanceIdTable.h"

namespace instance_functions {

constexpr int32_t kNoone = -4;
constexpr int32_t kTargetSelf = -1;
constexpr int32_t kTargetOther = -2;
constexpr int32_t kTargetAll = -3;
// Tilemap handles: asset category 1, item 12.
constexpr uint32_t REF_TILEMAP = REFCAT_ASSET << 24 | 12;

inline bool Alive(const CInstance* instance) { return instance && !(instance->m_InstanceFlags & INSTANCE_SKIP_MASK); }

inline void SetInstanceRef(RValue& result, int32_t id) { SetRef(&result, REF_INSTANCE, id); }
inline void SetInstanceResult(RValue& result, const CInstance* instance)
{
    SetInstanceRef(result, instance ? instance->m_ID : kNoone);
}

inline uint32_t RefTypeOf(const RValue& value) { return uint32_t(value.v64 >> 32); }

// The target an argument names: an instance struct by its id, a reference
// by its index, anything else as an integer.
int32_t ReadTarget(RValue* args, int index);

// The collision domain of the calling context: self's when it is an
// instance, else that of the running code's self, else 0.
int ContextDomain(QXObjectBase* self);

} // namespace instance_functions
