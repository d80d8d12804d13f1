/*
 * Turns a bytecode offset into source text, a line number and a file name. DebugInfo picks the
 * pair for the offset, and DebugLine and DebugLineNumber take its character position. DebugLine
 * walks the text afresh on each call, while DebugLineNumber searches a line table built on first
 * use and kept by the text's address in scriptSourceLookup. VM_FreeSourceLineTables must therefore
 * run before an address is reused for another text, or the old table would answer for it.
 */
#include "vm/DebugInfo.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/HashMap.h"
#include "vm/StringResult.h"
#include "vm/VMBuffer.h"

namespace {

struct SourceLine {
    int32_t characterIndex;
    int32_t line;
    const char* fileName;  // owned by the table; null outside directives
};

// One per distinct source text (by address).
struct SourceLineTable {
    int32_t lineCount = 0;  // newlines + 1
    // In bytes, whereas the entries count UTF-8 characters.
    int32_t textLength = 0;
    std::vector<SourceLine> entries;  // lineCount + 1
    std::vector<char*> names;
    ~SourceLineTable()
    {
        for (char* name : names) QXStrFree(name);
    }
};

using SourceTableMap = CHashMap<const void*, SourceLineTable*, 3>;
SourceTableMap* scriptSourceLookup = nullptr;

// The next UTF-8 character: past the lead byte and its continuation bytes,
// never past the terminator.
const char* NextChar(const char* p)
{
    ++p;
    while ((static_cast<uint8_t>(*p) & 0xC0) == 0x80) ++p;
    return p;
}

int32_t CountChars(const char* text)
{
    int32_t n = 0;
    for (const char* p = text; *p; p = NextChar(p)) ++n;
    return n;
}

SourceLineTable* BuildLineTable(const char* text)
{
    auto* table = new SourceLineTable();
    int32_t newlines = 0;
    for (const char* p = text; *p; ++p)
        if (*p == '\n') ++newlines;
    table->lineCount = newlines + 1;
    table->textLength = int32_t(strlen(text));
    table->entries.reserve(size_t(table->lineCount) + 1);
    table->entries.push_back({0, 1, nullptr});

    int32_t line = 1;
    const char* file = nullptr;
    int32_t c = 0;
    for (const char* p = text; *p; p = NextChar(p), ++c) {
        if (*p != '\n') continue;
        // A directive is recognised from the second character of the line.
        const char* q = p + 1;
        if (*q && *q != '\n') q = NextChar(q);
        if (strncmp(q, "#line ", 6) == 0) {
            const char* start = q + 6;
            const char* end = start;
            while (*end && !isspace(static_cast<unsigned char>(*end))) ++end;
            std::string name(start, size_t(end - start));
            char* copy = QXStrDup(name.c_str());
            table->names.push_back(copy);
            file = copy;
            while (*end && isspace(static_cast<unsigned char>(*end)) && *end != '\n') ++end;
            // One less than the given number, because the increment below also runs for the
            // directive's own line: after "#line f 10" that line is 10 and the next 11.
            line = int32_t(strtol(end, nullptr, 10)) - 1;
        }
        ++line;
        // c is the newline's own index, so the newline already belongs to the line after it:
        // "a\nb" gives entries at 0 and 1, then the end entry at 3.
        table->entries.push_back({c, line, file});
    }
    // End mark that bounds the last line, so the search can read entry mid + 1 without a check.
    table->entries.push_back({c, line, nullptr});
    return table;
}

SourceLineTable* LineTableFor(const char* source)
{
    if (!scriptSourceLookup) scriptSourceLookup = new SourceTableMap(8);
    if (SourceLineTable** found = scriptSourceLookup->Find(source)) return *found;
    SourceLineTable* table = BuildLineTable(source);
    scriptSourceLookup->Insert(source, table);
    return table;
}

} // namespace

namespace VM {

const VMDebugInfo* DebugInfo(const VMBuffer* record, int offset)
{
    if (!record || record->m_size < int32_t(sizeof(VMDebugInfo)) || !record->m_pBuffer) return nullptr;
    const auto* pairs = reinterpret_cast<const VMDebugInfo*>(record->m_pBuffer);
    const int count = record->m_size / int(sizeof(VMDebugInfo));
    if (pairs[0].offset > offset) return nullptr;
    const VMDebugInfo* found = &pairs[0];
    // Needs pairs in ascending offset order, as the scan stops at the first one above: with
    // offsets 0, 8 and 20, offset 12 yields the pair at 8.
    for (int i = 1; i < count && pairs[i].offset <= offset; ++i) found = &pairs[i];
    return found;
}

const char* DebugLine(const VMDebugInfo* info, const char* source)
{
    static char line[256];
    if (!info || !source) return "<unknown source line>";
    const int32_t chars = CountChars(source);
    int32_t position = info->sourcePosition;
    // An empty source makes this -1; the loop is then skipped and the result is an empty string.
    if (position > chars - 1) position = chars - 1;
    const char* lineStart = source;
    const char* p = source;
    for (int32_t i = 0; i < position && *p; ++i) {
        if (*p == '\n') lineStart = p + 1;
        p = NextChar(p);
    }
    size_t n = 0;
    for (const char* q = lineStart; *q && *q != '\n' && n < sizeof line - 1; ++q) line[n++] = *q;
    line[n] = '\0';
    return line;
}

int DebugLineNumber(const VMDebugInfo* info, const char* source, char** fileName)
{
    if (fileName) *fileName = nullptr;
    if (!info || !source) return -1;
    const SourceLineTable* table = LineTableFor(source);
    const int32_t position = info->sourcePosition;
    int lo = 0;
    int hi = table->lineCount - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const SourceLine& entry = table->entries[size_t(mid)];
        if (position < entry.characterIndex) {
            hi = mid - 1;
        } else if (position >= table->entries[size_t(mid) + 1].characterIndex) {
            lo = mid + 1;
        } else {
            if (fileName && entry.fileName) *fileName = QXStrDup(entry.fileName);
            return entry.line;
        }
    }
    // Reached for a negative position or one at or past the end of the text.
    return -1;
}

} // namespace VM

void VM_FreeSourceLineTables()
{
    if (!scriptSourceLookup) return;
    // The map holds bare pointers, so the tables go first, each freeing its file names.
    for (auto& element : *scriptSourceLookup) delete element.v;
    delete scriptSourceLookup;
    scriptSourceLookup = nullptr;
}
