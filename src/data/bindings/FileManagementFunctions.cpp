// Files and folders as wholes: existence, deletion, renaming, copying,
// folders, the search by mask and the attributes.
#include <glob.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/Console.h"
#include "core/FileAreaAccess.h"
#include "core/FileNames.h"
#include "core/RValue.h"
#include "data/bindings/FileHandlers.h"
#include "data/bindings/FileLookup.h"
#include "data/bindings/FileTables.h"
#include "vm/ArgumentReaders.h"
#include "vm/StringResult.h"

namespace {

// stat follows links, so a link to a folder counts as a folder; a path that cannot be examined
// counts as none.
bool IsDirectory(const char* path)
{
    struct stat info;
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// The path without the trailing "/" that a folder name may carry.
std::string WithoutTrailingSlash(const char* path)
{
    // The loop below takes off repeated slashes too, so "a//" becomes "a", but it stops at one
    // character so that "/" stays the root and does not become empty.
    std::string text = path;
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// A match that passes through "." or ".." came from a wildcard (the mask
// itself was resolved before the search): it may lie outside the area.
bool LeavesTheMask(const char* match)
{
    // Each round finds the next "/" and looks at the part behind it; a first part with no "/"
    // before it is not examined.
    for (const char* p = match; (p = strchr(p, '/')); ++p) {
        const char* part = p + 1;
        // The part must end right after the dots: "/a/../b" is caught, while "/a/..b" and
        // "/a/.hidden" pass because another character follows.
        if (part[0] == '.' && (part[1] == '/' || part[1] == '\0' || (part[1] == '.' && (part[2] == '/' || part[2] == '\0'))))
            return true;
    }
    return false;
}

// Appends the last part of each match to the shared list, skipping names already there.
// F_FileFindFirst calls it for the save area and then for the bundle, so a file present in both is
// listed once, at its save-area place.
void AddMatches(const char* pattern)
{
    // Zeroed so that globfree has defined fields to work on even when glob fails.
    glob_t found = {};
    // glob also answers non-zero when nothing matches; the list is then left as it was.
    if (glob(pattern, 0, nullptr, &found) == 0) {
        for (size_t i = 0; i < found.gl_pathc; ++i) {
            const char* match = found.gl_pathv[i];
            if (LeavesTheMask(match)) continue;
            const char* slash = strrchr(match, '/');
            const std::string name = slash ? slash + 1 : match;
            // A match that ends in "/" has nothing after its last slash and would add an empty
            // name, which scripts would take for the end of the search.
            if (name.empty() || name == "." || name == "..") continue;
            bool known = false;
            for (const std::string& had : g_FileFind.names) known = known || had == name;
            if (!known) g_FileFind.names.push_back(name);
        }
    }
    globfree(&found);
}

void SetText(RValue& result, const char* text) { QXCreateString(&result, text); }

} // namespace

bool CopyWholeFile(const char* from, const char* to)
{
    FILE* source = fopen(from, "rb");
    if (!source) return false;
    // Copying a file onto itself would empty it before it is read.
    struct stat in, out;
    // Device and inode together identify a file, so the same file is recognised through another
    // spelling or a link. When the destination does not exist yet, stat fails and the copy goes
    // ahead.
    if (fstat(fileno(source), &in) == 0 && stat(to, &out) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
        fclose(source);
        return true;
    }
    // Creates the file but not its folder, which is why F_FileCopy makes the parent folders first.
    FILE* destination = fopen(to, "wb");
    if (!destination) {
        fclose(source);
        return false;
    }
    char block[4096];
    bool ok = true;
    // The number of bytes in the current block: a file of 5000 bytes goes across as 4096 and then
    // 904, and a write that takes fewer than it was given ends the loop.
    size_t got;
    while (ok && (got = fread(block, 1, sizeof block, source)) > 0) ok = fwrite(block, 1, got, destination) == got;
    // fread returns 0 at the end of the file and on an error alike; only ferror tells them apart.
    ok = ok && !ferror(source);
    fclose(source);
    // Buffered bytes reach the file at the close: its failure is a short write.
    ok = fclose(destination) == 0 && ok;
    return ok;
}

void F_FileExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    FilePath path;
    // Refused and missing names both answer 0, and so does a folder, since only regular files are
    // located.
    const FileWhere where = LocateGameFile(QXGetString(args, 0), &path);
    SetReal(&result, where == FileWhere::SaveArea || where == FileWhere::Bundle ? 1 : 0);
}

// Only the save area's files can be deleted: the bundle is read-only.
void F_FileDelete(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetBool(&result, false);
    FilePath path;
    if (!GameFile_WritablePath(QXGetString(args, 0), path.text, sizeof path.text)) return;
    // The check matters because remove would also delete an empty folder.
    if (GameFile_IsFile(path.text)) SetBool(&result, remove(path.text) == 0);
}

void F_FileRename(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Set first so that each early return below answers false.
    SetBool(&result, false);
    const char* from = QXGetString(args, 0);
    const char* to = QXGetString(args, 1);
    FilePath oldPath, newPath;
    if (!GameFile_WritablePath(from, oldPath.text, sizeof oldPath.text) || !GameFile_IsFile(oldPath.text)) return;
    if (!GameFile_WritablePath(to, newPath.text, sizeof newPath.text)) return;
    // An existing file at the new path is replaced. No folders are created here, so a new name in
    // a folder that does not exist answers false.
    SetBool(&result, rename(oldPath.text, newPath.text) == 0);
}

void F_FileCopy(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(&result, -1);
    const char* from = QXGetString(args, 0);
    const char* to = QXGetString(args, 1);
    FilePath source, destination;
    const FileWhere where = LocateGameFile(from, &source);
    if (where != FileWhere::SaveArea && where != FileWhere::Bundle) {
        DebugConsoleOutput("Unable to open source file %s\n", from);
        return;
    }
    if (!GameFile_WritablePath(to, destination.text, sizeof destination.text)) {
        DebugConsoleOutput("Unable to open destination file %s\n", to);
        return;
    }
    // Done only after both names are accepted, so a refused copy leaves no new folders behind.
    SavePaths::CreateParentDirectories(destination.text);
    if (!CopyWholeFile(source.text, destination.text)) {
        DebugConsoleOutput("Unable to write destination file %s\n", to);
        return;
    }
    SetReal(&result, 0);
}

void F_DirectoryExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const char* name = QXGetString(args, 0);
    FilePath path;
    bool found = false;
    // A name refused for the save area is not tried in the bundle, the same rule as in
    // LocateGameFile.
    if (GameFile_SavePath(name, path.text, sizeof path.text)) {
        found = IsDirectory(path.text) ||
                (GameFile_BundlePath(name, path.text, sizeof path.text) && IsDirectory(path.text));
    }
    SetReal(&result, found ? 1 : 0);
}

void F_DirectoryCreate(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetBool(&result, false);
    FilePath path;
    if (!GameFile_WritablePath(QXGetString(args, 0), path.text, sizeof path.text)) return;
    SetBool(&result, ForceDirectories(WithoutTrailingSlash(path.text).c_str()));
}

// Removes a folder of the save area with all it holds; never the save area
// itself, and never through a link (links are removed, not followed).
void F_DirectoryDestroy(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const char* name = QXGetString(args, 0);
    FilePath path;
    if (!GameFile_WritablePath(name, path.text, sizeof path.text)) return;
    // Must come before the removal, which would otherwise take everything the game has saved.
    if (GameFile_IsSaveRoot(path.text)) {
        DebugConsoleOutput("directory_destroy: refused to remove the save area itself\n");
        return;
    }
    std::error_code error;
    // symlink_status looks at the link itself, and the trailing slash is cut because with it the
    // system would follow the link. Errors go into the code and are not reported, so a failed
    // removal is silent.
    if (std::filesystem::is_directory(std::filesystem::symlink_status(WithoutTrailingSlash(path.text), error)))
        std::filesystem::remove_all(WithoutTrailingSlash(path.text), error);
}

// The attributes argument is ignored: this platform reports none.
void F_FileFindFirst(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetText(result, "");
    const char* mask = QXGetString(args, 0);
    // The old search is dropped before the mask is judged, so even a refused mask ends it.
    g_FileFind = FileFind{};
    FilePath pattern;
    if (!GameFile_SavePath(mask, pattern.text, sizeof pattern.text)) return;
    AddMatches(pattern.text);
    // The pattern buffer is reused here, which works because the save-area matches are already in
    // the list.
    if (GameFile_BundlePath(mask, pattern.text, sizeof pattern.text)) AddMatches(pattern.text);
    if (g_FileFind.names.empty()) return;
    // Set only when there is at least one name, so F_FileFindNext after an empty search answers
    // "".
    g_FileFind.active = true;
    SetText(result, g_FileFind.names[0].c_str());
}

void F_FileFindNext(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetText(result, "");
    if (!g_FileFind.active) return;
    // The index moves first because F_FileFindFirst has already handed out name 0. With two names
    // the first call gives name 1 and later calls give "".
    if (++g_FileFind.index < g_FileFind.names.size()) SetText(result, g_FileFind.names[g_FileFind.index].c_str());
}

void F_FileFindClose(RValue&, CInstance*, CInstance*, int, RValue*)
{
    if (g_FileFind.active) g_FileFind = FileFind{};
}

void F_FileAttributes(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(&result, 0); }
