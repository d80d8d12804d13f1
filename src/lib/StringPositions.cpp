#include "lib/StringPositions.h"

#include <cstring>
#include <vector>

#include "core/Error.h"
#include "core/RValue.h"
#include "core/RefString.h"
#include "core/Utf8.h"
#include "vm/ArgumentReaders.h"
#include "vm/VM.h"

namespace {

// Below these sizes a direct walk is as cheap as the bookkeeping.
constexpr int64_t kRememberFromChars = 256;
constexpr uint32_t kRememberFromBytes = 256;
constexpr int64_t kMarkEvery = 64;
constexpr int kEntries = 4;

// One remembered string. It holds a reference on the record, so neither the
// record nor its text can be freed (and their addresses reused) meanwhile.
struct Entry {
    RefString* record = nullptr;
    const char* text = nullptr;
    size_t byteLength = 0;
    size_t asciiEnd = 0;     // bytes [0, asciiEnd) are all below 0x80
    int32_t charLength = -1; // utf8_strlen, once asked for
    int64_t endChars = -1;   // characters before the terminating zero, once stepped to
    // marks[j]: byte offset of character asciiEnd + j * kMarkEvery, as far as
    // the text has been walked.
    std::vector<uint32_t> marks;
    int64_t lastChar = 0;
    size_t lastByte = 0;
    uint64_t lastUse = 0;

    const char* Skip(int64_t k, int64_t* stepped);
};

Entry g_entries[kEntries];
uint64_t g_useClock = 0;

size_t AsciiPrefix(const char* text, size_t length)
{
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t w;
        memcpy(&w, text + i, 8);
        if (w & kHigh) break;
    }
    while (i < length && static_cast<uint8_t>(text[i]) < 0x80) ++i;
    return i;
}

const char* Entry::Skip(int64_t k, int64_t* stepped)
{
    if (k <= int64_t(asciiEnd)) {
        *stepped = k;
        return text + k;
    }
    if (endChars >= 0 && k >= endChars) {
        *stepped = endChars;
        return text + byteLength;
    }
    // The nearest known point at or before k: a mark, or the last lookup.
    const int64_t beyond = k - int64_t(asciiEnd);
    int64_t j = beyond / kMarkEvery;
    if (j >= int64_t(marks.size())) j = int64_t(marks.size()) - 1;
    int64_t c = int64_t(asciiEnd) + j * kMarkEvery;
    size_t b = marks[size_t(j)];
    if (lastChar <= k && lastChar > c) {
        c = lastChar;
        b = lastByte;
    }
    const char* p = text + b;
    while (c < k && *p) {
        p = utf8_next(p);
        ++c;
        const int64_t past = c - int64_t(asciiEnd);
        if (past % kMarkEvery == 0 && past / kMarkEvery == int64_t(marks.size()))
            marks.push_back(uint32_t(p - text));
    }
    if (!*p) endChars = c;
    lastChar = c;
    lastByte = size_t(p - text);
    *stepped = c;
    return p;
}

void Forget(Entry& e)
{
    if (e.record) RefString_Release(e.record);
    e.record = nullptr;
    e.text = nullptr;
    e.marks.clear();
}

bool Rememberable(const StringArg& arg) { return arg.record && arg.record->m_thing == arg.text; }

Entry* Find(const StringArg& arg)
{
    for (Entry& e : g_entries)
        if (e.record == arg.record && e.text == arg.text && e.record) {
            e.lastUse = ++g_useClock;
            return &e;
        }
    return nullptr;
}

Entry* Remember(const StringArg& arg)
{
    Entry* slot = &g_entries[0];
    for (Entry& e : g_entries) {
        if (!e.record) {
            slot = &e;
            break;
        }
        if (e.lastUse < slot->lastUse) slot = &e;
    }
    Forget(*slot);
    Entry& e = *slot;
    ++arg.record->m_refCount;
    e.record = arg.record;
    e.text = arg.text;
    e.byteLength = strlen(arg.text);
    e.asciiEnd = AsciiPrefix(arg.text, e.byteLength);
    e.charLength = -1;
    e.endChars = e.asciiEnd == e.byteLength ? int64_t(e.byteLength) : -1;
    e.marks.push_back(uint32_t(e.asciiEnd));
    e.lastChar = 0;
    e.lastByte = 0;
    e.lastUse = ++g_useClock;
    return &e;
}

// The entry for a string worth remembering, or null.
Entry* EntryFor(const StringArg& arg, bool worthIt)
{
    if (!Rememberable(arg)) return nullptr;
    if (Entry* e = Find(arg)) return e;
    return worthIt ? Remember(arg) : nullptr;
}

bool LongRecord(const StringArg& arg) { return RefString_Length(arg.record) >= kRememberFromBytes; }

} // namespace

StringArg ReadStringArg(RValue* args, int index)
{
    const char* text = QXGetString(args, index);
    RefString* record = args[index].Kind() == VALUE_STRING ? args[index].pRefString : nullptr;
    return {text, record};
}

bool StringArgsPresent(int argc, int need)
{
    if (argc >= need) return true;
    QXError("%s :: takes %d arguments", GetFunctionName(pFunction), need);
    return false;
}

const char* StringSkipChars(const StringArg& arg, int64_t count, int64_t* stepped)
{
    if (count <= 0) {
        *stepped = 0;
        return arg.text;
    }
    if (Entry* e = EntryFor(arg, count >= kRememberFromChars)) return e->Skip(count, stepped);
    return utf8_skip(arg.text, count, stepped);
}

size_t StringByteLength(const StringArg& arg)
{
    if (Entry* e = EntryFor(arg, Rememberable(arg) && LongRecord(arg))) return e->byteLength;
    return strlen(arg.text);
}

int32_t StringCharLength(const StringArg& arg)
{
    if (Entry* e = EntryFor(arg, Rememberable(arg) && LongRecord(arg))) {
        // The ASCII prefix counts one character a byte.
        if (e->charLength < 0)
            e->charLength = int32_t(e->asciiEnd) + utf8_count_chars(e->text + e->asciiEnd, e->byteLength - e->asciiEnd);
        return e->charLength;
    }
    return utf8_strlen(arg.text);
}

void StringPositions_Clear()
{
    for (Entry& e : g_entries) {
        Forget(e);
        e.lastUse = 0;
    }
}
