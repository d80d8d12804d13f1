// The extension packages that the game data file declares ("EXTN"): each
// package's name, version, folder, class name, files with their functions,
// and options, in file order. Packages are looked up by their exact name;
// functions by name or id; options give values that game code reads.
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

struct CExtensionPackage;

// Argument and result types as the file codes them.
constexpr int32_t kExtensionTypeString = 1;
constexpr int32_t kExtensionTypeNumber = 2;
constexpr int kExtensionMaxArgTypes = 16;

struct CExtensionFunction {
    std::string name;          // what game code calls
    std::string externalName;  // the implementation's symbol or method
    int32_t kind = 0;          // 12: the plain calling convention
    int32_t id = 0;            // call index 500000 + id
    int32_t argCount = -1;
    int32_t returnType = kExtensionTypeNumber;
    CExtensionPackage* package = nullptr;  // set when bound

    // Type of argument i; a number for i outside the 16 stored.
    int32_t GetArgType(int i) const;
    // Ignores an i outside the 16 stored.
    void SetArgType(int i, int32_t type);

private:
    int32_t m_argTypes[kExtensionMaxArgTypes] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
};

struct CExtensionFile {
    std::string fileName;
    std::string initFunction, finalFunction;  // empty: none
    int32_t kind = 0;
    std::vector<CExtensionFunction> functions;
};

struct CExtensionPackage {
    std::string name, version, folder, className;
    std::vector<CExtensionFile> files;
    std::vector<CExtensionOption> options;

    // The first option of that name, or null.
    const CExtensionOption* OptionFindName(const char* name) const;
    // The first function, files and functions in order, whose external name
    // or name is exactly that text; null when none.
    CExtensionFunction* FunctionFindName(const char* name);
    // The first function with that id, in the same order.
    CExtensionFunction* FunctionFindId(int32_t id);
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
// The id of the first function of that name (packages in order) whose id
// is not negative; -1 when no package has a function of that name, -2 when
// every such function has a negative id.
int32_t Extension_Function_GetId(const char* name);
// The name of the first function with that id that has a name; null when none.
const char* Extension_Function_GetName(int32_t id);
// Each query leaves result undefined for an index outside the table, an
// empty entry or (for the value) an unknown option.
void Extension_GetVersion(int32_t package, RValue* result);
void Extension_Option_GetCount(int32_t package, RValue* result);
void Extension_Option_GetNames(int32_t package, RValue* result);
void Extension_Option_GetOptions(int32_t package, RValue* result);
void Extension_Option_GetValue(int32_t package, const char* option, RValue* result);
