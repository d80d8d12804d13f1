#pragma once

// The asset lookups of the resource functions: asset_get_index,
// asset_get_type and asset_get_ids, in that order.
void AddAssetFunctions();
