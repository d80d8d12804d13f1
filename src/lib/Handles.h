// Whether a typed reference still names something, and assets by name and
// index across every asset table; handle_parse and the JSON decoder share
// them.
#pragma once

#include <cstdint>

// The name of the asset of a kind (0 object, 1 sprite, 3 room, 5 script,
// ...) and index; null when there is none.
const char* ResourceGetName(int32_t index, int32_t kind);
// The index of the first asset with that name, searching the kinds in the
// order object, sprite, sound, tileset, path, font, timeline, script,
// built-in script, room, shader, sequence, animation curve, particle
// system; its kind in *kind. -1, *kind unchanged, when none has the name.
int32_t ResourceGetTypeIndex(const char* name, int32_t* kind);
// True when the reference (type, index) names something that exists; an
// instance id counts once it has been given out.
bool ValidateHandle(uint32_t type, int32_t index);

// Lets the JSON conversions name assets and check references; the runner
// calls it at start-up.
void InstallHandleServices();
