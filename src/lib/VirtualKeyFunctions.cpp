// Virtual keys from game code: rectangles that a touch presses as a key.
// Handles are the record's index + 1.
#include <algorithm>
#include <cstdint>

#include "core/Error.h"
#include "core/RValue.h"
#include "lib/TamloFunctions.h"
#include "platform/VirtualKeys.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

// An edge past the range of coordinates stays at its end.
int32_t Edge(int32_t start, int32_t extent)
{
    // The sum is made in 64 bits, since two 32-bit values can overflow. A start of 2147483000 with
    // an extent of 1000 gives 2147484000, which is cut to 2147483647.
    const int64_t edge = int64_t(start) + extent;
    return int32_t(std::clamp<int64_t>(edge, INT32_MIN, INT32_MAX));
}

// Turns a script handle into its record and reports an error when there is none; callers only have
// to skip their work on null.
VirtualKey* KeyOfHandle(RValue* args)
{
    const int32_t handle = QXGetInt32(args, 0);
    // Handles start at 1, so 0 and negative ones are refused before the subtraction can form a
    // negative index.
    VirtualKey* key = handle >= 1 ? VirtualKeyAt(handle - 1) : nullptr;
    if (!key) QXError("Illegal virtual key handle");
    return key;
}

void F_VirtualKeyAdd(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    VirtualKey* k = AllocateVirtualKey();
    if (!k) {
        SetReal(&result, -1);
        return;
    }
    // The id is saved around the reset, which clears every field of the reused record, and
    // deletion later needs it to name the right one.
    const int16_t id = k->id;
    *k = VirtualKey{};
    k->id = id;
    k->left = QXGetInt32(args, 0);
    k->top = QXGetInt32(args, 1);
    k->width = QXGetInt32(args, 2);
    k->height = QXGetInt32(args, 3);
    k->right = Edge(k->left, k->width);
    k->bottom = Edge(k->top, k->height);
    k->key = QXGetInt32(args, 4);
    // The visible flag is not set, so a new key stays hidden until virtual_key_show.
    k->flags = VIRTUAL_KEY_IN_USE;
    // With id 0 the script gets handle 1, which KeyOfHandle turns back into index 0. A failed add
    // returns -1, which is never a valid handle.
    SetReal(&result, id + 1);
}

void F_VirtualKeyDelete(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (VirtualKey* k = KeyOfHandle(args)) FreeVirtualKey(k->id);
}

void F_VirtualKeyShow(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (VirtualKey* k = KeyOfHandle(args)) k->flags |= VIRTUAL_KEY_VISIBLE;
}

void F_VirtualKeyHide(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Clears one bit and keeps the rest, so a hidden key remains in use and can be shown again.
    if (VirtualKey* k = KeyOfHandle(args)) k->flags &= uint16_t(~VIRTUAL_KEY_VISIBLE);
}

} // namespace

void AddVirtualKeyFunctions()
{
    Function_Add("virtual_key_add", F_VirtualKeyAdd, 5, true);
    Function_Add("virtual_key_delete", F_VirtualKeyDelete, 1, true);
    Function_Add("virtual_key_show", F_VirtualKeyShow, 1, true);
    Function_Add("virtual_key_hide", F_VirtualKeyHide, 1, true);
}
