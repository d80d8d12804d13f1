// The handlers of the file functions, registered in order by
// InitFileFunctions (FileFunctions.cpp).
#pragma once

// Declares the handlers behind the script file functions, which share one signature so that they
// can be registered alike. A handler writes its answer into result and reads its arguments from
// args by position. The handlers for whole files and for file names do not look at argc, so the
// argument count has to be right before they are called. The three search handlers depend on each
// other through a single search list, and the copy handler does its work through the plain
// function declared last. Only references and pointers are used here, so forward declarations of
// the two types are enough.
struct RValue;
class CInstance;

// Binary files (BinaryFileFunctions.cpp).
void F_FileBinOpen(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FileBinRewrite(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FileBinClose(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FileBinSeek(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FileBinSize(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FileBinPosition(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FileBinReadByte(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FileBinWriteByte(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// Text files (TextFileFunctions.cpp).
void F_FileTextOpenFromString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FileTextOpenRead(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FileTextOpenWrite(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FileTextOpenAppend(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FileTextClose(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FileTextEof(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FileTextEoln(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FileTextReadString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FileTextReadReal(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FileTextReadln(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FileTextWriteString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FileTextWriteReal(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FileTextWriteln(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// Files and folders as wholes (FileManagementFunctions.cpp).
void F_FileExists(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FileDelete(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Both names must map to places the game may write, so a file that exists only in the bundle
// cannot be renamed.
void F_FileRename(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Answers 0 for success and -1 for failure, unlike the true and false of deleting and renaming.
void F_FileCopy(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DirectoryExists(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DirectoryCreate(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DirectoryDestroy(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FileFindFirst(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Continues the one search begun by F_FileFindFirst; starting another search discards the names
// still to come.
void F_FileFindNext(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FileFindClose(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FileAttributes(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// File names, the command line and the environment (FileNameFunctions.cpp).
void F_FilenameName(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FilenamePath(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// The answer is that of F_FilenamePath without its last character, the separator: where the path
// is "a/", the folder is "a".
void F_FilenameDir(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FilenameDrive(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FilenameExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Only a dot after the last separator is cut: "a.b/c" with ".txt" becomes "a.b/c.txt", because the
// dot at index 1 lies before the name part, which starts at 4.
void F_FilenameChangeExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ParameterCount(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// An index outside the argument list gives "" rather than an error.
void F_ParameterString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// An unset variable and one set to nothing both answer "", so a script cannot tell them apart.
void F_EnvironmentGetVariable(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// Copies the file at one full path to another whole (a file copied onto
// itself is left as it is); true when every byte reached the copy.
bool CopyWholeFile(const char* from, const char* to);
