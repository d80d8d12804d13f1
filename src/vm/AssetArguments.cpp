/*
 * Maps the mode to the flags QXGetRef takes; no mode hands over a table, so an empty slot passes
 * in each of them.
 */
#include "vm/AssetArguments.h"

#include "core/RValue.h"
#include "vm/ArgumentReaders.h"

int32_t QXGetAssetRef(RValue* args, int index, uint32_t refType, int32_t tableSize, AssetArgMode mode)
{
    switch (mode) {
    case AssetArgMode::Quiet:
        // Quiet turns strings away here, because the reader would convert "12" to an index and
        // report other texts.
        if (args[index].Kind() == VALUE_STRING) return -1;
        return QXGetRef(args, index, refType, tableSize, static_cast<void* const*>(nullptr), true, true);
    case AssetArgMode::Names:
        return QXGetRef(args, index, refType, tableSize, static_cast<void* const*>(nullptr), true, false);
    case AssetArgMode::Checked:
        break;
    }
    return QXGetRef(args, index, refType, tableSize, static_cast<void* const*>(nullptr), false, false);
}
