/*
 * Reads the game data's extension table into g_ExtensionPackages and answers queries on it.
 * Extension_Load follows lists of offsets from packages to files, functions and options, and each
 * reader checks that a record lies inside the data before taking its fields. The option and
 * version queries go through PackageAt and set their result to undefined before looking anything
 * up. Option values stay encoded until OptionValue decodes them for a query. Pointers returned by
 * the lookups lead into the table, so Extension_Load and Extension_Free end their validity.
 */
#include "platform/Extensions.h"

#include <cstdlib>
#include <cstring>

#include "core/Array.h"
#include "core/Base64.h"
#include "core/Console.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "core/RefString.h"
#include "core/ResultArrays.h"
#include "core/WadView.h"
#include "vm/StructRuntime.h"

std::vector<std::unique_ptr<CExtensionPackage>> g_ExtensionPackages;

namespace {

// Six 32 bit offsets: folder, name, version, class name, file list and option list.
constexpr uint32_t kPackageRecordSize = 24;
constexpr uint32_t kOptionRecordSize = 12;
// Four 32 bit fields, then the function count at 16; the offsets themselves start at 20.
constexpr uint32_t kFileRecordSize = 20;      // before the function offsets
// Five 32 bit fields, then the argument count at 20; the types start at 24.
constexpr uint32_t kFunctionRecordSize = 24;  // before the argument types

std::string TextAt(const WadView& view, uint32_t offset)
{
    // Offset 0 stands for no text and gives an empty string, as does an offset for which the view
    // has no text.
    if (offset == 0) return {};
    const char* text = view.Text(offset);
    return text ? text : "";
}

bool ReadOptions(const WadView& view, uint32_t listOffset, CExtensionPackage& package)
{
    if (listOffset == 0) return true;
    uint32_t count = 0;
    // Checked before the resize, so a count from a list that fails the check never sizes the
    // vector.
    if (!view.List(listOffset, 4, count)) return false;
    package.options.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        // The count comes first and the offsets follow it: for a list at 1000, entry 0 is at 1004
        // and entry 2 at 1012.
        const uint32_t record = view.U32(listOffset + 4 + 4 * i);
        // A zero offset leaves a default option in place, so later options keep their positions
        // and the size still equals the file's count.
        if (record == 0) continue;
        if (!view.Has(record, kOptionRecordSize)) return false;
        CExtensionOption& option = package.options[i];
        option.name = TextAt(view, view.U32(record));
        option.value = TextAt(view, view.U32(record + 4));
        option.kind = int32_t(view.U32(record + 8));
    }
    return true;
}

bool ReadFunction(const WadView& view, uint32_t record, CExtensionFunction& function)
{
    uint32_t argCount = 0;
    if (!view.Has(record, kFunctionRecordSize) || !view.List(record + 20, 4, argCount)) return false;
    function.name = TextAt(view, view.U32(record));
    function.id = int32_t(view.U32(record + 4));
    function.kind = int32_t(view.U32(record + 8));
    function.returnType = int32_t(view.U32(record + 12));
    function.externalName = TextAt(view, view.U32(record + 16));
    // Keeps the file's full count even when fewer types are stored: with 20 arguments argCount is
    // 20, and GetArgType(18) answers number.
    function.argCount = int32_t(argCount);
    // Types past the 16th are read and dropped.
    for (uint32_t k = 0; k < argCount && k < uint32_t(kExtensionMaxArgTypes); ++k)
        function.SetArgType(int(k), int32_t(view.U32(record + 24 + 4 * k)));
    return true;
}

bool ReadFiles(const WadView& view, uint32_t listOffset, CExtensionPackage& package)
{
    if (listOffset == 0) return true;
    uint32_t count = 0;
    if (!view.List(listOffset, 4, count)) return false;
    package.files.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t record = view.U32(listOffset + 4 + 4 * i);
        if (record == 0) continue;
        uint32_t functions = 0;
        // The fixed part is checked first, because the function count read by List is its last
        // field.
        if (!view.Has(record, kFileRecordSize) || !view.List(record + 16, 4, functions)) return false;
        CExtensionFile& file = package.files[i];
        file.fileName = TextAt(view, view.U32(record));
        file.finalFunction = TextAt(view, view.U32(record + 4));
        file.initFunction = TextAt(view, view.U32(record + 8));
        file.kind = int32_t(view.U32(record + 12));
        // Sized once and then filled in place, so the functions do not move while the package
        // lives.
        file.functions.resize(functions);
        for (uint32_t j = 0; j < functions; ++j)
            if (!ReadFunction(view, view.U32(record + 20 + 4 * j), file.functions[j])) return false;
    }
    return true;
}

const CExtensionPackage* PackageAt(int32_t index)
{
    // The sign is tested before the cast, as a negative index would turn into a huge size_t. An
    // entry the file left empty gives null too, so callers need a single test.
    if (index < 0 || size_t(index) >= g_ExtensionPackages.size()) return nullptr;
    return g_ExtensionPackages[size_t(index)].get();
}

// Makes a new string reference that whoever holds result must release. The old content of result
// is overwritten without a release.
void SetText(RValue* result, const char* text)
{
    result->pRefString = RefString_Create(text);
    result->flags = 0;
    result->kind = VALUE_STRING;
}

// The option's value by its kind; undefined for an unknown kind.
void OptionValue(const CExtensionOption& option, RValue* result)
{
    SetUndefined(result);
    // Base64 turns 4 characters into 3 bytes, and the 4 extra zero bytes end the text: 8
    // characters give a buffer of 10 for at most 6 decoded bytes.
    std::vector<uint8_t> decoded(option.value.size() * 3 / 4 + 4, 0);
    Base64Decode(option.value.c_str(), decoded.data());
    const char* text = reinterpret_cast<const char*>(decoded.data());
    switch (option.kind) {
    // Only the exact spelling "True" counts; "true" and "1" both give false.
    case 0: SetBool(result, strcmp(text, "True") == 0); break;
    // The number passes through float precision, so "16777217" reads as 16777216. Text that does
    // not start with a number gives 0.
    case 1: SetReal(result, double(strtof(text, nullptr))); break;
    case 2: SetText(result, text); break;
    default: break;
    }
}

} // namespace

const CExtensionOption* CExtensionPackage::OptionFindName(const char* wanted) const
{
    for (const CExtensionOption& option : options)
        if (option.name == wanted) return &option;
    return nullptr;
}

int32_t CExtensionFunction::GetArgType(int i) const
{
    return i >= 0 && i < kExtensionMaxArgTypes ? m_argTypes[i] : kExtensionTypeNumber;
}

void CExtensionFunction::SetArgType(int i, int32_t type)
{
    if (i >= 0 && i < kExtensionMaxArgTypes) m_argTypes[i] = type;
}

CExtensionFunction* CExtensionPackage::FunctionFindName(const char* wanted)
{
    // Both names of one function are tested before the next function, so an earlier function's
    // external name wins over a later one's own name.
    for (CExtensionFile& file : files)
        for (CExtensionFunction& function : file.functions)
            if (function.externalName == wanted || function.name == wanted) return &function;
    return nullptr;
}

CExtensionFunction* CExtensionPackage::FunctionFindId(int32_t id)
{
    for (CExtensionFile& file : files)
        for (CExtensionFunction& function : file.functions)
            if (function.id == id) return &function;
    return nullptr;
}

int32_t Extension_Function_GetId(const char* name)
{
    int32_t result = -1;
    for (const auto& package : g_ExtensionPackages) {
        if (!package) continue;
        // Only the package's first match is looked at. If its id is negative, the search moves on
        // to the next package and -2 is remembered in case none does better.
        const CExtensionFunction* function = package->FunctionFindName(name);
        if (!function) continue;
        if (function->id >= 0) return function->id;
        result = -2;
    }
    return result;
}

const char* Extension_Function_GetName(int32_t id)
{
    for (const auto& package : g_ExtensionPackages) {
        if (!package) continue;
        const CExtensionFunction* function = package->FunctionFindId(id);
        // A match without a name does not end the search; a later package may still supply one.
        // The returned characters belong to the table.
        if (function && !function->name.empty()) return function->name.c_str();
    }
    return nullptr;
}

bool Extension_Load(const uint8_t* data, uint32_t, const uint8_t*)
{
    // Clearing first means that a table which fails the check below leaves no packages, not the
    // earlier ones.
    Extension_Free();
    const WadView view;
    // Records refer to each other by offsets within the view, so the chunk pointer is turned into
    // such an offset too.
    const uint32_t chunk = view.OffsetOf(data);
    uint32_t count = 0;
    if (!view.List(chunk, 4, count)) {
        DebugConsoleOutput("Error on load: extension table outside the file\n");
        return true;
    }
    g_ExtensionPackages.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t record = view.U32(chunk + 4 + 4 * i);
        // The entry stays null and keeps its place, so a package's index is its position in the
        // file.
        if (record == 0) continue;
        if (!view.Has(record, kPackageRecordSize)) {
            DebugConsoleOutput("Error on load: extension package %u outside the file\n", i);
            return true;
        }
        auto package = std::make_unique<CExtensionPackage>();
        package->folder = TextAt(view, view.U32(record));
        package->name = TextAt(view, view.U32(record + 4));
        package->version = TextAt(view, view.U32(record + 8));
        package->className = TextAt(view, view.U32(record + 12));
        const bool files = ReadFiles(view, view.U32(record + 16), *package);
        // Options are read only after the files succeeded, so whole is false whenever files is.
        // That is why files is tested first below, to log the right message.
        const bool whole = files && ReadOptions(view, view.U32(record + 20), *package);
        // Stored before the failure checks, so a package that broke off halfway keeps what was
        // read of it.
        g_ExtensionPackages[i] = std::move(package);
        if (!files) {
            DebugConsoleOutput("Error on load: files of extension package %u outside the file\n", i);
            return true;
        }
        if (!whole) {
            DebugConsoleOutput("Error on load: options of extension package %u outside the file\n", i);
            return true;
        }
    }
    return true;
}

void Extension_Free() { g_ExtensionPackages.clear(); }

int32_t Extension_FindName(const char* name)
{
    for (size_t i = 0; i < g_ExtensionPackages.size(); ++i)
        if (g_ExtensionPackages[i] && g_ExtensionPackages[i]->name == name) return int32_t(i);
    return -1;
}

void Extension_GetVersion(int32_t index, RValue* result)
{
    SetUndefined(result);
    if (const CExtensionPackage* package = PackageAt(index)) SetText(result, package->version.c_str());
}

void Extension_Option_GetCount(int32_t index, RValue* result)
{
    SetUndefined(result);
    if (const CExtensionPackage* package = PackageAt(index)) SetReal(result, double(package->options.size()));
}

void Extension_Option_GetNames(int32_t index, RValue* result)
{
    SetUndefined(result);
    const CExtensionPackage* package = PackageAt(index);
    if (!package) return;
    // From here on a package without options gives an empty array, while a bad index has already
    // returned undefined.
    CreateArray(result, 0);
    for (const CExtensionOption& option : package->options) {
        RValue name;
        SetText(&name, option.name.c_str());
        AddRValueToArray(result, &name);
        // SetText made a new string for this turn of the loop; its reference is given up here.
        RELEASE_RValue(&name);
    }
}

void Extension_Option_GetOptions(int32_t index, RValue* result)
{
    SetUndefined(result);
    const CExtensionPackage* package = PackageAt(index);
    if (!package) return;
    QXObjectBase* options = JS_NewPlainStruct(result);
    for (const CExtensionOption& option : package->options) {
        RValue value;
        // An option of unknown kind is still added under its name, with undefined as its value.
        OptionValue(option, &value);
        options->Add(option.name.c_str(), value, 0);
        RELEASE_RValue(&value);
    }
}

void Extension_Option_GetValue(int32_t index, const char* name, RValue* result)
{
    SetUndefined(result);
    const CExtensionPackage* package = PackageAt(index);
    // A missing package and an unknown name both end as a null option, leaving result undefined.
    const CExtensionOption* option = package ? package->OptionFindName(name) : nullptr;
    if (option) OptionValue(*option, result);
}
