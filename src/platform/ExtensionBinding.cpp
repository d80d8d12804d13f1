#include "platform/ExtensionBinding.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/CollectorState.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/RValue.h"
#include "core/RefString.h"
#include "object/Instance.h"
#include "object/ObjectTable.h"
#include "platform/ExtensionClasses.h"
#include "platform/Extensions.h"
#include "platform/NativeLibraries.h"
#include "vm/ArgumentReaders.h"
#include "vm/Script.h"

namespace {

constexpr int32_t kUnbound = -1;
constexpr int32_t kNativeDefinition = 0;
constexpr int32_t kPlatformClass = 2;
// Functions of this kind use the plain calling convention.
constexpr int32_t kPlainKind = 12;
// Arguments a platform-class call carries.
constexpr int kClassCallArguments = 17;
// Ids number a game's extension functions, and the binding tables
// are indexed by id: an id far past any real count (a damaged file) would
// make them gigabytes long, so such a function stays unbound.
constexpr int32_t kHighestBindableId = (1 << 20) - 1;

struct BindingTables {
    int32_t highestId = 0;
    std::vector<int32_t> kinds, handles;
    std::vector<CExtensionFunction*> records;
    std::vector<void*> modules;  // one load per library file, closed at the end
};

BindingTables g_binding;

bool Bindable(const CExtensionPackage* package) { return package && package->folder != "TamloGames"; }

// Files named without a "." and the game's own script files (".qbl...") bind
// nothing.
bool BindsFunctions(const std::string& fileName)
{
    const size_t dot = fileName.rfind('.');
    if (dot == std::string::npos) return false;
    return fileName.compare(dot + 1, 3, "qbl") != 0;
}

// Only shared libraries are loaded; the functions of any other file are
// the platform classes' to answer.
bool IsNativeLibrary(const std::string& fileName)
{
    const size_t dot = fileName.rfind('.');
    return dot != std::string::npos && fileName.compare(dot, std::string::npos, ".so") == 0;
}

void BindFile(CExtensionPackage& package, CExtensionFile& file)
{
    if (!BindsFunctions(file.fileName)) return;
    const bool native = IsNativeLibrary(file.fileName);
    char path[kNativePathSize] = {};
    void* module = native ? DLL_TryLoadModule(file.fileName.c_str(), path, kNativePathSize) : nullptr;
    if (module) g_binding.modules.push_back(module);
    for (CExtensionFunction& function : file.functions) {
        if (function.id < 0) continue;
        if (function.id > kHighestBindableId) {
            ReleaseConsoleOutput("Extension function %s has id %d, past the highest bindable (%d): left unbound\n",
                                 function.name.c_str(), function.id, kHighestBindableId);
            continue;
        }
        const size_t id = size_t(function.id);
        function.package = &package;
        g_binding.records[id] = &function;
        if (!native) {
            g_binding.kinds[id] = kPlatformClass;
            // A method the class lacks is named now, not first at call time.
            int32_t types[kExtensionMaxArgTypes];
            for (int k = 0; k < kExtensionMaxArgTypes; ++k) types[k] = function.GetArgType(k);
            ExtensionClasses_CanCall(package.className.c_str(), function.externalName.c_str(), function.argCount,
                                     types);
            continue;
        }
        // A library that did not load binds none of its functions.
        if (!module) continue;
        int32_t argKinds[kExtensionMaxArgTypes + 1] = {};
        for (int k = 0; k <= kExtensionMaxArgTypes; ++k)
            argKinds[k] = function.GetArgType(k) == kExtensionTypeString && k < kExtensionMaxArgTypes ? 1 : 0;
        const int32_t convention = function.kind == kPlainKind ? kConventionPlain : kConventionStandard;
        const int32_t handle = DLL_Define(module, path, function.externalName.c_str(), convention, function.argCount,
                                          argKinds, function.returnType == kExtensionTypeString);
        g_binding.handles[id] = handle;
        if (handle >= 0) g_binding.kinds[id] = kNativeDefinition;
    }
}

bool IdInRange(int id) { return id >= 0 && id <= g_binding.highestId && size_t(id) < g_binding.kinds.size(); }

void SetCallText(RValue* result, const char* text)
{
    result->pRefString = RefString_Create(text);
    result->flags = 0;
    result->kind = VALUE_STRING;
}

// A platform-class call: the arguments as numbers and texts, the answer
// made a script value.
void Ext_Call(CInstance*, CInstance*, int id, int argc, RValue* args, RValue* result)
{
    if (!IdInRange(id)) {
        ReleaseConsoleOutput("Attempting to call extension function with invalid index %d with max %d\n", id,
                             g_binding.highestId);
        return;
    }
    const CExtensionFunction* function = g_binding.records[size_t(id)];
    if (!function) return;
    // The method is chosen by the declared types, so every argument must
    // be of its declared kind and the count the declared one: anything else
    // is refused before the class sees it.
    if (argc > kClassCallArguments || (function->argCount >= 0 && argc != function->argCount)) {
        ReleaseConsoleOutput("Extension function %s takes %d arguments, not %d\n", function->name.c_str(),
                             function->argCount, argc);
        SetReal(result, 0.0);
        return;
    }
    double numbers[kClassCallArguments] = {};
    const char* texts[kClassCallArguments] = {};
    for (int i = 0; i < argc; ++i) {
        const bool wantsText = function->GetArgType(i) == kExtensionTypeString;
        const uint32_t kind = args[i].Kind();
        const bool number = kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL ||
                            kind == VALUE_REF;
        if (wantsText ? kind != VALUE_STRING : !number) {
            ReleaseConsoleOutput("Extension function %s: argument %d should be a %s\n", function->name.c_str(), i,
                                 wantsText ? "string" : "number");
            SetReal(result, 0.0);
            return;
        }
        if (wantsText) {
            const char* text = QXGetString(args, i);
            texts[i] = text ? text : "";
        } else {
            numbers[i] = QXGetReal(args, i);
        }
    }
    int32_t types[kExtensionMaxArgTypes];
    for (int k = 0; k < kExtensionMaxArgTypes; ++k) types[k] = function->GetArgType(k);
    double number = 0.0;
    std::string text;
    bool gaveText = false;
    CallExtensionFunction(function->package ? function->package->className.c_str() : "",
                          function->externalName.c_str(), argc, texts, numbers, types, number, text, gaveText);
    if (gaveText)
        SetCallText(result, text.c_str());
    else
        SetReal(result, number);
}

// Calls a file's init or final function by its name: the game's script of
// that name, else the package's function. A failure is raised once the
// call's instance and result are let go.
bool RunFileFunction(CExtensionPackage& package, const std::string& name, bool init)
{
    CInstance* instance = new CInstance(0.0f, 0.0f, 0, g_DummyObjectIndex, false);
    RValue result;
    SetUndefined(&result);
    std::string error;
    const int script = Script_Find_Id(name.c_str());
    if (script >= 0) {
        if (!Script_Perform(script, instance, instance, 0, &result, static_cast<RValue*>(nullptr)))
            error = Script_ErrorText();
    } else if (const CExtensionFunction* function = package.FunctionFindName(name.c_str())) {
        const int id = function->id;
        if (IdInRange(id) && g_binding.kinds[size_t(id)] == kPlatformClass)
            Ext_Call(instance, instance, id, 0, nullptr, &result);
        else if (IdInRange(id) && g_binding.kinds[size_t(id)] == kNativeDefinition)
            DLL_Call(instance, instance, g_binding.handles[size_t(id)], 0, nullptr, &result);
    } else {
        error = std::string(init ? "Could not locate initialization function " : "Could not locate finalization function ") +
                name;
    }
    RELEASE_RValue(&result);
    // No list holds the instance: without automatic collection nothing else frees it.
    if (!fDoGC) QXObjectBase::Free(instance, false);
    if (error.empty()) return true;
    QXError("%s", error.c_str());
    return false;
}

bool RunFileFunctions(bool init)
{
    for (const auto& package : g_ExtensionPackages) {
        if (!package) continue;
        for (CExtensionFile& file : package->files) {
            const std::string& name = init ? file.initFunction : file.finalFunction;
            if (name.empty()) continue;
            if (!RunFileFunction(*package, name, init)) return false;
        }
    }
    return true;
}

} // namespace

void Extension_PrePrepare()
{
    Extension_Unbind();
    for (const auto& package : g_ExtensionPackages) {
        if (!Bindable(package.get())) continue;
        for (const CExtensionFile& file : package->files)
            for (const CExtensionFunction& function : file.functions)
                if (function.id > g_binding.highestId && function.id <= kHighestBindableId)
                    g_binding.highestId = function.id;
    }
    const size_t count = size_t(g_binding.highestId) + 1;
    g_binding.kinds.assign(count, kUnbound);
    g_binding.handles.assign(count, -1);
    g_binding.records.assign(count, nullptr);
    for (const auto& package : g_ExtensionPackages) {
        if (!Bindable(package.get())) continue;
        for (CExtensionFile& file : package->files) BindFile(*package, file);
    }
}

bool Extension_Call_DLL_Function(CInstance* self, CInstance* other, int id, int argc, RValue* args, RValue* result)
{
    if (!IdInRange(id)) return false;
    switch (g_binding.kinds[size_t(id)]) {
    case kPlatformClass: Ext_Call(self, other, id, argc, args, result); return true;
    case kNativeDefinition: DLL_Call(self, other, g_binding.handles[size_t(id)], argc, args, result); return true;
    default: return false;
    }
}

bool Extension_Initialize() { return RunFileFunctions(true); }

bool Extension_Finalize() { return RunFileFunctions(false); }

void Extension_Unbind()
{
    DLL_FreeAll();
    for (void* module : g_binding.modules) DLL_Unload(module);
    g_binding = BindingTables{};
}

int Extension_FunctionIdForCall(const char* name)
{
    const int32_t id = Extension_Function_GetId(name);
    return id >= 0 ? id : -1;
}
