// The platform settings of options.ini, the document shipped beside the
// game file: the debug overlay, interpreter tracing and the remote
// debugger's address.
#pragma once

#include <string>

class IniFile;

// Reads the platform's settings (a null document changes nothing).
void Platform_Setup(IniFile* options);

// The remote debugger's address and port from the last options read
// (empty and 0 when none was given).
const char* PlatformOptions_DebugAddress();
int PlatformOptions_DebugPort();
// The host part of the address: the text before its last ':' (all of it
// without one).
std::string PlatformOptions_DebugHost();
