// The binary files of game code: byte reads and writes through handles.
#include "core/Console.h"
#include "core/Error.h"
#include "core/FileAreaAccess.h"
#include "core/FileStream.h"
#include "core/RValue.h"
#include "data/bindings/FileHandlers.h"
#include "data/bindings/FileLookup.h"
#include "data/bindings/FileTables.h"
#include "vm/ArgumentReaders.h"

namespace {

const char* ModeText(int mode) { return mode == 0 ? "rb" : mode == 1 ? "wb" : "rw"; }

// The open slot of argument 0, or null after raising "File is not opened.".
BinaryFileSlot* HandleArg(RValue* args)
{
    BinaryFileSlot* slot = OpenBinaryFile(QXGetInt32(args, 0));
    if (!slot) QXError("File is not opened.");
    return slot;
}

} // namespace

void F_FileBinOpen(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // -1 is stored first, so each early return below reports failure without setting a result of
    // its own.
    SetReal(&result, -1);
    const char* name = QXGetString(args, 0);
    const int mode = QXGetInt32(args, 1);
    const int handle = FreeBinaryFile();
    // Handle 0 means that no slot is free, so a valid handle is never 0.
    if (!handle) return;
    FilePath path;
    const FileWhere where = LocateGameFile(name, &path);
    _QXFILE* file = nullptr;
    if (where != FileWhere::Refused) {
        // Writing modes save into the save area, so only a name that may be
        // written there gets its folders made.
        FilePath writable;
        if (mode != 0 && GameFile_WritablePath(name, writable.text, sizeof writable.text))
            SavePaths::CreateParentDirectories(writable.text);
        file = LoadSave::fopen(path.text, ModeText(mode));
    }
    if (!file) {
        DebugConsoleOutput("Error opening binary file %s\n", name);
        return;
    }
    // The slot is filled only once the file is open; a failed open leaves it free for the next
    // call.
    g_BinaryFiles[handle] = BinaryFileSlot{path.text, mode, file};
    SetReal(&result, handle);
}

// Empties the file by closing it and opening the same path with "wb+". The mode becomes 1 whatever
// it was, so F_FileBinReadByte refuses the handle from then on. If the file cannot be reopened the
// slot is cleared and the handle counts as closed.
void F_FileBinRewrite(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    BinaryFileSlot* slot = OpenBinaryFile(QXGetInt32(args, 0));
    if (!slot) return QXError("Trying to rewrite unopened file.");
    LoadSave::fclose(slot->file);
    slot->file = LoadSave::fopen(slot->path.c_str(), "wb+");
    slot->mode = 1;
    if (!slot->file) *slot = BinaryFileSlot{};
}

void F_FileBinClose(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(&result, 0);
    BinaryFileSlot* slot = OpenBinaryFile(QXGetInt32(args, 0));
    if (!slot) return QXError("Trying to close unopened file.");
    const bool saved = LoadSave::fclose(slot->file);
    *slot = BinaryFileSlot{};
    // The slot is already cleared here, so a close that reports failure gives 0 but still ends the
    // handle.
    SetReal(&result, saved ? 1 : 0);
}

void F_FileBinSeek(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    BinaryFileSlot* slot = HandleArg(args);
    if (!slot) return;
    const int64_t position = QXGetInt64(args, 1);
    // The position counts from the start of the file (origin 0), and a negative one is raised to
    // it: -5 seeks to 0.
    LoadSave::fseek(slot->file, position < 0 ? 0 : position, 0);
}

void F_FileBinSize(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    BinaryFileSlot* slot = HandleArg(args);
    if (!slot) return;
    const int64_t position = LoadSave::ftell(slot->file);
    // The value returned by this fseek is used as the offset reached, so seeking to the end
    // (origin 2) yields the size. The position saved before is then restored, so asking for the
    // size does not disturb later reads or writes.
    const int64_t size = LoadSave::fseek(slot->file, 0, 2);
    LoadSave::fseek(slot->file, position, 0);
    SetReal(&result, double(size));
}

void F_FileBinPosition(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    BinaryFileSlot* slot = HandleArg(args);
    if (slot) SetReal(&result, double(LoadSave::ftell(slot->file)));
}

void F_FileBinReadByte(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    BinaryFileSlot* slot = HandleArg(args);
    if (!slot) return;
    // Only modes 0 and 2 may read. Any other mode, or the end of the file, gives 0 and a script
    // error.
    if ((slot->mode == 0 || slot->mode == 2) && !LoadSave::qxfeof(slot->file)) {
        SetReal(&result, LoadSave::fgetc(slot->file) & 0xFF);
        return;
    }
    SetReal(&result, 0);
    QXError("Error reading byte.");
}

void F_FileBinWriteByte(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    BinaryFileSlot* slot = HandleArg(args);
    if (!slot) return;
    // Only the low 8 bits are kept: 256 writes 0 and -1 writes 255. In mode 0 the byte is dropped
    // without an error.
    const auto byte = static_cast<unsigned char>(QXGetInt32(args, 1));
    if (slot->mode == 1 || slot->mode == 2) LoadSave::fwrite(&byte, 1, 1, slot->file);
}
