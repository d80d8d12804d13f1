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

constexpr uint32_t kPackageRecordSize = 24;
constexpr uint32_t kOptionRecordSize = 12;

std::string TextAt(const WadView& view, uint32_t offset)
{
    if (offset == 0) return {};
    const char* text = view.Text(offset);
    return text ? text : "";
}

bool ReadOptions(const WadView& view, uint32_t listOffset, CExtensionPackage& package)
{
    if (listOffset == 0) return true;
    uint32_t count = 0;
    if (!view.List(listOffset, 4, count)) return false;
    package.options.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t record = view.U32(listOffset + 4 + 4 * i);
        if (record == 0) continue;
        if (!view.Has(record, kOptionRecordSize)) return false;
        CExtensionOption& option = package.options[i];
        option.name = TextAt(view, view.U32(record));
        option.value = TextAt(view, view.U32(record + 4));
        option.kind = int32_t(view.U32(record + 8));
    }
    return true;
}

const CExtensionPackage* PackageAt(int32_t index)
{
    if (index < 0 || size_t(index) >= g_ExtensionPackages.size()) return nullptr;
    return g_ExtensionPackages[size_t(index)].get();
}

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
    std::vector<uint8_t> decoded(option.value.size() * 3 / 4 + 4, 0);
    Base64Decode(option.value.c_str(), decoded.data());
    const char* text = reinterpret_cast<const char*>(decoded.data());
    switch (option.kind) {
    case 0: SetBool(result, strcmp(text, "True") == 0); break;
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

bool Extension_Load(const uint8_t* data, uint32_t, const uint8_t*)
{
    Extension_Free();
    const WadView view;
    const uint32_t chunk = view.OffsetOf(data);
    uint32_t count = 0;
    if (!view.List(chunk, 4, count)) {
        DebugConsoleOutput("Error on load: extension table outside the file\n");
        return true;
    }
    g_ExtensionPackages.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t record = view.U32(chunk + 4 + 4 * i);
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
        const bool whole = ReadOptions(view, view.U32(record + 20), *package);
        g_ExtensionPackages[i] = std::move(package);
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
    CreateArray(result, 0);
    for (const CExtensionOption& option : package->options) {
        RValue name;
        SetText(&name, option.name.c_str());
        AddRValueToArray(result, &name);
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
        OptionValue(option, &value);
        options->Add(option.name.c_str(), value, 0);
        RELEASE_RValue(&value);
    }
}

void Extension_Option_GetValue(int32_t index, const char* name, RValue* result)
{
    SetUndefined(result);
    const CExtensionPackage* package = PackageAt(index);
    const CExtensionOption* option = package ? package->OptionFindName(name) : nullptr;
    if (option) OptionValue(*option, result);
}
