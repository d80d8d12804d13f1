// The extension packages that the game data file declares ("EXTN"): each
// package's name, version, folder, class name and options, in file order.
// Packages are looked up by their exact name; options give values that game
// code reads. The packages' files and functions are not read yet.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct RValue;

struct CExtensionOption {
    std::string name;
    std::string value;  // as stored: the Base64 text of the value
    int32_t kind = 0;   // 0 boolean, 1 number, 2 string
};

struct CExtensionPackage {
    std::string name, version, folder, className;
    std::vector<CExtensionOption> options;

    // The first option of that name, or null.
    const CExtensionOption* OptionFindName(const char* name) const;
};

// The package table: entries left empty by the file are null.
extern std::vector<std::unique_ptr<CExtensionPackage>> g_ExtensionPackages;

// Reads the chunk's packages (replacing any earlier ones). A record that
// leads outside the file ends the reading there, with a line on the debug
// console; what was read before stays. Always true.
bool Extension_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
// Forgets every package (the game ends).
void Extension_Free();

// The index of the first package with that exact name; -1 when none.
int32_t Extension_FindName(const char* name);
// Each query leaves result undefined for an index outside the table, an
// empty entry or (for the value) an unknown option.
void Extension_GetVersion(int32_t package, RValue* result);
void Extension_Option_GetCount(int32_t package, RValue* result);
void Extension_Option_GetNames(int32_t package, RValue* result);
void Extension_Option_GetOptions(int32_t package, RValue* result);
void Extension_Option_GetValue(int32_t package, const char* option, RValue* result);
