// The comma-separated text that load_csv reads into a grid.
//
// A double quote outside a quoted section opens one anywhere in a field;
// inside, two double quotes stand for one and a single one closes it.
// Commas, CR and LF inside a quoted section are ordinary characters. Outside,
// a run of CR and LF of any mix ends a line and makes no empty lines; a last
// line without a break still counts. A field ends at a comma; the quotes are
// dropped and everything else, spaces included, stays. A leading UTF-8
// byte-order mark is skipped, and a zero byte ends the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct CsvRows {
    std::vector<std::vector<std::string>> rows;
    // The grid's width: the number of fields of the first line.
    int32_t columns = 0;
};

// No rows (and 0 columns) for text that holds no line.
CsvRows CsvRead(const char* text, size_t length);
