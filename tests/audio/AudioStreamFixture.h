// What the audio stream tests share: sound files made at test time with
// sox and oggenc, their reference decodes (sox and oggdec write raw 16-bit
// samples), WAV files built byte by byte, and the library log captured.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "audio/stream/DecodingBuffer.h"
#include "audio/stream/StreamHost.h"

namespace audiotest {

// Asks the shell through its `command -v` builtin, which exits 0 only when the name resolves. The
// tool name is pasted in unquoted, so pass a plain program name.
inline bool OnPath(const char* tool)
{
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

inline bool SoundToolsPresent() { return OnPath("sox") && OnPath("oggenc") && OnPath("oggdec"); }

// A macro because GTEST_SKIP returns from the function it stands in: inside a helper it would
// leave only the helper and the test would run on. Use it directly in a test body or SetUp.
#define AUDIO_REQUIRE_TOOLS()                                                                          \
    if (!audiotest::SoundToolsPresent())                                                              \
    GTEST_SKIP() << "sox, oggenc or oggdec is missing (scripts/install-deps.sh installs sox and vorbis-tools)"

// Gives the command's exit code, or -1 when a signal ended it or no shell could be started. The
// redirection is appended to the text, so in a sequence of commands it silences only the last.
inline int Shell(const std::string& command)
{
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file that can't be opened reads as an empty vector, the same as an empty file.
inline std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// Decodes little-endian pairs after skipping from bytes: 0x18, 0xFC becomes 0xFC18, which is
// -1000. An odd last byte is dropped. from must not exceed the size, since the unsigned
// subtraction would wrap.
inline std::vector<int16_t> Samples16(const std::vector<uint8_t>& bytes, size_t from = 0)
{
    std::vector<int16_t> samples((bytes.size() - from) / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(bytes[from + 2 * i] | bytes[from + 2 * i + 1] << 8);
    return samples;
}

inline std::vector<int16_t> Samples16(const qxal::DecodingBuffer& buffer)
{
    return Samples16(std::vector<uint8_t>(buffer.GetData(), buffer.GetData() + buffer.GetUsedSize()));
}

// The largest difference between two runs of samples of the same length
// (a length mismatch answers a huge value).
inline int MaxDifference(const std::vector<int16_t>& a, const int16_t* b, size_t count)
{
    // 1048576 is beyond 65535, the widest gap two 16-bit samples can have, so a mismatch fails any
    // sensible tolerance.
    if (a.size() != count) return 1 << 20;
    int worst = 0;
    for (size_t i = 0; i < count; ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

// A folder of sound files made once per suite.
class SoundFolder {
public:
    void Open(const char* prefix)
    {
        namespace fs = std::filesystem;
        // mkdtemp overwrites the X's in place, so the template has to be a writable string.
        std::string tmpl = (fs::temp_directory_path() / (std::string(prefix) + ".XXXXXX")).string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        m_root = tmpl + "/";
    }
    // There is no destructor to do this, so the suite must call it. The empty check makes it
    // harmless after a failed Open or a second time.
    void Close()
    {
        if (!m_root.empty()) std::filesystem::remove_all(m_root);
        m_root.clear();
    }
    std::string Path(const std::string& name) const { return m_root + name; }
    // A synthesised WAV (sox synth arguments), its Ogg Vorbis encoding and
    // oggdec's raw decode of that: name.wav, name.ogg, name.oggraw.
    void MakeSound(const std::string& name, const std::string& soxFormat, const std::string& synth)
    {
        const std::string wav = Path(name + ".wav");
        ASSERT_EQ(Shell("sox -n " + soxFormat + " '" + wav + "' synth " + synth), 0) << name;
        ASSERT_EQ(Shell("oggenc -Q -q 4 -o '" + Path(name + ".ogg") + "' '" + wav + "'"), 0) << name;
        // Headerless, 16-bit, little-endian and signed: the layout Samples16 decodes.
        ASSERT_EQ(Shell("oggdec -Q -R -b 16 -e 0 -s 1 -o '" + Path(name + ".oggraw") + "' '" + Path(name + ".ogg") + "'"),
                  0)
            << name;
        // A fourth file, name.wavraw, holds the WAV's own samples in that same layout, whatever
        // soxFormat was.
        ASSERT_EQ(Shell("sox '" + wav + "' -t raw -e signed -b 16 -L '" + Path(name + ".wavraw") + "'"), 0) << name;
    }

private:
    std::string m_root;
};

// Captures the library log for one test and restores the default host.
class LogCapture {
public:
    LogCapture()
    {
        // Set before the install, because the callback reaches the instance only through this
        // pointer. One capture can exist at a time.
        s_self = this;
        qxal::StreamHost host{};
        host.log = [](int level, const char* text) {
            std::lock_guard lock(s_self->m_mutex);
            s_self->m_lines.push_back(std::to_string(level) + " " + text);
        };
        qxal::StreamHost_Install(&host);
    }
    ~LogCapture()
    {
        // Uninstalled first: a line logged after s_self is cleared would go through a null
        // pointer.
        qxal::StreamHost_Install(nullptr);
        s_self = nullptr;
    }
    std::vector<std::string> Lines()
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    size_t Count(const std::string& line)
    {
        // Matches whole lines, level prefix included, such as "2 text".
        std::lock_guard lock(m_mutex);
        return static_cast<size_t>(std::count(m_lines.begin(), m_lines.end(), line));
    }

private:
    static inline LogCapture* s_self = nullptr;
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

// A WAV file built byte by byte: the RIFF header, then the chunks given.
class WavBuilder {
public:
    WavBuilder& Chunk(const char id[4], const std::vector<uint8_t>& body, bool pad = true)
    {
        m_body.insert(m_body.end(), id, id + 4);
        U32(m_body, static_cast<uint32_t>(body.size()));
        m_body.insert(m_body.end(), body.begin(), body.end());
        // The pad byte keeps the next chunk on an even offset and isn't counted in the size field:
        // a 3-byte body writes size 3 but takes 12 bytes in all. Passing pad as false leaves it
        // out.
        if (pad && (body.size() & 1)) m_body.push_back(0);
        return *this;
    }
    // A chunk whose size field says something other than its body's length.
    WavBuilder& LyingChunk(const char id[4], uint32_t claimed, const std::vector<uint8_t>& body)
    {
        m_body.insert(m_body.end(), id, id + 4);
        U32(m_body, claimed);
        m_body.insert(m_body.end(), body.begin(), body.end());
        return *this;
    }
    // A 16-byte body plus extra zero bytes. byteRate and blockAlign are written as given, so a
    // test can make them disagree with the other fields.
    static std::vector<uint8_t> Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, uint32_t byteRate,
                                    uint16_t blockAlign, size_t extra = 0)
    {
        std::vector<uint8_t> b;
        U16(b, tag);
        U16(b, channels);
        U32(b, rate);
        U32(b, byteRate);
        U16(b, blockAlign);
        U16(b, bits);
        b.resize(b.size() + extra, 0);
        return b;
    }
    // Derives the consistent fields: 2 channels, 44100 Hz and 16 bits give blockAlign 4 and
    // byteRate 176400.
    static std::vector<uint8_t> Pcm(uint16_t channels, uint32_t rate, uint16_t bits, size_t extra = 0)
    {
        return Fmt(1, channels, rate, bits, channels * rate * (bits / 8u), static_cast<uint16_t>(channels * (bits / 8u)),
                   extra);
    }
    // count 16-bit samples: sample i is (i * 7) % 30011 - 15000.
    static std::vector<uint8_t> Ramp(size_t count, size_t first = 0)
    {
        std::vector<uint8_t> b;
        for (size_t i = first; i < first + count; ++i) U16(b, static_cast<uint16_t>(RampSample(i)));
        return b;
    }
    // Converted to int before the subtraction, which would wrap in size_t. Values stay within
    // -15000 to 15010 and repeat after 30011 samples; sample 4288 is 30016 % 30011 - 15000 =
    // -14995.
    static int16_t RampSample(size_t i) { return static_cast<int16_t>(static_cast<int>((i * 7) % 30011) - 15000); }
    std::vector<uint8_t> Bytes() const
    {
        std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
        // The RIFF size counts "WAVE" and the chunks but not its own 8-byte header: 36 bytes of
        // chunks give 40 in a 48-byte file.
        U32(out, static_cast<uint32_t>(m_body.size() + 4));
        out.insert(out.end(), {'W', 'A', 'V', 'E'});
        out.insert(out.end(), m_body.begin(), m_body.end());
        return out;
    }
    static void U16(std::vector<uint8_t>& b, uint16_t v)
    {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
    }
    static void U32(std::vector<uint8_t>& b, uint32_t v)
    {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }

private:
    std::vector<uint8_t> m_body;
};

}  // namespace audiotest
