#include "data/bindings/LoadCsv.h"

#include <cstdio>
#include <string>

#include "core/CsvText.h"
#include "core/FileAreaAccess.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "data/DsGrid.h"
#include "data/DsTable.h"
#include "vm/StringResult.h"

namespace {

// The whole file; false when it is in neither area or does not read. A
// save-area file that exists but does not open is not looked for in the
// bundle: the save area's copy is the game's own.
bool ReadGameFile(const char* name, std::string* bytes)
{
    bool inSaveArea = false;
    if (FILE* file = FileArea_OpenSaveFile(name, &inSaveArea)) {
        char block[4096];
        size_t got;
        while ((got = fread(block, 1, sizeof block, file)) > 0) bytes->append(block, got);
        const bool ok = !ferror(file);
        fclose(file);
        return ok;
    }
    if (inSaveArea) return false;
    uint32_t length = 0;
    char* data = FileArea_ReadBundleFile(name, &length);
    if (!data) return false;
    bytes->assign(data, length);
    MemoryManager::Free(data);
    return true;
}

} // namespace

int32_t LoadCSV(const char* name)
{
    std::string bytes;
    if (!name || !ReadGameFile(name, &bytes)) return -1;
    const CsvRows csv = CsvRead(bytes.data(), bytes.size());
    if (csv.rows.empty() || csv.rows.size() > size_t(INT32_MAX)) return -1;
    const auto height = int32_t(csv.rows.size());
    const int32_t index = DsGridCreate(csv.columns, height);
    CDS_Grid* grid = DsAt<CDS_Grid>(DS_CLASS_GRID, index);
    if (!grid) return -1;
    RValue text;
    SetUndefined(&text);
    for (int32_t y = 0; y < height; ++y) {
        const std::vector<std::string>& fields = csv.rows[size_t(y)];
        for (int32_t x = 0; x < csv.columns && size_t(x) < fields.size(); ++x) {
            QXCreateString(&text, fields[size_t(x)].c_str());
            grid->SetCell(x, y, &text);
        }
    }
    RELEASE_RValue(&text);
    return index;
}
