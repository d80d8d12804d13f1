// texturegroup_add and texturegroup_delete: texture groups that game code
// makes, with sprites built from struct or JSON definitions.
#pragma once

void AddTextureGroupAddFunctions();
