// Opening URLs and the game's files with the system, the store rating and
// the cloud saves, which have no service on this platform.
#include <cctype>
#include <string>

#include "core/Console.h"
#include "core/Error.h"
#include "core/LoadSave.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "data/AsyncRequests.h"
#include "lib/TamloFunctions.h"
#include "platform/PlatformDevice.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"
#include "vm/StringResult.h"

namespace {

constexpr int kPathMax = 1024;

bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    for (size_t i = 0; prefix[i]; ++i)
        if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

// The full path of a game file, the save area first; empty when neither
// area holds it.
std::string GameFilePath(const char* name)
{
    char path[kPathMax];
    if (LoadSave::SaveFileExists(name) && LoadSave::_GetSaveFileName(path, sizeof path, name) == 0 && path[0])
        return path;
    if (LoadSave::BundleFileExists(name) && LoadSave::_GetBundleFileName(path, sizeof path, name) == 0 && path[0])
        return path;
    return {};
}

// A file URL of an absolute path: every byte that a URL path cannot hold
// as it is escaped, so a name with spaces or '#' still names the file.
std::string FileUrl(const std::string& path)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            url += char(c);
        } else {
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    }
    return url;
}

// url_open and its forms with a target and options, which this platform
// ignores: each needs its own count of arguments.
void UrlOpen(RValue& result, int argc, RValue* args, int expected)
{
    if (argc != expected) return QXError("Illegal argument count");
    if (args[0].Kind() != VALUE_STRING) return QXError("Illegal argument type");
    const std::string text = QXGetString(args, 0);
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 1) {
        // No protocol, or a drive letter: a file the game saved or shipped.
        const std::string path = GameFilePath(text.c_str());
        if (path.empty())
            return QXError("Protocol missing from URL. Should start with http, https, mailto etc or reference a saved "
                           "or included file.");
        OpenURL(FileUrl(path).c_str());
        SetReal(&result, 0);
        return;
    }
    // Game code may not reach the machine's other files, nor run script
    // in the browser.
    if (StartsWithNoCase(text, "file:/") || StartsWithNoCase(text, "javascript:"))
        return QXError("Requested URI protocol is not supported.");
    OpenURL(text.c_str());
    SetReal(&result, 0);
}
void F_UrlOpen(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { UrlOpen(result, argc, args, 1); }
void F_UrlOpenExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { UrlOpen(result, argc, args, 2); }
void F_UrlOpenFull(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { UrlOpen(result, argc, args, 3); }

// No store to rate the game in on the desktop: the texts are read and
// nothing is shown.
void F_ShopLeaveRating(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    for (int i = 0; i < 4; ++i) QXGetString(args, i);
}

void F_UrlGetDomain(RValue& result, CInstance*, CInstance*, int, RValue*) { QXCreateString(&result, "localhost"); }

// The cloud service does nothing here: no answer ever comes, and the id is
// the one the next request will take.
bool CloudArguments(int argc, RValue* args)
{
    if (argc != 2) return QXError("Illegal argument count"), false;
    if (args[0].Kind() != VALUE_STRING && args[1].Kind() != VALUE_STRING)
        return QXError("Illegal argument type"), false;
    return true;
}

void F_CloudFileSave(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!CloudArguments(argc, args)) return;
    const char* name = QXGetString(args, 0);
    const std::string path = GameFilePath(name);
    uint32_t length = 0;
    char* text = path.empty() ? nullptr : LoadSave::_ReadFile(path.c_str(), &length);
    if (!text) {
        DebugConsoleOutput("ERROR!!! :: Failed to open file: %s\n", path.empty() ? name : path.c_str());
        SetReal(&result, 0);
        return;
    }
    MemoryManager::Free(text);
    SetReal(&result, AsyncRequestCounter());
}

void F_CloudStringSave(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!CloudArguments(argc, args)) return;
    SetReal(&result, AsyncRequestCounter());
}

void F_CloudSynchronise(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(&result, AsyncRequestCounter()); }

} // namespace

void AddUrlFunctions()
{
    Function_Add("url_open", F_UrlOpen, 1, true);
    Function_Add("url_open_ext", F_UrlOpenExt, 2, true);
    Function_Add("url_open_full", F_UrlOpenFull, 3, true);
    Function_Add("shop_leave_rating", F_ShopLeaveRating, 4, true);
    Function_Add("url_get_domain", F_UrlGetDomain, 1, true);
    Function_Add("cloud_file_save", F_CloudFileSave, 2, true);
    Function_Add("cloud_string_save", F_CloudStringSave, 2, true);
    Function_Add("cloud_synchronise", F_CloudSynchronise, 0, true);
}
