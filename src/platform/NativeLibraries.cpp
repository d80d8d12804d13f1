/*
 * Loads shared libraries from paths below the bundle, records functions found in them as numbered
 * definitions, and calls them by casting the stored address to a signature built from the declared
 * kinds. The usual order is DLL_TryLoadModule, then DLL_Define with the module and path it gave,
 * then DLL_Call with the returned index. An index is a position in g_definitions, so DLL_Free only
 * clears the module of an entry and never removes it, which would shift the others. DLL_FreeAll
 * alone empties the list.
 */
#include "platform/NativeLibraries.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/Console.h"
#include "core/FilePrePends.h"
#include "core/RValue.h"
#include "core/RefString.h"
#include "core/RunSwitches.h"
#include "data/DsAsyncMap.h"
#include "data/DsAsyncMapEvents.h"
#include "vm/ArgumentReaders.h"

namespace {

struct Definition {
    std::string path;
    void* module = nullptr;
    std::string name;
    void* entry = nullptr;
    int32_t convention = kConventionStandard;
    int32_t argCount = 0;
    int32_t argKinds[kNativeMaxArguments] = {};
    int32_t resultKind = 0;  // 0 number, 1 text
};

std::vector<Definition> g_definitions;

// A name the bundle holds: relative, and no part of it climbs out.
bool StaysInBundle(const char* fileName)
{
    if (!fileName || !*fileName || fileName[0] == '/' || fileName[0] == '\\') return false;
    const std::string name(fileName);
    size_t start = 0;
    // Checks the name part by part: "lib/../x.so" is refused at its second part, while "a..b.so"
    // passes because no whole part equals "..". After the last part start becomes size + 1, which
    // ends the loop.
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    return true;
}

bool FullPath(const char* fileName, char* path, int pathSize)
{
    if (!StaysInBundle(fileName)) return false;
    const int written = std::snprintf(path, size_t(pathSize), "%s%s", GetFilePrePend(), fileName);
    // snprintf returns the length it needed, so a value of pathSize or more means the path was cut
    // short. It is refused then, though the buffer already holds the shortened text.
    return written > 0 && written < pathSize;
}

void SetNativeText(RValue* result, const char* text)
{
    result->pRefString = RefString_Create(text ? text : "");
    result->flags = 0;
    result->kind = VALUE_STRING;
}

// The argument kinds a definition names as text or number, for messages.
std::string KindList(const int32_t* kinds, int32_t count)
{
    std::string list;
    for (int32_t i = 0; i < count && i < kNativeMaxArguments; ++i) {
        if (i > 0) list += ", ";
        list += std::to_string(kinds[i]);
    }
    return list;
}

// Calls with up to 4 arguments, each a double or a text as the definition
// declares it: one native signature per mix, built argument by argument.
template <typename R, typename... Passed>
R CallMixed(const Definition& d, const double* numbers, const char* const* texts, Passed... passed)
{
    // The number of arguments collected so far is also the index of the next one. Kinds {0, 1} go
    // from () to (double) to (double, const char*), and the address is cast to that last type.
    constexpr int i = int(sizeof...(Passed));
    // Ends the recursion at compile time; with a plain if the compiler would go on building longer
    // signatures. Two choices at each of four places make 1 + 2 + 4 + 8 + 16 = 31 signatures per
    // result type.
    if constexpr (i == kNativeMaxMixedArguments) {
        return reinterpret_cast<R (*)(Passed...)>(d.entry)(passed...);
    } else {
        if (i == d.argCount) return reinterpret_cast<R (*)(Passed...)>(d.entry)(passed...);
        if (d.argKinds[i] == 0) return CallMixed<R>(d, numbers, texts, passed..., numbers[i]);
        return CallMixed<R>(d, numbers, texts, passed..., texts[i]);
    }
}

// Calls with 5 to 16 arguments, all doubles.
template <typename R, typename... Passed>
R CallNumbers(const Definition& d, const double* numbers, Passed... passed)
{
    // Only doubles are added, so the signatures grow by one at each step instead of doubling: 17
    // per result type, for 0 to 16 arguments.
    constexpr int i = int(sizeof...(Passed));
    if constexpr (i == kNativeMaxArguments) {
        return reinterpret_cast<R (*)(Passed...)>(d.entry)(passed...);
    } else {
        if (i == d.argCount) return reinterpret_cast<R (*)(Passed...)>(d.entry)(passed...);
        return CallNumbers<R>(d, numbers, passed..., numbers[i]);
    }
}

void CallTyped(const Definition& d, const double* numbers, const char* const* texts, RValue* result)
{
    // The result stays the number 0 that DLL_Call stored beforehand.
    if (g_Switches.extensionsDisabled) return;
    const bool mixed = d.argCount <= kNativeMaxMixedArguments;
    if (d.resultKind == 1) {
        const char* text = mixed ? CallMixed<const char*>(d, numbers, texts) : CallNumbers<const char*>(d, numbers);
        // A function that gives no text gives the empty string.
        SetNativeText(result, text);
    } else {
        SetReal(result, mixed ? CallMixed<double>(d, numbers, texts) : CallNumbers<double>(d, numbers));
    }
}

// A library that exports a function whose name holds "RegisterCallbacks"
// gets, once for each definition of it, the runtime functions it may call
// back from any thread: queueing an asynchronous event with a map, making a
// map, and adding a number or a text to a map. A definition whose library
// was freed is not entered: its address points into nothing.
using QueueMapEvent = void (*)(int map, int subtype);
using MakeMap = int (*)(int count, ...);
using AddNumber = int (*)(int map, const char* key, double value);
using AddText = int (*)(int map, const char* key, const char* text);
using RegisterCallbacks = void (*)(QueueMapEvent, MakeMap, AddNumber, AddText);

void GiveCallbacks(const Definition& d)
{
    if (!d.module || !d.entry || d.name.find("RegisterCallbacks") == std::string::npos) return;
    // The casts on F_DsMapAdd_Internal pick its overload by the type of the value, a double or a
    // text.
    reinterpret_cast<RegisterCallbacks>(d.entry)(CreateAsynEventWithDSMap, CreateDsMap,
                                                 static_cast<AddNumber>(F_DsMapAdd_Internal),
                                                 static_cast<AddText>(F_DsMapAdd_Internal));
}

bool IsNumberKind(uint32_t kind)
{
    switch (kind) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_REF:
        return true;
    default:
        return false;
    }
}

} // namespace

void* DLL_TryLoadModule(const char* fileName, char* path, int pathSize)
{
    if (!FullPath(fileName, path, pathSize)) {
        ReleaseConsoleOutput("Extension library \"%s\" refused: it is not inside the game's bundle\n",
                             fileName ? fileName : "");
        return nullptr;
    }
    // RTLD_NOW resolves the library's functions at once, so a missing one fails here with a
    // message and not in the middle of a later call. RTLD_LOCAL keeps its symbols from being used
    // to resolve libraries loaded afterwards.
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        // dlerror clears the message as it returns it, so it is called once and the pointer kept.
        const char* why = dlerror();
        ReleaseConsoleOutput("Extension library \"%s\" could not be loaded: %s\n", fileName, why ? why : "");
    }
    return module;
}

void* DLL_GetFunctionAddress(void* module, const char* name)
{
    if (!module || !name || !*name) return nullptr;
    return dlsym(module, name);
}

void DLL_GetFullPath(const char* fileName, char* path, int pathSize)
{
    // FullPath can leave a shortened path behind when it refuses, so it works in a scratch buffer.
    // On success all pathSize bytes are copied, so the caller's buffer must be that large.
    std::vector<char> full(size_t(pathSize), 0);
    if (FullPath(fileName, full.data(), pathSize)) std::memcpy(path, full.data(), size_t(pathSize));
}

void DLL_Unload(void* module)
{
    if (module) dlclose(module);
}

int32_t DLL_Define(void* module, const char* path, const char* name, int32_t convention, int32_t argCount,
                   const int32_t* argKinds, bool resultIsText)
{
    if (!module) return -1;
    // A negative count is taken as no arguments, and DLL_Call then accepts only calls with none.
    const int32_t kinds = argCount < 0 ? 0 : argCount;
    for (size_t i = 0; i < g_definitions.size(); ++i) {
        Definition& d = g_definitions[i];
        if (d.path != path || d.name != name) continue;
        if (kinds > kNativeMaxArguments) break;  // refused below, the old definition kept
        d.argCount = kinds;
        for (int32_t k = 0; k < kinds; ++k) d.argKinds[k] = argKinds[k];
        d.resultKind = resultIsText ? 1 : 0;
        GiveCallbacks(d);
        return int32_t(i);
    }
    if (kinds > kNativeMaxArguments) {
        ReleaseConsoleOutput("ERROR :: Extension function %s has too many parameters (limit 16) - has %d\n", name,
                             kinds);
        return -1;
    }
    bool allNumbers = true;
    for (int32_t k = 0; k < kinds; ++k) allNumbers = allNumbers && argKinds[k] == 0;
    // Five or more arguments go through CallNumbers, which can pass nothing but doubles, so a new
    // definition with a text among them is turned away.
    if (kinds > kNativeMaxMixedArguments && !allNumbers) {
        ReleaseConsoleOutput("ERROR :: Extension function %s has more than 4 parameters and they are not all "
                             "numbers\n",
                             name);
        return -1;
    }
    void* entry = DLL_GetFunctionAddress(module, name);
    if (!entry) {
        ReleaseConsoleOutput("Could not find function \"%s\" in \"%s\" with argument types [%s].\n", name, path,
                             KindList(argKinds, kinds).c_str());
        return -1;
    }
    Definition d;
    d.path = path;
    d.module = module;
    d.name = name;
    d.entry = entry;
    d.convention = convention;
    d.argCount = kinds;
    for (int32_t k = 0; k < kinds; ++k) d.argKinds[k] = argKinds[k];
    d.resultKind = resultIsText ? 1 : 0;
    g_definitions.push_back(std::move(d));
    // d was moved from on the line above, so the stored definition is the one to use.
    GiveCallbacks(g_definitions.back());
    return int32_t(g_definitions.size() - 1);
}

void DLL_Call(CInstance*, CInstance*, int32_t index, int32_t argc, RValue* args, RValue* result)
{
    // Set first, so that each early return below leaves the number 0.
    SetReal(result, 0.0);
    if (index < 0 || size_t(index) >= g_definitions.size()) return;
    const Definition& d = g_definitions[size_t(index)];
    if (!d.module || d.convention > kConventionStandard) return;
    // A native function reads exactly what it declares: anything else could
    // make it read a number as a text pointer, so the call is refused.
    if (argc != d.argCount) {
        ReleaseConsoleOutput("Extension function %s takes %d arguments, not %d\n", d.name.c_str(), d.argCount, argc);
        return;
    }
    // Both arrays are indexed by argument position: kinds {0, 1} fill numbers[0] and texts[1], and
    // the other slots stay zero or null.
    double numbers[kNativeMaxArguments] = {};
    const char* texts[kNativeMaxArguments] = {};
    for (int32_t i = 0; i < argc; ++i) {
        const uint32_t kind = args[i].Kind();
        const bool wantsText = d.argKinds[i] != 0;
        // A text argument must be a string exactly, while a number may be any kind IsNumberKind
        // accepts. Nothing is converted between the two, so the string "5" is refused for a
        // number.
        if (wantsText ? kind != VALUE_STRING : !IsNumberKind(kind)) {
            ReleaseConsoleOutput("Extension function %s: argument %d should be a %s\n", d.name.c_str(), int(i),
                                 wantsText ? "string" : "number");
            return;
        }
        if (wantsText) {
            const char* text = QXGetString(args, int(i));
            texts[i] = text ? text : "";
        } else {
            numbers[i] = QXGetReal(args, int(i));
        }
    }
    CallTyped(d, numbers, texts, result);
}

void DLL_Free(const char* fileName)
{
    // Zeroed because DLL_GetFullPath leaves it untouched for a refused name, and the comparison
    // below needs a terminated string.
    char path[kNativePathSize] = {};
    DLL_GetFullPath(fileName, path, kNativePathSize);
    bool unloaded = false;
    for (Definition& d : g_definitions) {
        if (!d.module || d.path != path) continue;
        // Three functions of one library are three matches: the handle is closed at the first, and
        // all three lose their module so that DLL_Call no longer enters them.
        if (!unloaded) DLL_Unload(d.module);
        unloaded = true;
        d.module = nullptr;
    }
}

// Numbering starts again at 0 afterwards, so an index from before must not be used again.
void DLL_FreeAll() { g_definitions.clear(); }
