// Calling callable values from native code, and what counts as callable: a
// method object, or a number, integer, bool or script reference naming a
// built-in function, a script or an extension function.
#pragma once

#include "core/ObjectServices.h"  // QXQBL_CallMethod

struct RValue;
class QXObjectBase;

bool RValue_IsCallable(const RValue* value);
