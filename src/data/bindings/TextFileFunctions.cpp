// The text files of game code: opened by handle for reading (from a file or
// a string), writing or appending; written line ends become "\r\n".
#include <cstdio>
#include <cstring>
#include <string>

#include "core/Console.h"
#include "core/Error.h"
#include "core/FileAreaAccess.h"
#include "core/FileStream.h"
#include "core/RValue.h"
#include "data/bindings/FileHandlers.h"
#include "data/bindings/FileLookup.h"
#include "data/bindings/FileTables.h"
#include "vm/ArgumentReaders.h"
#include "vm/StringResult.h"

namespace {

_QXFILE* ReadingArg(RValue* args)
{
    const int handle = QXGetInt32(args, 0);
    if (handle < 1 || handle >= kFileSlots || g_TextFiles[handle].state != TextFileState::Reading) {
        QXError("File is not opened for reading.");
        return nullptr;
    }
    return g_TextFiles[handle].file;
}

_QXFILE* WritingArg(RValue* args)
{
    const int handle = QXGetInt32(args, 0);
    if (handle < 1 || handle >= kFileSlots || g_TextFiles[handle].state != TextFileState::Writing) {
        QXError("File not opened for writing.");
        return nullptr;
    }
    return g_TextFiles[handle].file;
}

void Opened(RValue& result, int handle, const char* path, _QXFILE* file, TextFileState state)
{
    g_TextFiles[handle] = TextFileSlot{path, file, state};
    SetReal(&result, handle);
}

void OpenFailed(const char* what) { DebugConsoleOutput("ERROR!!! :: Failed to open file: %s\n", what); }

// The save-area path a written text file goes to, its folders made; false
// (logged) for a name that may not be written.
bool WritePath(const char* name, FilePath* path)
{
    if (!GameFile_WritablePath(name, path->text, sizeof path->text)) return false;
    SavePaths::CreateParentDirectories(path->text);
    return true;
}

} // namespace

void F_FileTextOpenFromString(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(&result, -1);
    const int handle = FreeTextFile();
    if (!handle) return;
    if (args[0].Kind() != VALUE_STRING) {
        DebugConsoleOutput("ERROR!!! :: wrong type for filename\n");
        return;
    }
    const char* text = QXGetString(args, 0);
    if (_QXFILE* file = LoadSave::fopen_bytes(text, strlen(text)))
        Opened(result, handle, "FileFromString", file, TextFileState::Reading);
}

void F_FileTextOpenRead(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(&result, -1);
    const char* name = QXGetString(args, 0);
    const int handle = FreeTextFile();
    if (!handle) return;
    FilePath path;
    const FileWhere where = LocateGameFile(name, &path);
    if (where == FileWhere::Refused || where == FileWhere::Missing) return OpenFailed(name);
    _QXFILE* file = LoadSave::fopen(path.text, "rt");
    if (!file) return OpenFailed(path.text);
    Opened(result, handle, path.text, file, TextFileState::Reading);
}

namespace {

// Opens the name for writing in the save area: from empty, or after what it
// holds when appending (a file shipped in the bundle is appended to as the
// game's own copy).
void OpenForWriting(RValue& result, RValue* args, bool append)
{
    SetReal(&result, -1);
    const char* name = QXGetString(args, 0);
    const int handle = FreeTextFile();
    if (!handle) return;
    FilePath path;
    if (!WritePath(name, &path)) return OpenFailed(name);
    FilePath found;
    if (append && LocateGameFile(name, &found) == FileWhere::Bundle && !CopyWholeFile(found.text, path.text))
        return OpenFailed(path.text);
    _QXFILE* file = LoadSave::fopen(path.text, append ? "a+" : "w");
    if (!file) return OpenFailed(path.text);
    Opened(result, handle, path.text, file, TextFileState::Writing);
}

} // namespace

void F_FileTextOpenWrite(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    OpenForWriting(result, args, false);
}

void F_FileTextOpenAppend(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    OpenForWriting(result, args, true);
}

void F_FileTextClose(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(&result, 0);
    const int handle = QXGetInt32(args, 0);
    if (handle < 1 || handle >= kFileSlots) return QXError("Trying to close text file that has not been opened.");
    TextFileSlot& slot = g_TextFiles[handle];
    if (!slot.file) return;
    const bool saved = LoadSave::fclose(slot.file);
    slot = TextFileSlot{};
    SetReal(&result, saved ? 1 : 0);
}

void F_FileTextEof(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (_QXFILE* file = ReadingArg(args)) SetReal(&result, LoadSave::qxfeof(file) ? 1 : 0);
}

void F_FileTextEoln(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (_QXFILE* file = ReadingArg(args)) SetReal(&result, LoadSave::qxfeoln(file) ? 1 : 0);
}

// Up to the next line end, which stays unread. Bytes 0xFF are dropped: they
// read as the end marker.
void F_FileTextReadString(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    _QXFILE* file = ReadingArg(args);
    if (!file) return;
    std::string text;
    for (;;) {
        const int c = LoadSave::fgetc(file);
        const bool lineEnd = c == '\n' || c == '\r';
        if (!lineEnd && c != -1) text += char(c);
        if (lineEnd) LoadSave::fseek(file, -1, 1);
        if (lineEnd || LoadSave::qxfeof(file)) break;
    }
    QXCreateString(&result, text.c_str());
}

void F_FileTextReadReal(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    _QXFILE* file = ReadingArg(args);
    if (!file) return;
    double value = 0;
    LoadSave::freadreal(file, &value);
    SetReal(&result, value);
}

// The rest of the line with its line end. At the end of the file the text
// is empty (the end marker is not a byte of the file).
void F_FileTextReadln(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    _QXFILE* file = ReadingArg(args);
    if (!file) return;
    std::string text;
    while (!LoadSave::qxfeof(file)) {
        const int c = LoadSave::fgetc(file);
        text += char(c);
        if (c == '\n') break;
    }
    QXCreateString(&result, text.c_str());
}

void F_FileTextWriteString(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const char* text = QXGetString(args, 1);
    if (_QXFILE* file = WritingArg(args)) LoadSave::fputs(file, text);
}

void F_FileTextWriteReal(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    _QXFILE* file = WritingArg(args);
    if (!file) return;
    char text[64];
    snprintf(text, sizeof text, "%g ", QXGetReal(args, 1));
    LoadSave::fputs(file, text);
}

void F_FileTextWriteln(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (_QXFILE* file = WritingArg(args)) LoadSave::fputs(file, "\r\n");
}
