// string_foreach: calls a function once per character of a run of a
// string's characters, forwards or backwards.
#include "lib/StringHandlers.h"

#include <cmath>
#include <vector>

#include "core/Error.h"
#include "core/RValue.h"
#include "core/Utf8.h"
#include "lib/StringPositions.h"
#include "lib/StringResults.h"
#include "vm/ArgumentReaders.h"
#include "vm/Calls.h"

namespace {

// Calls method with (the character at `at` as a new string, position).
void Visit(CInstance* self, CInstance* other, RValue* method, const char* at, int64_t position)
{
    RValue character, number, returned;
    // SetStringResult releases what its target holds before storing, so character has to be a
    // valid value before that call.
    SetUndefined(&character);
    SetUndefined(&returned);
    SetStringResult(character, at, size_t(utf8_next(at) - at));
    SetReal(&number, double(position));
    RValue* arguments[2] = {&character, &number};
    // The character string and whatever the method returned are released on both paths, so an
    // exception from the method doesn't leak them.
    try {
        QXQBL_CallMethod(reinterpret_cast<QXObjectBase*>(self), reinterpret_cast<QXObjectBase*>(other), &returned, 2,
                         method, arguments);
    } catch (...) {
        RELEASE_RValue(&character);
        RELEASE_RValue(&returned);
        throw;
    }
    RELEASE_RValue(&character);
    RELEASE_RValue(&returned);
}

} // namespace

void F_StringForeach(RValue&, CInstance* self, CInstance* other, int argc, RValue* args)
{
    if (!StringArgsPresent(argc, 2)) return;
    const StringArg text = ReadStringArg(args, 0);
    RValue* method = QXGetMethod(args, 1, self, other);
    if (!method) return;
    const int64_t n = StringCharLength(text);
    const double position = argc >= 3 ? QXGetReal(args, 2) : 1.0;
    const double length = argc >= 4 ? QXGetReal(args, 3) : double(n);
    double t = position > 0 ? position - 1 : position;
    // NaN would pass both comparisons below and then reach the integer conversion, so it is read
    // as the first character.
    if (std::isnan(t)) t = 0;
    // With n = 5, position 2 gives t = 1 and start 1, while position -1 stays -1 and gives start
    // 4. An empty text ends here for every position.
    if (t < double(-n) || t >= double(n)) {
        QXWarning("string_foreach :: index is not within the string bounds.\n");
        return;
    }
    const int64_t start = int64_t(t >= 0 ? std::fmin(t, double(n - 1)) : std::fmax(t + double(n), 0.0));
    const bool forward = length >= 0;
    // Clipping happens before the cast, so a huge or infinite length becomes the number of
    // characters left in that direction.
    const int64_t count =
        int64_t(std::fmin(std::fabs(length), forward ? double(n - start) : double(start + 1)));
    if (count <= 0) return;

    int64_t stepped;
    if (forward) {
        const char* at = StringSkipChars(text, start, &stepped);
        for (int64_t k = 0; k < count && *at; ++k, at = utf8_next(at)) Visit(self, other, method, at, start + 1 + k);
        return;
    }
    // Backwards: the run's character starts are found going forwards first.
    const int64_t first = start - count + 1;
    // UTF-8 characters vary in width, hence the list of starts. With n = 5, position -1 and length
    // -3, start is 4 and first is 2, and the method sees positions 5, 4 and 3.
    std::vector<const char*> starts;
    starts.reserve(size_t(count));
    const char* at = StringSkipChars(text, first, &stepped);
    for (int64_t k = 0; k < count && *at && stepped == first; ++k, at = utf8_next(at)) starts.push_back(at);
    for (size_t k = starts.size(); k-- > 0;) Visit(self, other, method, starts[k], first + 1 + int64_t(k));
}
