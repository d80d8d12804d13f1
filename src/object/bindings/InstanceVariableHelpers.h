// Shared by the files that define the built-in instance variables: the
// instance behind a getter's self, number reads and the reference types.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/RValue.h"
#include "core/Saturate.h"
#include "object/Instance.h"

namespace instance_variables {

constexpr uint32_t kSpriteReference = 0x1000001;
constexpr uint32_t kPathReference = 0x1000004;
constexpr uint32_t kTimelineReference = 0x1000007;

inline CInstance* Self(CInstance* self) { return InstanceOf(reinterpret_cast<QXObjectBase*>(self)); }

inline double Number(RValue* value) { return value->kind == VALUE_REAL ? value->val : REAL_RValue_Ex(value); }
inline float Float(RValue* value) { return float(Number(value)); }
// Made a 32-bit float first, then the nearest integer, halves to even, as a
// signed 32-bit integer: 0.50000001 is the float 0.5 and rounds to 0.
inline int32_t Rounded(RValue* value) { return TruncSaturated32(std::nearbyint(double(Float(value)))); }

inline void SetFlag(CInstance* instance, uint32_t flag, bool on)
{
    if (on)
        instance->m_InstanceFlags |= flag;
    else
        instance->m_InstanceFlags &= ~flag;
}

} // namespace instance_variables

// A getter's or setter's opening: the instance, or false for anything else.
#define SOLVANE_SELF_OR_FAIL(self) \
    CInstance* instance = ::instance_variables::Self(self); \
    if (!instance) return false
