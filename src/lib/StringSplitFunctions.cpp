// Splitting a string into an array of pieces, and joining and concatenating
// the texts of values or of a run of array elements.
#include "lib/StringHandlers.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/Array.h"
#include "core/Error.h"
#include "core/RValue.h"
#include "core/Utf8.h"
#include "lib/StringArrayTexts.h"
#include "lib/StringPositions.h"
#include "lib/StringResults.h"
#include "vm/ArgumentReaders.h"

namespace {

void MakeArray(RValue& result)
{
    RELEASE_RValue(&result);
    result.pRefArray = ARRAY_RefAlloc();
    result.flags = 0;
    result.kind = VALUE_ARRAY;
}

// A new array of the pieces as strings, the last written first so that the
// storage is sized once.
void ArrayOfPieces(RValue& result, const std::vector<Piece>& pieces)
{
    MakeArray(result);
    for (size_t i = pieces.size(); i-- > 0;) {
        RValue element;
        SetUndefined(&element);
        SetStringResult(element, pieces[i].text, pieces[i].length);
        SET_RValue_Array(&result, &element, nullptr, int32_t(i));
        RELEASE_RValue(&element);
    }
}

// A new array whose only element is the value itself.
void ArrayOfValue(RValue& result, RValue* value)
{
    MakeArray(result);
    SET_RValue_Array(&result, value, nullptr, 0);
}

struct SplitOptions {
    bool removeEmpty = false;
    double maxSplits = 2147483647.0;
};

SplitOptions ReadSplitOptions(int argc, RValue* args)
{
    SplitOptions o;
    if (argc >= 3) o.removeEmpty = QXGetBool(args, 2);
    if (argc >= 4) o.maxSplits = QXGetReal(args, 3);
    return o;
}

// Cuts the text at every match of one of the delimiters (tried in order at
// each character; the first that matches wins) until maxSplits cuts are made
// or no delimiter fits in the rest.
void Split(RValue& result, const char* text, size_t length, const std::vector<Piece>& delimiters, const SplitOptions& o)
{
    size_t shortest = SIZE_MAX;
    for (const Piece& d : delimiters) shortest = d.length < shortest ? d.length : shortest;
    std::vector<Piece> pieces;
    const char* end = text + length;
    const char* piece = text;
    const char* p = text;
    double splits = 0;
    auto add = [&](const char* from, const char* to) {
        if (to > from || !o.removeEmpty) pieces.push_back({from, size_t(to - from)});
    };
    while (!(splits >= o.maxSplits) && size_t(end - p) >= shortest) {
        const Piece* match = nullptr;
        for (const Piece& d : delimiters)
            if (size_t(end - p) >= d.length && memcmp(p, d.text, d.length) == 0) {
                match = &d;
                break;
            }
        if (!match) {
            p = utf8_next(p);
            continue;
        }
        add(piece, p);
        splits += 1;
        p += match->length;
        piece = p;
    }
    add(piece, end);
    ArrayOfPieces(result, pieces);
}

// The run of array elements an offset and a length select: offset 0 is the
// first element and negative offsets count from the end; a negative length
// walks toward the front.
struct Run {
    int64_t start = 0;
    int64_t count = 0;
    int64_t step = 1;
};

// False (after the warning) when the offset lies outside the array.
bool SelectRun(int64_t n, double offset, double length, const char* warning, Run* run)
{
    if (offset != 0 && !std::isnan(offset) && (offset < double(-n) || offset >= double(n))) {
        QXWarning("%s", warning);
        return false;
    }
    if (n == 0) return true;
    const double start = std::isnan(offset) ? 0 : offset >= 0 ? std::fmin(offset, double(n - 1))
                                                              : std::fmax(offset + double(n), 0.0);
    run->start = int64_t(start);
    if (length >= 0) {
        run->count = int64_t(std::fmin(length, double(n - run->start)));
        run->step = 1;
    } else {
        // A NaN length walks backwards over everything before the start.
        run->count = int64_t(std::fmin(-length, double(run->start + 1)));
        run->step = -1;
    }
    return true;
}

// The texts joined by the separator, in one block sized up front.
void JoinPieces(RValue& result, const Piece* texts, size_t count, const char* separator)
{
    const size_t separatorLength = strlen(separator);
    size_t total = count ? separatorLength * (count - 1) : 0;
    for (size_t i = 0; i < count; ++i) total += texts[i].length;
    if (total > kMaxStringBytes) {
        ReportStringTooLong();
        return;
    }
    char* out = AllocText(total + 1);
    char* o = out;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) {
            memcpy(o, separator, separatorLength);
            o += separatorLength;
        }
        memcpy(o, texts[i].text, texts[i].length);
        o += texts[i].length;
    }
    AdoptStringResult(result, out, total);
}

// Room for the text of any whole number: a sign and 19 digits.
constexpr size_t kWholeNumberText = 24;

// The text of a string or whole-number argument as the string reader gives
// it, without the reader's temporary copy; false for anything else.
bool DirectText(const RValue& value, char* buffer, Piece& piece)
{
    int64_t whole;
    switch (value.Kind()) {
    case VALUE_STRING: {
        const char* text = value.pRefString && value.pRefString->m_thing ? value.pRefString->m_thing : "";
        piece = {text, strlen(text)};
        return true;
    }
    case VALUE_REAL:
        // Whole numbers within 64 bits print as integers; others as fixed
        // point, left to the reader.
        if (!(value.val >= -9223372036854775808.0 && value.val < 9223372036854775808.0)) return false;
        whole = int64_t(value.val);
        if (double(whole) != value.val) return false;
        break;
    case VALUE_INT32: whole = value.v32; break;
    case VALUE_INT64: whole = value.v64; break;
    case VALUE_BOOL: whole = value.val == 0.0 ? 0 : 1; break;
    default: return false;
    }
    const std::to_chars_result end = std::to_chars(buffer, buffer + kWholeNumberText, whole);
    piece = {buffer, size_t(end.ptr - buffer)};
    return true;
}

// The texts of args[first] onwards joined by the separator.
void JoinTexts(RValue& result, int argc, RValue* args, int first, const char* separator)
{
    constexpr int kOnStack = 16;
    Piece onStack[kOnStack] = {};
    char numbers[kOnStack][kWholeNumberText];
    std::vector<Piece> onHeap;
    const int count = argc - first;
    Piece* texts = onStack;
    if (count > kOnStack) {
        onHeap.resize(size_t(count));
        texts = onHeap.data();
    }
    for (int i = 0; i < count; ++i) {
        if (i < kOnStack && DirectText(args[first + i], numbers[i], texts[i])) continue;
        const char* text = QXGetString(args, first + i);
        texts[i] = {text, strlen(text)};
    }
    JoinPieces(result, texts, size_t(count), separator);
}

// The texts of the run's elements joined by the separator.
void JoinRun(RValue& result, RefDynamicArrayOfRValue* array, const Run& run, const char* separator)
{
    const ArrayElementTexts elements(array, run.start, run.count, run.step);
    std::vector<Piece> texts(elements.Size());
    for (size_t k = 0; k < texts.size(); ++k) texts[k] = {elements.Text(k), strlen(elements.Text(k))};
    JoinPieces(result, texts.data(), texts.size(), separator);
}

void JoinExt(RValue& result, RValue* array, int argc, RValue* args, int offsetIndex, const char* separator,
             const char* warning)
{
    RefDynamicArrayOfRValue* record = array->pRefArray;
    const int64_t n = record ? Array_GetLength(record) : 0;
    const double offset = argc > offsetIndex ? QXGetReal(args, offsetIndex) : 0;
    const double length = argc > offsetIndex + 1 ? QXGetReal(args, offsetIndex + 1) : double(n);
    Run run;
    if (!SelectRun(n, offset, length, warning, &run)) return;
    if (run.count <= 0) {
        SetStringResult(result, "", 0);
        return;
    }
    JoinRun(result, record, run, separator);
}

} // namespace

void F_StringSplit(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!StringArgsPresent(argc, 2)) return;
    const StringArg text = ReadStringArg(args, 0);
    const char* delimiter = QXGetString(args, 1);
    const SplitOptions o = ReadSplitOptions(argc, args);
    const size_t delimiterLength = strlen(delimiter);
    if (o.maxSplits <= 0 || delimiterLength == 0) {
        ArrayOfValue(result, &args[0]);
        return;
    }
    Split(result, text.text, StringByteLength(text), {{delimiter, delimiterLength}}, o);
}

void F_StringSplitExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 2 || args[1].Kind() != VALUE_ARRAY) {
        QXError("string_split_ext :: argument 1 is not an array");
        return;
    }
    const StringArg text = ReadStringArg(args, 0);
    const SplitOptions o = ReadSplitOptions(argc, args);
    if (o.maxSplits <= 0) {
        ArrayOfValue(result, &args[0]);
        return;
    }
    // Empty delimiters are never tried.
    const ArrayElementTexts elements(args[1].pRefArray);
    std::vector<Piece> delimiters;
    for (size_t i = 0; i < elements.Size(); ++i)
        if (*elements.Text(i)) delimiters.push_back({elements.Text(i), strlen(elements.Text(i))});
    Split(result, text.text, StringByteLength(text), delimiters, o);
}

void F_StringJoin(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 2) {
        SetStringResult(result, "", 0);
        return;
    }
    JoinTexts(result, argc, args, 1, QXGetString(args, 0));
}

void F_StringJoinExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 2) {
        SetStringResult(result, "", 0);
        return;
    }
    if (args[1].Kind() != VALUE_ARRAY) {
        QXError("string_join_ext :: argument 1 is not an array");
        return;
    }
    const char* separator = QXGetString(args, 0);
    JoinExt(result, &args[1], argc, args, 2, separator, "string_join_ext :: index is not within the array bounds.\n");
}

void F_StringConcat(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1) {
        QXError("string_concat :: needs at least 1 argument to operate on");
        return;
    }
    if (argc == 1 && args[0].Kind() == VALUE_STRING) {
        ShareValueResult(result, args[0]);
        return;
    }
    JoinTexts(result, argc, args, 0, "");
}

void F_StringConcatExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1 || args[0].Kind() != VALUE_ARRAY) {
        QXError("string_concat_ext :: argument 0 is not an array");
        return;
    }
    JoinExt(result, &args[0], argc, args, 1, "", "string_concat_ext :: index is not within the array bounds.\n");
}
