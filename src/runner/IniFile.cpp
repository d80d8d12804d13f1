/*
 * Ignores the name and hands back a newly allocated, default-built document.
 */
#include "runner/IniFile.h"

IniFile* IniFile::LoadFromBundle(const char*) { return new IniFile(); }
