// The wire formats of the packet layer: the wrapped-packet header, the
// debugger packet's header, and the login messages every client and server
// of this runtime exchange.
#pragma once

#include <cstdint>
#include <cstring>

constexpr uint32_t kPacketMagic = 0xDEADC0DE;
constexpr uint32_t kPacketHeaderSize = 12;
constexpr uint32_t kDebugPacketMagic = 0xBE11C0DE;
constexpr uint32_t kDebugPacketHeaderWord = 44;

constexpr char kLoginGreeting[] = "QB:Lumina-Connect";  // sent with its zero byte: 18 bytes
constexpr int kLoginGreetingSize = 18;
constexpr char kLoginRefusal[] = "QB:BYE";  // sent without a zero byte: 6 bytes
constexpr int kLoginRefusalSize = 6;
constexpr int kClientAnswerSize = 16;
constexpr int kServerAnswerSize = 12;

// The signature words: two prove a client, two a server.
constexpr uint32_t kClientSignature1 = 0xCAFEBABE;
constexpr uint32_t kClientSignature2 = 0xDEADB00B;
constexpr uint32_t kServerSignature1 = 0xDEAFBEAD;
constexpr uint32_t kServerSignature2 = 0xF00DBEEB;

// Little-endian words in and out of unaligned bytes.
inline uint32_t ReadLE32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void WriteLE32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
