// The zip archive object that game code builds (object kind 28): entries of
// (name in the archive, source file) and the save that loads every source
// asynchronously, compresses them on a job worker, writes the archive with
// an asynchronous save and raises exactly one event 72 {"id", "status"}.
// While a save runs the object sits in the global object set.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "core/ObjectBase.h"

class CZipArchive : public QXObjectBase {
public:
    struct Entry {
        std::string name;
        std::string source;
        int32_t extra = 0;
        int32_t buffer = -1;
        std::vector<uint8_t> bytes;  // the loaded source, the worker's copy
    };

    explicit CZipArchive(int32_t level);
    ~CZipArchive() override;
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCContext* context) override;

    // The save's id (the first source load's), or -1 when no load started
    // (nothing saved, no event).
    int32_t Save(const char* output);
    bool IsSaving() const { return m_saving.load(); }

    int32_t m_id = -1;
    int32_t m_level;
    std::atomic<int32_t> m_pending{0};
    std::atomic<bool> m_saving{false};
    std::string m_outputPath;
    int32_t m_archiveBuffer = -1;
    std::atomic<int32_t> m_status{0};
    std::vector<Entry> m_entries;
    // The finished archive, made by the worker for the main thread to save.
    std::vector<uint8_t> m_archiveBytes;
};
