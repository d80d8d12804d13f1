#pragma once

// The asset tag section of the resource functions: tag_get_asset_ids ..
// asset_clear_tags.
void InitTagFunctions();
