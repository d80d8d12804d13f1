// MD5 and SHA-1 with incremental interfaces. The hashing itself is
// libcrypto's; these records add the runtime's calling conventions: the
// digest kept in the record, SHA-1's misuse flag and its 64-bit length.
#pragma once

#include <cstdint>

struct evp_md_ctx_st;

// A record owns libcrypto state between MD5Init and MD5Final, released by
// MD5Final or when the record goes, so records are not copied.
struct MD5_CTX {
    uint32_t count[2] = {0, 0}; // message bits, low word first
    uint8_t digest[16] = {};    // A, B, C, D, least significant byte first
    evp_md_ctx_st* engine = nullptr;

    MD5_CTX() = default;
    MD5_CTX(const MD5_CTX&) = delete;
    MD5_CTX& operator=(const MD5_CTX&) = delete;
    ~MD5_CTX();
};

void MD5Init(MD5_CTX* context);
void MD5Update(MD5_CTX* context, const void* bytes, uint32_t length);
// Finishes the message and stores its digest in context->digest.
void MD5Final(MD5_CTX* context);

struct SHA1Context {
    uint32_t Message_Digest[5] = {}; // H0..H4 once SHA1Result answers 1
    uint32_t Length_Low = 0;         // message bits
    uint32_t Length_High = 0;
    int32_t Computed = 0;
    int32_t Corrupted = 0;           // input after the result, or a length past 2^64 bits
    evp_md_ctx_st* engine = nullptr;

    SHA1Context() = default;
    SHA1Context(const SHA1Context&) = delete;
    SHA1Context& operator=(const SHA1Context&) = delete;
    ~SHA1Context();
};

void SHA1Reset(SHA1Context* context);
// Input to a finished or corrupted record marks it corrupted and adds nothing.
void SHA1Input(SHA1Context* context, const void* bytes, uint32_t length);
// 0 when the record is corrupted; otherwise finishes once and answers 1.
int SHA1Result(SHA1Context* context);
