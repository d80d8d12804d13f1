/*
 * Answers from the connected callbacks, which are called only while g_RunningRoom is set, so
 * RoomLink_Connect must come before any room runs.
 */
#include "object/RoomLink.h"

#include "core/RunGlobals.h"

namespace {

RoomLinkOps s_ops{};

} // namespace

void RoomLink_Connect(const RoomLinkOps& ops) { s_ops = ops; }

bool RoomLink_IsPersistent() { return g_RunningRoom && s_ops.isPersistent(); }

CInstance* RoomLink_FirstActive() { return g_RunningRoom ? s_ops.firstActive() : nullptr; }

CInstance* RoomLink_FirstDeactive() { return g_RunningRoom ? s_ops.firstDeactive() : nullptr; }
