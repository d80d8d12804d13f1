#include "data/ZipReader.h"

#include <strings.h>
#include <zip.h>

#include <algorithm>
#include <cstring>

#include "core/Console.h"

ZipReader::ZipReader(const void* bytes, size_t length)
{
    zip_error_t error;
    zip_error_init(&error);
    m_source = zip_source_buffer_create(bytes, length, 0, &error);
    if (m_source) {
        m_archive = zip_open_from_source(m_source, ZIP_RDONLY, &error);
        // On failure the source is still ours to free.
        if (!m_archive) {
            zip_source_free(m_source);
            m_source = nullptr;
        }
    }
    zip_error_fini(&error);
}

ZipReader::~ZipReader()
{
    // Closing the archive frees its source.
    if (m_archive) zip_discard(m_archive);
}

int64_t ZipReader::Count() const { return m_archive ? zip_get_num_entries(m_archive, 0) : 0; }

const char* ZipReader::Name(int64_t index) const { return zip_get_name(m_archive, zip_uint64_t(index), 0); }

bool ZipReader::Size(int64_t index, uint64_t* size) const
{
    zip_stat_t info;
    zip_stat_init(&info);
    if (zip_stat_index(m_archive, zip_uint64_t(index), 0, &info) != 0 || !(info.valid & ZIP_STAT_SIZE)) return false;
    *size = info.size;
    return true;
}

bool ZipReader::Read(int64_t index, uint64_t size, std::vector<uint8_t>& out) const
{
    out.clear();
    zip_file_t* file = zip_fopen_index(m_archive, zip_uint64_t(index), 0);
    if (!file) return false;
    // The bytes grow as they arrive: a few damaged bytes can claim an entry
    // of hundreds of megabytes, which would be taken and cleared before the
    // data is found short.
    uint64_t done = 0;
    while (done < size) {
        const uint64_t step = std::min<uint64_t>(size - done, std::max<uint64_t>(done, uint64_t(64) << 10));
        out.resize(done + step);
        const zip_int64_t got = zip_fread(file, out.data() + done, step);
        if (got <= 0) break;
        done += uint64_t(got);
    }
    out.resize(done);
    zip_fclose(file);
    if (done < size) {
        DebugConsoleOutput("read underflow detected\n");
        return false;
    }
    return true;
}

bool isValidPath(const char* base, const char* full)
{
    const size_t n = strlen(base);
    if (strlen(full) <= n) return false;
    if (full[n] != '/' && full[n] != '\\') return false;
    if (strncasecmp(full, base, n) != 0) return false;
    const char* segment = full + n + 1;
    // An entry named from the root.
    if (*segment == '/' || *segment == '\\') return false;
    for (;;) {
        const size_t length = strcspn(segment, "/\\");
        if (length == 2 && segment[0] == '.' && segment[1] == '.') return false;
        if (!segment[length]) return true;
        segment += length + 1;
    }
}
