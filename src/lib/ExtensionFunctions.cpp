// Read-only queries of the extension packages the game declares: whether a
// package exists, its version and its options. Each takes exactly the
// arguments it names.
#include "lib/MiscFamilies.h"

#include "core/Error.h"
#include "core/RValue.h"
#include "platform/Extensions.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

// The package the first argument names, or -1; false (after the error)
// when the call does not pass exactly `wanted` arguments.
bool Package(int argc, RValue* args, int wanted, const char* message, int32_t& package)
{
    if (argc != wanted) {
        QXError("%s", message);
        return false;
    }
    package = Extension_FindName(QXGetString(args, 0));
    return true;
}

void F_ExtensionExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    int32_t package;
    if (Package(argc, args, 1, "extension_exists() - requires one argument to be passed in", package))
        SetReal(&result, package >= 0 ? 1.0 : 0.0);
}

// The queries of one package that take its name alone.
template <void (*Query)(int32_t, RValue*), const char* Message>
void F_PackageQuery(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    int32_t package;
    if (Package(argc, args, 1, Message, package)) Query(package, &result);
}

constexpr char kVersion[] = "extension_get_version() - requires one argument to be passed in";
constexpr char kOptions[] = "extension_get_options() - requires one argument to be passed in";
constexpr char kOptionCount[] = "extension_get_option_count() - requires one argument to be passed in";
constexpr char kOptionNames[] = "extension_get_option_names() - requires one argument to be passed in";

void F_ExtensionGetOptionValue(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    int32_t package;
    if (Package(argc, args, 2, "extension_get_option_value() - requires two arguments to be passed in", package))
        Extension_Option_GetValue(package, QXGetString(args, 1), &result);
}

} // namespace

void AddExtensionFunctions()
{
    Function_Add("extension_exists", F_ExtensionExists, 1, true);
    Function_Add("extension_get_version", F_PackageQuery<Extension_GetVersion, kVersion>, 1, true);
    Function_Add("extension_get_options", F_PackageQuery<Extension_Option_GetOptions, kOptions>, 1, true);
    Function_Add("extension_get_option_count", F_PackageQuery<Extension_Option_GetCount, kOptionCount>, 1, true);
    Function_Add("extension_get_option_names", F_PackageQuery<Extension_Option_GetNames, kOptionNames>, 1, true);
    Function_Add("extension_get_option_value", F_ExtensionGetOptionValue, 2, true);
}
