// Ini documents (options.ini). Reading them comes with the ini files; for
// now a document is recognised and handed on empty.
#pragma once

#include "runner/StandIns.h"

class IniFile {
public:
    static IniFile* LoadFromBundle(const char* path);
};

