#include "lib/StringTemplates.h"

#include <cstdint>
#include <cstring>

#include "core/Utf8.h"
#include "lib/StringResults.h"

namespace {

// Whether the text at p is the placeholder "{i}" (i in decimal without
// leading zeros) of some i below count; *index and *after tell which and
// where it ends.
bool Placeholder(const char* p, int count, int* index, const char** after)
{
    const char* q = p + 1;
    if (*q < '0' || *q > '9') return false;
    if (*q == '0' && q[1] >= '0' && q[1] <= '9') return false;
    int64_t value = 0;
    int digits = 0;
    for (; *q >= '0' && *q <= '9'; ++q) {
        if (++digits > 10) return false;
        value = value * 10 + (*q - '0');
    }
    if (*q != '}' || value >= count) return false;
    *index = int(value);
    *after = q + 1;
    return true;
}

} // namespace

bool StringExpandPlaceholders(RValue& result, const char* templateText, const char* const* texts, int count,
                              bool escapes)
{
    if (!templateText) templateText = "";
    if (count <= 0) {
        SetStringResult(result, templateText, strlen(templateText));
        return true;
    }
    TextBuilder out(128);
    const char* copied = templateText;
    const char* p = templateText;
    while (*p) {
        if (*p == '{') {
            int index;
            const char* after;
            if (Placeholder(p, count, &index, &after)) {
                out.Append(copied, size_t(p - copied));
                out.Append(texts[index], strlen(texts[index]));
                p = copied = after;
                continue;
            }
        }
        if (escapes && (*p == '{' || *p == '}') && p[1] == *p) {
            out.Append(copied, size_t(p - copied));
            out.Append(*p);
            p = copied = p + 2;
            continue;
        }
        // On one character, then on to the next brace.
        p = utf8_next(p);
        while (*p && *p != '{' && *p != '}') p = utf8_next(p);
    }
    out.Append(copied, size_t(p - copied));
    if (out.Failed()) return false;
    out.Finish(result);
    return true;
}
