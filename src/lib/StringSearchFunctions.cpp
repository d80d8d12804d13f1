// Searching strings for a substring, counting and replacing it. Matches
// begin only where a character begins and compare bytes exactly.
#include "lib/StringHandlers.h"

#include <cstring>

#include "core/RValue.h"
#include "core/Utf8.h"
#include "lib/StringPositions.h"
#include "lib/StringResults.h"
#include "vm/ArgumentReaders.h"

namespace {

// The length is measured once with strlen by each caller. It may be 0, and an empty needle matches
// at any position tested.
struct Needle {
    const char* bytes;
    size_t length;
};

inline bool MatchesAt(const char* at, const char* end, const Needle& needle)
{
    // The length test comes first so that memcmp stays within the text. The first-byte test then
    // rejects most places cheaply, and it is skipped for an empty needle, which has no first byte
    // to compare.
    return size_t(end - at) >= needle.length && (needle.length == 0 || *at == needle.bytes[0]) &&
           memcmp(at, needle.bytes, needle.length) == 0;
}

// The 1-based position of the first match at or after `at` (which is at
// character position `position`), else 0.
int64_t SearchForward(const char* at, int64_t position, const char* end, const Needle& needle)
{
    // at and position advance together, one character each. An empty needle matches on the first
    // test, so with a longer one at least a byte remains whenever utf8_next runs.
    while (size_t(end - at) >= needle.length) {
        if (MatchesAt(at, end, needle)) return position;
        at = utf8_next(at);
        ++position;
    }
    return 0;
}

// The first byte of the character before `at`, skipping continuation bytes.
inline const char* PreviousChar(const char* at, const char* text)
{
    // The step comes before the test, so at must be beyond text on entry. SearchBackward checks
    // this itself, and F_StringLastPos turns empty texts away.
    do --at;
    while (at > text && utf8_is_continuation(static_cast<uint8_t>(*at)));
    return at;
}

// The position of the last match that begins at or before `at` (character
// position `position`), else 0.
int64_t SearchBackward(const char* text, const char* at, int64_t position, const char* end, const Needle& needle)
{
    // A position of 0 skips the loop, so string_last_pos_ext with start 0 finds nothing, although
    // string_pos_ext treats 0 as 1.
    while (position >= 1) {
        if (MatchesAt(at, end, needle)) return position;
        if (at == text) return 0;
        at = PreviousChar(at, text);
        --position;
    }
    return 0;
}

void Replace(RValue& result, RValue* args, bool all)
{
    const StringArg text = ReadStringArg(args, 0);
    const char* sub = QXGetString(args, 1);
    const Needle needle{sub, strlen(sub)};
    const char* replacement = QXGetString(args, 2);
    const size_t length = StringByteLength(text);
    // An empty needle would match without moving at forward, and replacing all would not end.
    if (needle.length == 0) {
        SetStringResult(result, text.text, length);
        return;
    }
    const size_t replacementLength = strlen(replacement);
    const char* end = text.text + length;
    // Everything before copied has been dealt with. The untouched bytes from there to the next
    // match are appended in one piece.
    const char* copied = text.text;
    TextBuilder out(256);
    for (const char* at = text.text; size_t(end - at) >= needle.length;) {
        if (!MatchesAt(at, end, needle)) {
            at = utf8_next(at);
            continue;
        }
        out.Append(copied, size_t(at - copied));
        out.Append(replacement, replacementLength);
        // The search resumes after the match, so matches do not overlap and inserted text is not
        // searched: replacing "aa" by "b" in "aaa" gives "ba".
        at += needle.length;
        copied = at;
        // A failed builder ignores further appends, so scanning on would be wasted. Finish then
        // leaves the result alone.
        if (!all || out.Failed()) break;
    }
    out.Append(copied, size_t(end - copied));
    out.Finish(result);
}

} // namespace

void F_StringPos(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!StringArgsPresent(argc, 2)) return;
    const char* sub = QXGetString(args, 0);
    const StringArg text = ReadStringArg(args, 1);
    const Needle needle{sub, strlen(sub)};
    const size_t length = StringByteLength(text);
    // An empty needle gives 1, even in an empty text.
    SetReal(&result, double(SearchForward(text.text, 1, text.text + length, needle)));
}

void F_StringPosExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!StringArgsPresent(argc, 3)) return;
    const char* sub = QXGetString(args, 0);
    const StringArg text = ReadStringArg(args, 1);
    const int32_t start = QXGetInt32(args, 2);
    const Needle needle{sub, strlen(sub)};
    const size_t length = StringByteLength(text);
    if (length < needle.length || start < 0) {
        SetReal(&result, 0);
        return;
    }
    int64_t stepped = 0;
    // stepped + 1 is the position actually reached, which is less than start if the text ends
    // early. For "an" in "banana" from 3, the search begins at the first "n" and gives 4.
    const char* at = start <= 1 ? text.text : StringSkipChars(text, int64_t(start) - 1, &stepped);
    SetReal(&result, double(SearchForward(at, stepped + 1, text.text + length, needle)));
}

void F_StringLastPos(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!StringArgsPresent(argc, 2)) return;
    const char* sub = QXGetString(args, 0);
    const StringArg text = ReadStringArg(args, 1);
    const Needle needle{sub, strlen(sub)};
    const size_t length = StringByteLength(text);
    // An empty text has no last character for PreviousChar to find, so even an empty needle gives
    // 0 here.
    if (length < needle.length || length == 0) {
        SetReal(&result, 0);
        return;
    }
    const char* end = text.text + length;
    const char* last = PreviousChar(end, text.text);
    // The character count is the position of the last character, so the two start in step: for
    // "an" in "banana" the search goes 6, 5, 4 and gives 4.
    SetReal(&result, double(SearchBackward(text.text, last, StringCharLength(text), end, needle)));
}

void F_StringLastPosExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!StringArgsPresent(argc, 3)) return;
    const char* sub = QXGetString(args, 0);
    const StringArg text = ReadStringArg(args, 1);
    const int32_t start = QXGetInt32(args, 2);
    const Needle needle{sub, strlen(sub)};
    const size_t length = StringByteLength(text);
    if (length < needle.length || start < 0) {
        SetReal(&result, 0);
        return;
    }
    const char* end = text.text + length;
    const char* at = text.text;
    // Only the beginning of a match is limited by start: "an" in "banana" from 2 gives 2, though
    // the match reaches position 3. From 20, the search starts at the terminating zero as position
    // 7 and walks back to 4.
    int64_t position = start;
    if (start > 1) {
        int64_t stepped;
        at = StringSkipChars(text, int64_t(start) - 1, &stepped);
        // The end came first: search from the terminating zero.
        if (stepped < int64_t(start) - 1) position = int64_t(StringCharLength(text)) + 1;
    }
    SetReal(&result, double(SearchBackward(text.text, at, position, end, needle)));
}

void F_StringReplace(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!StringArgsPresent(argc, 3)) return;
    Replace(result, args, false);
}

void F_StringReplaceAll(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!StringArgsPresent(argc, 3)) return;
    Replace(result, args, true);
}

void F_StringCount(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!StringArgsPresent(argc, 2)) return;
    const char* sub = QXGetString(args, 0);
    const StringArg text = ReadStringArg(args, 1);
    const Needle needle{sub, strlen(sub)};
    const char* end = text.text + StringByteLength(text);
    // "aa" is counted twice in "aaa", where F_StringReplaceAll would replace it once. An empty
    // needle counts each character, so "abc" gives 3, and the test for the terminating zero ends
    // the loop.
    int64_t count = 0;
    // Every character is a candidate, so matches may overlap.
    for (const char* at = text.text; *at && size_t(end - at) >= needle.length; at = utf8_next(at))
        count += MatchesAt(at, end, needle);
    SetReal(&result, double(count));
}
