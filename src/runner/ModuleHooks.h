// The hooks through which lower layers call up into the modules built on
// them, all set here, explicitly, before anything runs.
#pragma once

void InstallModuleHooks();
// The texture loader's file reads and sprite lookups.
void InstallTextureLoadHooks();
// Every asset table's row in the table of asset kinds.
void InstallAssetTables();
