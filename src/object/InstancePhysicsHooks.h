// What instances need of their physics bodies, which lie above them: the
// physics code installs the hook at start-up.
#pragma once

class CInstance;

// Deletes the instance's body (and its joints) and clears its pointer.
using InstanceBodyDestroyer = void (*)(CInstance* instance);
void InstancePhysics_SetDestroyer(InstanceBodyDestroyer destroyer);
// Through the hook; nothing when the instance has no body or no hook is set.
void InstancePhysics_DestroyBody(CInstance* instance);

// Gives the instance the body its (new) object asks for in the running
// room's world, after deleting the one it had.
using InstanceBodyRebuilder = void (*)(CInstance* instance);
void InstancePhysics_SetRebuilder(InstanceBodyRebuilder rebuilder);
// Through the hook; nothing when no hook is set.
void InstancePhysics_RebuildBody(CInstance* instance);
