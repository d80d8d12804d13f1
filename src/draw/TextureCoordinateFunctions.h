// Where a sprite frame's image lies on its texture page, for game code.
#pragma once

void AddTextureCoordinateFunctions();
