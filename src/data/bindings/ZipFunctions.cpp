/*
 * Unpacks zip files and builds new ones for game code. Unpacking takes two paths and passes on the
 * number the unzip command answers. Building goes in steps: F_ZipCreate makes a CZipArchive
 * object, F_ZipAddFile lists entries in it, and F_ZipSave starts the save. Adding and saving are
 * both refused while the archive reports a save in progress, so the entry list is not changed
 * under it.
 */
#include "data/bindings/ZipFunctions.h"

#include "core/Console.h"
#include "core/Error.h"
#include "core/RValue.h"
#include "data/BufferAsync.h"
#include "data/Unzip.h"
#include "data/ZipArchive.h"
#include "vm/ArgumentReaders.h"

namespace {

// Releases what result holds before the number replaces it, so a function may set -1 first and its
// real answer later.
void SetNumber(RValue& result, double value)
{
    RELEASE_RValue(&result);
    SetReal(&result, value);
}

// The object's kind is tested before the cast, because static_cast checks nothing itself. Null
// stands for every value that is no zip archive, and callers turn it into their own error.
CZipArchive* ArchiveArg(const RValue& value)
{
    if (value.Kind() != VALUE_OBJECT || !value.pObj || value.pObj->m_kind != OBJECT_KIND_ZIP) return nullptr;
    return static_cast<CZipArchive*>(value.pObj);
}

} // namespace

void F_ZipUnzip(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const char* archive = QXGetString(args, 0);
    const char* destination = QXGetString(args, 1);
    SetNumber(result, Command_Unzip(archive, destination, 0, 0, nullptr));
}

void F_ZipUnzipAsync(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const char* archive = QXGetString(args, 0);
    const char* destination = QXGetString(args, 1);
    // The answer is -1 until the command has returned its own number.
    SetNumber(result, -1);
    SetNumber(result, Command_Unzip_Async(archive, destination));
}

void F_ZipCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetNumber(result, -1);
    int32_t level = 0;
    if (argc > 0) {
        level = QXGetInt32(args, 0);
        // Levels 0 to 9 pass. A value such as 12 or -1 is logged and replaced by 0, the level also
        // used without an argument, so an archive is still made.
        if (level < 0 || level > 9) {
            DebugConsoleOutput("zip_create() - compression level must be between 0 and 9 but specified value was %d - "
                               "reverting to default\n",
                               level);
            level = 0;
        }
    }
    RELEASE_RValue(&result);
    SetObject(&result, new CZipArchive(level));
}

void F_ZipAddFile(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetNumber(result, -1);
    // The checks run from the argument count to the kinds to the saving state. args[1] and args[2]
    // are not looked at before argc shows they exist, and a refused call leaves the entry list as
    // it was and answers -1.
    if (argc < 3) return QXError("zip_add_file() - wrong number of arguments passed to function");
    CZipArchive* archive = ArchiveArg(args[0]);
    if (!archive) return QXError("zip_add_file() - first argument should be zip file object");
    if (args[1].Kind() != VALUE_STRING)
        return QXError("zip_add_file() - second argument should be path to destination location in zip file");
    if (args[2].Kind() != VALUE_STRING) return QXError("zip_add_file() - third argument should be path to source file");
    if (archive->IsSaving())
        return QXError("zip_add_file() - can't add new file as specified zip file is currently being saved");
    CZipArchive::Entry entry;
    entry.name = QXGetString(args, 1);
    // Only the path is noted; the source file is not opened here, so a missing one goes unnoticed
    // at this point.
    entry.source = QXGetString(args, 2);
    entry.extra = argc > 3 ? QXGetInt32(args, 3) : 0;
    archive->m_entries.push_back(std::move(entry));
    SetNumber(result, 0);
}

void F_ZipSave(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetNumber(result, -1);
    // Tested before the arguments, so inside a group this error comes first whatever was passed.
    if (IsInBufferGroupOperation())
        return QXError("zip_save() not supported within buffer_async_group_begin()/buffer_async_group_end() block");
    if (argc != 2) return QXError("zip_save() - wrong number of arguments passed to function");
    CZipArchive* archive = ArchiveArg(args[0]);
    if (!archive) return QXError("zip_save() - first argument should be zip file object");
    if (args[1].Kind() != VALUE_STRING) return QXError("zip_save() - second argument should be output path");
    if (archive->IsSaving())
        return QXError("zip_save() - can't trigger save as a save of the specified zip file is currently in progress");
    SetNumber(result, archive->Save(QXGetString(args, 1)));
}
