// Ini documents (options.ini). Reading them comes with the ini files; for
// now a document is recognised and handed on empty.
#pragma once

class IniFile {
public:
    static IniFile* LoadFromBundle(const char* path);
};

// Reads the platform's settings from options.ini (a null document is fine).
void Platform_Setup(IniFile* options);
