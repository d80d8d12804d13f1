// The game file's directory, including its final "/". Set once per start
// when the game is loaded and freed when the run ends; file names given by
// the game are mapped only after it is set. Null while unset.
#pragma once

extern char* pWorkingDirectory;

// The first call of a run stores the directory part of the game file's path
// (up to and including its last "/", else its last "\"; empty when it has
// neither) and logs it; later calls change nothing.
void SetWorkingDirectory(const char* gameFile);

// Forgets the working directory at the end of a run.
void FreeWorkingDirectory();
