// The hidden instances that layer and camera scripts run in: made at (0, 0)
// with id 0 of the internal object, in no room and no object's lists. The
// collector keeps them alive while a room runs (they are its roots then);
// dropping one frees it at once unless automatic collection will.
#pragma once

class CInstance;

CInstance* ScriptInstance_Create();
// Frees or hands the instance to the collector, and clears the pointer.
void ScriptInstance_Drop(CInstance*& instance);
// Shut-down: drops the layer and camera script instances, which must not
// outlive the object table (after a fatal error no room was ended).
void ScriptInstances_Free();
