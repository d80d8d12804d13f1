// The open files of the file functions: binary and text handles, each table
// numbered 1 to 31 (0 is never handed out), and the file-find list.
#pragma once

#include <string>
#include <vector>

struct _QXFILE;

constexpr int kFileSlots = 32;

struct BinaryFileSlot {
    std::string path;  // full path the handle was opened on
    int mode = 0;      // 0 read, 1 write, 2 both; other numbers neither
    _QXFILE* file = nullptr;
};

enum class TextFileState { Closed, Reading, Writing };

struct TextFileSlot {
    std::string path;
    _QXFILE* file = nullptr;
    TextFileState state = TextFileState::Closed;
};

extern BinaryFileSlot g_BinaryFiles[kFileSlots];
extern TextFileSlot g_TextFiles[kFileSlots];

// The lowest free handle, or 0 after raising "Cannot open another file
// (maximum exceeded)." when all 31 are taken.
int FreeBinaryFile();
int FreeTextFile();

// The open binary slot of a handle, or null.
BinaryFileSlot* OpenBinaryFile(int handle);

struct FileFind {
    std::vector<std::string> names;
    size_t index = 0;
    bool active = false;
};
extern FileFind g_FileFind;

// Closes every open handle of both tables (saving what was written) and
// ends the search: the runner's shut-down, and the registrar's start.
void FINALIZE_Function_File();
