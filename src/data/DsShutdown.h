// Destroying every container at shut-down.
#pragma once

// Maps, then lists (through their destroy handlers), then the other
// classes; counts and capacities stay, so later creations reuse slots from 0.
void DsDestroyAllContainers();
