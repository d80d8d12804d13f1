/*
 * Lets game code work on one ini document at a time, held in g_Ini and shared by the functions
 * below. Both ways of opening first run CloseOpen on whatever is still open, so its changes are
 * not lost, and then put a new IniFile in its place. Reading, writing and deleting fetch the
 * document through Open and return early, with result untouched, when there is none. F_IniClose
 * ends the cycle and answers the document's text.
 */
#include "data/bindings/IniFunctions.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/Error.h"
#include "core/FileAreaAccess.h"
#include "core/RValue.h"
#include "core/ValueText.h"
#include "data/IniFile.h"
#include "vm/ArgumentReaders.h"
#include "vm/StringResult.h"

namespace {

std::unique_ptr<IniFile> g_Ini;

// Writes the open document when it changed and drops it; answers its text.
std::string CloseOpen()
{
    if (!g_Ini) return {};
    // The text is taken before the reset, since the document that produces it is gone afterwards.
    std::string text = g_Ini->WriteIniFile();
    g_Ini.reset();
    return text;
}

// The open document, or null after raising text.
IniFile* Open(const char* error)
{
    // Null is handed on after the error, so the callers test for it before they touch the
    // document.
    if (!g_Ini) QXError("%s", error);
    return g_Ini.get();
}

constexpr const char* kRead = "Trying to read from undefined INI file";
constexpr const char* kWrite = "Trying to write to undefined INI file";
constexpr const char* kChange = "Trying to change undefined INI file";

} // namespace

void IniFunctions_Reset() { g_Ini.reset(); }

void F_IniOpenFromString(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // An argument that is no string leaves text null, and an empty document is opened.
    const char* text = args[0].Kind() == VALUE_STRING ? QXGetString(args, 0) : nullptr;
    CloseOpen();
    g_Ini = std::make_unique<IniFile>();
    if (text) g_Ini->SetText(text, strlen(text));
}

void F_IniOpen(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const char* name = QXGetString(args, 0);
    // An empty name changes nothing: a document opened earlier stays open. A name refused further
    // down comes after CloseOpen and so leaves none open.
    if (!name || !name[0]) return;
    CloseOpen();
    // The document is written back under its name, so a name that leaves
    // the save area is refused before anything is read.
    if (!SaveFile_NameAllowed(name)) {
        QXError("ini_open :: file name \"%s\" lies outside the save area", name);
        return;
    }
    g_Ini = std::make_unique<IniFile>(name, true);
}

void F_IniClose(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    const std::string text = CloseOpen();
    // With nothing open this answers an empty string and raises no error.
    QXCreateString(&result, text.c_str());
}

void F_IniReadString(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    IniFile* ini = Open(kRead);
    if (!ini) return;
    const IniFile::Key* key = ini->GetKey(QXGetString(args, 0), QXGetString(args, 1));
    // The fallback goes through STRING_RValueText, so a default given as a number is answered as
    // text too.
    if (key) QXCreateString(&result, key->value.c_str());
    else QXCreateString(&result, STRING_RValueText(&args[2]).c_str());
}

void F_IniReadReal(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    IniFile* ini = Open(kRead);
    if (!ini) return;
    const double fallback = QXGetReal(args, 2);
    const IniFile::Key* key = ini->GetKey(QXGetString(args, 0), QXGetString(args, 1));
    // The fallback serves only a missing key. A key that is there goes through atof, so "12abc"
    // reads as 12 and "abc" as 0.
    SetReal(&result, key ? atof(key->value.c_str()) : fallback);
}

void F_IniWriteString(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    IniFile* ini = Open(kWrite);
    if (!ini) return;
    const char* section = QXGetString(args, 0);
    const char* key = QXGetString(args, 1);
    ini->SetKey(section, key, STRING_RValueText(&args[2]).c_str());
}

void F_IniWriteReal(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    IniFile* ini = Open(kWrite);
    if (!ini) return;
    const char* section = QXGetString(args, 0);
    const char* key = QXGetString(args, 1);
    // Room for the longest "%f" text: a sign, 309 digits, the point and six decimals, 317
    // characters and the end byte.
    char text[350];
    // Six decimals are kept, so 0.1234567 is stored as "0.123457".
    snprintf(text, sizeof text, "%f", QXGetReal(args, 2));
    ini->SetKey(section, key, text);
}

void F_IniKeyExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    IniFile* ini = Open(kRead);
    if (!ini) return;
    SetReal(&result, ini->GetKey(QXGetString(args, 0), QXGetString(args, 1)) ? 1.0 : 0.0);
}

void F_IniSectionExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    IniFile* ini = Open(kRead);
    if (!ini) return;
    SetReal(&result, ini->GetSection(QXGetString(args, 0)) ? 1.0 : 0.0);
}

void F_IniKeyDelete(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    IniFile* ini = Open(kChange);
    if (!ini) return;
    ini->DeleteKey(QXGetString(args, 0), QXGetString(args, 1));
}

void F_IniSectionDelete(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    IniFile* ini = Open(kChange);
    if (!ini) return;
    ini->DeleteSection(QXGetString(args, 0));
}
