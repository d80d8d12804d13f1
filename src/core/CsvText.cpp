/*
 * Splits comma-separated text into rows of fields in a single pass. Each turn of the outer loop
 * reads one line, and skipBreaks then moves past the run of line breaks, so every turn starts on a
 * character that belongs to a row. The quoted flag decides whether commas and breaks separate or
 * are kept.
 */
#include "core/CsvText.h"

namespace {

bool LineBreak(char c) { return c == '\r' || c == '\n'; }

} // namespace

CsvRows CsvRead(const char* text, size_t length)
{
    CsvRows out;
    size_t pos = 0;
    if (length >= 3 && static_cast<unsigned char>(text[0]) == 0xEF && static_cast<unsigned char>(text[1]) == 0xBB &&
        static_cast<unsigned char>(text[2]) == 0xBF)
        pos = 3;
    auto more = [&] { return pos < length && text[pos] != '\0'; };
    auto skipBreaks = [&] {
        while (more() && LineBreak(text[pos])) ++pos;
    };

    skipBreaks();
    while (more()) {
        std::vector<std::string> row;
        std::string field;
        bool quoted = false;
        for (; more(); ++pos) {
            char c = text[pos];
            if (quoted) {
                if (c != '"') {
                    field += c;
                } else if (pos + 1 < length && text[pos + 1] == '"') {
                    // A doubled quote adds one and skips its partner: "a""b" in quotes reads as
                    // a"b.
                    field += '"';
                    ++pos;
                } else {
                    quoted = false;
                }
            } else if (c == '"') {
                quoted = true;
            } else if (c == ',') {
                row.push_back(std::move(field));
                field.clear();
            } else if (LineBreak(c)) {
                break;
            } else {
                field += c;
            }
        }
        // The last field has no comma after it, so it is added here; "a," gives two fields, the
        // second empty.
        row.push_back(std::move(field));
        out.rows.push_back(std::move(row));
        skipBreaks();
    }
    if (!out.rows.empty()) out.columns = static_cast<int32_t>(out.rows.front().size());
    return out;
}
