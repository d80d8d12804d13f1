// Typed buffer elements: a million mixed values (every element type) written
// and read back through the buffers' typed Write and Read, the entry points
// of buffer_write and buffer_read, half of them in a buffer of alignment 1
// and half in one of alignment 8; against the same work in C: the same
// conversions of doubles and texts, the same alignment and bytes, copied
// with memcpy. Before timing, both sides' bytes and read-back sums must
// agree.
#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "core/RefString.h"
#include "data/Buffer.h"
#include "data/BufferTable.h"
#include "ratio.h"

namespace {

constexpr int kValues = 1000000;  // per run, half at each alignment
constexpr int kTexts = 64;
const int32_t kTypes[] = {eBuffer_U8,  eBuffer_S8,   eBuffer_U16, eBuffer_S16, eBuffer_U32,    eBuffer_S32, eBuffer_F16,
                          eBuffer_F32, eBuffer_F64, eBuffer_Bool, eBuffer_U64, eBuffer_String, eBuffer_Text};
constexpr int kTypeCount = int(sizeof kTypes / sizeof kTypes[0]);

int32_t TypeOf(int i) { return kTypes[i % kTypeCount]; }

// The number written as value i, in the range of its type.
double NumberOf(int i)
{
    switch (TypeOf(i)) {
    case eBuffer_U8: return i & 0xFF;
    case eBuffer_S8: return (i & 0xFF) - 128;
    case eBuffer_U16: return i & 0xFFFF;
    case eBuffer_S16: return (i & 0xFFFF) - 32768;
    case eBuffer_U32: return double(uint32_t(uint64_t(i) * 2654435761u));
    case eBuffer_S32: return -7.0 * i;
    case eBuffer_F16: return (i % 1000) * 0.25;
    case eBuffer_F32: return i * 0.5;
    case eBuffer_F64: return i * 1.000001;
    case eBuffer_Bool: return i & 1;
    case eBuffer_U64: return i * 1000003.0;
    default: return 0;
    }
}

bool IsText(int32_t type) { return type == eBuffer_String || type == eBuffer_Text; }

struct Values {
    std::vector<RValue> ours;          // the script values
    std::vector<double> numbers;       // the C side's numbers
    std::vector<const char*> texts;    // and texts
    std::vector<std::string> storage;  // the texts' characters
    Values()
    {
        MemoryManager::Init();
        // Lengths are multiples of 8: a text element (no zero of its own)
        // is followed by a byte element of zero, which at alignment 8 must
        // fall right after it for the text to read back whole.
        for (int t = 0; t < kTexts; ++t) {
            std::string text = "text number " + std::to_string(t * 7919);
            text.resize((text.size() + 7) / 8 * 8, '.');
            storage.push_back(text);
        }
        ours.resize(kValues);
        numbers.resize(kValues);
        texts.resize(kValues);
        for (int i = 0; i < kValues; ++i) {
            if (IsText(TypeOf(i))) {
                texts[size_t(i)] = storage[size_t(i) % kTexts].c_str();
                ours[size_t(i)].pRefString = RefString_Create(texts[size_t(i)]);
                ours[size_t(i)].flags = 0;
                ours[size_t(i)].kind = VALUE_STRING;
            } else {
                numbers[size_t(i)] = NumberOf(i);
                SetReal(&ours[size_t(i)], numbers[size_t(i)]);
            }
        }
    }
};

const Values& TheValues()
{
    static Values values;
    return values;
}

// ---------------------------------------------------------------- C

// Float to half, rounding to nearest as the buffers do, for the numbers
// written here (normal halves, zero).
uint16_t HalfOf(float value)
{
    const uint32_t f = std::bit_cast<uint32_t>(value);
    const uint32_t e = (f >> 23) & 0xFF;
    if (e < 113) return uint16_t((f >> 16) & 0x8000u);
    uint32_t m = f & 0x7FFFFF;
    m = (m & 0x1000u) ? m + 0x2000u : m;
    if (m >= 0x800000u) return uint16_t(((f >> 16) & 0x8000u) | ((e - 111) << 10));
    return uint16_t(((f >> 16) & 0x8000u) | ((e - 112) << 10) | (m >> 13));
}

float FloatOfHalf(uint16_t h)
{
    const uint32_t e = (h >> 10) & 0x1F;
    if (e == 0) return 0.0f;
    return std::bit_cast<float>(uint32_t(h & 0x8000u) << 16 | (e + 112) << 23 | uint32_t(h & 0x3FF) << 13);
}

struct CBuffer {
    std::vector<uint8_t> bytes;
    size_t cursor = 0;
    size_t alignment = 1;

    void Align() { cursor = (cursor + alignment - 1) & ~(alignment - 1); }
    template <typename T>
    void Put(T value)
    {
        Align();
        memcpy(bytes.data() + cursor, &value, sizeof value);
        cursor += sizeof value;
    }
    void PutText(const char* text, bool zero)
    {
        Align();
        const size_t n = strlen(text) + (zero ? 1 : 0);
        memcpy(bytes.data() + cursor, text, n);
        cursor += n;
    }
    template <typename T>
    T Get()
    {
        Align();
        T value;
        memcpy(&value, bytes.data() + cursor, sizeof value);
        cursor += sizeof value;
        return value;
    }
};

// Writes values [first, end) as the buffers would.
void WriteC(CBuffer& b, const Values& v, int first, int end)
{
    for (int i = first; i < end; ++i) {
        const double d = v.numbers[size_t(i)];
        switch (TypeOf(i)) {
        case eBuffer_U8:
        case eBuffer_S8: b.Put(uint8_t(int64_t(d))); break;
        case eBuffer_U16: b.Put(uint16_t(uint32_t(d))); break;
        case eBuffer_S16: b.Put(uint16_t(int32_t(d))); break;
        case eBuffer_U32: b.Put(uint32_t(d)); break;
        case eBuffer_S32: b.Put(int32_t(d)); break;
        case eBuffer_F16: b.Put(HalfOf(float(d))); break;
        case eBuffer_F32: b.Put(float(d)); break;
        case eBuffer_F64: b.Put(d); break;
        case eBuffer_Bool: b.Put(uint8_t(d > 0.5 ? 1 : 0)); break;
        case eBuffer_U64: b.Put(int64_t(d)); break;
        case eBuffer_String: b.PutText(v.texts[size_t(i)], true); break;
        case eBuffer_Text:
            b.PutText(v.texts[size_t(i)], false);
            b.Put(uint8_t(0));  // the end a reader of the text needs
            break;
        default: break;
        }
    }
}

// Reads them back: numbers as doubles, texts copied out; the sum of both.
double ReadC(CBuffer& b, int first, int end)
{
    double sum = 0;
    char text[256];
    for (int i = first; i < end; ++i) {
        switch (TypeOf(i)) {
        case eBuffer_U8:
        case eBuffer_Bool: sum += b.Get<uint8_t>(); break;
        case eBuffer_S8: sum += b.Get<int8_t>(); break;
        case eBuffer_U16: sum += b.Get<uint16_t>(); break;
        case eBuffer_S16: sum += b.Get<int16_t>(); break;
        case eBuffer_U32: sum += double(b.Get<uint32_t>()); break;
        case eBuffer_S32: sum += b.Get<int32_t>(); break;
        case eBuffer_F16: sum += FloatOfHalf(b.Get<uint16_t>()); break;
        case eBuffer_F32: sum += b.Get<float>(); break;
        case eBuffer_F64: sum += b.Get<double>(); break;
        case eBuffer_U64: sum += double(b.Get<int64_t>()); break;
        case eBuffer_String:
        case eBuffer_Text: {
            b.Align();
            const char* at = reinterpret_cast<const char*>(b.bytes.data() + b.cursor);
            const size_t n = strlen(at);
            memcpy(text, at, n + 1);
            b.cursor += n + 1;
            sum += double(n) + text[0];
            break;
        }
        default: break;
        }
    }
    return sum;
}

// ---------------------------------------------------------------- ours

void WriteOurs(IBuffer* b, const Values& v, int first, int end)
{
    RValue zero;
    SetReal(&zero, 0);
    auto* values = const_cast<RValue*>(v.ours.data());
    for (int i = first; i < end; ++i) {
        const int32_t type = TypeOf(i);
        b->Write(type, &values[i]);
        if (type == eBuffer_Text) b->Write(eBuffer_U8, &zero);
    }
}

double ReadOurs(IBuffer* b, int first, int end)
{
    double sum = 0;
    RValue r;
    SetUndefined(&r);
    for (int i = first; i < end; ++i) {
        b->Read(TypeOf(i), &r);
        switch (r.Kind()) {
        case VALUE_REAL: sum += r.val; break;
        case VALUE_INT32: sum += r.v32; break;
        case VALUE_INT64: sum += double(r.v64); break;
        case VALUE_STRING: sum += double(RefString_Length(r.pRefString)) + r.pRefString->m_thing[0]; break;
        default: break;
        }
    }
    RELEASE_RValue(&r);
    return sum;
}

// ---------------------------------------------------------------- the pairs

constexpr int kHalf = kValues / 2;
constexpr int32_t kAlignments[2] = {1, 8};

struct Setup {
    CBuffer c[2];
    IBuffer* ours[2] = {};
    std::string problem;  // why the two sides differ, or empty
    Setup()
    {
        const Values& v = TheValues();
        for (int a = 0; a < 2; ++a) {
            // Sized by a first C pass, with room to spare.
            c[a].alignment = size_t(kAlignments[a]);
            c[a].bytes.assign(size_t(kHalf) * 40, 0);
            WriteC(c[a], v, a * kHalf, (a + 1) * kHalf);
            const size_t used = c[a].cursor;
            c[a].cursor = 0;
            const int32_t index = CreateBuffer(int32_t(used), eBuffer_Format_Fixed, kAlignments[a]);
            ours[a] = GetIBuffer(index);
            if (!ours[a]) {
                problem = "no buffer";
                return;
            }
            WriteOurs(ours[a], v, a * kHalf, (a + 1) * kHalf);
            if (ours[a]->Position() != used || memcmp(ours[a]->Data(), c[a].bytes.data(), used) != 0) {
                problem = "the bytes differ at alignment " + std::to_string(kAlignments[a]);
                return;
            }
            ours[a]->Seek(eBuffer_Start, 0);
            const double mine = ReadOurs(ours[a], a * kHalf, (a + 1) * kHalf);
            const double theirs = ReadC(c[a], a * kHalf, (a + 1) * kHalf);
            if (mine != theirs) {
                problem = "the values read back differ at alignment " + std::to_string(kAlignments[a]);
                return;
            }
        }
    }
};

Setup& TheSetup()
{
    static Setup setup;
    return setup;
}

void Ours(benchmark::State& state)
{
    Setup& s = TheSetup();
    if (!s.problem.empty()) {
        state.SkipWithError(s.problem.c_str());
        return;
    }
    const Values& v = TheValues();
    for (auto _ : state) {
        double sum = 0;
        for (int a = 0; a < 2; ++a) {
            s.ours[a]->Seek(eBuffer_Start, 0);
            WriteOurs(s.ours[a], v, a * kHalf, (a + 1) * kHalf);
            s.ours[a]->Seek(eBuffer_Start, 0);
            sum += ReadOurs(s.ours[a], a * kHalf, (a + 1) * kHalf);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}

void Reference(benchmark::State& state)
{
    Setup& s = TheSetup();
    if (!s.problem.empty()) {
        state.SkipWithError(s.problem.c_str());
        return;
    }
    const Values& v = TheValues();
    for (auto _ : state) {
        double sum = 0;
        for (int a = 0; a < 2; ++a) {
            s.c[a].cursor = 0;
            WriteC(s.c[a], v, a * kHalf, (a + 1) * kHalf);
            benchmark::ClobberMemory();
            s.c[a].cursor = 0;
            sum += ReadC(s.c[a], a * kHalf, (a + 1) * kHalf);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}

}  // namespace

int main(int argc, char** argv)
{
    // Ours and the reference in turn, three rounds: each side's fastest
    // round counts.
    for (int round = 0; round < 3; ++round) {
        benchmark::RegisterBenchmark("buffers_write_read:ours", Ours)->Unit(benchmark::kMillisecond)->MinTime(0.3);
        benchmark::RegisterBenchmark("buffers_write_read:reference", Reference)->Unit(benchmark::kMillisecond)->MinTime(0.3);
    }
    return solvane_bench::RunBenchmarksWithRatios(argc, argv);
}
