/*
 * Decodes a video on a worker thread into a small ring of RGBA frames that the main thread empties
 * by its playback clock. Start launches Run, which opens the file, publishes its size and then
 * loops: wait for a free slot, a seek or a stop, decode, convert, append. One mutex guards the
 * shared fields, and the condition variable wakes the worker when a frame is taken, a seek is
 * asked for or the decoder stops. A generation number, raised by each Seek, lets the worker
 * discard what it decoded for an older position. FFmpeg's objects belong to the worker alone.
 */
#include "platform/VideoDecoder.h"

#include <atomic>
#include <climits>
#include <utility>

#include "platform/VideoLibraries.h"

namespace {

// Also how far the worker runs ahead: with four frames waiting it sleeps until one is taken or a
// seek or stop comes.
constexpr int kRingSlots = 4;
// A frame size beyond this is taken for a damaged header, not a video.
constexpr int kMaxSide = 8192;
// Limits the area as well as the sides: 8192 x 2048 just fits, while 8192 x 8192 passes the side
// check and fails here.
constexpr int64_t kMaxPixels = int64_t(4096) * 4096;
// Frame length for a stream that tells no usable rate: 40 ms, or 25 frames a second.
constexpr int64_t kDefaultFrameUs = 40000;

// The containers a game's video may come in. Playlist and concatenating
// formats are left out: they would read other files or addresses named
// inside the video file.
constexpr const char* kFormats = "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi,ogg,mpeg,mpegts,flv,ivf,mjpeg,gif";

// The worker's FFmpeg objects, released together however the run ends.
struct Decoding {
    explicit Decoding(const VideoLibraries* libraries) : av(libraries) {}
    Decoding(const Decoding&) = delete;
    Decoding& operator=(const Decoding&) = delete;
    const VideoLibraries* av;  // null: the libraries are missing
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwsContext* scale = nullptr;
    int stream = -1;
    bool draining = false;
    ~Decoding()
    {
        // Without the libraries there are no functions to call, and nothing was allocated.
        // Otherwise FFmpeg's free functions accept null, so a run that failed halfway through Open
        // is released the same way.
        if (!av) return;
        av->sws_freeContext(scale);
        av->av_frame_free(&frame);
        av->av_packet_free(&packet);
        av->avcodec_free_context(&codec);
        av->avformat_close_input(&format);
    }
};

// FFmpeg calls this during blocking work and gives up when it returns 1, so Stop need not wait for
// a slow read.
int StopRequested(void* flag) { return static_cast<std::atomic<bool>*>(flag)->load(std::memory_order_relaxed) ? 1 : 0; }

bool Open(Decoding& d, const std::string& path, std::atomic<bool>* stop)
{
    const VideoLibraries& av = *d.av;
    d.format = av.avformat_alloc_context();
    if (!d.format) return false;
    // Set before the file is opened, so that opening and probing can be interrupted too.
    d.format->interrupt_callback.callback = StopRequested;
    d.format->interrupt_callback.opaque = stop;
    AVDictionary* options = nullptr;
    av.av_dict_set(&options, "protocol_whitelist", "file", 0);
    av.av_dict_set(&options, "format_whitelist", kFormats, 0);
    // The "file:" prefix keeps a colon in the name from choosing a protocol.
    const std::string url = "file:" + path;
    const int opened = av.avformat_open_input(&d.format, url.c_str(), nullptr, &options);
    // FFmpeg leaves the options it did not use in the dictionary, so it is freed whether or not
    // the open worked.
    av.av_dict_free(&options);
    if (opened < 0) return false;  // avformat_open_input freed the context
    if (av.avformat_find_stream_info(d.format, nullptr) < 0) return false;
    const AVCodec* codec = nullptr;
    d.stream = av.av_find_best_stream(d.format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (d.stream < 0 || !codec) return false;
    d.codec = av.avcodec_alloc_context3(codec);
    if (!d.codec) return false;
    if (av.avcodec_parameters_to_context(d.codec, d.format->streams[d.stream]->codecpar) < 0) return false;
    d.codec->thread_count = 1;
    if (av.avcodec_open2(d.codec, codec, nullptr) < 0) return false;
    const int w = d.codec->width, h = d.codec->height;
    // Checked before Run sizes its buffers from these numbers, which keeps a damaged header from
    // asking for huge amounts of memory.
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide || int64_t(w) * h > kMaxPixels) return false;
    d.packet = av.av_packet_alloc();
    d.frame = av.av_frame_alloc();
    return d.packet && d.frame;
}

// The next decoded frame in d.frame: 0, or AVERROR_EOF once the stream
// (or the readable part of a damaged one) is used up.
int NextFrame(Decoding& d, const std::atomic<bool>& stop)
{
    const VideoLibraries& av = *d.av;
    while (!stop.load(std::memory_order_relaxed)) {
        const int got = av.avcodec_receive_frame(d.codec, d.frame);
        if (got == 0) return 0;
        // EAGAIN means the decoder wants another packet. Once draining there are none left to
        // give, and any other error ends the stream as well.
        if (got != AVERROR(EAGAIN) || d.draining) return AVERROR_EOF;
        if (av.av_read_frame(d.format, d.packet) < 0) {
            // A null packet tells the decoder that input is over, so it hands out the frames it
            // still holds back.
            av.avcodec_send_packet(d.codec, nullptr);
            d.draining = true;
            continue;
        }
        // A packet the decoder refuses is skipped; the frames after it may be whole.
        if (d.packet->stream_index == d.stream) av.avcodec_send_packet(d.codec, d.packet);
        // The packet is reused by the next read, so its data is let go even when it belonged to
        // another stream.
        av.av_packet_unref(d.packet);
    }
    // A stop looks like the end of the stream here; Run then leaves at its m_stop check.
    return AVERROR_EOF;
}

} // namespace

VideoDecoder::~VideoDecoder() { Stop(); }

const char* VideoDecoder::LibrariesMissing() { return VideoLibraries_Missing(); }

void VideoDecoder::Start(const std::string& path)
{
    // A worker still running must be joined first: assigning to a joinable std::thread ends the
    // program. It also means nobody else decodes while the fields are reset.
    Stop();
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_state = State::Opening;
        m_stop = false;
        m_width = m_height = 0;
        m_durationUs = 0;
        m_head = m_count = 0;
        m_endOfStream = false;
        m_lastEndUs = 0;
        m_seekPending = false;
        m_generation = 0;
    }
    m_worker = std::thread([this, path] { Run(path); });
}

void VideoDecoder::Stop()
{
    // Never started, or already stopped and joined.
    if (!m_worker.joinable()) return;
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_stop = true;
        // Null until Run has registered its flag and again once it is done. If the worker has not
        // got that far, it finds m_stop set when it registers.
        if (m_stopFlag) m_stopFlag->store(true, std::memory_order_relaxed);
    }
    m_wake.notify_all();
    // Joined without the mutex, which the worker needs in order to finish.
    m_worker.join();
    std::lock_guard<std::mutex> hold(m_mutex);
    m_ring.clear();
    m_count = 0;
}

VideoDecoder::State VideoDecoder::GetState()
{
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_state;
}

int VideoDecoder::Width()
{
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_width;
}

int VideoDecoder::Height()
{
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_height;
}

int64_t VideoDecoder::DurationUs()
{
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_durationUs;
}

void VideoDecoder::Seek(int64_t us)
{
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_seekPending = true;
        m_seekUs = us < 0 ? 0 : us;
        // A frame being decoded right now carries the old number and is dropped when the worker
        // comes to store it.
        ++m_generation;
        m_count = 0;
        // Lets a worker that had reached the end decode again after the seek.
        m_endOfStream = false;
    }
    m_wake.notify_all();
}

void VideoDecoder::PrepareFrame(std::vector<uint8_t>& frame)
{
    std::lock_guard<std::mutex> hold(m_mutex);
    // The cast comes first so that the product is computed in size_t, not int.
    frame.assign(size_t(m_width) * m_height * 4, 0);
}

bool VideoDecoder::TakeFrameAt(int64_t clockUs, std::vector<uint8_t>& frame, int64_t* ptsUs)
{
    bool took = false;
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        // The caller's buffer goes into the ring and is later written as a whole frame, so one of
        // another size is refused.
        if (frame.size() != size_t(m_width) * m_height * 4) return false;
        // Passes over late frames: with 0, 40000, 80000 and 120000 waiting and the clock at
        // 100000, three swaps leave 80000 in frame and 120000 in the ring.
        while (m_count > 0 && m_ring[m_head].ptsUs <= clockUs) {
            std::swap(frame, m_ring[m_head].rgba);
            if (ptsUs) *ptsUs = m_ring[m_head].ptsUs;
            m_head = (m_head + 1) % kRingSlots;
            --m_count;
            took = true;
        }
    }
    if (took) m_wake.notify_all();
    return took;
}

bool VideoDecoder::Ended(int64_t* endUs)
{
    std::lock_guard<std::mutex> hold(m_mutex);
    if (endUs) *endUs = m_lastEndUs;
    return m_endOfStream && m_count == 0 && !m_seekPending;
}

void VideoDecoder::Publish(State state)
{
    std::lock_guard<std::mutex> hold(m_mutex);
    m_state = state;
}

void VideoDecoder::Run(std::string path)
{
    // Declared before the Decoding object so that it outlives the format context, whose interrupt
    // callback points to it.
    std::atomic<bool> stop{false};
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_stopFlag = &stop;
        if (m_stop) stop.store(true, std::memory_order_relaxed);
    }
    // The libraries open on the worker at the first video, so the game's
    // frame does not wait for them.
    Decoding d(VideoLibraries_Open());
    if (!d.av || !Open(d, path, &stop)) {
        Publish(State::Failed);
        std::lock_guard<std::mutex> hold(m_mutex);
        // The flag is about to go out of scope, so Stop must no longer find it.
        m_stopFlag = nullptr;
        return;
    }
    const VideoLibraries& av = *d.av;
    AVStream* stream = d.format->streams[d.stream];
    const int w = d.codec->width, h = d.codec->height;
    const AVRational rate = av.av_guess_frame_rate(d.format, stream, nullptr);
    // One frame's length is the inverse of the rate: 30000/1001 gives 33367 microseconds.
    const int64_t frameUs = rate.num > 0 && rate.den > 0 ? av.av_rescale(1000000, rate.den, rate.num) : kDefaultFrameUs;
    // Some streams do not start at zero; taking this off makes playback times count from the
    // stream's start, and seeks add it back.
    const int64_t startTs = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    int64_t durationUs = 0;
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        durationUs = av.av_rescale_q(stream->duration, stream->time_base, AVRational{1, 1000000});
    else if (d.format->duration != AV_NOPTS_VALUE && d.format->duration > 0)
        durationUs = av.av_rescale_q(d.format->duration, AVRational{1, AV_TIME_BASE}, AVRational{1, 1000000});
    const size_t frameBytes = size_t(w) * h * 4;
    std::vector<Slot> ring(kRingSlots);
    for (Slot& s : ring) s.rgba.assign(frameBytes, 0);
    // Conversion writes here without the mutex; the finished picture is then swapped into a slot,
    // whose old buffer becomes the next scratch.
    std::vector<uint8_t> scratch(frameBytes, 0);
    uint32_t generation = 0;
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_width = w;
        m_height = h;
        m_durationUs = durationUs;
        m_ring = std::move(ring);
        // A Seek made while the file was opening is already counted here and still pending, so the
        // loop handles it first.
        generation = m_generation;
    }

    bool anyFrame = false;
    int64_t skipBeforeUs = INT64_MIN;
    // One frame before zero, so that a first frame without a timestamp gets time 0.
    int64_t lastPtsUs = -frameUs;
    while (true) {
        {
            std::unique_lock<std::mutex> hold(m_mutex);
            m_wake.wait(hold, [&] { return m_stop || m_seekPending || (m_count < kRingSlots && !m_endOfStream); });
            if (m_stop) break;
            if (m_seekPending) {
                m_seekPending = false;
                // Frames that end by the target are skipped: with 40000 a frame and a target of
                // 100000, the one at 40000 is dropped and the one at 80000 is kept, as it is still
                // showing then.
                skipBeforeUs = m_seekUs;
                generation = m_generation;
                const int64_t target =
                    av.av_rescale_q(m_seekUs, AVRational{1, 1000000}, stream->time_base) + startTs;
                // Seeking can be slow, so the main thread must not be kept waiting on the mutex.
                hold.unlock();
                // Lands on a point at or before the target where decoding can begin; the frames in
                // between are decoded and skipped.
                av.av_seek_frame(d.format, d.stream, target, AVSEEK_FLAG_BACKWARD);
                // Clears frames of the old position and also takes the decoder out of draining.
                av.avcodec_flush_buffers(d.codec);
                d.draining = false;
                lastPtsUs = -frameUs;
                continue;
            }
        }
        if (NextFrame(d, stop) != 0) {
            std::lock_guard<std::mutex> hold(m_mutex);
            // The end belongs to a position already left, so it must not be reported.
            if (generation != m_generation || m_seekPending) continue;
            m_endOfStream = true;
            m_lastEndUs = lastPtsUs + frameUs;
            // A file that opened but never gave a frame counts as failed.
            if (!anyFrame && m_state == State::Opening) m_state = State::Failed;
            continue;
        }
        const int64_t ts = d.frame->best_effort_timestamp;
        const int64_t ptsUs = ts != AV_NOPTS_VALUE
                                  ? av.av_rescale_q(ts - startTs, stream->time_base, AVRational{1, 1000000})
                                  : lastPtsUs + frameUs;
        lastPtsUs = ptsUs;
        // Frames whose time has passed before the seek target are not shown;
        // a frame whose size changed mid-stream cannot fill the buffers.
        if (ptsUs + frameUs <= skipBeforeUs || d.frame->width != w || d.frame->height != h) {
            av.av_frame_unref(d.frame);
            continue;
        }
        // Returns the same context while the pixel format stays the same and replaces it when that
        // changes. Size in and out are equal, so only the format is converted.
        d.scale = av.sws_getCachedContext(d.scale, w, h, AVPixelFormat(d.frame->format), w, h, AV_PIX_FMT_RGBA,
                                       SWS_POINT, nullptr, nullptr, nullptr);
        if (!d.scale) {
            av.av_frame_unref(d.frame);
            continue;
        }
        uint8_t* planes[4] = {scratch.data(), nullptr, nullptr, nullptr};
        int strides[4] = {w * 4, 0, 0, 0};
        av.sws_scale(d.scale, d.frame->data, d.frame->linesize, 0, h, planes, strides);
        av.av_frame_unref(d.frame);
        std::lock_guard<std::mutex> hold(m_mutex);
        // A seek may have come during decoding or conversion, which run unlocked.
        if (generation != m_generation || m_seekPending) continue;
        // There is still room: the wait saw a free slot, only this thread adds frames, and the
        // main thread only removes them. With head 3 and two waiting, the next slot is 1.
        Slot& slot = m_ring[(m_head + m_count) % kRingSlots];
        std::swap(slot.rgba, scratch);
        slot.ptsUs = ptsUs;
        ++m_count;
        // The target is reached, so later frames are no longer compared with it.
        skipBeforeUs = INT64_MIN;
        anyFrame = true;
        // Ready waits for a first stored frame, not merely for the file to open.
        if (m_state == State::Opening) m_state = State::Ready;
    }
    std::lock_guard<std::mutex> hold(m_mutex);
    // Cleared under the mutex before the local flag goes away, since Stop writes through this
    // pointer.
    m_stopFlag = nullptr;
}
