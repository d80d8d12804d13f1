// The texture and texture-group script functions, registered in their place
// within the resource registrar.
#pragma once

void InitTextureGroupFunctions();
