/*
 * Wraps libcrypto's MD5 and SHA-1 in records that can be fed piece by piece. A null engine means
 * that no message is in progress: Start creates or restarts the state, and finishing copies the
 * digest into the record and releases it. The two differ in strictness: MD5 calls start a message
 * by themselves when needed, while SHA-1 input needs SHA1Reset first and otherwise marks the
 * record corrupted.
 */
#include "core/Digests.h"

#include <cstdlib>

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace {

// A fresh or reused libcrypto state started on the given digest. Failure
// here means libcrypto cannot hash at all, which the runtime cannot survive.
evp_md_ctx_st* Start(evp_md_ctx_st* engine, const EVP_MD* kind)
{
    // The system's libcrypto configuration is of no use for these digests,
    // and loading it on a script thread leaves that thread's error state
    // behind when the thread ends.
    static const bool ready = OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) == 1;
    (void)ready;
    // A state left from an unfinished message is reused, so starting again midway does not leak
    // it.
    if (!engine) engine = EVP_MD_CTX_new();
    if (!engine || EVP_DigestInit_ex(engine, kind, nullptr) != 1) abort();
    return engine;
}

void Release(evp_md_ctx_st*& engine)
{
    EVP_MD_CTX_free(engine);
    // Nulling the pointer lets the destructor run after a finish without freeing twice.
    engine = nullptr;
}

} // namespace

MD5_CTX::~MD5_CTX() { Release(engine); }

void MD5Init(MD5_CTX* context)
{
    context->count[0] = context->count[1] = 0;
    context->engine = Start(context->engine, EVP_md5());
}

void MD5Update(MD5_CTX* context, const void* bytes, uint32_t length)
{
    if (!context->engine) MD5Init(context);
    // The two halves are joined so that the carry crosses over: a count of {0xFFFFFFF8, 0} plus
    // one byte becomes {0, 1}.
    uint64_t bits = (uint64_t(context->count[1]) << 32 | context->count[0]) + uint64_t(length) * 8;
    context->count[0] = static_cast<uint32_t>(bits);
    context->count[1] = static_cast<uint32_t>(bits >> 32);
    if (length) EVP_DigestUpdate(context->engine, bytes, length);
}

void MD5Final(MD5_CTX* context)
{
    if (!context->engine) MD5Init(context);
    unsigned int size = 0;
    EVP_DigestFinal_ex(context->engine, context->digest, &size);
    // With the engine gone, the next MD5Update begins a new message and resets the count.
    Release(context->engine);
}

SHA1Context::~SHA1Context() { Release(engine); }

void SHA1Reset(SHA1Context* context)
{
    context->Length_Low = context->Length_High = 0;
    context->Computed = context->Corrupted = 0;
    for (uint32_t& word : context->Message_Digest) word = 0;
    context->engine = Start(context->engine, EVP_sha1());
}

void SHA1Input(SHA1Context* context, const void* bytes, uint32_t length)
{
    // Tested before the state, so empty input never corrupts a record, even a finished one.
    if (length == 0) return;
    if (context->Computed || context->Corrupted || !context->engine) {
        context->Corrupted = 1;
        return;
    }
    uint64_t before = uint64_t(context->Length_High) << 32 | context->Length_Low;
    uint64_t after = before + uint64_t(length) * 8;
    // Unsigned addition wraps, so a sum smaller than the old length means the 64-bit count
    // overflowed.
    if (after < before) {
        context->Corrupted = 1;
        return;
    }
    context->Length_Low = static_cast<uint32_t>(after);
    context->Length_High = static_cast<uint32_t>(after >> 32);
    EVP_DigestUpdate(context->engine, bytes, length);
}

int SHA1Result(SHA1Context* context)
{
    if (context->Corrupted) return 0;
    // The words are already stored and the engine is released, so a repeated call only confirms
    // them.
    if (context->Computed) return 1;
    if (!context->engine) SHA1Reset(context);
    uint8_t bytes[20];
    unsigned int size = 0;
    EVP_DigestFinal_ex(context->engine, bytes, &size);
    Release(context->engine);
    // Digest bytes are joined most significant first: 01 02 03 04 becomes 0x01020304.
    for (int i = 0; i < 5; ++i)
        context->Message_Digest[i] = uint32_t(bytes[4 * i]) << 24 | uint32_t(bytes[4 * i + 1]) << 16 |
                                     uint32_t(bytes[4 * i + 2]) << 8 | bytes[4 * i + 3];
    context->Computed = 1;
    return 1;
}
