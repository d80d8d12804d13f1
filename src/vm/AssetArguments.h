// Reading an asset argument (a reference of the asset's type, or a plain
// index) in the three ways the resource functions need.
#pragma once

#include <cstdint>

struct RValue;

enum class AssetArgMode {
    // Never raises: another reference type, undefined, a struct or a string
    // gives -1; any index is passed on.
    Quiet,
    // Raises the reader's type errors; an index outside the table is passed on.
    Names,
    // Raises the type errors and the range error for an index outside
    // 0 .. tableSize - 1. An empty slot inside the table is no error.
    Checked,
};

// The index; with reporting suppressed the reader's fallback (-1 for a
// refused kind, the index itself for one out of range), so callers look the
// asset up through its table's checked accessor.
int32_t QXGetAssetRef(RValue* args, int index, uint32_t refType, int32_t tableSize, AssetArgMode mode);
