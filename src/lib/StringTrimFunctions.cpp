// Trimming white space, or any of a list of strings, from the ends of a
// string.
#include "lib/StringHandlers.h"

#include <cstring>
#include <vector>

#include "core/Array.h"
#include "core/Error.h"
#include "core/RValue.h"
#include "core/Utf8.h"
#include "lib/StringPositions.h"
#include "lib/StringResults.h"
#include "vm/ArgumentReaders.h"

namespace {

// One record per trimming built-in: which ends it cuts, and the messages it reports for a wrong
// argument count and for a list element that is not a string.
struct TrimFunction {
    bool start;
    bool end;
    const char* countError;
    const char* listError;
};

const TrimFunction kTrimStart{true, false, "string_trim_start:: function expects either 1 or 2 arguments",
                              "string_trim_start :: argument1 should be an array of strings"};
const TrimFunction kTrimEnd{false, true, "string_trim_end :: function expects either 1 or 2 arguments",
                            "string_trim_end :: argument1 should be an array of strings"};
const TrimFunction kTrim{true, true, "string_trim :: function expects either 1 or 2 arguments",
                         "string_trim :: argument1 should be an array of strings"};

// The texts of a list of strings, in list order. Empty strings are left
// out: they match everywhere and remove nothing, so trimming would never
// end. False (reported) when an element is not a string.
bool ReadTrimList(RefDynamicArrayOfRValue* array, const TrimFunction& f, std::vector<Piece>* pieces)
{
    // The pieces point into the array's own strings, so the array must stay as it is until
    // TrimPieces has finished with them.
    const int32_t n = Array_GetLength(array);
    for (int32_t i = 0; i < n; ++i) {
        const RValue* v = Array_GetEntry(array, i);
        if (v->Kind() != VALUE_STRING) {
            QXError("%s", f.listError);
            return false;
        }
        const char* text = v->pRefString && v->pRefString->m_thing ? v->pRefString->m_thing : "";
        const size_t length = strlen(text);
        if (length) pieces->push_back({text, length});
    }
    return true;
}

void TrimSpace(const TrimFunction& f, const char** from, const char** to)
{
    // The end is found by walking to the terminating zero; the incoming value of *to is not read.
    const char* p = *from;
    if (f.start)
        while (utf8_is_space(p)) p = utf8_next(p);
    *from = p;
    if (f.end) {
        // Forward, so that characters are found as they are stepped over.
        const char* keep = p;
        while (*p) {
            const char* next = utf8_next(p);
            if (!utf8_is_space(p)) keep = next;
            p = next;
        }
        *to = keep;
    }
}

void TrimPieces(const TrimFunction& f, const std::vector<Piece>& pieces, const char** from, const char** to)
{
    // After each cut the list is tried again from its first string, so list order matters: "abcab"
    // with "a" then "ab" loses "a" in front and "ab" behind, leaving "bc", while "ab" then "a"
    // leaves "c". An empty list cuts nothing.
    const char* p = *from;
    const char* e = *to;
    for (bool again = f.start; again;) {
        again = false;
        for (const Piece& s : pieces)
            if (size_t(e - p) >= s.length && memcmp(p, s.text, s.length) == 0) {
                p += s.length;
                again = true;
                break;
            }
    }
    // This pass stops at p, so it cannot cut into what the first pass removed: "aaa" with "aa"
    // loses two bytes in front, and the one byte left is too short to match.
    for (bool again = f.end; again;) {
        again = false;
        for (const Piece& s : pieces)
            if (size_t(e - p) >= s.length && memcmp(e - s.length, s.text, s.length) == 0) {
                e -= s.length;
                again = true;
                break;
            }
    }
    *from = p;
    *to = e;
}

void Trim(RValue& result, int argc, RValue* args, const TrimFunction& f)
{
    // Set to undefined before any check, so each early return below leaves undefined as the
    // result.
    RELEASE_RValue(&result);
    SetUndefined(&result);
    if (argc != 1 && argc != 2) {
        QXError("%s", f.countError);
        return;
    }
    const StringArg text = ReadStringArg(args, 0);
    const char* from = text.text;
    const char* to = text.text + StringByteLength(text);
    if (argc == 1) {
        TrimSpace(f, &from, &to);
    } else {
        RefDynamicArrayOfRValue* array = QXGetArray(args, 1);
        std::vector<Piece> pieces;
        if (!array || !ReadTrimList(array, f, &pieces)) return;
        TrimPieces(f, pieces, &from, &to);
    }
    SetStringResult(result, from, size_t(to - from));
}

} // namespace

void F_StringTrimStart(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Trim(result, argc, args, kTrimStart);
}

void F_StringTrimEnd(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Trim(result, argc, args, kTrimEnd);
}

void F_StringTrim(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { Trim(result, argc, args, kTrim); }
