/*
 * Keeps one list of live extension objects and routes calls to them by class name. A load reads
 * the class names from the options, finds each one's method table in the runtime or in a bundle
 * library, and creates its object. A call then looks the object up, picks a method by name,
 * argument count and text or number arguments, and passes it to InvokeExtensionMethod. All of this
 * shares g_classes, so setup has to come before calls and checks, and a library stays open while
 * objects of its class live.
 */
#include "platform/ExtensionClasses.h"

#include <dlfcn.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/Console.h"
#include "data/IniFile.h"
#include "platform/ExtensionInvoke.h"
#include "platform/NativeLibraries.h"
#include "platform/TapticEngine.h"
#include "platform/WebViewClass.h"

namespace {

// The name is the options' spelling, which calls compare with the package's class name. For a
// library's class, the table is used only while that library's handle is in ClassList::modules.
struct ClassObject {
    std::string name;
    const SolvaneExtensionClass* table = nullptr;
    void* object = nullptr;
};

struct ClassList {
    bool made = false;  // no list at all until a load names a valid count
    std::vector<ClassObject> objects;
    // Each entry is one load that is owed one dlclose, so a class listed twice adds its library
    // twice.
    std::vector<void*> modules;  // libraries that offered the classes
};

ClassList g_classes;

// The declared type of argument k: entries past the sixteenth count as numbers.
int32_t DeclaredType(const int32_t* argTypes, int k) { return k < 16 && argTypes ? argTypes[k] : 2; }

// The selector begins with the external name, and a ':' or its end follows.
bool SelectorMatches(const char* selector, const char* externalName)
{
    if (!selector || !externalName) return false;
    const size_t n = std::strlen(externalName);
    // For "show", n is 4: "show:animated:" matches on its ':' while "showAll" fails on the 'A'.
    // The equal prefix comes first because it proves that selector[n] can be read.
    return std::strncmp(selector, externalName, n) == 0 && (selector[n] == ':' || selector[n] == '\0');
}

// The first fitting method in table order wins, so overloads that differ only in number width are
// never told apart.
const SolvaneExtensionMethod* FindMethod(const SolvaneExtensionClass& table, const char* externalName, int argc,
                                         const int32_t* argTypes)
{
    for (int m = 0; m < table.methodCount; ++m) {
        const SolvaneExtensionMethod& method = table.methods[m];
        if (method.argumentCount != argc || !SelectorMatches(method.selector, externalName)) continue;
        bool fits = true;
        // Only text against number is compared: declared types {1, 2} fit {"*", "d"} but not {"d",
        // "*"}. A seventeenth argument (k = 16) always counts as a number.
        for (int k = 0; k < argc && fits; ++k)
            fits = ExtensionTypeIsText(method.argumentTypes[k]) == (DeclaredType(argTypes, k) == 1);
        if (fits) return &method;
    }
    return nullptr;
}

// Compares the whole selector, unlike FindMethod, because the start-up calls have no declared
// types to choose by: "Init" does not match "Init:".
const SolvaneExtensionMethod* FindSelector(const SolvaneExtensionClass& table, const char* selector, int argc)
{
    for (int m = 0; m < table.methodCount; ++m)
        if (table.methods[m].argumentCount == argc && table.methods[m].selector &&
            std::strcmp(table.methods[m].selector, selector) == 0)
            return &table.methods[m];
    return nullptr;
}

// A table the runtime can walk: its methods are there and take no more
// arguments than a call can carry.
bool TableIsSound(const SolvaneExtensionClass* table)
{
    // A null destroy is allowed, since DestroyObjects tests for it; a table with no methods passes
    // too.
    if (!table || !table->create || table->methodCount < 0 || (table->methodCount > 0 && !table->methods))
        return false;
    for (int m = 0; m < table->methodCount; ++m) {
        const SolvaneExtensionMethod& method = table->methods[m];
        // The upper limit is also the length of argumentTypes, which keeps FindMethod's loop
        // inside that array.
        if (!method.selector || !method.entry || method.argumentCount < 0 ||
            method.argumentCount > SOLVANE_EXTENSION_MAX_ARGUMENTS)
            return false;
    }
    return true;
}

// A class name is also part of a library's file and symbol names: letters,
// digits and '_' only, so it can name nothing outside the bundle.
bool NameIsPlain(const std::string& name)
{
    if (name.empty()) return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
}

// The class of that name: one the runtime carries, else the one the
// bundle's library "<name>.so" offers. Null, with the reason logged, when
// there is none.
const SolvaneExtensionClass* FindClass(const std::string& name)
{
    // Carried classes are tried first, so a bundle library of the same name is not loaded for
    // them, and they add no module.
    if (const SolvaneExtensionClass* own = TapticEngineClass(); name == own->name) return own;
    if (const SolvaneExtensionClass* own = WebViewClass(); name == own->name) return own;
    if (!NameIsPlain(name)) {
        ReleaseConsoleOutput("Extension class name \"%s\" refused: letters, digits and '_' only\n", name.c_str());
        return nullptr;
    }
    const std::string library = name + ".so", symbol = "solvane_extension_class_" + name;
    char path[kNativePathSize] = {};
    void* module = DLL_TryLoadModule(library.c_str(), path, kNativePathSize);
    if (!module) return nullptr;
    auto entry = reinterpret_cast<SolvaneExtensionClassEntry>(dlsym(module, symbol.c_str()));
    if (!entry) {
        ReleaseConsoleOutput("Extension library \"%s\" has no symbol %s\n", library.c_str(), symbol.c_str());
        dlclose(module);
        return nullptr;
    }
    const SolvaneExtensionClass* table = entry();
    if (!TableIsSound(table)) {
        ReleaseConsoleOutput("Extension library \"%s\": %s gives no usable class table\n", library.c_str(),
                             symbol.c_str());
        dlclose(module);
        return nullptr;
    }
    // From here the list owns the handle; the failure paths above close it themselves.
    g_classes.modules.push_back(module);
    return table;
}

// The libraries must still be open here, as destroy may be code inside them. Clearing the list
// keeps an object from being ended twice.
void DestroyObjects(std::vector<ClassObject>& objects)
{
    for (ClassObject& o : objects)
        if (o.table->destroy) o.table->destroy(o.object);
    objects.clear();
}

// Missing options and a missing key both give an empty text, which callers take as a count of 0 or
// a slot to skip.
std::string OptionValue(IniFile* options, const char* key)
{
    if (!options) return {};
    const IniFile::Key* found = options->GetKey("iOS", key);
    return found ? found->value : std::string();
}

void MakeList(IniFile* options, int count)
{
    // Objects of the old list go before their libraries may close.
    std::vector<ClassObject> old = std::move(g_classes.objects);
    DestroyObjects(old);
    std::vector<void*> oldModules = std::move(g_classes.modules);
    g_classes.objects.clear();
    g_classes.objects.reserve(size_t(count));
    g_classes.modules.clear();
    // Set even if no class below can be created; later calls then report the missing class instead
    // of a missing list.
    g_classes.made = true;
    for (int i = 0; i < count; ++i) {
        char key[512];
        std::snprintf(key, sizeof key, "QXExtensionClass%d", i);
        const std::string name = OptionValue(options, key);
        // Skipped slots leave no gap: if slot 1 of 3 is empty, slot 2 becomes objects[1], and the
        // start-up lines print that index.
        if (name.empty()) continue;
        const SolvaneExtensionClass* table = FindClass(name);
        if (!table) {
            ReleaseConsoleOutput("Unable to create extension class %s\n", name.c_str());
            continue;
        }
        StartupConsoleOutput("Attempting to create extension class %s\n", name.c_str());
        g_classes.objects.push_back({name, table, table->create()});
    }
    // Closed only after the new loads, so a library that both lists use stays loaded throughout
    // and keeps its static data.
    for (void* module : oldModules) dlclose(module);
}

} // namespace

void SetupExtensions(IniFile* options)
{
    const std::string countText = OptionValue(options, "QXNumExtensionClasses");
    // Text that does not start with a number gives 0, which leaves the earlier list in place.
    const int count = countText.empty() ? 0 : std::atoi(countText.c_str());
    StartupConsoleOutput("Expecting %d extensions\n", count);
    if (count >= 1) MakeList(options, count);
    if (g_classes.made) {
        StartupConsoleOutput("Created %d classes \n", int(g_classes.objects.size()));
        const char* noTexts[1] = {""};
        const double noNumbers[1] = {0.0};
        // Every object exists before the first call here, but object 0 gets its Init before object
        // 1 gets its onLaunch:.
        for (size_t i = 0; i < g_classes.objects.size(); ++i) {
            const ClassObject& o = g_classes.objects[i];
            double number = 0.0;
            std::string text;
            bool gaveText = false;
            // No launch options here: onLaunch: gets an empty text.
            if (const SolvaneExtensionMethod* launch = FindSelector(*o.table, "onLaunch:", 1)) {
                StartupConsoleOutput("Calling onLaunch for extension %d\n", int(i));
                InvokeExtensionMethod(*launch, o.object, noTexts, noNumbers, number, text, gaveText);
            }
            if (const SolvaneExtensionMethod* init = FindSelector(*o.table, "Init", 0)) {
                StartupConsoleOutput("Calling Init for extension %d \n", int(i));
                InvokeExtensionMethod(*init, o.object, noTexts, noNumbers, number, text, gaveText);
            }
        }
    }
    StartupConsoleOutput("End SetupExtensions \n");
}

void CallExtensionFunction(const char* className, const char* externalName, int argc, const char* const* texts,
                           const double* numbers, const int32_t* argTypes, double& number, std::string& text,
                           bool& gaveText)
{
    if (!g_classes.made) {
        ReleaseConsoleOutput("Attempting to call extension function without any extensions\n");
        return;
    }
    const char* name = className ? className : "";
    const ClassObject* target = nullptr;
    // If a class is listed twice, both objects exist but calls reach only the first.
    for (const ClassObject& o : g_classes.objects)
        if (o.name == name) {
            target = &o;
            break;
        }
    if (!target) {
        ReleaseConsoleOutput("Unable to find extension class for %s\n", name);
        return;
    }
    const SolvaneExtensionMethod* method = FindMethod(*target->table, externalName, argc, argTypes);
    if (!method) {
        ReleaseConsoleOutput("Unable to find extension method %s on class %s\n", externalName ? externalName : "",
                             name);
        return;
    }
    InvokeExtensionMethod(*method, target->object, texts, numbers, number, text, gaveText);
}

// Uses the same lookup as a real call, so both agree. Binding calls it for its console lines,
// which are meaningful only once SetupExtensions has made the objects.
bool ExtensionClasses_CanCall(const char* className, const char* externalName, int argc, const int32_t* argTypes)
{
    const std::string name = className ? className : "";
    for (const ClassObject& o : g_classes.objects) {
        if (o.name != name) continue;
        if (FindMethod(*o.table, externalName, argc, argTypes)) return true;
        ReleaseConsoleOutput("Extension class %s has no method %s taking %d arguments of the declared types\n",
                             name.c_str(), externalName ? externalName : "", argc);
        return false;
    }
    ReleaseConsoleOutput("Extension function %s: no object of extension class %s was made\n",
                         externalName ? externalName : "", name.c_str());
    return false;
}

void ExtensionClasses_Free()
{
    DestroyObjects(g_classes.objects);
    for (void* module : g_classes.modules) dlclose(module);
    // Also resets made, so calls are refused until a later setup builds a list.
    g_classes = ClassList{};
}
