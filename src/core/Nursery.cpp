#include "core/Nursery.h"

#include <cstddef>

#include "core/MemoryManager.h"
#include "core/Mutex.h"

int64_t nStringNurserySize = 0;
int64_t nStringNurseryTargetSize = 0;
int64_t nStringNurseryFree = 0;

namespace {

// Each overflow block starts with the link to the previous one.
constexpr int64_t kLinkBytes = 8;

uint8_t* pStringNursery = nullptr;           // the base block, kept across frames
uint8_t* pCurrStringNursery = nullptr;       // next free byte
uint8_t* pStringNurseryLastAlloc = nullptr;  // the most recent answer, null after a free or reset
uint8_t* pStringNurseryTemp = nullptr;       // overflow blocks of this frame, newest first

Mutex& NurseryMutex()
{
    // Made on first use; never destroyed, so late frees at exit still lock.
    static Mutex* mutex = new Mutex("NurseryMutex");
    return *mutex;
}

class Hold {
public:
    Hold() { NurseryMutex().Lock(); }
    ~Hold() { NurseryMutex().Unlock(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
};

// Bytes to skip so that the next answer is 8-byte aligned (values stored in
// the nursery hold doubles and pointers).
int64_t PaddingAt(const uint8_t* p) { return int64_t((8 - (reinterpret_cast<uintptr_t>(p) & 7)) & 7); }

} // namespace

void* NurseryAlloc(uint32_t size)
{
    Hold hold;
    // An empty request still gets a distinct, valid address.
    const int64_t n = size ? size : 1;
    int64_t padding = PaddingAt(pCurrStringNursery);
    if (nStringNurseryFree < n + padding) {
        const int64_t grown = nStringNurseryTargetSize * 3 / 2;
        const int64_t newSize = grown >= n ? grown : n * 3 / 2;
        auto* block = static_cast<uint8_t*>(
            MemoryManager::Alloc(uint64_t(newSize + kLinkBytes), __FILE__, __LINE__, true));
        if (!block) return nullptr;
        nStringNurseryTargetSize = newSize;
        *reinterpret_cast<uint8_t**>(block) = pStringNurseryTemp;
        pStringNurseryTemp = block;
        pCurrStringNursery = block + kLinkBytes;
        nStringNurseryFree = newSize;
        padding = PaddingAt(pCurrStringNursery);
    }
    pCurrStringNursery += padding;
    nStringNurseryFree -= padding;
    uint8_t* answer = pCurrStringNursery;
    pStringNurseryLastAlloc = answer;
    pCurrStringNursery += n;
    nStringNurseryFree -= n;
    return answer;
}

void NurseryFree(void* p)
{
    Hold hold;
    if (!p || p != pStringNurseryLastAlloc) return;
    nStringNurseryFree += pCurrStringNursery - pStringNurseryLastAlloc;
    pCurrStringNursery = pStringNurseryLastAlloc;
    pStringNurseryLastAlloc = nullptr;
}

void NurseryReset()
{
    Hold hold;
    while (pStringNurseryTemp) {
        uint8_t* next = *reinterpret_cast<uint8_t**>(pStringNurseryTemp);
        MemoryManager::Free(pStringNurseryTemp);
        pStringNurseryTemp = next;
    }
    if (nStringNurseryTargetSize != nStringNurserySize) {
        auto* grown = static_cast<uint8_t*>(
            MemoryManager::ReAlloc(pStringNursery, uint64_t(nStringNurseryTargetSize), __FILE__, __LINE__, false));
        if (grown) {
            pStringNursery = grown;
            nStringNurserySize = nStringNurseryTargetSize;
        } else {
            // Keep the old block; grow again next frame.
            nStringNurseryTargetSize = nStringNurserySize;
        }
    }
    pCurrStringNursery = pStringNursery;
    nStringNurseryFree = nStringNurserySize;
    pStringNurseryLastAlloc = nullptr;
}
