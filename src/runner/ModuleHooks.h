// The hooks through which lower layers call up into the modules built on
// them, all set here, explicitly, before anything runs.
#pragma once

void InstallModuleHooks();
// The texture loader's file reads and sprite lookups.
void InstallTextureLoadHooks();
