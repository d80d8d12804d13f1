#include "data/bindings/FileTables.h"

#include "core/Error.h"
#include "core/FileStream.h"

BinaryFileSlot g_BinaryFiles[kFileSlots];
TextFileSlot g_TextFiles[kFileSlots];
FileFind g_FileFind;

namespace {

template <typename Slot>
int FreeSlot(Slot (&table)[kFileSlots])
{
    for (int i = 1; i < kFileSlots; ++i)
        if (!table[i].file) return i;
    QXError("Cannot open another file (maximum exceeded).");
    return 0;
}

template <typename Slot>
void CloseAll(Slot (&table)[kFileSlots])
{
    for (Slot& slot : table) {
        if (slot.file) LoadSave::fclose(slot.file);
        slot = Slot{};
    }
}

} // namespace

int FreeBinaryFile() { return FreeSlot(g_BinaryFiles); }
int FreeTextFile() { return FreeSlot(g_TextFiles); }

BinaryFileSlot* OpenBinaryFile(int handle)
{
    if (handle < 1 || handle >= kFileSlots || !g_BinaryFiles[handle].file) return nullptr;
    return &g_BinaryFiles[handle];
}

// Text handles are closed as well as binary ones: left open they would keep
// their buffers past the run and lose what was written.
void FINALIZE_Function_File()
{
    CloseAll(g_BinaryFiles);
    CloseAll(g_TextFiles);
    g_FileFind = FileFind{};
}
