// Decodes queued on the job manager: each runs on a worker thread and hands
// its pixels to the caller's callback there.
#include "core/JobManager.h"
#include "gfx/ImageDecode.h"

namespace {

// Wraps the request in a heap job whose address travels as the job function's integer argument.
// Once the job is accepted, the job function owns it and deletes it.
bool Queue(JobFunc func, const void* data, uint32_t length, ImageDecodeCallback callback, uint64_t user,
           int32_t token, bool scale)
{
    if (!data || length == 0 || !callback || !g_pJobManager) return false;
    auto* job = new SImageDecodeJob{data, length, scale, callback, user};
    const int64_t id =
        g_pJobManager->AddNewJob(func, nullptr, reinterpret_cast<int64_t>(job), token, nullptr, 0, false);
    // A refused job will never run, so nothing else would delete it. The callback is not called in
    // this case; the caller learns of it from the false result.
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
    // Puts both sizes back to -1 on failure, whatever the reader may have written to them.
    if (!pixels) width = height = -1;
    job->callback(pixels, width, height, job->user);
    // Deleted last, because the callback's arguments are read from the job.
    delete job;
}

// Gives the GIF reader the five-parameter shape of Reader, with the filling of transparent pixels
// always on.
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

// Runs a job function directly instead of queueing it, so the job manager is not needed. On any
// failure both sizes stay at -1.
uint32_t* DecodeImageOnThisThread(ImageFileFormat kind, const void* data, uint32_t length, int& width, int& height)
{
    width = height = -1;
    JobFunc func = kind == ImageFileFormat::PNG    ? ReadPNGFileAsyncThreadFunc
                   : kind == ImageFileFormat::QOIF ? ReadQOIFileAsyncThreadFunc
                   : kind == ImageFileFormat::GIF  ? ReadGIFFileAsyncThreadFunc
                   : kind == ImageFileFormat::JPEG ? ReadJPEGFileAsyncThreadFunc
                                                   : nullptr;
    if (!func || !data || length == 0) return nullptr;
    // Can live on this stack frame because the job function calls the callback before it returns.
    struct Result {
        void* pixels = nullptr;
        int width = -1, height = -1;
    } result;
    // Captures nothing, as a plain function pointer requires; the address of the result comes in
    // through the user value instead.
    ImageDecodeCallback keep = [](void* pixels, int w, int h, uint64_t user) {
        auto* out = reinterpret_cast<Result*>(user);
        out->pixels = pixels, out->width = w, out->height = h;
    };
    // The job must come from new, since the job function deletes it.
    func(reinterpret_cast<int64_t>(new SImageDecodeJob{data, length, false, keep, reinterpret_cast<uint64_t>(&result)}));
    if (!result.pixels) return nullptr;
    width = result.width, height = result.height;
    return static_cast<uint32_t*>(result.pixels);
}
