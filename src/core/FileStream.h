// The file stream of the script file functions: a whole file held in memory.
// Opening reads the file from the bundle, else from the save area; closing a
// writable stream writes its bytes into the save area (core/LoadSave.h).
#pragma once

#include <cstddef>
#include <cstdint>

struct _QXFILE;

namespace LoadSave {

// Mode letters: "t" text (a leading UTF-8 byte-order mark is passed over),
// "a" append (read, then write from the end), "w" or "+" writable, "r" read
// the existing file. Null when a read-only mode finds no file, or when a
// writable name may not be written.
_QXFILE* fopen(const char* name, const char* mode);

// A read-only stream over a copy of the bytes, never saved. Null when the
// copy cannot be made.
_QXFILE* fopen_bytes(const char* bytes, size_t length);

// Frees the stream. A writable stream first saves its used bytes under its
// name; the result is whether that write succeeded and no write into the
// stream was lost before it (a lost write leaves the file short).
bool fclose(_QXFILE* file);

int64_t ftell(_QXFILE* file);

// whence 0 from the start, 1 from the position, 2 back from the end (the
// offset counts towards the start); other values change nothing. The
// position never goes below 0 and may stand past the end. Returns it.
int64_t fseek(_QXFILE* file, int64_t offset, int whence);

// At or past the end.
bool qxfeof(_QXFILE* file);
// At the end, or at a carriage return or line feed.
bool qxfeoln(_QXFILE* file);

// The next byte as a signed char (0x80..0xFF give -128..-1); at the end -1,
// and the position still moves one byte on.
int fgetc(_QXFILE* file);

// Passes over white space, then reads a number as strtod does, never past the
// end of the data. Stores it (0 when there is none) and returns the number of
// characters it used.
int freadreal(_QXFILE* file, double* value);

// Block read and write at the position; both return the bytes moved. Reads
// stop at the end; writes grow the stream.
size_t fread(void* dest, size_t size, size_t count, _QXFILE* file);
size_t fwrite(const void* source, size_t size, size_t count, _QXFILE* file);

// Writes the text with each line feed that does not follow a carriage return
// written as "\r\n"; returns the bytes written.
int fputs(_QXFILE* file, const char* text);

}  // namespace LoadSave
