#pragma once

// Sections of the resource functions whose registrars live with their own
// subsystems; InitResourceFunctions runs each at its place in the fixed
// order. Until a section is built, its registrar here registers nothing.

// texture_is_ready .. texture_debug_messages.
void InitTextureFunctions();
// fx_create .. layer_fx_is_enabled.
void InitEffectFunctions();
// tag_get_asset_ids .. asset_clear_tags.
void InitTagFunctions();
