// The game's extension classes: one object of each class the options list,
// made when the game is loaded, and calls of extension functions routed to
// the method of the package's class that fits the call. A class is one the
// runtime carries (TapticEngine, WebViewQB) or one a library of the game's
// bundle offers (ExtensionClassAbi.h).
#pragma once

#include <cstdint>
#include <string>

class IniFile;

// Makes the objects of the classes that "QXNumExtensionClasses" and
// "QXExtensionClass<i>" in the options' "iOS" section name, replacing the
// objects of an earlier load, then gives each its onLaunch: and Init calls.
// Without a valid count the earlier objects (if any) stay and are called
// again. Each step is a line on the start-up console (every game load
// passes here), each failure one on the release console.
void SetupExtensions(IniFile* options);

// Calls the method externalName of the object of class className with argc
// arguments (argument k: texts[k] or numbers[k], argTypes[k] its declared
// type, 1 string). Results: the number, or the text with gaveText set; they
// keep their values when nothing was called.
void CallExtensionFunction(const char* className, const char* externalName, int argc, const char* const* texts,
                           const double* numbers, const int32_t* argTypes, double& number, std::string& text,
                           bool& gaveText);

// Whether a call of that shape would find its method; false (with the
// missing class or method named on the release console) when it would not.
bool ExtensionClasses_CanCall(const char* className, const char* externalName, int argc, const int32_t* argTypes);

// Ends every object and closes the libraries that offered their classes.
void ExtensionClasses_Free();
