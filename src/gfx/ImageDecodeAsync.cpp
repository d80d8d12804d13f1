// Decodes queued on the job manager: each runs on a worker thread and hands
// its pixels to the caller's callback there.
#include "core/JobManager.h"
#include "gfx/ImageDecode.h"

namespace {

bool Queue(JobFunc func, const void* data, uint32_t length, ImageDecodeCallback callback, uint64_t user,
           int32_t token, bool scale)
{
    if (!data || length == 0 || !callback || !g_pJobManager) return false;
    auto* job = new SImageDecodeJob{data, length, scale, callback, user};
    const int64_t id =
        g_pJobManager->AddNewJob(func, nullptr, reinterpret_cast<int64_t>(job), token, nullptr, 0, false);
    if (id == -1) {
        delete job;
        return false;
    }
    return true;
}

using Reader = uint32_t* (*)(const void*, uint32_t, int*, int*, bool);

// Only the PNG path scales; the others decode at the stored size.
void Decode(int64_t argument, Reader read)
{
    auto* job = reinterpret_cast<SImageDecodeJob*>(argument);
    int width = -1, height = -1;
    uint32_t* pixels = read(job->data, job->length, &width, &height, false);
    if (!pixels) width = height = -1;
    job->callback(pixels, width, height, job->user);
    delete job;
}

uint32_t* ReadGIFFilled(const void* data, uint32_t length, int* width, int* height, bool scale)
{
    return ReadGIFFile(data, length, width, height, scale, true);
}

} // namespace

void ReadQOIFileAsyncThreadFunc(int64_t job) { Decode(job, ReadQOIFFile); }
void ReadJPEGFileAsyncThreadFunc(int64_t job) { Decode(job, ReadJPEGFile); }
void ReadGIFFileAsyncThreadFunc(int64_t job) { Decode(job, ReadGIFFilled); }

bool ReadPNGFileAsync(const void* data, uint32_t length, ImageDecodeCallback callback, uint64_t user, int32_t token,
                      bool scale)
{
    return Queue(ReadPNGFileAsyncThreadFunc, data, length, callback, user, token, scale);
}

bool ReadQOIFFileAsync(const void* data, uint32_t length, ImageDecodeCallback callback, uint64_t user, int32_t token,
                       bool scale)
{
    return Queue(ReadQOIFileAsyncThreadFunc, data, length, callback, user, token, scale);
}

bool ReadJPEGFileAsync(const void* data, uint32_t length, ImageDecodeCallback callback, uint64_t user, int32_t token,
                       bool scale)
{
    return Queue(ReadJPEGFileAsyncThreadFunc, data, length, callback, user, token, scale);
}

bool ReadGIFFileAsync(const void* data, uint32_t length, ImageDecodeCallback callback, uint64_t user, int32_t token,
                      bool scale)
{
    return Queue(ReadGIFFileAsyncThreadFunc, data, length, callback, user, token, scale);
}
